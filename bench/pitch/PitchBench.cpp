// Audio seconds per CPU second, time per 20 ms block (median and 99th
// percentile) and delay of the pitch shifter, side by side with SoundTouch and
// Rubber Band doing the same change (factor 1.4, level +6) on the same minute of
// speech-like 16 kHz audio, fed in blocks of 320 samples as the call path does.
// Block times are processor time of the thread (CLOCK_THREAD_CPUTIME_ID).
//
//   cmake --build build --target quorvix_pitch_bench && build/bench/pitch/quorvix_pitch_bench

#include "LiteralPitchShift.h"
#include "TestSignals.h"

#include "voice/PitchShift.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = CallAudio::kSampleRate;
constexpr int kBlock = 320; // 20 ms, a typical read of the call path
constexpr float kFactor = 1.4f;
constexpr double kSeconds = 60.0;

const std::vector<float>& Speech()
{
    static const std::vector<float> speech = TestSignals::SpeechLike(kSeconds, 2026);
    return speech;
}

// Turns a method's output into the stream a call would send: 320 samples per
// block, silence while the method has not produced enough yet.
class TRealTimeStream
{
public:
    void Add(const float* samples, std::size_t count) { pending.insert(pending.end(), samples, samples + count); }
    void EndBlock(std::vector<float>& stream)
    {
        const std::size_t ready = pending.size() - readIndex;
        if (!started && ready < static_cast<std::size_t>(kBlock)) {
            stream.insert(stream.end(), kBlock, 0.0f);
            return;
        }
        started = true;
        const std::size_t taken = std::min<std::size_t>(ready, kBlock);
        stream.insert(stream.end(), pending.begin() + readIndex, pending.begin() + readIndex + taken);
        stream.insert(stream.end(), kBlock - taken, 0.0f);
        readIndex += taken;
        if (readIndex > 16 * kBlock) {
            pending.erase(pending.begin(), pending.begin() + readIndex);
            readIndex = 0;
        }
    }

private:
    std::vector<float> pending;
    std::size_t readIndex = 0;
    bool started = false;
};

// The methods, each behind the same block interface.
class TMethod
{
public:
    virtual ~TMethod() = default;
    // One block in; whatever the method has ready goes to out.
    virtual void Block(const float* input, TRealTimeStream& out) = 0;
    virtual double DeclaredDelaySamples() const = 0;
};

class TQuorvix : public TMethod
{
public:
    TQuorvix(int oversamplingChoice, TPitchShifter::TMath math) : shifter(math), oversampling(oversamplingChoice) {}
    void Block(const float* input, TRealTimeStream& out) override
    {
        shifter.Process(kBlock, CallAudio::kPitchFrameSize, oversampling, kFactor, kRate, input, buffer);
        out.Add(buffer, kBlock);
    }
    // The queue latency L plus the step during which a frame's samples leave the queue.
    double DeclaredDelaySamples() const override { return CallAudio::kPitchFrameSize; }

private:
    TPitchShifter shifter;
    int oversampling;
    float buffer[kBlock];
};

class TReference : public TMethod
{
public:
    void Block(const float* input, TRealTimeStream& out) override
    {
        shifter->Process(kBlock, CallAudio::kPitchFrameSize, CallAudio::kVoiceOversampling, kFactor, kRate, input,
                         buffer);
        out.Add(buffer, kBlock);
    }
    double DeclaredDelaySamples() const override { return CallAudio::kPitchFrameSize; }

private:
    std::unique_ptr<TLiteralPitchShifter> shifter = std::make_unique<TLiteralPitchShifter>();
    float buffer[kBlock];
};

class TSoundTouch : public TMethod
{
public:
    TSoundTouch()
    {
        touch.setSampleRate(kRate);
        touch.setChannels(1);
        touch.setPitch(kFactor);
    }
    void Block(const float* input, TRealTimeStream& out) override
    {
        touch.putSamples(input, kBlock);
        unsigned received;
        while ((received = touch.receiveSamples(buffer, kBlock)) > 0)
            out.Add(buffer, received);
    }
    double DeclaredDelaySamples() const override
    {
        return const_cast<soundtouch::SoundTouch&>(touch).getSetting(SETTING_INITIAL_LATENCY);
    }

private:
    soundtouch::SoundTouch touch;
    float buffer[kBlock];
};

class TRubberBand : public TMethod
{
public:
    explicit TRubberBand(RubberBand::RubberBandStretcher::Options engine)
        : stretcher(kRate, 1, RubberBand::RubberBandStretcher::OptionProcessRealTime | engine, 1.0, kFactor)
    {
        stretcher.setMaxProcessSize(kBlock);
    }
    void Block(const float* input, TRealTimeStream& out) override
    {
        const float* channels[1] = {input};
        stretcher.process(channels, kBlock, false);
        int available;
        while ((available = stretcher.available()) > 0) {
            float* outputs[1] = {buffer};
            const std::size_t got = stretcher.retrieve(outputs, std::min<std::size_t>(available, kBlock));
            out.Add(buffer, got);
        }
    }
    double DeclaredDelaySamples() const override { return static_cast<double>(stretcher.getStartDelay()); }

private:
    RubberBand::RubberBandStretcher stretcher;
    float buffer[kBlock];
};

// Delay of a tone's onset through the method, in the call's real-time stream:
// where the output's 10 ms level first reaches half its steady value, against
// the same point of the input.
double OnsetDelaySamples(TMethod& method)
{
    std::vector<float> input(kRate / 2, 0.0f);
    const std::vector<float> tone = TestSignals::Sine(200.0, 8000.0, 3 * kRate / 2);
    input.insert(input.end(), tone.begin(), tone.end());
    TRealTimeStream stream;
    std::vector<float> output;
    for (std::size_t done = 0; done + kBlock <= input.size(); done += kBlock) {
        method.Block(input.data() + done, stream);
        stream.EndBlock(output);
    }
    const auto onset = [](const std::vector<float>& samples) {
        constexpr int width = kRate / 100;
        std::vector<double> level(samples.size(), 0.0);
        double sum = 0.0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
            if (i >= static_cast<std::size_t>(width))
                sum -= static_cast<double>(samples[i - width]) * samples[i - width];
            level[i] = std::sqrt(std::max(sum, 0.0) / width);
        }
        const double steady = level[samples.size() - kRate / 4];
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (level[i] >= 0.5 * steady)
                return static_cast<double>(i);
        return -1.0;
    };
    return onset(output) - onset(input);
}

// Processor time of this thread: on a shared machine a block's wall time also
// counts the time other processes held the core.
double ThreadCpuMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) * 1e-3;
}

void Run(benchmark::State& state, TMethod& method, double onsetDelay)
{
    const std::vector<float>& speech = Speech();
    const std::size_t blocks = speech.size() / kBlock;
    std::vector<float> sink;
    sink.reserve(speech.size() + kRate);
    // Throughput: whole minutes, nothing else timed.
    for (auto _ : state) {
        TRealTimeStream stream;
        sink.clear();
        for (std::size_t b = 0; b < blocks; ++b) {
            method.Block(speech.data() + b * kBlock, stream);
            stream.EndBlock(sink);
        }
        benchmark::DoNotOptimize(sink.data());
    }
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(blocks * kBlock) / kRate * state.iterations(),
                                                      benchmark::Counter::kIsRate);

    // Block times: one more minute, outside the timed loop, each block timed.
    std::vector<double> blockMicroseconds;
    blockMicroseconds.reserve(blocks);
    TRealTimeStream stream;
    sink.clear();
    for (std::size_t b = 0; b < blocks; ++b) {
        const double start = ThreadCpuMicroseconds();
        method.Block(speech.data() + b * kBlock, stream);
        blockMicroseconds.push_back(ThreadCpuMicroseconds() - start);
        stream.EndBlock(sink);
    }
    std::sort(blockMicroseconds.begin(), blockMicroseconds.end());
    const auto percentile = [&](double p) {
        return blockMicroseconds[static_cast<std::size_t>(p * (blockMicroseconds.size() - 1))];
    };
    state.counters["block_median_us"] = percentile(0.5);
    state.counters["block_p99_us"] = percentile(0.99);
    state.counters["delay_ms"] = method.DeclaredDelaySamples() * 1000.0 / kRate;
    state.counters["onset_ms"] = onsetDelay * 1000.0 / kRate;
}

template <typename Make> void Measure(benchmark::State& state, Make make)
{
    auto probe = make();
    const double onset = OnsetDelaySamples(*probe);
    auto method = make();
    Run(state, *method, onset);
}

void Quorvix(benchmark::State& state, TPitchShifter::TMath math)
{
    const int oversampling = static_cast<int>(state.range(0));
    Measure(state, [&] { return std::make_unique<TQuorvix>(oversampling, math); });
}

void QuorvixFast(benchmark::State& state)
{
    Quorvix(state, TPitchShifter::TMath::Fast);
}
void QuorvixExact(benchmark::State& state)
{
    Quorvix(state, TPitchShifter::TMath::Exact);
}
void LiteralReference(benchmark::State& state)
{
    Measure(state, [] { return std::make_unique<TReference>(); });
}
void SoundTouch(benchmark::State& state)
{
    Measure(state, [] { return std::make_unique<TSoundTouch>(); });
}
void RubberBandFaster(benchmark::State& state)
{
    Measure(state, [] { return std::make_unique<TRubberBand>(RubberBand::RubberBandStretcher::OptionEngineFaster); });
}
void RubberBandFiner(benchmark::State& state)
{
    Measure(state, [] { return std::make_unique<TRubberBand>(RubberBand::RubberBandStretcher::OptionEngineFiner); });
}

} // namespace

BENCHMARK(QuorvixFast)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(QuorvixExact)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(LiteralReference)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(SoundTouch)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RubberBandFaster)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RubberBandFiner)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
