#include "PitchShift.h"

#include "ComplexFft.h"
#include "SpectralKernels.h"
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
//   synthesis are followed by one pass that puts each value at its bit-reversed
//   place. With vector kernels the first three stages work on a layout of 8 rows
//   (bit-reversed position mod 8), so that they vectorise like the rest;
// - the butterflies of a stage and the per-bin passes run several at a time
//   (SpectralKernels.h). Every lane does the same IEEE operations in the same
//   order as the scalar form, and -ffp-contract=off keeps products and sums apart;
// - divisions by H * O and by O, powers of two, are multiplications by their
//   exact reciprocals, which round the same.
//
// The fast arithmetic keeps the forward transform's butterflies as they are.
// The phase sums are floats fed back from frame to frame, and after seconds they
// are large (bin 255 passes 10^6 radians in half a minute, where a float step is
// 0.06 radians): a forward transform that rounds differently anywhere changes
// some frequency by a float step now and then, the phase sum it feeds by a whole
// step of its own, and that difference stays. Over half a minute of speech,
// one unit in the last place on random non-zero forward results (-144 dB)
// leaves the output some 75 dB below the signal away from the exact form's, and
// a half-length forward transform (-112 to -124 dB from the reference's) 32 to
// 42 dB. What the forward transform leaves out is only work whose result is
// known (+0 imaginary parts of a real frame) or unused (the negative
// frequencies).
//
// The inverse transform does not feed back. Up to frames of 512 the fast
// arithmetic forms it from a complex transform of half the length
// (Voice::THalfInverse). The reference's inverse is itself some 117 dB from the
// true transform over half a minute: its twiddle factors come from a float
// recurrence, and those of its last stage grow in magnitude along the stage
// (by 4e-6 at its end). An accurate inverse that copies that drift of the last
// stage lands some 125 dB or more below the signal; the drift of the inner
// stages (worse in larger frames: -114 dB at 2048, -96 dB at 8192) would need
// the full transform, so larger frames keep the full inverse without the work
// on its zero bins and unused imaginary part.

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kMaxFrame = Voice::kMaxFrameSize;
constexpr int kMaxBins = kMaxFrame / 2;
constexpr int kRows = 8;
// The vector synthesis sums at most this many source bins into one (factors
// down to 1/4); smaller factors take the shifting loop.
constexpr int kMaxSourcesPerBin = 4;
// Never written: the analysis fills at most kMaxBins elements of its arrays.
constexpr int kZeroElement = kMaxFrame - 1;
// The fast arithmetic's inverse transform of half the length keeps within
// 120 dB of the reference up to this frame size (above it, twiddle factors of
// the reference's inner stages drift as far as those of its last one).
constexpr int kMaxHalfInverseFrame = 512;

struct TFrameValues
{
    long frameSize;
    long step;
    long latency;
    double inverseDivisor; // 1 / (H * O)
    Voice::TBinPass bins;
};

} // namespace

struct TPitchShifter::TState
{
    TMath math;

    // The shifter's state proper; separate arrays, so that a sanitizer sees any
    // access past one of them.
    // The input queue starts at inputStart of twice its size: a frame moves the
    // start on by its step, and only when the end comes near are the queued
    // samples moved back to the front.
    std::vector<float> inputQueue = std::vector<float>(2 * kMaxFrame);
    long inputStart = 0;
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

    // The transform buffer, split; "rows" takes the bit-reversed input when the
    // vector kernels run.
    std::vector<float> transformReal = std::vector<float>(kMaxFrame);
    std::vector<float> transformImaginary = std::vector<float>(kMaxFrame);
    std::vector<float> rowsReal = std::vector<float>(kMaxFrame);
    std::vector<float> rowsImaginary = std::vector<float>(kMaxFrame);

    // Tables of the current frame size.
    int tableSize = 0;
    const Voice::TSpectralKernels* kernels = nullptr; // null: the scalar code
    // The transform's input at place p is sample or bin source[p].
    std::vector<int> source = std::vector<int>(kMaxFrame);
    std::vector<double> window = std::vector<double>(kMaxFrame);
    std::vector<double> twoWindow = std::vector<double>(kMaxFrame);
    std::vector<float> twoWindowFloat = std::vector<float>(kMaxFrame);
    std::vector<float> twiddleReal[2] = {std::vector<float>(kMaxFrame), std::vector<float>(kMaxFrame)};
    std::vector<float> twiddleImaginary[2] = {std::vector<float>(kMaxFrame), std::vector<float>(kMaxFrame)};

    // Target bin of every source bin for the current factor, -1 when skipped.
    std::uint32_t targetFactorBits = 0;
    long targetHalfSize = -1;
    std::vector<int> target = std::vector<int>(kMaxBins);
    // Source bins from this one on land on no synthesised bin; synthesised
    // bins from valuedBins on take no source.
    long usedBins = kMaxBins;
    long valuedBins = kMaxBins;
    // The same mapping seen from the target bins, for the vector synthesis (see
    // Voice::TShiftSources); sourcesPerBin 0 when a bin has too many sources or
    // the factor is negative, and the shifting loop runs instead.
    int sourcesPerBin = 0;
    std::vector<int> magnitudeIndex = std::vector<int>(kMaxSourcesPerBin * kMaxBins);
    std::vector<int> frequencyIndex = std::vector<int>(kMaxBins);
    // With the sources of every vector of bins within a vector's width (one
    // source per bin at most) or within twice that (several), the same mapping
    // as a window per vector (see Voice::TShiftSources); useWindows false
    // otherwise.
    bool useWindows = false;
    bool wideWindows = false;
    std::vector<int> windowBase = std::vector<int>(kMaxBins);
    std::vector<int> windowIndex = std::vector<int>(kMaxSourcesPerBin * kMaxBins);
    std::vector<int> windowKeep = std::vector<int>(kMaxSourcesPerBin * kMaxBins);
    std::vector<int> frequencyWindowIndex = std::vector<int>(kMaxBins);
    std::vector<int> frequencyWindowKeep = std::vector<int>(kMaxBins);
    const Voice::TSpectralKernels* targetKernels = nullptr;

    // The half-length inverse transform of the fast arithmetic (THalfInverse):
    // accurate twiddle factors (as laid out for a transform of tableSize, up to
    // half span tableSize / 2), the drift of the last stage of the reference's,
    // where the packed values go, and the inverse's output.
    bool halfInverse = false;
    std::vector<int> halfSource = std::vector<int>(kMaxHalfInverseFrame / 2);
    std::vector<float> accurateTwiddleReal = std::vector<float>(kMaxHalfInverseFrame);
    std::vector<float> accurateTwiddleImaginary = std::vector<float>(kMaxHalfInverseFrame);
    std::vector<float> drift = std::vector<float>(kMaxHalfInverseFrame / 2);
    std::vector<float> packedReal = std::vector<float>(kMaxHalfInverseFrame / 2);
    std::vector<float> packedImaginary = std::vector<float>(kMaxHalfInverseFrame / 2);
    std::vector<float> halfReal = std::vector<float>(kMaxHalfInverseFrame / 2);
    std::vector<float> halfImaginary = std::vector<float>(kMaxHalfInverseFrame / 2);
    std::vector<float> inverseOutput = std::vector<float>(kMaxHalfInverseFrame);

    // The fast kernels' analysis leaves the bins no synthesised bin takes
    // from (TBinPass::usedBins) alone: bins pendingFrom .. pendingHalfSize - 1
    // keep their last frame's transform values here instead of their phase in
    // lastPhase, until a frame needs them (SettlePendingPhases).
    long pendingFrom = 0;
    long pendingHalfSize = 0;
    const Voice::TSpectralKernels* pendingKernels = nullptr;
    std::vector<float> pendingReal = std::vector<float>(kMaxBins);
    std::vector<float> pendingImaginary = std::vector<float>(kMaxBins);
    std::vector<double> pendingScratch = std::vector<double>(3 * kMaxBins);

    // Values between passes.
    std::vector<float> windowed = std::vector<float>(kMaxFrame);
    std::vector<double> phase = std::vector<double>(kMaxBins);
    std::vector<double> magnitude = std::vector<double>(kMaxBins);
    // Bins of the inverse transform; those above h stay 0.
    std::vector<float> binReal = std::vector<float>(kMaxFrame);
    std::vector<float> binImaginary = std::vector<float>(kMaxFrame);

    explicit TState(TMath mathChoice) : math(mathChoice) {}

    void PrepareTables(int frameSize);
    void PrepareHalfInverse(int frameSize);
    void InverseHalf(long frameSize);
    void PrepareTargets(long halfSize, float pitchFactor);
    void PrepareWindows(long halfSize);
    void ProcessFrame(const TFrameValues& values, float pitchFactor);
    void Permute(long frameSize, const float* from, float* to) const;
    void RunStages(long frameSize, int sign);
    void Analyse(const Voice::TBinPass& pass);
    void SettlePendingPhases();
    void Synthesise(const Voice::TBinPass& pass, float pitchFactor);
    void OverlapAdd(const TFrameValues& values, const float* transformed, double inverseDivisor);
};

// ---------------------------------------------------------------------------
// Tables

namespace {

const Voice::TSpectralKernels* KernelsFor(int frameSize)
{
#ifdef QUORVIX_VOICE_X86
    const Voice::TVectorLevel level = Voice::VectorLevel();
    if (level >= Voice::TVectorLevel::Avx512 && frameSize >= Voice::Avx512Kernels().minimumFrameSize)
        return &Voice::Avx512Kernels();
    if (level >= Voice::TVectorLevel::Avx2 && frameSize >= Voice::Avx2Kernels().minimumFrameSize)
        return &Voice::Avx2Kernels();
#else
    (void)frameSize;
#endif
    return nullptr;
}

// Where each of size inputs goes in the transform's bit-reversed layout: in
// rows of kRows for the vector kernels, in one row for the scalar code.
template <typename TTarget> void FillBitReversedSource(int size, bool inRows, TTarget& target)
{
    const int stages = Voice::FftStageCount(size);
    const int columns = size / kRows;
    for (int k = 0; k < size; ++k) {
        int reversed = 0;
        for (int bit = 0; bit < stages; ++bit)
            reversed |= ((k >> bit) & 1) << (stages - 1 - bit);
        target[inRows ? (reversed % kRows) * columns + reversed / kRows : reversed] = k;
    }
}

} // namespace

void TPitchShifter::TState::PrepareTables(int frameSize)
{
    if (tableSize == frameSize)
        return;
    kernels = KernelsFor(frameSize);
    FillBitReversedSource(frameSize, kernels != nullptr, source);
    for (int k = 0; k < frameSize; ++k) {
        window[k] = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(k) / frameSize);
        twoWindow[k] = 2.0 * window[k];
        twoWindowFloat[k] = static_cast<float>(twoWindow[k]);
    }
    for (int signIndex = 0; signIndex < 2; ++signIndex)
        for (int halfSpan = 1; halfSpan < frameSize; halfSpan *= 2)
            Voice::FillFftTwiddles(halfSpan, signIndex == 0 ? -1 : 1, twiddleReal[signIndex].data() + halfSpan - 1,
                                   twiddleImaginary[signIndex].data() + halfSpan - 1);
    std::fill(binReal.begin(), binReal.end(), 0.0f);
    std::fill(binImaginary.begin(), binImaginary.end(), 0.0f);
    PrepareHalfInverse(frameSize);
    tableSize = frameSize;
}

void TPitchShifter::TState::PrepareHalfInverse(int frameSize)
{
    const int half = frameSize / 2;
    halfInverse =
        frameSize >= 4 && frameSize <= kMaxHalfInverseFrame && (!kernels || half >= kernels->minimumFrameSize);
    if (!halfInverse)
        return;
    FillBitReversedSource(half, kernels != nullptr, halfSource);
    for (int halfSpan = 1; halfSpan <= half; halfSpan *= 2)
        for (int j = 0; j < halfSpan; ++j) {
            const double angle = kPi * j / halfSpan;
            accurateTwiddleReal[halfSpan - 1 + j] = static_cast<float>(std::cos(angle));
            accurateTwiddleImaginary[halfSpan - 1 + j] = static_cast<float>(std::sin(angle));
        }
    // The reference's factor n of its last stage over the true one, along it.
    const float* lastReal = twiddleReal[1].data() + half - 1;
    const float* lastImaginary = twiddleImaginary[1].data() + half - 1;
    for (int n = 0; n < half; ++n) {
        const double angle = kPi * n / half;
        const double along = lastReal[n] * std::cos(angle) + lastImaginary[n] * std::sin(angle);
        drift[n] = static_cast<float>(0.5 * (along - 1.0));
    }
}

void TPitchShifter::TState::PrepareTargets(long halfSize, float pitchFactor)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(pitchFactor);
    if (targetHalfSize == halfSize && targetFactorBits == bits && targetKernels == kernels)
        return;
    targetKernels = kernels;
    useWindows = false;
    for (long k = 0; k < halfSize; ++k) {
        // Compared as a double first: a float outside the int range must not be converted.
        const double bin = static_cast<double>(k) * pitchFactor;
        target[k] = (bin > -1.0 && bin < static_cast<double>(halfSize + 1)) ? static_cast<int>(bin) : -1;
    }
    targetHalfSize = halfSize;
    targetFactorBits = bits;
    usedBins = 0;
    valuedBins = 0;
    for (long k = 0; k < halfSize; ++k)
        if (target[k] >= 0 && target[k] < halfSize) {
            usedBins = k + 1;
            valuedBins = std::max<long>(valuedBins, target[k] + 1);
        }
    // Whole vectors of the widest kernels.
    usedBins = std::min(halfSize, (usedBins + 7) / 8 * 8);
    valuedBins = std::min(halfSize, (valuedBins + 15) / 16 * 16);

    // Sources of one target bin are neighbours, as the factor is not negative.
    std::vector<int>& first = frequencyIndex; // first source of each bin until the end
    std::fill_n(first.begin(), halfSize, -1);
    int most = 0;
    int count = 0;
    for (long k = 0; k < halfSize; ++k) {
        const int j = target[k];
        if (j < 0 || j >= halfSize)
            continue;
        count = first[j] < 0 ? 1 : count + 1;
        if (first[j] < 0)
            first[j] = static_cast<int>(k);
        most = std::max(most, count);
    }
    sourcesPerBin = !(pitchFactor >= 0.0f) || most > kMaxSourcesPerBin ? 0 : std::max(most, 1);
    if (sourcesPerBin == 0)
        return;
    for (long j = 0; j < halfSize; ++j) {
        int sources = 0;
        if (first[j] >= 0)
            while (first[j] + sources < halfSize && target[first[j] + sources] == j)
                ++sources;
        for (int c = 0; c < sourcesPerBin; ++c)
            magnitudeIndex[c * halfSize + j] = c < sources ? first[j] + c : kZeroElement;
        frequencyIndex[j] = sources > 0 ? first[j] + sources - 1 : kZeroElement;
    }
    PrepareWindows(halfSize);
}

void TPitchShifter::TState::PrepareWindows(long halfSize)
{
    useWindows = false;
    if (sourcesPerBin == 0 || !kernels)
        return;
    const long width = kernels->laneCount;
    const long span = sourcesPerBin == 1 ? width : 2 * width;
    for (long block = 0; block < halfSize; block += width) {
        int lowest = kZeroElement;
        int highest = -1;
        for (long j = block; j < block + width; ++j)
            for (int c = 0; c < sourcesPerBin; ++c) {
                const int index = magnitudeIndex[c * halfSize + j];
                if (index != kZeroElement) {
                    lowest = std::min(lowest, index);
                    highest = std::max(highest, index);
                }
            }
        if (highest < 0)
            lowest = highest = 0;
        if (highest - lowest >= span)
            return;
        windowBase[block / width] = lowest;
        for (long j = block; j < block + width; ++j) {
            for (int c = 0; c < sourcesPerBin; ++c) {
                const int index = magnitudeIndex[c * halfSize + j];
                const bool kept = index != kZeroElement;
                windowIndex[c * halfSize + j] = kept ? index - lowest : 0;
                windowKeep[c * halfSize + j] = kept ? -1 : 0;
            }
            const bool kept = frequencyIndex[j] != kZeroElement;
            frequencyWindowIndex[j] = kept ? frequencyIndex[j] - lowest : 0;
            frequencyWindowKeep[j] = kept ? -1 : 0;
        }
    }
    useWindows = true;
    wideWindows = sourcesPerBin > 1;
}

// ---------------------------------------------------------------------------
// Passes; the scalar forms serve any frame size on any processor.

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

inline void AnalyseBin(long k, float re, float im, double phase, const Voice::TBinPass& pass, float* lastPhase,
                       float* frequency, float* magnitude)
{
    const double real = re;
    const double imaginary = im;
    const double binMagnitude = 2.0 * std::sqrt(real * real + imaginary * imaginary);
    double delta = phase - lastPhase[k];
    lastPhase[k] = static_cast<float>(phase);
    delta -= static_cast<double>(k) * pass.expected;
    const double ratio = delta / kPi;
    std::int64_t q = std::isnan(ratio) ? 0 : static_cast<std::int64_t>(ratio);
    if (q >= 0)
        q += q & 1;
    else
        q -= q & 1;
    delta -= kPi * static_cast<double>(q);
    delta = pass.oversampling * delta / (2.0 * kPi);
    frequency[k] = static_cast<float>(static_cast<double>(k) * pass.binWidth + delta * pass.binWidth);
    magnitude[k] = static_cast<float>(binMagnitude);
}

// The phase of bin k after this frame, as the float the phase sum keeps.
inline double AdvancePhase(long k, float frequency, const Voice::TBinPass& pass, float* phaseSum)
{
    double delta = frequency;
    delta -= static_cast<double>(k) * pass.binWidth;
    delta /= pass.binWidth;
    delta = delta * pass.twoPiOverOversampling;
    delta += static_cast<double>(k) * pass.expected;
    phaseSum[k] = static_cast<float>(phaseSum[k] + delta);
    return phaseSum[k];
}

} // namespace

void TPitchShifter::TState::Permute(long frameSize, const float* from, float* to) const
{
    if (kernels) {
        kernels->permute(frameSize, from, source.data(), to);
        return;
    }
    for (long p = 0; p < frameSize; ++p)
        to[p] = from[source[p]];
}

void TPitchShifter::TState::RunStages(long frameSize, int sign)
{
    const int signIndex = sign < 0 ? 0 : 1;
    const float* ur = twiddleReal[signIndex].data();
    const float* ui = twiddleImaginary[signIndex].data();
    float* re = transformReal.data();
    float* im = transformImaginary.data();
    if (kernels) {
        kernels->stages(rowsReal.data(), rowsImaginary.data(), re, im, frameSize, ur, ui);
        return;
    }
    for (long halfSpan = 1; halfSpan < frameSize; halfSpan *= 2)
        for (long block = 0; block < frameSize; block += 2 * halfSpan)
            for (long j = 0; j < halfSpan; ++j)
                Butterfly(re + block + j, im + block + j, re + block + j + halfSpan, im + block + j + halfSpan,
                          ur[halfSpan - 1 + j], ui[halfSpan - 1 + j]);
}

void TPitchShifter::TState::SettlePendingPhases()
{
    // The phases the analysis would have kept, by the same atan2.
    const long count = pendingHalfSize - pendingFrom;
    double* y = pendingScratch.data();
    double* x = y + count;
    double* result = x + count;
    for (long k = 0; k < count; ++k) {
        y[k] = pendingImaginary[pendingFrom + k];
        x[k] = pendingReal[pendingFrom + k];
    }
    const int done = pendingKernels->atan2(y, x, result, static_cast<int>(count));
    for (long k = done; k < count; ++k)
        result[k] = std::atan2(y[k], x[k]);
    for (long k = 0; k < count; ++k)
        lastPhase[pendingFrom + k] = static_cast<float>(result[k]);
    pendingFrom = pendingHalfSize;
}

void TPitchShifter::TState::Analyse(const Voice::TBinPass& pass)
{
    const float* re = transformReal.data();
    const float* im = transformImaginary.data();
    const long h = pass.halfSize;
    // Bins this frame leaves pending; those pending from the last frame are
    // settled when this one reads their phases or the frame size changed.
    const long pendingStart = kernels && pass.fast ? std::min(h, pass.usedBins) : h;
    if (pendingFrom < pendingHalfSize && (pendingHalfSize != h || pendingStart > pendingFrom))
        SettlePendingPhases();
    if (pendingStart < h) {
        std::copy(re + pendingStart, re + h, pendingReal.data() + pendingStart);
        std::copy(im + pendingStart, im + h, pendingImaginary.data() + pendingStart);
    }
    pendingFrom = pendingStart;
    pendingHalfSize = h;
    pendingKernels = kernels;

    if (kernels) {
        if (!pass.fast)
            for (long k = 0; k < h; ++k)
                phase[k] = std::atan2(static_cast<double>(im[k]), static_cast<double>(re[k]));
        kernels->analyse(pass, re, im, phase.data(), lastPhase.data(), analysisFrequency.data(),
                         analysisMagnitude.data());
        return;
    }
    for (long k = 0; k < h; ++k)
        AnalyseBin(k, re[k], im[k], std::atan2(static_cast<double>(im[k]), static_cast<double>(re[k])), pass,
                   lastPhase.data(), analysisFrequency.data(), analysisMagnitude.data());
}

void TPitchShifter::TState::Synthesise(const Voice::TBinPass& pass, float pitchFactor)
{
    if (kernels) {
        const Voice::TShiftSources sources{analysisMagnitude.data(),
                                           analysisFrequency.data(),
                                           magnitudeIndex.data(),
                                           sourcesPerBin,
                                           frequencyIndex.data(),
                                           pitchFactor,
                                           useWindows ? windowBase.data() : nullptr,
                                           windowIndex.data(),
                                           windowKeep.data(),
                                           wideWindows,
                                           frequencyWindowIndex.data(),
                                           frequencyWindowKeep.data()};
        kernels->synthesise(pass, sourcesPerBin > 0 ? &sources : nullptr, synthesisFrequency.data(),
                            synthesisMagnitude.data(), phaseSum.data(), phase.data(), magnitude.data(), binReal.data(),
                            binImaginary.data());
        if (!pass.fast)
            for (long k = 0; k < pass.halfSize; ++k) {
                binReal[k] = static_cast<float>(magnitude[k] * std::cos(phase[k]));
                binImaginary[k] = static_cast<float>(magnitude[k] * std::sin(phase[k]));
            }
        return;
    }
    for (long k = 0; k < pass.halfSize; ++k) {
        const double binMagnitude = synthesisMagnitude[k];
        const double binPhase = AdvancePhase(k, synthesisFrequency[k], pass, phaseSum.data());
        binReal[k] = static_cast<float>(binMagnitude * std::cos(binPhase));
        binImaginary[k] = static_cast<float>(binMagnitude * std::sin(binPhase));
    }
}

void TPitchShifter::TState::InverseHalf(long frameSize)
{
    const long half = frameSize / 2;
    const Voice::THalfInverse t{frameSize,
                                binReal.data(),
                                binImaginary.data(),
                                accurateTwiddleReal.data() + half - 1,
                                accurateTwiddleImaginary.data() + half - 1,
                                accurateTwiddleReal.data(),
                                accurateTwiddleImaginary.data(),
                                drift.data(),
                                halfSource.data(),
                                packedReal.data(),
                                packedImaginary.data(),
                                rowsReal.data(),
                                rowsImaginary.data(),
                                halfReal.data(),
                                halfImaginary.data(),
                                inverseOutput.data()};
    if (kernels) {
        kernels->inverseHalf(t);
        return;
    }
    for (long k = 0; k < half; ++k) {
        // Bin k and the conjugate of bin half - k (see Voice::THalfInverse).
        const float ar = t.binReal[k];
        const float ai = t.binImaginary[k];
        const float br = t.binReal[half - k];
        const float bi = t.binImaginary[half - k];
        const float differenceReal = ar - br;
        const float differenceImaginary = ai + bi;
        const float productReal = differenceReal * t.splitReal[k] - differenceImaginary * t.splitImaginary[k];
        const float productImaginary = differenceReal * t.splitImaginary[k] + differenceImaginary * t.splitReal[k];
        t.packedReal[k] = (ar + br) - productImaginary;
        t.packedImaginary[k] = (ai - bi) + productReal;
    }
    t.packedReal[0] = 2.0f * (t.binReal[0] + t.binReal[half]);
    t.packedImaginary[0] = 2.0f * (t.binReal[0] - t.binReal[half]);
    float* re = t.halfReal;
    float* im = t.halfImaginary;
    for (long p = 0; p < half; ++p) {
        re[p] = t.packedReal[t.source[p]];
        im[p] = t.packedImaginary[t.source[p]];
    }
    for (long halfSpan = 1; halfSpan < half; halfSpan *= 2)
        for (long block = 0; block < half; block += 2 * halfSpan)
            for (long j = 0; j < halfSpan; ++j)
                Butterfly(re + block + j, im + block + j, re + block + j + halfSpan, im + block + j + halfSpan,
                          t.twiddleReal[halfSpan - 1 + j], t.twiddleImaginary[halfSpan - 1 + j]);
    for (long n = 0; n < half; ++n) {
        const float low = (n % 2 == 0 ? re : im)[n / 2];
        const float high = ((n + half) % 2 == 0 ? re : im)[(n + half) / 2];
        const float difference = low - high;
        t.output[n] = low + t.drift[n] * difference;
        t.output[n + half] = high - t.drift[n] * difference;
    }
}

void TPitchShifter::TState::OverlapAdd(const TFrameValues& v, const float* transformed, double inverseDivisor)
{
    float* accumulator = outputAccumulator.data();
    if (kernels && v.bins.fast) {
        kernels->overlapAddShiftFast(v.frameSize, v.step, static_cast<float>(inverseDivisor), transformed,
                                     twoWindowFloat.data(), accumulator, outputQueue.data());
        return;
    }
    if (kernels) {
        kernels->overlapAddShift(v.frameSize, v.step, inverseDivisor, transformed, twoWindow.data(), accumulator,
                                 outputQueue.data());
        return;
    }
    for (long k = 0; k < v.frameSize; ++k)
        accumulator[k] = static_cast<float>(accumulator[k] + twoWindow[k] * transformed[k] * inverseDivisor);
    std::copy_n(accumulator, v.step, outputQueue.data());
    std::memmove(accumulator, accumulator + v.step, sizeof(float) * v.frameSize);
}

// ---------------------------------------------------------------------------
// One frame

void TPitchShifter::TState::ProcessFrame(const TFrameValues& v, float pitchFactor)
{
    const long n = v.frameSize;
    const long h = v.bins.halfSize;
    float* inReal = kernels ? rowsReal.data() : transformReal.data();
    float* inImaginary = kernels ? rowsImaginary.data() : transformImaginary.data();

    // The fast arithmetic's transforms skip the work on the frame's imaginary
    // parts (+0) and on results nobody reads; the butterflies they do are those
    // of the full transforms, so their results are the same bits.
    const bool realTransforms = kernels && v.bins.fast;

    // Windowing; the transform takes each sample from its bit-reversed place.
    if (kernels) {
        kernels->windowPermute(n, inputQueue.data() + inputStart, window.data(), source.data(), inReal);
    } else {
        for (long k = 0; k < n; ++k)
            windowed[k] = static_cast<float>(inputQueue[inputStart + k] * window[k]);
        Permute(n, windowed.data(), inReal);
    }
    if (realTransforms) {
        kernels->forwardReal(inReal, transformReal.data(), transformImaginary.data(), n, twiddleReal[0].data(),
                             twiddleImaginary[0].data());
    } else {
        std::fill_n(inImaginary, n, 0.0f);
        RunStages(n, -1);
    }

    Analyse(v.bins);
    // Bin h is neither analysed nor synthesised: the inverse transform takes it
    // as the forward one left it.
    binReal[h] = transformReal[h];
    binImaginary[h] = transformImaginary[h];

    // Shifting; the vector synthesis does it on its way when it can. Only bins
    // 0 .. h can be written or read, so only they are cleared.
    if (!kernels || sourcesPerBin == 0) {
        std::fill_n(synthesisMagnitude.data(), h + 1, 0.0f);
        std::fill_n(synthesisFrequency.data(), h + 1, 0.0f);
        for (long k = 0; k < h; ++k) {
            const int j = target[k];
            if (j < 0)
                continue;
            synthesisMagnitude[j] = synthesisMagnitude[j] + analysisMagnitude[k];
            synthesisFrequency[j] = static_cast<float>(static_cast<double>(analysisFrequency[k]) * pitchFactor);
        }
    }

    Synthesise(v.bins, pitchFactor);
    // What the overlap-add takes, and its scale.
    const float* transformed = transformReal.data();
    double inverseDivisor = v.inverseDivisor;
    if (v.bins.fast && halfInverse) {
        // Twice the real part: half the divisor's reciprocal, exact.
        InverseHalf(n);
        transformed = inverseOutput.data();
        inverseDivisor *= 0.5;
    } else if (realTransforms) {
        kernels->permuteBins(n, binReal.data(), source.data(), inReal);
        kernels->permuteBins(n, binImaginary.data(), source.data(), inImaginary);
        kernels->inverseReal(inReal, inImaginary, binReal[h], binImaginary[h], transformReal.data(),
                             transformImaginary.data(), n, twiddleReal[1].data(), twiddleImaginary[1].data());
    } else {
        Permute(n, binReal.data(), inReal);
        Permute(n, binImaginary.data(), inImaginary);
        RunStages(n, 1);
    }

    // Overlap-add, the step's samples to the output queue, the sum moved down.
    OverlapAdd(v, transformed, inverseDivisor);
    inputStart += v.step;
    if (inputStart + kMaxFrame > static_cast<long>(inputQueue.size())) {
        std::memmove(inputQueue.data(), inputQueue.data() + inputStart, sizeof(float) * v.latency);
        inputStart = 0;
    }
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
    v.step = frameSize / oversampling;
    v.latency = frameSize - v.step;
    Voice::TBinPass& bins = v.bins;
    bins.halfSize = frameSize / 2;
    bins.oversampling = oversampling;
    bins.binWidth = sampleRate / static_cast<double>(frameSize);
    bins.expected = 2.0 * kPi * static_cast<double>(v.step) / static_cast<double>(frameSize);
    bins.twoPiOverOversampling = 2.0 * kPi / oversampling;
    bins.fast = s.math == TMath::Fast;
    bins.inverseBinWidth = 1.0 / bins.binWidth;
    bins.oversamplingOverTwoPi = oversampling / (2.0 * kPi);
    bins.usedBins = bins.halfSize;
    bins.valuedBins = bins.halfSize;
    v.inverseDivisor = 1.0 / static_cast<double>(bins.halfSize * oversampling);
    if (s.rover == 0) {
        s.rover = v.latency;
        s.queueLatency = v.latency;
    }
    s.PrepareTables(frameSize);
    s.PrepareTargets(bins.halfSize, pitchFactor);
    bins.usedBins = s.usedBins;
    bins.valuedBins = s.valuedBins;

    // Each input sample is read before the output sample at its position is
    // written. Whole runs keep that order when output is input or apart from it;
    // arrays that overlap otherwise go one sample at a time.
    const bool apart = output == input || output + sampleCount <= input || input + sampleCount <= output;
    long done = 0;
    while (done < sampleCount) {
        long run = s.rover < v.frameSize ? std::min<long>(sampleCount - done, v.frameSize - s.rover) : 1;
        if (!apart)
            run = 1;
        std::copy_n(input + done, run, s.inputQueue.data() + s.inputStart + s.rover);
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
