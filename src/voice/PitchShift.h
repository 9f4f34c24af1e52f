#pragma once

#include "call/PitchLevel.h"

#include <memory>

// Pitch shifter of the call path and the voice test: a short-time Fourier
// transform phase vocoder that changes the pitch of a mono stream and keeps its
// speed. It is a streaming filter: every call returns as many samples as it is
// given, and the state runs on from one call to the next (also across changes of
// the oversampling). Its queues hold L = frameSize - frameSize / oversampling
// samples (448 at frame 512, oversampling 8); the first frameSize / oversampling
// outputs after start are 0, and a sound comes out one whole frame later than it
// went in (512 samples, 32 ms at 16 kHz).
//
// Samples are floats on the scale of 16-bit PCM (-32768 .. 32767); the shifter
// does not clip. Convert its output with Voice::FloatsToPcm16
// (voice/SampleConversion.h), which saturates.
//
// Every user keeps a shifter of its own (the voice chain, voice/VoiceChain.h,
// for calls, the voice test and quorvix-voice): its state runs on from one
// block to the next of one stream only. It is not re-entrant and holds no lock.
// Process throws std::invalid_argument only for arguments outside the ranges
// below.
class TPitchShifter
{
public:
    // Exact: bit for bit the arithmetic of the reference algorithm, C library
    // trigonometry included. Fast: vectorised atan2 within a few units in the
    // last place of a double of the C library's, magnitudes in float,
    // multiplications by 1/F and O/(2 pi) for two divisions, the bins' values
    // (magnitude times cosine and sine of the phase sum) in float, fused
    // multiply-adds in the synthesis, the inverse transform and the overlap-add
    // (which runs in float), a forward transform that skips the work on the
    // frame's +0 imaginary parts and on results nobody reads, and for frames of
    // up to 512 an inverse transform of half the length (elsewhere the inverse
    // skips work as the forward one does). Its output stays some 125 dB below
    // the signal away from Exact's at frame 512 and 140 dB at others (the tests
    // require 120 dB and the same pitch within 1 cent), for about a seventh of
    // the work. Without AVX2 and FMA the scalar code runs, with the half-length
    // inverse as its only difference from Exact.
    enum class TMath { Exact, Fast };

    explicit TPitchShifter(TMath math = TMath::Fast);
    ~TPitchShifter();
    TPitchShifter(const TPitchShifter&) = delete;
    TPitchShifter& operator=(const TPitchShifter&) = delete;

    // Shifts sampleCount samples from input into output with pitch factor
    // pitchFactor (1 keeps the pitch, 2 is an octave up, 0.5 an octave down).
    // frameSize must be a power of two from 2 to 8192, oversampling must divide
    // it, sampleRate must be positive and finite, sampleCount not negative;
    // otherwise std::invalid_argument is thrown and the state is left as it was.
    // output may be the same array as input. Target bins below 0 (a negative
    // factor) are skipped. No memory is allocated after construction.
    void Process(int sampleCount, int frameSize, int oversampling, float pitchFactor, float sampleRate,
                 const float* input, float* output);

    TMath Math() const;
    void SetMath(TMath math);

private:
    struct TState;
    std::unique_ptr<TState> state;
};

namespace Voice {

// The shifter's arrays hold one frame of at most this many samples.
constexpr int kMaxFrameSize = 8192;
// The voice test shifts with more overlap than a call.
constexpr int kVoiceTestOversampling = 16;

// The factor a level stands for (see call/PitchLevel.h).
inline float PitchFactorForLevel(int level)
{
    return PitchLevel::Factor(level);
}

} // namespace Voice
