#pragma once

// Vectorised double-precision atan2, sine and cosine for the pitch shifter's
// fast arithmetic. They agree with the C library within a few units in the last
// place of a double, far below the float the results are stored in. Lanes with
// an argument they do not cover (non-finite, or a phase beyond 2^28) take the C
// library's value.
#if defined(__x86_64__) || defined(__i386__)
#define QUORVIX_VOICE_X86 1
#include <immintrin.h>
#define QUORVIX_AVX2 __attribute__((target("avx2")))
#endif

namespace Voice {

// True when this processor runs the AVX2 kernels and they are allowed.
bool HasAvx2();
// Lets tests run the portable scalar code on a processor with AVX2. Affects
// shifters that see a frame size for the first time after the call.
void SetAvx2Allowed(bool allowed);

// Array forms for tests and tools; count may be anything.
void VectorAtan2(const double* y, const double* x, double* result, int count);
void VectorSinCos(const double* angle, double* sine, double* cosine, int count);

#ifdef QUORVIX_VOICE_X86
QUORVIX_AVX2 __m256d Atan2Avx2(__m256d y, __m256d x);
QUORVIX_AVX2 void SinCosAvx2(__m256d angle, __m256d* sine, __m256d* cosine);
#endif

} // namespace Voice
