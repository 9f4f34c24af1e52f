// Audio seconds per CPU second (over whole minutes, and "best_second_x" over
// the quickest second of the block-timed minute), time per 20 ms block (median
// and 99th percentile) and delay of the pitch shifter, side by side with SoundTouch and
// Rubber Band doing the same change (factor 1.4, level +6) on the same minute of
// speech-like 16 kHz audio, fed in blocks of 320 samples as the call path does.
// Block times are processor time of the thread (CLOCK_THREAD_CPUTIME_ID).
//
// Our shifter runs at every kernel level the processor has (AVX-512, AVX2,
// scalar), each forced in turn, and within the whole voice chain of a call
// (16-bit samples in and out). Every method's processing calls are watched by
// a counting allocator and a counting mutex: "allocs_per_block" and
// "locks_per_block" count what they did while the blocks were timed.
//
//   cmake --build build --target quorvix_pitch_bench && build/bench/pitch/quorvix_pitch_bench

#include "LiteralPitchShift.h"
#include "TestSignals.h"

#include "call/CallAudioFormat.h"
#include "call/PitchLevel.h"
#include "voice/PitchShift.h"
#include "voice/VectorMath.h"
#include "voice/VoiceChain.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Counting allocator and mutex: while a method processes a block, every
// allocation (operator new, malloc and relatives) and every mutex lock of the
// process is counted.

namespace {
std::atomic<bool> watching{false};
std::atomic<long> allocations{0};
std::atomic<long> locks{0};

void CountAllocation()
{
    if (watching.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

// Watches the processing calls of one block.
class TWatch
{
public:
    TWatch() { watching.store(true, std::memory_order_relaxed); }
    ~TWatch() { watching.store(false, std::memory_order_relaxed); }
    TWatch(const TWatch&) = delete;
    TWatch& operator=(const TWatch&) = delete;
};
} // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size)
{
    CountAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    CountAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size)
{
    CountAllocation();
    return __libc_realloc(pointer, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    CountAllocation();
    *result = __libc_memalign(alignment, size);
    return *result ? 0 : ENOMEM;
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    CountAllocation();
    return __libc_memalign(alignment, size);
}
void free(void* pointer)
{
    __libc_free(pointer);
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    // No function-local static: its guard may itself take a mutex.
    using TLock = int (*)(pthread_mutex_t*);
    static std::atomic<TLock> nextLock{nullptr};
    TLock next = nextLock.load(std::memory_order_acquire);
    if (next == nullptr) {
        next = reinterpret_cast<TLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        nextLock.store(next, std::memory_order_release);
    }
    if (watching.load(std::memory_order_relaxed))
        locks.fetch_add(1, std::memory_order_relaxed);
    return next(mutex);
}
}

void* operator new(std::size_t size)
{
    if (void* pointer = malloc(size > 0 ? size : 1))
        return pointer;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    CountAllocation();
    if (void* pointer = __libc_memalign(static_cast<std::size_t>(alignment), size > 0 ? size : 1))
        return pointer;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}
void operator delete(void* pointer) noexcept
{
    free(pointer);
}
void operator delete[](void* pointer) noexcept
{
    free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    free(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept
{
    free(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept
{
    free(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept
{
    free(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept
{
    free(pointer);
}

namespace {

constexpr int kRate = CallAudio::kSampleRate;
constexpr int kBlock = 320; // 20 ms, a typical read of the call path
constexpr float kFactor = 1.4f;
constexpr int kLevel = 6;
static_assert(PitchLevel::Factor(kLevel) == kFactor, "the voice chain's level gives the others' factor");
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
        {
            TWatch watch;
            shifter.Process(kBlock, CallAudio::kPitchFrameSize, oversampling, kFactor, kRate, input, buffer);
        }
        out.Add(buffer, kBlock);
    }
    // The queue latency L plus the step during which a frame's samples leave the queue.
    double DeclaredDelaySamples() const override { return CallAudio::kPitchFrameSize; }

private:
    TPitchShifter shifter;
    int oversampling;
    float buffer[kBlock];
};

// The whole voice path of a call: 16-bit samples in and out through the voice
// chain at the level of that factor.
class TQuorvixChain : public TMethod
{
public:
    TQuorvixChain() { chain.SetPitchLevel(kLevel); }
    void Block(const float* input, TRealTimeStream& out) override
    {
        for (int i = 0; i < kBlock; ++i)
            voice[i] = static_cast<std::int16_t>(std::clamp(input[i], -32768.0f, 32767.0f));
        TVoiceChain::TResult result;
        {
            TWatch watch;
            result = chain.Process(voice, kBlock);
        }
        for (int i = 0; i < result.count; ++i)
            buffer[i] = result.samples[i];
        out.Add(buffer, static_cast<std::size_t>(result.count));
    }
    double DeclaredDelaySamples() const override { return CallAudio::kPitchFrameSize; }

private:
    TVoiceChain chain;
    std::int16_t voice[kBlock];
    float buffer[kBlock];
};

class TReference : public TMethod
{
public:
    void Block(const float* input, TRealTimeStream& out) override
    {
        {
            TWatch watch;
            shifter->Process(kBlock, CallAudio::kPitchFrameSize, CallAudio::kVoiceOversampling, kFactor, kRate, input,
                             buffer);
        }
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
        {
            TWatch watch;
            touch.putSamples(input, kBlock);
        }
        for (;;) {
            unsigned received;
            {
                TWatch watch;
                received = touch.receiveSamples(buffer, kBlock);
            }
            if (received == 0)
                break;
            out.Add(buffer, received);
        }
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
        {
            TWatch watch;
            stretcher.process(channels, kBlock, false);
        }
        for (;;) {
            std::size_t got = 0;
            {
                TWatch watch;
                const int available = stretcher.available();
                if (available > 0) {
                    float* outputs[1] = {buffer};
                    got = stretcher.retrieve(outputs, std::min<std::size_t>(available, kBlock));
                }
            }
            if (got == 0)
                break;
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
    allocations = 0;
    locks = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        const double start = ThreadCpuMicroseconds();
        method.Block(speech.data() + b * kBlock, stream);
        blockMicroseconds.push_back(ThreadCpuMicroseconds() - start);
        stream.EndBlock(sink);
    }
    // The quickest second of audio: on a shared machine the least disturbed
    // stretch, a steadier figure than the mean.
    constexpr std::size_t window = kRate / kBlock;
    double windowMicroseconds = 0.0;
    double bestWindow = 0.0;
    for (std::size_t b = 0; b < blocks; ++b) {
        windowMicroseconds += blockMicroseconds[b];
        if (b >= window)
            windowMicroseconds -= blockMicroseconds[b - window];
        if (b + 1 >= window && (bestWindow == 0.0 || windowMicroseconds < bestWindow))
            bestWindow = windowMicroseconds;
    }
    state.counters["best_second_x"] = bestWindow > 0.0 ? 1e6 / bestWindow : 0.0;
    std::sort(blockMicroseconds.begin(), blockMicroseconds.end());
    const auto percentile = [&](double p) {
        return blockMicroseconds[static_cast<std::size_t>(p * (blockMicroseconds.size() - 1))];
    };
    state.counters["block_median_us"] = percentile(0.5);
    state.counters["block_p99_us"] = percentile(0.99);
    state.counters["delay_ms"] = method.DeclaredDelaySamples() * 1000.0 / kRate;
    state.counters["onset_ms"] = onsetDelay * 1000.0 / kRate;
    state.counters["allocs_per_block"] = static_cast<double>(allocations.load()) / static_cast<double>(blocks);
    state.counters["locks_per_block"] = static_cast<double>(locks.load()) / static_cast<double>(blocks);
}

template <typename Make> void Measure(benchmark::State& state, Make make)
{
    auto probe = make();
    const double onset = OnsetDelaySamples(*probe);
    auto method = make();
    Run(state, *method, onset);
}

// The kernel levels, widest first: forced for one benchmark, then released.
struct TLevel
{
    Voice::TVectorLevel level;
    const char* name;
};
constexpr TLevel kLevels[] = {
    {Voice::TVectorLevel::Avx512, "AVX-512"},
    {Voice::TVectorLevel::Avx2, "AVX2"},
    {Voice::TVectorLevel::Scalar, "scalar"},
};

void Quorvix(benchmark::State& state, TPitchShifter::TMath math, Voice::TVectorLevel level)
{
    // Kernels are chosen when a shifter first sees its frame size.
    Voice::LimitVectorLevel(level);
    const int oversampling = static_cast<int>(state.range(0));
    Measure(state, [&] { return std::make_unique<TQuorvix>(oversampling, math); });
    Voice::LimitVectorLevel(Voice::TVectorLevel::Avx512);
}

void QuorvixChain(benchmark::State& state)
{
    Measure(state, [] { return std::make_unique<TQuorvixChain>(); });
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

BENCHMARK(QuorvixChain)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(LiteralReference)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(SoundTouch)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RubberBandFaster)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RubberBandFiner)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    // The counters must see what they are meant to see.
    {
        pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
        TWatch watch;
        auto* probe = new int(1);
        benchmark::DoNotOptimize(probe);
        delete probe;
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
    }
    if (allocations.load() != 1 || locks.load() != 1) {
        std::fprintf(stderr, "the counting allocator or mutex does not count\n");
        return 1;
    }
    // QuorvixFast/<level>/<oversampling> and QuorvixExact/<level>/8 for every
    // level this processor runs.
    for (const TLevel& level : kLevels) {
        if (level.level > Voice::SupportedVectorLevel())
            continue;
        const std::string suffix = std::string("/") + level.name;
        benchmark::RegisterBenchmark(("QuorvixFast" + suffix).c_str(), Quorvix, TPitchShifter::TMath::Fast, level.level)
            ->Arg(4)
            ->Arg(8)
            ->Arg(16)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        benchmark::RegisterBenchmark(("QuorvixExact" + suffix).c_str(), Quorvix, TPitchShifter::TMath::Exact,
                                     level.level)
            ->Arg(8)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
