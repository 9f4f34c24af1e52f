#pragma once

// Radix-2 complex FFT of the pitch shifter, in 32-bit floats.
//
// In place on frameSize complex values stored interleaved (real, imaginary) in
// buffer, which holds 2 * frameSize floats. sign -1 is the forward transform, +1
// the inverse one; neither direction scales. frameSize must be a power of two
// from 1 to 8192 and sign -1 or +1, otherwise std::invalid_argument is thrown.
void ComplexFft(float* buffer, int frameSize, int sign);

namespace Voice {

// The twiddle factors one stage of ComplexFft uses, in the order it uses them:
// halfSpan values produced by the same float recurrence the transform runs, so a
// table of them is bit for bit what the transform computes on the way.
void FillFftTwiddles(int halfSpan, int sign, float* real, float* imaginary);

// log2 of a power of two from 1 to 8192, or -1 for anything else.
int FftStageCount(int frameSize);

} // namespace Voice
