#include "PitchShift.h"

#include "ComplexFft.h"
#include "VectorMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <vector>

// The state and the arithmetic follow the reference algorithm exactly; what is
// different is only where values are kept and in which order independent
// operations run:
// - the window, the bit-reversed positions and the twiddle factors are tables,
//   made once per frame size by the same computations (ComplexFft.h);
// - the transform buffer is split into real and imaginary arrays. Windowing and
//   synthesis write each value straight to its bit-reversed position, so the
//   permutation pass disappears. With AVX2 the first three stages work on a
//   layout with 8 rows (position mod 8), so that they vectorise like the rest;
// - the butterflies of a stage, and the per-bin passes, run several at a time.
//   Every lane does the same IEEE operations in the same order as the scalar
//   form, and -ffp-contract=off keeps products and sums apart.

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kMaxFrame = Voice::kMaxFrameSize;
constexpr int kMaxBins = kMaxFrame / 2;
constexpr int kFirstStagesRows = 8; // the transposed layout covers stages of half span 1, 2 and 4

struct TFrameValues
{
    long frameSize;
    long halfSize;
    long step;
    long latency;
    int oversampling;
    double binWidth;
    double expected;
    // Divisions by powers of two, as exact multiplications.
    double twoPiOverOversampling; // 2 pi / O
    double inverseDivisor;        // 1 / (H * O)
    // Only for the fast arithmetic, which may round these differently.
    double inverseBinWidth;
    double oversamplingOverTwoPi;
};

} // namespace

struct TPitchShifter::TState
{
    TMath math;

    // The shifter's state proper; separate arrays, so that a sanitizer sees any
    // access past one of them.
    std::vector<float> inputQueue = std::vector<float>(kMaxFrame);
    std::vector<float> outputQueue = std::vector<float>(kMaxFrame);
    std::vector<float> lastPhase = std::vector<float>(kMaxBins + 1);
    std::vector<float> phaseSum = std::vector<float>(kMaxBins + 1);
    std::vector<float> outputAccumulator = std::vector<float>(2 * kMaxFrame);
    std::vector<float> analysisFrequency = std::vector<float>(kMaxFrame);
    std::vector<float> analysisMagnitude = std::vector<float>(kMaxFrame);
    std::vector<float> synthesisFrequency = std::vector<float>(kMaxFrame);
    std::vector<float> synthesisMagnitude = std::vector<float>(kMaxFrame);
    long rover = 0;
    // The latency the output queue was filled with. Reading at rover minus this
    // (not minus the latency of the current call) keeps reads inside the samples
    // the last frame produced when the oversampling changes between calls.
    long queueLatency = 0;

    // The transform buffer, split; "staging" takes the bit-reversed input.
    std::vector<float> transformReal = std::vector<float>(kMaxFrame);
    std::vector<float> transformImaginary = std::vector<float>(kMaxFrame);
    std::vector<float> stagingReal = std::vector<float>(kMaxFrame);
    std::vector<float> stagingImaginary = std::vector<float>(kMaxFrame);

    // Tables of the current frame size.
    int tableSize = 0;
    bool vectorised = false;
    bool transposed = false;
    // The transform's input at place p is sample or bin source[p] (bit reversal,
    // and with AVX2 the row layout of the first stages).
    std::vector<int> source = std::vector<int>(kMaxFrame);
    std::vector<double> window = std::vector<double>(kMaxFrame);
    std::vector<double> twoWindow = std::vector<double>(kMaxFrame);
    std::vector<float> twiddleReal[2] = {std::vector<float>(kMaxFrame), std::vector<float>(kMaxFrame)};
    std::vector<float> twiddleImaginary[2] = {std::vector<float>(kMaxFrame), std::vector<float>(kMaxFrame)};

    // Target bin of every source bin for the current factor, -1 when skipped.
    std::uint32_t targetFactorBits = 0;
    long targetHalfSize = -1;
    std::vector<int> target = std::vector<int>(kMaxBins);

    // Per-bin values between passes.
    std::vector<double> phase = std::vector<double>(kMaxBins);
    std::vector<double> magnitude = std::vector<double>(kMaxBins);
    // Bins of the inverse transform; those above h stay 0.
    std::vector<float> binReal = std::vector<float>(kMaxFrame);
    std::vector<float> binImaginary = std::vector<float>(kMaxFrame);
    std::vector<float> windowed = std::vector<float>(kMaxFrame);

    explicit TState(TMath mathChoice) : math(mathChoice) {}

    void PrepareTables(int frameSize);
    void PrepareTargets(long halfSize, float pitchFactor);
    void ProcessFrame(const TFrameValues& values, float pitchFactor);
    void RunStages(long frameSize, int sign);
    void Permute(long frameSize, const float* from, float* to) const;
    void Analyse(const TFrameValues& values);
    void Synthesise(const TFrameValues& values);
    void OverlapAdd(const TFrameValues& values);
};

// ---------------------------------------------------------------------------
// Tables

void TPitchShifter::TState::PrepareTables(int frameSize)
{
    if (tableSize == frameSize)
        return;
    const int stages = Voice::FftStageCount(frameSize);
    vectorised = Voice::HasAvx2() && frameSize >= 64;
    transposed = vectorised;
    const int columns = frameSize / kFirstStagesRows;
    for (int k = 0; k < frameSize; ++k) {
        int reversed = 0;
        for (int bit = 0; bit < stages; ++bit)
            reversed |= ((k >> bit) & 1) << (stages - 1 - bit);
        source[transposed ? (reversed % kFirstStagesRows) * columns + reversed / kFirstStagesRows : reversed] = k;
        window[k] = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(k) / frameSize);
        twoWindow[k] = 2.0 * window[k];
    }
    for (int signIndex = 0; signIndex < 2; ++signIndex)
        for (int halfSpan = 1; halfSpan < frameSize; halfSpan *= 2)
            Voice::FillFftTwiddles(halfSpan, signIndex == 0 ? -1 : 1, twiddleReal[signIndex].data() + halfSpan - 1,
                                   twiddleImaginary[signIndex].data() + halfSpan - 1);
    std::fill(binReal.begin(), binReal.end(), 0.0f);
    std::fill(binImaginary.begin(), binImaginary.end(), 0.0f);
    tableSize = frameSize;
}

void TPitchShifter::TState::PrepareTargets(long halfSize, float pitchFactor)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(pitchFactor);
    if (targetHalfSize == halfSize && targetFactorBits == bits)
        return;
    for (long k = 0; k < halfSize; ++k) {
        // Compared as a double first: a float outside the int range must not be converted.
        const double bin = static_cast<double>(k) * pitchFactor;
        target[k] = (bin > -1.0 && bin < static_cast<double>(halfSize + 1)) ? static_cast<int>(bin) : -1;
    }
    targetHalfSize = halfSize;
    targetFactorBits = bits;
}

// ---------------------------------------------------------------------------
// Scalar passes (any frame size, any processor)

namespace {

inline void Butterfly(float* p1r, float* p1i, float* p2r, float* p2i, float ur, float ui)
{
    const float tr = *p2r * ur - *p2i * ui;
    const float ti = *p2r * ui + *p2i * ur;
    *p2r = *p1r - tr;
    *p2i = *p1i - ti;
    *p1r += tr;
    *p1i += ti;
}

void NaturalStageScalar(float* re, float* im, long frameSize, long halfSpan, const float* ur, const float* ui)
{
    for (long block = 0; block < frameSize; block += 2 * halfSpan)
        for (long j = 0; j < halfSpan; ++j)
            Butterfly(re + block + j, im + block + j, re + block + j + halfSpan, im + block + j + halfSpan, ur[j],
                      ui[j]);
}

inline void AnalyseBin(long k, float re, float im, double phase, const TFrameValues& v, float* lastPhase,
                       float* frequency, float* magnitude)
{
    const double real = re;
    const double imaginary = im;
    const double binMagnitude = 2.0 * std::sqrt(real * real + imaginary * imaginary);
    double delta = phase - lastPhase[k];
    lastPhase[k] = static_cast<float>(phase);
    delta -= static_cast<double>(k) * v.expected;
    const double ratio = delta / kPi;
    std::int64_t q = std::isnan(ratio) ? 0 : static_cast<std::int64_t>(ratio);
    if (q >= 0)
        q += q & 1;
    else
        q -= q & 1;
    delta -= kPi * static_cast<double>(q);
    delta = v.oversampling * delta / (2.0 * kPi);
    frequency[k] = static_cast<float>(static_cast<double>(k) * v.binWidth + delta * v.binWidth);
    magnitude[k] = static_cast<float>(binMagnitude);
}

// The phase of bin k after this frame, as the float the phase sum keeps.
inline double AdvancePhase(long k, float frequency, const TFrameValues& v, float* phaseSum)
{
    double delta = frequency;
    delta -= static_cast<double>(k) * v.binWidth;
    delta /= v.binWidth;
    delta = delta * v.twoPiOverOversampling;
    delta += static_cast<double>(k) * v.expected;
    phaseSum[k] = static_cast<float>(phaseSum[k] + delta);
    return phaseSum[k];
}

} // namespace

// ---------------------------------------------------------------------------
// AVX2 passes (frame sizes of 64 and more)

#ifdef QUORVIX_VOICE_X86
namespace {

QUORVIX_AVX2 inline void ButterflyAvx2(float* p1r, float* p1i, float* p2r, float* p2i, __m256 ur, __m256 ui)
{
    const __m256 ar = _mm256_loadu_ps(p1r);
    const __m256 ai = _mm256_loadu_ps(p1i);
    const __m256 br = _mm256_loadu_ps(p2r);
    const __m256 bi = _mm256_loadu_ps(p2i);
    const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(br, ur), _mm256_mul_ps(bi, ui));
    const __m256 ti = _mm256_add_ps(_mm256_mul_ps(br, ui), _mm256_mul_ps(bi, ur));
    _mm256_storeu_ps(p2r, _mm256_sub_ps(ar, tr));
    _mm256_storeu_ps(p2i, _mm256_sub_ps(ai, ti));
    _mm256_storeu_ps(p1r, _mm256_add_ps(ar, tr));
    _mm256_storeu_ps(p1i, _mm256_add_ps(ai, ti));
}

// Half span 8 and more: eight neighbouring butterflies of one block at a time.
QUORVIX_AVX2 void NaturalStageAvx2(float* re, float* im, long frameSize, long halfSpan, const float* ur,
                                   const float* ui)
{
    for (long block = 0; block < frameSize; block += 2 * halfSpan)
        for (long j = 0; j < halfSpan; j += 8)
            ButterflyAvx2(re + block + j, im + block + j, re + block + j + halfSpan, im + block + j + halfSpan,
                          _mm256_loadu_ps(ur + j), _mm256_loadu_ps(ui + j));
}

// Half span 1, 2 and 4 on the layout row (n mod 8), column (n / 8): the partners
// of a butterfly are rows e and e + halfSpan, with one twiddle factor per row.
QUORVIX_AVX2 void FirstStagesAvx2(float* re, float* im, long columns, const float* twiddleReal,
                                  const float* twiddleImaginary)
{
    for (long halfSpan = 1; halfSpan < kFirstStagesRows; halfSpan *= 2)
        for (long row = 0; row < kFirstStagesRows; ++row) {
            if (row & halfSpan)
                continue;
            const long twiddle = halfSpan - 1 + (row & (halfSpan - 1));
            const __m256 ur = _mm256_set1_ps(twiddleReal[twiddle]);
            const __m256 ui = _mm256_set1_ps(twiddleImaginary[twiddle]);
            float* r1 = re + row * columns;
            float* i1 = im + row * columns;
            float* r2 = re + (row + halfSpan) * columns;
            float* i2 = im + (row + halfSpan) * columns;
            for (long column = 0; column < columns; column += 8)
                ButterflyAvx2(r1 + column, i1 + column, r2 + column, i2 + column, ur, ui);
        }
}

// Back from rows to natural order: 8 x 8 blocks transposed in registers.
QUORVIX_AVX2 void TransposeRowsAvx2(const float* rows, float* natural, long columns)
{
    for (long column = 0; column < columns; column += 8) {
        __m256 r0 = _mm256_loadu_ps(rows + 0 * columns + column);
        __m256 r1 = _mm256_loadu_ps(rows + 1 * columns + column);
        __m256 r2 = _mm256_loadu_ps(rows + 2 * columns + column);
        __m256 r3 = _mm256_loadu_ps(rows + 3 * columns + column);
        __m256 r4 = _mm256_loadu_ps(rows + 4 * columns + column);
        __m256 r5 = _mm256_loadu_ps(rows + 5 * columns + column);
        __m256 r6 = _mm256_loadu_ps(rows + 6 * columns + column);
        __m256 r7 = _mm256_loadu_ps(rows + 7 * columns + column);
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1);
        const __m256 t1 = _mm256_unpackhi_ps(r0, r1);
        const __m256 t2 = _mm256_unpacklo_ps(r2, r3);
        const __m256 t3 = _mm256_unpackhi_ps(r2, r3);
        const __m256 t4 = _mm256_unpacklo_ps(r4, r5);
        const __m256 t5 = _mm256_unpackhi_ps(r4, r5);
        const __m256 t6 = _mm256_unpacklo_ps(r6, r7);
        const __m256 t7 = _mm256_unpackhi_ps(r6, r7);
        const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44);
        const __m256 s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
        const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44);
        const __m256 s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
        const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44);
        const __m256 s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
        const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44);
        const __m256 s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
        r0 = _mm256_permute2f128_ps(s0, s4, 0x20);
        r1 = _mm256_permute2f128_ps(s1, s5, 0x20);
        r2 = _mm256_permute2f128_ps(s2, s6, 0x20);
        r3 = _mm256_permute2f128_ps(s3, s7, 0x20);
        r4 = _mm256_permute2f128_ps(s0, s4, 0x31);
        r5 = _mm256_permute2f128_ps(s1, s5, 0x31);
        r6 = _mm256_permute2f128_ps(s2, s6, 0x31);
        r7 = _mm256_permute2f128_ps(s3, s7, 0x31);
        float* out = natural + 8 * column;
        _mm256_storeu_ps(out + 0, r0);
        _mm256_storeu_ps(out + 8, r1);
        _mm256_storeu_ps(out + 16, r2);
        _mm256_storeu_ps(out + 24, r3);
        _mm256_storeu_ps(out + 32, r4);
        _mm256_storeu_ps(out + 40, r5);
        _mm256_storeu_ps(out + 48, r6);
        _mm256_storeu_ps(out + 56, r7);
    }
}

QUORVIX_AVX2 inline __m256d BinIndices(long k)
{
    return _mm256_add_pd(_mm256_set1_pd(static_cast<double>(k)), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
}

// Four bins at a time; phase[] holds the C library's phases unless fast.
QUORVIX_AVX2 void AnalyseAvx2(long halfSize, const float* re, const float* im, const double* exactPhase, bool fast,
                              const TFrameValues& v, float* lastPhase, float* frequency, float* magnitude)
{
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d pi = _mm256_set1_pd(kPi);
    const __m256d twoPi = _mm256_set1_pd(2.0 * kPi);
    const __m256d expected = _mm256_set1_pd(v.expected);
    const __m256d binWidth = _mm256_set1_pd(v.binWidth);
    const __m256d oversampling = _mm256_set1_pd(static_cast<double>(v.oversampling));
    const __m256d oversamplingOverTwoPi = _mm256_set1_pd(v.oversamplingOverTwoPi);
    const __m256d inversePi = _mm256_set1_pd(1.0 / kPi);
    const __m256d closeToInteger = _mm256_set1_pd(1e-9);
    const __m256d signMask = _mm256_set1_pd(-0.0);
    for (long k = 0; k < halfSize; k += 4) {
        const __m128 realFloat = _mm_loadu_ps(re + k);
        const __m128 imaginaryFloat = _mm_loadu_ps(im + k);
        const __m256d real = _mm256_cvtps_pd(realFloat);
        const __m256d imaginary = _mm256_cvtps_pd(imaginaryFloat);
        // Fast: the magnitude in float, a last-bit difference at most.
        const __m128 binMagnitude =
            fast ? _mm_mul_ps(_mm_set1_ps(2.0f), _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(realFloat, realFloat),
                                                                        _mm_mul_ps(imaginaryFloat, imaginaryFloat))))
                 : _mm256_cvtpd_ps(_mm256_mul_pd(
                       two,
                       _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(real, real), _mm256_mul_pd(imaginary, imaginary)))));
        const __m256d phase = fast ? Voice::Atan2Avx2(imaginary, real) : _mm256_loadu_pd(exactPhase + k);
        __m256d delta = _mm256_sub_pd(phase, _mm256_cvtps_pd(_mm_loadu_ps(lastPhase + k)));
        _mm_storeu_ps(lastPhase + k, _mm256_cvtpd_ps(phase));
        const __m256d bins = BinIndices(k);
        delta = _mm256_sub_pd(delta, _mm256_mul_pd(bins, expected));
        // q: delta / pi truncated, then odd values one further from zero. The
        // product with 1/pi truncates like the quotient unless it lies within a
        // hair of an integer (|delta / pi| stays below 2^14); then the quotient
        // decides. A NaN gives the integer indefinite, even, and stays NaN.
        __m256d ratio = _mm256_mul_pd(delta, inversePi);
        const __m256d nearInteger = _mm256_cmp_pd(
            _mm256_andnot_pd(
                signMask, _mm256_sub_pd(ratio, _mm256_round_pd(ratio, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC))),
            closeToInteger, _CMP_LE_OQ);
        if (_mm256_movemask_pd(nearInteger) != 0)
            ratio = _mm256_div_pd(delta, pi);
        const __m128i truncated = _mm256_cvttpd_epi32(ratio);
        const __m128i odd = _mm_and_si128(truncated, _mm_set1_epi32(1));
        const __m128i negative = _mm_srai_epi32(truncated, 31);
        const __m256d q =
            _mm256_cvtepi32_pd(_mm_add_epi32(truncated, _mm_sub_epi32(_mm_xor_si128(odd, negative), negative)));
        delta = _mm256_sub_pd(delta, _mm256_mul_pd(pi, q));
        delta = fast ? _mm256_mul_pd(delta, oversamplingOverTwoPi)
                     : _mm256_div_pd(_mm256_mul_pd(oversampling, delta), twoPi);
        const __m256d binFrequency = _mm256_add_pd(_mm256_mul_pd(bins, binWidth), _mm256_mul_pd(delta, binWidth));
        _mm_storeu_ps(frequency + k, _mm256_cvtpd_ps(binFrequency));
        _mm_storeu_ps(magnitude + k, binMagnitude);
    }
}

// Advances the phase sums of four bins at a time; fast computes the bins'
// values as well, otherwise the phases and magnitudes are left for the C library.
QUORVIX_AVX2 void SynthesiseAvx2(long halfSize, const float* frequency, const float* magnitude, bool fast,
                                 const TFrameValues& v, float* phaseSum, double* phaseOut, double* magnitudeOut,
                                 float* binReal, float* binImaginary)
{
    const __m256d twoPiOverOversampling = _mm256_set1_pd(v.twoPiOverOversampling);
    const __m256d expected = _mm256_set1_pd(v.expected);
    const __m256d binWidth = _mm256_set1_pd(v.binWidth);
    const __m256d inverseBinWidth = _mm256_set1_pd(v.inverseBinWidth);
    for (long k = 0; k < halfSize; k += 4) {
        const __m256d bins = BinIndices(k);
        const __m256d binMagnitude = _mm256_cvtps_pd(_mm_loadu_ps(magnitude + k));
        __m256d delta = _mm256_cvtps_pd(_mm_loadu_ps(frequency + k));
        delta = _mm256_sub_pd(delta, _mm256_mul_pd(bins, binWidth));
        delta = fast ? _mm256_mul_pd(delta, inverseBinWidth) : _mm256_div_pd(delta, binWidth);
        delta = _mm256_mul_pd(delta, twoPiOverOversampling);
        delta = _mm256_add_pd(delta, _mm256_mul_pd(bins, expected));
        const __m128 sum = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(phaseSum + k)), delta));
        _mm_storeu_ps(phaseSum + k, sum);
        const __m256d phase = _mm256_cvtps_pd(sum);
        if (fast) {
            __m256d sine, cosine;
            Voice::SinCosAvx2(phase, &sine, &cosine);
            _mm_storeu_ps(binReal + k, _mm256_cvtpd_ps(_mm256_mul_pd(binMagnitude, cosine)));
            _mm_storeu_ps(binImaginary + k, _mm256_cvtpd_ps(_mm256_mul_pd(binMagnitude, sine)));
        } else {
            _mm256_storeu_pd(phaseOut + k, phase);
            _mm256_storeu_pd(magnitudeOut + k, binMagnitude);
        }
    }
}

QUORVIX_AVX2 void OverlapAddAvx2(long frameSize, double inverseDivisor, const float* transformed,
                                 const double* twoWindow, float* accumulator)
{
    const __m256d scale = _mm256_set1_pd(inverseDivisor);
    for (long k = 0; k < frameSize; k += 4) {
        const __m256d term = _mm256_mul_pd(
            _mm256_mul_pd(_mm256_loadu_pd(twoWindow + k), _mm256_cvtps_pd(_mm_loadu_ps(transformed + k))), scale);
        const __m256d sum = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(accumulator + k)), term);
        _mm_storeu_ps(accumulator + k, _mm256_cvtpd_ps(sum));
    }
}

QUORVIX_AVX2 void WindowAvx2(long frameSize, const float* input, const double* window, float* windowed)
{
    for (long k = 0; k < frameSize; k += 4)
        _mm_storeu_ps(windowed + k, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(input + k)),
                                                                  _mm256_loadu_pd(window + k))));
}

} // namespace
#endif

// ---------------------------------------------------------------------------
// One frame

void TPitchShifter::TState::RunStages(long frameSize, int sign)
{
    const int signIndex = sign < 0 ? 0 : 1;
    const float* ur = twiddleReal[signIndex].data();
    const float* ui = twiddleImaginary[signIndex].data();
    float* re = transformReal.data();
    float* im = transformImaginary.data();
#ifdef QUORVIX_VOICE_X86
    if (transposed) {
        const long columns = frameSize / kFirstStagesRows;
        FirstStagesAvx2(stagingReal.data(), stagingImaginary.data(), columns, ur, ui);
        TransposeRowsAvx2(stagingReal.data(), re, columns);
        TransposeRowsAvx2(stagingImaginary.data(), im, columns);
        for (long halfSpan = kFirstStagesRows; halfSpan < frameSize; halfSpan *= 2)
            NaturalStageAvx2(re, im, frameSize, halfSpan, ur + halfSpan - 1, ui + halfSpan - 1);
        return;
    }
#endif
    for (long halfSpan = 1; halfSpan < frameSize; halfSpan *= 2)
        NaturalStageScalar(re, im, frameSize, halfSpan, ur + halfSpan - 1, ui + halfSpan - 1);
}

void TPitchShifter::TState::Permute(long frameSize, const float* from, float* to) const
{
    // Plain loads and stores: faster here than vector gathers.
    for (long p = 0; p < frameSize; ++p)
        to[p] = from[source[p]];
}

void TPitchShifter::TState::Analyse(const TFrameValues& v)
{
    const float* re = transformReal.data();
    const float* im = transformImaginary.data();
#ifdef QUORVIX_VOICE_X86
    if (vectorised) {
        const bool fast = math == TMath::Fast;
        if (!fast)
            for (long k = 0; k < v.halfSize; ++k)
                phase[k] = std::atan2(static_cast<double>(im[k]), static_cast<double>(re[k]));
        AnalyseAvx2(v.halfSize, re, im, phase.data(), fast, v, lastPhase.data(), analysisFrequency.data(),
                    analysisMagnitude.data());
        return;
    }
#endif
    for (long k = 0; k < v.halfSize; ++k)
        AnalyseBin(k, re[k], im[k], std::atan2(static_cast<double>(im[k]), static_cast<double>(re[k])), v,
                   lastPhase.data(), analysisFrequency.data(), analysisMagnitude.data());
}

void TPitchShifter::TState::Synthesise(const TFrameValues& v)
{
#ifdef QUORVIX_VOICE_X86
    if (vectorised) {
        const bool fast = math == TMath::Fast;
        SynthesiseAvx2(v.halfSize, synthesisFrequency.data(), synthesisMagnitude.data(), fast, v, phaseSum.data(),
                       phase.data(), magnitude.data(), binReal.data(), binImaginary.data());
        if (!fast)
            for (long k = 0; k < v.halfSize; ++k) {
                binReal[k] = static_cast<float>(magnitude[k] * std::cos(phase[k]));
                binImaginary[k] = static_cast<float>(magnitude[k] * std::sin(phase[k]));
            }
        return;
    }
#endif
    for (long k = 0; k < v.halfSize; ++k) {
        const double binMagnitude = synthesisMagnitude[k];
        const double binPhase = AdvancePhase(k, synthesisFrequency[k], v, phaseSum.data());
        binReal[k] = static_cast<float>(binMagnitude * std::cos(binPhase));
        binImaginary[k] = static_cast<float>(binMagnitude * std::sin(binPhase));
    }
}

void TPitchShifter::TState::OverlapAdd(const TFrameValues& v)
{
    const float* transformed = transformReal.data();
    float* accumulator = outputAccumulator.data();
#ifdef QUORVIX_VOICE_X86
    if (vectorised) {
        OverlapAddAvx2(v.frameSize, v.inverseDivisor, transformed, twoWindow.data(), accumulator);
        return;
    }
#endif
    for (long k = 0; k < v.frameSize; ++k)
        accumulator[k] = static_cast<float>(accumulator[k] + twoWindow[k] * transformed[k] * v.inverseDivisor);
}

void TPitchShifter::TState::ProcessFrame(const TFrameValues& v, float pitchFactor)
{
    const long n = v.frameSize;
    const long h = v.halfSize;
    float* inReal = transposed ? stagingReal.data() : transformReal.data();
    float* inImaginary = transposed ? stagingImaginary.data() : transformImaginary.data();

    // Windowing; the transform takes each sample from its bit-reversed place.
#ifdef QUORVIX_VOICE_X86
    if (vectorised)
        WindowAvx2(n, inputQueue.data(), window.data(), windowed.data());
    else
#endif
        for (long k = 0; k < n; ++k)
            windowed[k] = static_cast<float>(inputQueue[k] * window[k]);
    Permute(n, windowed.data(), inReal);
    std::fill_n(inImaginary, n, 0.0f);
    RunStages(n, -1);

    Analyse(v);
    // Bin h is neither analysed nor synthesised: the inverse transform takes it
    // as the forward one left it.
    const float nyquistReal = transformReal[h];
    const float nyquistImaginary = transformImaginary[h];

    // Shifting. Only bins 0 .. h can be written or read, so only they are cleared.
    std::fill_n(synthesisMagnitude.data(), h + 1, 0.0f);
    std::fill_n(synthesisFrequency.data(), h + 1, 0.0f);
    for (long k = 0; k < h; ++k) {
        const int j = target[k];
        if (j < 0)
            continue;
        synthesisMagnitude[j] = synthesisMagnitude[j] + analysisMagnitude[k];
        synthesisFrequency[j] = static_cast<float>(static_cast<double>(analysisFrequency[k]) * pitchFactor);
    }

    Synthesise(v);
    binReal[h] = nyquistReal;
    binImaginary[h] = nyquistImaginary;
    Permute(n, binReal.data(), inReal);
    Permute(n, binImaginary.data(), inImaginary);
    RunStages(n, 1);

    OverlapAdd(v);
    std::copy_n(outputAccumulator.data(), v.step, outputQueue.data());
    std::memmove(outputAccumulator.data(), outputAccumulator.data() + v.step, sizeof(float) * n);
    std::memmove(inputQueue.data(), inputQueue.data() + v.step, sizeof(float) * v.latency);
}

// ---------------------------------------------------------------------------

TPitchShifter::TPitchShifter(TMath math) : state(std::make_unique<TState>(math)) {}

TPitchShifter::~TPitchShifter() = default;

TPitchShifter::TMath TPitchShifter::Math() const
{
    return state->math;
}

void TPitchShifter::SetMath(TMath math)
{
    state->math = math;
}

TPitchShifter& TPitchShifter::Shared()
{
    static TPitchShifter shared;
    return shared;
}

void TPitchShifter::Process(int sampleCount, int frameSize, int oversampling, float pitchFactor, float sampleRate,
                            const float* input, float* output)
{
    if (sampleCount < 0)
        throw std::invalid_argument("PitchShift: negative sample count");
    if (frameSize < 2 || Voice::FftStageCount(frameSize) < 0)
        throw std::invalid_argument("PitchShift: the frame size must be a power of two from 2 to 8192");
    if (oversampling < 1 || oversampling > frameSize || frameSize % oversampling != 0)
        throw std::invalid_argument("PitchShift: the oversampling must divide the frame size");
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate))
        throw std::invalid_argument("PitchShift: the sample rate must be positive");
    if (sampleCount > 0 && (input == nullptr || output == nullptr))
        throw std::invalid_argument("PitchShift: no sample array");

    TState& s = *state;
    TFrameValues v;
    v.frameSize = frameSize;
    v.halfSize = frameSize / 2;
    v.step = frameSize / oversampling;
    v.latency = frameSize - v.step;
    v.oversampling = oversampling;
    v.binWidth = sampleRate / static_cast<double>(frameSize);
    v.expected = 2.0 * kPi * static_cast<double>(v.step) / static_cast<double>(frameSize);
    v.twoPiOverOversampling = 2.0 * kPi / oversampling;
    v.inverseDivisor = 1.0 / static_cast<double>(v.halfSize * oversampling);
    v.inverseBinWidth = 1.0 / v.binWidth;
    v.oversamplingOverTwoPi = oversampling / (2.0 * kPi);
    if (s.rover == 0) {
        s.rover = v.latency;
        s.queueLatency = v.latency;
    }
    s.PrepareTables(frameSize);
    s.PrepareTargets(v.halfSize, pitchFactor);

    // Each input sample is read before the output sample at its position is
    // written. Whole runs keep that order when output is input or apart from it;
    // arrays that overlap otherwise go one sample at a time.
    const bool apart = output == input || output + sampleCount <= input || input + sampleCount <= output;
    long done = 0;
    while (done < sampleCount) {
        long run = s.rover < v.frameSize ? std::min<long>(sampleCount - done, v.frameSize - s.rover) : 1;
        if (!apart)
            run = 1;
        std::copy_n(input + done, run, s.inputQueue.data() + s.rover);
        std::copy_n(s.outputQueue.data() + (s.rover - s.queueLatency), run, output + done);
        s.rover += run;
        done += run;
        if (s.rover < v.frameSize)
            continue;
        s.rover = v.latency;
        s.queueLatency = v.latency;
        s.ProcessFrame(v, pitchFactor);
    }
}

void PitchShift(int sampleCount, int frameSize, int oversampling, float pitchFactor, float sampleRate,
                const float* input, float* output)
{
    TPitchShifter::Shared().Process(sampleCount, frameSize, oversampling, pitchFactor, sampleRate, input, output);
}
