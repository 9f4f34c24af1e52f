#pragma once

// Vector kernels of the pitch shifter, one set per instruction set. Each set is
// built in a source file of its own with that instruction set enabled, from the
// same template (SpectralKernels.inc); nothing here includes the standard
// library, so no inline function compiled for a wider instruction set can be
// picked up by the rest of the program.
//
// Every kernel does, lane by lane, the IEEE operations of the scalar form in the
// same order, so that with exact arithmetic the results are the same bits. Fast
// arithmetic differs only where TBinPass says so, and in inverseHalf, which the
// exact arithmetic never uses (its vectors of 8 floats give the same bits on
// every width, not those of the scalar form).
namespace Voice {

struct TBinPass
{
    long halfSize;
    int oversampling;
    double binWidth;
    double expected;              // 2 pi S / N
    double twoPiOverOversampling; // 2 pi / O, exact (O is a power of two)
    bool fast;                    // vector atan2, sine and cosine; multiplications for two divisions
    double inverseBinWidth;       // only when fast
    double oversamplingOverTwoPi; // only when fast
    // With fast: the analysis covers bins 0 .. usedBins - 1 (those the synthesis
    // reads) and leaves the others alone, their last phases included: the
    // caller keeps their transform values and forms those phases when they are
    // needed. A multiple of every vector width, or halfSize.
    long usedBins;
    // With fast: bins from this one on take no source bin (their magnitude is
    // 0), and the synthesis may give them the values 0 without forming them.
    long valuedBins;
};

// Where the synthesis takes each bin's magnitude and frequency from, instead of
// arrays filled by the shifting loop: bin j sums the magnitudes at
// magnitudeIndex[c * halfSize + j] for c < sourcesPerBin (in that order, from +0)
// and takes pitchFactor times the frequency at frequencyIndex[j]. Bins without
// a source point at an element that stays +0.
struct TShiftSources
{
    const float* magnitude;
    const float* frequency;
    const int* magnitudeIndex;
    int sourcesPerBin;
    const int* frequencyIndex;
    float pitchFactor;
    // When windowBase is not null: the vector of bins from j = v * laneCount
    // takes its sources from a window at windowBase[v], the same values as the
    // indices give. With one source per bin at most the window holds laneCount
    // values, bin j takes the one at windowIndex[j], and +0 where windowKeep[j]
    // is 0 (-1 elsewhere) for both magnitude and frequency. With more (wideWindow)
    // it holds 2 laneCount values; source c of bin j is at
    // windowIndex[c * halfSize + j] (kept as windowKeep[c * halfSize + j] says),
    // its frequency at frequencyWindowIndex[j] (frequencyWindowKeep[j]).
    const int* windowBase;
    const int* windowIndex;
    const int* windowKeep;
    bool wideWindow;
    const int* frequencyWindowIndex;
    const int* frequencyWindowKeep;
};

// The inverse transform of the fast arithmetic for frames of up to 512 samples:
// twice the real part of the inverse transform of bins 0 .. frameSize / 2 (those
// above are 0), from one complex transform of half the length. The bins stand
// for a spectrum with conjugate symmetry whose inverse transform is real; its
// even and odd samples are the real and imaginary parts of the half-length
// transform of a spectrum packed from the bins (twiddles e^(2 pi i k / frameSize)
// in split*). That transform runs on accurate twiddle factors (twiddle*, laid
// out as those of the full transform); the last stage of the full transform
// multiplies by factors whose magnitude drifts from 1 (a float recurrence), and
// output[n] and output[n + h] take that drift into account as
// drift[n] * (output[n] - output[n + h]) (h = frameSize / 2).
struct THalfInverse
{
    long frameSize;
    const float* binReal; // bins 0 .. frameSize / 2
    const float* binImaginary;
    const float* splitReal; // frameSize / 2 values each
    const float* splitImaginary;
    const float* twiddleReal; // for a transform of frameSize / 2
    const float* twiddleImaginary;
    const float* drift;
    const int* source;    // row layout of frameSize / 2 values (the kernels') or bit reversal
    float* packedReal;    // frameSize / 2 floats each, scratch
    float* packedImaginary;
    float* rowsReal;
    float* rowsImaginary;
    float* halfReal;
    float* halfImaginary;
    float* output; // frameSize floats
};

struct TSpectralKernels
{
    // Smallest frame size the set handles (its vectors must fit the row layout).
    long minimumFrameSize;
    // Doubles in a vector.
    long laneCount;
    // to[p] = from[source[p]] for p < frameSize: the bit-reversed row layout.
    void (*permute)(long frameSize, const float* from, const int* source, float* to);
    // permute for the even rows only: the places of the bins below frameSize / 2.
    void (*permuteBins)(long frameSize, const float* from, const int* source, float* to);
    // Windowing and permute in one: to[p] = input[k] * window[k] rounded to
    // float, for k = source[p].
    void (*windowPermute)(long frameSize, const float* input, const double* window, const int* source, float* to);
    // All stages of the transform. The input lies in rows (place p = (n mod 8)
    // rows + n / 8 for bit-reversed position n) in rowsReal/rowsImaginary; the
    // result comes out in natural order in real/imaginary. Twiddle factors of the
    // stage with half span h start at index h - 1.
    void (*stages)(float* rowsReal, float* rowsImaginary, float* real, float* imaginary, long frameSize,
                   const float* twiddleReal, const float* twiddleImaginary);
    // The transforms of the fast arithmetic: the same butterflies as stages,
    // without the work on inputs known to be +0 and on outputs nobody reads.
    // forwardReal takes a real frame from rowsReal (the imaginary input is +0)
    // and gives bins 0 .. frameSize / 2. inverseReal takes bins 0 .. frameSize / 2
    // (those above are 0): the ones below frameSize / 2 in the even rows
    // (permuteBins), the last one as binHalf; it gives only the real part.
    void (*forwardReal)(const float* rowsReal, float* real, float* imaginary, long frameSize, const float* twiddleReal,
                        const float* twiddleImaginary);
    void (*inverseReal)(const float* rowsReal, const float* rowsImaginary, float binHalfReal, float binHalfImaginary,
                        float* real, float* imaginary, long frameSize, const float* twiddleReal,
                        const float* twiddleImaginary);
    // THalfInverse, for frameSize / 2 >= minimumFrameSize.
    void (*inverseHalf)(const THalfInverse& transform);
    // Analysis of bins 0 .. halfSize - 1; phases holds the C library's phases,
    // or with pass.fast is where the kernel puts its own.
    void (*analyse)(const TBinPass& pass, const float* real, const float* imaginary, double* phases, float* lastPhase,
                    float* frequency, float* magnitude);
    // Advances the phase sums; when pass.fast also writes the bins' values,
    // otherwise the phases and magnitudes for the C library's cosine and sine.
    // The bins' frequencies and magnitudes come from sources, or from the arrays
    // when sources is null.
    void (*synthesise)(const TBinPass& pass, const TShiftSources* sources, const float* frequency,
                       const float* magnitude, float* phaseSum, double* phaseOut, double* magnitudeOut, float* binReal,
                       float* binImaginary);
    // accumulator[k] += twoWindow[k] * transformed[k] * inverseDivisor for
    // k < frameSize, then accumulator[0 .. step) to outputQueue and
    // accumulator[step .. step + frameSize) moved down by step.
    void (*overlapAddShift)(long frameSize, long step, double inverseDivisor, const float* transformed,
                            const double* twoWindow, float* accumulator, float* outputQueue);
    // The same for the fast arithmetic, in float: scale = inverseDivisor, a power
    // of two, and twoWindow rounded to float.
    void (*overlapAddShiftFast)(long frameSize, long step, float scale, const float* transformed,
                                const float* twoWindow, float* accumulator, float* outputQueue);
    // The fast functions on arrays; they return how many leading elements they did.
    int (*atan2)(const double* y, const double* x, double* result, int count);
    int (*sinCos)(const double* angle, double* sine, double* cosine, int count);
};

const TSpectralKernels& Avx2Kernels();
const TSpectralKernels& Avx512Kernels();

} // namespace Voice
