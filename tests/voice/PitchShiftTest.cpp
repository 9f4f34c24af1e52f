/*
 * Checks the production transform and pitch shifter against the literal ones: Exact math bit for
 * bit, and Fast math within -120 dB, on each vector level this processor supports, forced in turn
 * through TVectorLimit. Shift drives any shifter in blocks, Reference and Production wrap it for
 * each implementation, and SameBits or DifferenceDb compares the outputs. Further tests check
 * latency, independence of block size, pitch accuracy, loss above half the band, factor zero,
 * changes of settings mid-stream, and rejection of bad arguments without loss of state.
 */
#include "LiteralPitchShift.h"
#include "TestSignals.h"

#include "voice/ComplexFft.h"
#include "voice/PitchShift.h"
#include "voice/VectorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using TestSignals::DifferenceDb;
using TestSignals::DominantFrequency;
using TestSignals::SpeechLike;

// Every run uses 16 kHz, so one second is 16000 samples.
constexpr float kRate = 16000.0f;

// Settings of one run. The defaults (frame 512, oversampling 8, factor 1.4, blocks of 320 samples
// or 20 ms) are what most tests use.
struct TRun
{
    int frameSize = 512;
    int oversampling = 8;
    float factor = 1.4f;
    int block = 320;
};

// A template, so the reference and production shifters go through the same sequence of calls.
template <typename Shifter> std::vector<float> Shift(Shifter& shifter, const std::vector<float>& input, const TRun& run)
{
    std::vector<float> output(input.size());
    for (std::size_t done = 0; done < input.size();) {
        // Blocks of run.block samples, the last one shorter; each call writes the matching span of
        // the output.
        const int count = static_cast<int>(std::min<std::size_t>(run.block, input.size() - done));
        shifter.Process(count, run.frameSize, run.oversampling, run.factor, kRate, input.data() + done,
                        output.data() + done);
        done += count;
    }
    return output;
}

std::vector<float> Reference(const std::vector<float>& input, const TRun& run)
{
    // Each call builds a fresh reference, so no state carries over from an earlier run.
    auto reference = std::make_unique<TLiteralPitchShifter>();
    return Shift(*reference, input, run);
}

std::vector<float> Production(const std::vector<float>& input, const TRun& run,
                              TPitchShifter::TMath math = TPitchShifter::TMath::Exact)
{
    // A fresh shifter per call, with Exact math unless another is passed.
    TPitchShifter shifter(math);
    return Shift(shifter, input, run);
}

// Bit for bit, except that any NaN equals any NaN.
::testing::AssertionResult SameBits(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // Different lengths fail before any sample is compared.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::isnan(actual[i]) && std::isnan(expected[i]))
            continue;
        // Comparing bit patterns also tells +0 from -0, which == would call equal.
        if (std::bit_cast<std::uint32_t>(actual[i]) != std::bit_cast<std::uint32_t>(expected[i]))
            return ::testing::AssertionFailure()
                   << "first difference at sample " << i << ": " << actual[i] << " instead of " << expected[i];
    }
    return ::testing::AssertionSuccess();
}

using Voice::TVectorLevel;

// Caps the vector kernels new shifters use, for the life of the object.
class TVectorLimit
{
public:
    explicit TVectorLimit(TVectorLevel limit) { Voice::LimitVectorLevel(limit); }
    // Restores the widest cap, AVX-512, when the object goes, also when an assertion leaves the
    // test early.
    ~TVectorLimit() { Voice::LimitVectorLevel(TVectorLevel::Avx512); }
};

const char* LevelName(TVectorLevel level)
{
    return level == TVectorLevel::Avx512 ? "AVX-512" : level == TVectorLevel::Avx2 ? "AVX2" : "scalar";
}

// The levels this processor can run, widest first.
std::vector<TVectorLevel> Levels()
{
    std::vector<TVectorLevel> levels;
    // Keeps each level that compares no greater than the supported one, so the enum order stands
    // for width.
    for (const TVectorLevel level : {TVectorLevel::Avx512, TVectorLevel::Avx2, TVectorLevel::Scalar})
        if (level <= Voice::SupportedVectorLevel())
            levels.push_back(level);
    return levels;
}

} // namespace

TEST(ComplexFft, IsTheReferenceTransformBitForBit)
{
    TestSignals::TRandom random(7);
    // Every power of two from 1 to 8192 in both directions: 28 transforms of random data.
    for (int size = 1; size <= 8192; size *= 2)
        for (int sign : {-1, 1}) {
            std::vector<float> data(2 * size);
            for (float& value : data)
                value = static_cast<float>(20000.0 * (random.Next() - 0.5));
            std::vector<float> expected = data;
            LiteralComplexFft(expected.data(), size, sign);
            ComplexFft(data.data(), size, sign);
            // The message names the size and direction of the first mismatch.
            EXPECT_TRUE(SameBits(data, expected)) << "size " << size << " sign " << sign;
        }
}

TEST(ComplexFft, ComputesTheDiscreteFourierTransform)
{
    // A complex exponential at bin 5 of 64 becomes 64 at bin 5 forward, and the
    // inverse of the result gives it back scaled by 64.
    constexpr int size = 64;
    std::vector<float> data(2 * size);
    for (int n = 0; n < size; ++n) {
        data[2 * n] = static_cast<float>(std::cos(2.0 * std::numbers::pi * 5 * n / size));
        data[2 * n + 1] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 5 * n / size));
    }
    const std::vector<float> original = data;
    ComplexFft(data.data(), size, -1);
    for (int k = 0; k < size; ++k) {
        EXPECT_NEAR(data[2 * k], k == 5 ? 64.0 : 0.0, 1e-3) << "bin " << k;
        EXPECT_NEAR(data[2 * k + 1], 0.0, 1e-3) << "bin " << k;
    }
    ComplexFft(data.data(), size, 1);
    for (int i = 0; i < 2 * size; ++i)
        EXPECT_NEAR(data[i], 64.0 * original[i], 1e-3);

    // Unlike the literal transform, the production one rejects a size that is not a power of two
    // and a sign of 0.
    EXPECT_THROW(ComplexFft(data.data(), 48, -1), std::invalid_argument);
    EXPECT_THROW(ComplexFft(data.data(), 64, 0), std::invalid_argument);
}

TEST(PitchShifter, ExactMathIsTheReferenceBitForBit)
{
    const std::vector<float> speech = SpeechLike(3.0, 3);
    // Covers factor 0 and a negative factor (bin 1 at -0.7 lands on bin 0; bins from 2 on are
    // skipped), frames from 2 (step 1, halfSize 1) up to 8192, the largest the literal arrays
    // hold, and blocks such as 77 against a step of 8 that do not line up with frames.
    const TRun cases[] = {
        {512, 8, 1.4f, 320}, {512, 4, 0.6f, 320},  {512, 16, 1.0f, 320},   {512, 8, 2.0f, 320},
        {512, 8, 0.0f, 320}, {512, 8, -0.7f, 320}, {2048, 4, 1.25f, 1000}, {128, 8, 0.8f, 100},
        {64, 8, 0.8f, 100},  {32, 4, 1.4f, 77},    {8192, 16, 1.1f, 4096}, {2, 2, 1.0f, 5},
    };
    for (const TVectorLevel level : Levels()) {
        // The cap lasts for the cases of this level only.
        TVectorLimit limit(level);
        for (const TRun& run : cases) {
            if (level != TVectorLevel::Avx512 && run.frameSize > 2048)
                continue; // the widest kernels cover the big frame; spare the time
            EXPECT_TRUE(SameBits(Production(speech, run), Reference(speech, run)))
                << LevelName(level) << ": frame " << run.frameSize << " oversampling " << run.oversampling << " factor "
                << run.factor;
        }
    }
}

TEST(PitchShifter, ExactMathMatchesTheReferenceOnExtremeInput)
{
    // Loud values, denormals, a silent stretch (signed zeros in the transform)
    // and finally a NaN, which the algorithm carries on.
    std::vector<float> input = SpeechLike(1.0, 5);
    std::fill(input.begin() + 2000, input.begin() + 5000, 0.0f);
    input[6000] = 3.0e38f;
    input[6001] = -3.0e38f;
    input[7000] = std::numeric_limits<float>::denorm_min();
    input[9000] = std::numeric_limits<float>::infinity();
    input[15000] = std::numeric_limits<float>::quiet_NaN();
    for (const TVectorLevel level : Levels()) {
        TVectorLimit limit(level);
        const TRun run{512, 8, 1.4f, 320};
        EXPECT_TRUE(SameBits(Production(input, run), Reference(input, run))) << LevelName(level);
    }
}

TEST(PitchShifter, FastMathStaysWithinTheReferenceOnEveryVectorLevel)
{
    // Each kernel level forced in turn. The fast arithmetic must stay 120 dB
    // below the signal away from the literal algorithm: over half a minute of
    // speech (with a stretch of exact zeros, where only exact phases keep the
    // phase sums in step) and of tones at the call path's settings, and over a
    // few seconds at other frame sizes and oversamplings, which take other
    // paths through the transforms.
    struct TCase
    {
        bool tones;
        double seconds;
        TRun run;
    };
    const TCase cases[] = {
        {false, 30.0, {512, 8, 1.4f, 320}},   {false, 30.0, {512, 8, 0.6f, 320}}, {true, 30.0, {512, 8, 1.4f, 320}},
        {true, 30.0, {512, 8, 0.6f, 320}},    {false, 3.0, {512, 4, 0.8f, 320}},  {false, 3.0, {512, 16, 1.0f, 320}},
        {false, 3.0, {64, 8, 1.25f, 100}},    {false, 3.0, {128, 4, 1.4f, 77}},   {false, 3.0, {2048, 4, 1.25f, 1000}},
        {false, 3.0, {8192, 16, 0.9f, 4096}}, {false, 3.0, {512, 8, 0.2f, 320}},  {false, 3.0, {512, 8, 2.0f, 320}},
    };
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> expected;
    for (const TCase& c : cases) {
        // Tones and speech get the same treatment.
        std::vector<float> input = c.tones ? TestSignals::Tones(c.seconds) : SpeechLike(c.seconds, 11);
        // Zeroes 8000 samples, half a second, starting a third of the way in.
        std::fill(input.begin() + input.size() / 3, input.begin() + input.size() / 3 + 8000, 0.0f);
        // Each reference output is computed once and reused at every level.
        expected.push_back(Reference(input, c.run));
        inputs.push_back(std::move(input));
    }
    for (const TVectorLevel level : Levels()) {
        TVectorLimit limit(level);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const TRun& run = cases[i].run;
            const double difference = DifferenceDb(Production(inputs[i], run, TPitchShifter::TMath::Fast), expected[i]);
            EXPECT_LT(difference, -120.0)
                << LevelName(level) << (cases[i].tones ? ", tones" : ", speech") << ", frame " << run.frameSize
                << " oversampling " << run.oversampling << " factor " << run.factor << ": " << difference << " dB";
        }
    }
}

TEST(PitchShifter, FastMathStaysWithinTheReferenceThroughChangesOfTheSettings)
{
    // The call path changes the factor as the user moves the level, and the
    // oversampling while a sound effect plays; the frame size and the
    // arithmetic may change as well. Bins one factor leaves unused come back
    // into use with another, so their phases must have been kept on.
    struct TSegment
    {
        TRun run;
        double seconds;
        TPitchShifter::TMath math;
    };
    constexpr auto kFast = TPitchShifter::TMath::Fast;
    const TSegment segments[] = {
        {{512, 8, 1.4f, 320}, 2.0, kFast},
        {{512, 8, 2.0f, 320}, 1.0, kFast},
        {{512, 8, 0.6f, 320}, 1.0, kFast},
        {{512, 4, 1.4f, 320}, 1.0, kFast},
        {{512, 8, 1.8f, 320}, 1.0, TPitchShifter::TMath::Exact},
        {{512, 8, 1.2f, 320}, 1.0, kFast},
        {{256, 8, 1.6f, 160}, 1.0, kFast},
        {{512, 8, 0.9f, 320}, 1.0, kFast},
        {{512, 16, 2.0f, 320}, 1.0, kFast},
        {{512, 8, 1.0f, 320}, 1.0, kFast},
    };
    // The total length, 11 seconds, gives each segment its share of one input.
    double seconds = 0.0;
    for (const TSegment& segment : segments)
        seconds += segment.seconds;
    const std::vector<float> input = SpeechLike(seconds, 17);
    // Plays the segments through one shifter, changing frame size, oversampling, factor and block
    // between them. The requires check lets the same lambda drive the reference, which has no
    // SetMath. setMath false keeps a production shifter on the math it was built with.
    const auto run = [&](auto& shifter, bool setMath) {
        std::vector<float> output(input.size());
        std::size_t start = 0;
        for (const TSegment& segment : segments) {
            if constexpr (requires { shifter.SetMath(segment.math); })
                if (setMath)
                    shifter.SetMath(segment.math);
            // Segment end in samples, clamped to the input: 2 seconds is 32000.
            const std::size_t end = std::min(input.size(), start + static_cast<std::size_t>(segment.seconds * kRate));
            for (std::size_t done = start; done < end;) {
                const int count = static_cast<int>(std::min<std::size_t>(segment.run.block, end - done));
                shifter.Process(count, segment.run.frameSize, segment.run.oversampling, segment.run.factor, kRate,
                                input.data() + done, output.data() + done);
                done += count;
            }
            start = end;
        }
        return output;
    };
    auto reference = std::make_unique<TLiteralPitchShifter>();
    const std::vector<float> expected = run(*reference, false);
    for (const TVectorLevel level : Levels()) {
        TVectorLimit limit(level);
        // Never switches math, so it must match the reference bit for bit through every change,
        // including frame 512 to 256 and back.
        TPitchShifter exact(TPitchShifter::TMath::Exact);
        EXPECT_TRUE(SameBits(run(exact, false), expected)) << LevelName(level);
        // Follows each segment's math, so one Exact segment sits between Fast ones.
        TPitchShifter fast(kFast);
        const double difference = DifferenceDb(run(fast, true), expected);
        EXPECT_LT(difference, -120.0) << LevelName(level) << ": " << difference << " dB";
    }
}

TEST(PitchShifter, FastMathKeepsThePitchWithinOneCentOnEveryVectorLevel)
{
    // The strongest tone of the output, found as the pitch meter finds it.
    const std::vector<float> sine = TestSignals::Sine(200.0, 8000.0, 48000);
    for (const float factor : {1.4f, 0.6f}) {
        const TRun run{512, 8, factor, 320};
        // The reference's own pitch must be within 1% of the shifted tone (280 +/- 2.8 Hz for
        // factor 1.4) before the fast output is measured against it.
        const std::vector<float> expected = Reference(sine, run);
        // The search band scales with the factor: 224 to 350 Hz for 1.4.
        const double low = 160.0 * factor;
        const double high = 250.0 * factor;
        // Measured over samples 16000 to 48000, the last two seconds, which skips the start-up.
        const double expectedPitch = DominantFrequency(expected.data() + 16000, 32000, low, high);
        EXPECT_NEAR(expectedPitch, 200.0 * factor, 200.0 * factor * 0.01);
        for (const TVectorLevel level : Levels()) {
            TVectorLimit limit(level);
            const std::vector<float> fast = Production(sine, run, TPitchShifter::TMath::Fast);
            const double fastPitch = DominantFrequency(fast.data() + 16000, 32000, low, high);
            EXPECT_LT(std::abs(TestSignals::Cents(fastPitch, expectedPitch)), 1.0)
                << LevelName(level) << ", factor " << factor << ": " << fastPitch << " Hz against " << expectedPitch;
        }
    }
}

TEST(PitchShifter, FastMathIsTheSameOnEveryVectorWidth)
{
    // Every lane does the same operations: only the number of lanes differs.
    const std::vector<float> input = SpeechLike(3.0, 13);
    const TRun run{512, 8, 1.4f, 320};
    const std::vector<float> widest = Production(input, run, TPitchShifter::TMath::Fast);
    // A cap only lowers the level. On a processor without AVX-512, both runs use the same kernels
    // and the test compares a level with itself.
    TVectorLimit limit(TVectorLevel::Avx2);
    EXPECT_TRUE(SameBits(Production(input, run, TPitchShifter::TMath::Fast), widest));
}

TEST(PitchShifter, FirstStepIsSilentAndSoundLagsByLatencyPlusStep)
{
    const std::vector<float> input = SpeechLike(1.0, 21);
    for (const int oversampling : {4, 8, 16}) {
        const int step = 512 / oversampling;
        const int latency = 512 - step;
        const std::vector<float> output = Production(input, {512, oversampling, 1.0f, 320}, TPitchShifter::TMath::Fast);
        // The first frame completes only after step samples, so the output queue is still zero
        // until then.
        for (int i = 0; i < step; ++i)
            ASSERT_EQ(output[i], 0.0f) << "oversampling " << oversampling << " sample " << i;
        // Halfway through the second step, the first frame's output is playing.
        ASSERT_NE(output[step + step / 2], 0.0f);
        // With factor 1 the output is the input resynthesised. The queues hold L
        // samples, and a frame's samples leave the output queue during the step
        // after it: the waveform lines up with the input at L + S, a whole frame.
        int bestLag = -1;
        double bestCorrelation = -1.0;
        double correlationAtLatency = 0.0;
        // For oversampling 8 (step 64, latency 448), the correlation must peak at lag 512 and stay
        // below 70% of that peak at lag 448.
        for (int lag = 0; lag <= 1024; ++lag) {
            double correlation = 0.0;
            for (int i = 2000; i < 14000; ++i)
                correlation += static_cast<double>(input[i]) * output[i + lag];
            if (lag == latency)
                correlationAtLatency = correlation;
            if (correlation > bestCorrelation) {
                bestCorrelation = correlation;
                bestLag = lag;
            }
        }
        EXPECT_EQ(bestLag, latency + step) << "oversampling " << oversampling;
        EXPECT_LT(correlationAtLatency, 0.7 * bestCorrelation);
    }
}

TEST(PitchShifter, BlockSizeDoesNotChangeTheOutput)
{
    const std::vector<float> input = SpeechLike(2.0, 31);
    for (const auto math : {TPitchShifter::TMath::Fast, TPitchShifter::TMath::Exact}) {
        const std::vector<float> expected = Production(input, {512, 8, 1.4f, 320}, math);
        // A block of 1 completes a frame every 64 calls; 4096 covers many frames in one call.
        for (const int block : {1, 7, 4096})
            EXPECT_TRUE(SameBits(Production(input, {512, 8, 1.4f, block}, math), expected)) << "block " << block;
        // In place, as the call path runs it.
        TPitchShifter shifter(math);
        std::vector<float> inPlace = input;
        for (std::size_t done = 0; done < inPlace.size(); done += 320)
            shifter.Process(320, 512, 8, 1.4f, kRate, inPlace.data() + done, inPlace.data() + done);
        EXPECT_TRUE(SameBits(inPlace, expected));
        // Output one sample ahead of the input in the same array: every input
        // sample is still read before its output sample is written.
        TPitchShifter shifted(math);
        std::vector<float> buffer(input.size() + 1);
        // Input sits at buffer[1] onward and output is written from buffer[0], one slot ahead of
        // the sample being read.
        std::copy(input.begin(), input.end(), buffer.begin() + 1);
        for (std::size_t done = 0; done < input.size(); done += 320)
            shifted.Process(320, 512, 8, 1.4f, kRate, buffer.data() + 1 + done, buffer.data() + done);
        // Dropping the last element, the final input sample left behind, leaves exactly the
        // output.
        EXPECT_TRUE(SameBits(std::vector<float>(buffer.begin(), buffer.end() - 1), expected));
    }
}

TEST(PitchShifter, SineComesOutAtTheShiftedPitch)
{
    const std::vector<float> input = TestSignals::Sine(200.0, 8000.0, 3 * 16000);
    struct TCase
    {
        int level;
        double expected;
    };
    // The expected pitches, 280 and 120 Hz, are 200 Hz times 1.4 and times 0.6.
    for (const TCase c : {TCase{6, 280.0}, TCase{-6, 120.0}}) {
        const float factor = Voice::PitchFactorForLevel(c.level);
        for (const auto math : {TPitchShifter::TMath::Fast, TPitchShifter::TMath::Exact}) {
            const std::vector<float> output = Production(input, {512, 8, factor, 320}, math);
            const double pitch = DominantFrequency(output.data() + 16000, 32000, 60.0, 1000.0);
            EXPECT_LT(std::abs(TestSignals::Cents(pitch, c.expected)), 2.0)
                << "level " << c.level << ": " << pitch << " Hz";
        }
    }
}

TEST(PitchShifter, FactorTwoLosesTheUpperHalfOfTheSpectrum)
{
    // At 16 kHz with frame 512 a bin is 31.25 Hz, and targets must stay below bin 257, so with
    // factor 2 only bins up to 128, that is up to 4000 Hz, survive.
    const TRun run{512, 8, 2.0f, 320};
    // 1000 Hz lies in the lower half and comes out at 2000 Hz ...
    const std::vector<float> low = Production(TestSignals::Sine(1000.0, 8000.0, 32000), run);
    // 1000 Hz is bin 32, which lands on bin 64, 2000 Hz.
    EXPECT_GT(TestSignals::ToneAmplitude(low.data() + 8000, 24000, 2000.0), 4000.0);
    // ... 5000 Hz lies in the upper half and is gone.
    const std::vector<float> high = Production(TestSignals::Sine(5000.0, 8000.0, 32000), run);
    // 5000 Hz is bin 160, whose target 320 is skipped. The RMS over the last 24000 samples must
    // stay below 8, a thousandth of 8000.
    double energy = 0.0;
    for (int i = 8000; i < 32000; ++i)
        energy += static_cast<double>(high[i]) * high[i];
    EXPECT_LT(std::sqrt(energy / 24000), 8000.0 * 1e-3);
}

TEST(PitchShifter, FactorZeroGivesNoTone)
{
    const std::vector<float> output = Production(TestSignals::Sine(440.0, 8000.0, 32000), {512, 8, 0.0f, 320});
    // Every bin lands on bin 0 with frequency 0: no component at the tone or
    // anywhere in the voice band, only a level.
    for (const double frequency : {440.0, 880.0, 220.0, 1000.0, 3000.0})
        EXPECT_LT(TestSignals::ToneAmplitude(output.data() + 8000, 24000, frequency), 8000.0 * 1e-3)
            << frequency << " Hz";
    // The limit is 5% of the largest step between samples of the 440 Hz input, 8000 *
    // 2*pi*440/16000, about 1382, so about 69.
    double variation = 0.0;
    for (int i = 8001; i < 32000; ++i)
        variation = std::max(variation, static_cast<double>(std::abs(output[i] - output[i - 1])));
    EXPECT_LT(variation, 8000.0 * 2.0 * std::numbers::pi * 440.0 / 16000.0 * 0.05);
}

TEST(PitchShifter, SwitchingOversamplingStaysInsideTheQueues)
{
    // The reference reads its queues with bounds checks (it throws otherwise).
    const std::vector<float> input = SpeechLike(4.0, 41);
    // Block sizes are random and the oversampling changes on every call, cycling through ten
    // values. The latency therefore often changes while a frame is half filled, which is when
    // queueLatency and latency differ.
    TestSignals::TRandom random(43);
    auto reference = std::make_unique<TLiteralPitchShifter>();
    TPitchShifter shifter(TPitchShifter::TMath::Exact);
    std::vector<float> expected(input.size());
    std::vector<float> actual(input.size());
    const int oversamplings[] = {8, 4, 8, 4, 4, 8, 16, 4, 16, 8};
    int call = 0;
    for (std::size_t done = 0; done < input.size(); ++call) {
        const int count =
            static_cast<int>(std::min<std::size_t>(1 + static_cast<int>(random.Next() * 400), input.size() - done));
        const int oversampling = oversamplings[call % 10];
        ASSERT_NO_THROW(
            reference->Process(count, 512, oversampling, 1.4f, kRate, input.data() + done, expected.data() + done))
            << "call " << call;
        shifter.Process(count, 512, oversampling, 1.4f, kRate, input.data() + done, actual.data() + done);
        done += count;
    }
    EXPECT_TRUE(SameBits(actual, expected));
    // Beyond matching, the output must stay finite and below 1e6 in magnitude.
    for (const float value : actual)
        ASSERT_TRUE(std::isfinite(value) && std::abs(value) < 1.0e6f);
}

TEST(PitchShifter, RejectsInvalidArgumentsAndKeepsItsState)
{
    const std::vector<float> input = SpeechLike(0.5, 51);
    std::vector<float> output(input.size());
    // Default math: the final comparison against a Fast run expects it to be Fast.
    TPitchShifter shifter;
    // The first 1000 samples give the shifter state to keep.
    shifter.Process(1000, 512, 8, 1.4f, kRate, input.data(), output.data());
    struct TCase
    {
        int count, frameSize, oversampling;
        float rate;
        bool nullInput;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case holds a bad argument: a negative count, frame sizes 0, 1, 384 or 16384,
    // oversampling 0, 3 or 1024, a sample rate of 0, negative, NaN or infinite, or null input.
    const TCase cases[] = {{-1, 512, 8, kRate, false},     {10, 0, 1, kRate, false},      {10, 1, 1, kRate, false},
                           {10, 384, 8, kRate, false},     {10, 16384, 8, kRate, false},  {10, 512, 0, kRate, false},
                           {10, 512, 3, kRate, false},     {10, 512, 1024, kRate, false}, {10, 512, 8, 0.0f, false},
                           {10, 512, 8, -16000.0f, false}, {10, 512, 8, nan, false},      {10, 512, 8, inf, false},
                           {10, 512, 8, kRate, true}};
    for (const TCase& c : cases)
        EXPECT_THROW(shifter.Process(c.count, c.frameSize, c.oversampling, 1.4f, c.rate,
                                     c.nullInput ? nullptr : input.data() + 1000, output.data() + 1000),
                     std::invalid_argument)
            << c.count << " " << c.frameSize << " " << c.oversampling << " " << c.rate;
    // The rest of the input continues from sample 1000, overwriting what the rejected calls may
    // have written. Only if they left the state untouched does the whole output equal one
    // uninterrupted run in blocks of 1000.
    shifter.Process(static_cast<int>(input.size()) - 1000, 512, 8, 1.4f, kRate, input.data() + 1000,
                    output.data() + 1000);
    EXPECT_TRUE(SameBits(output, Production(input, {512, 8, 1.4f, 1000}, TPitchShifter::TMath::Fast)));
}
