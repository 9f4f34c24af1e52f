// Voice test processing measured block by block: a microphone that hands over
// 20 ms blocks on demand drives a real TSoundTest writing a real WAV test
// file; the call path's shift of the same blocks is measured beside it.

#include "app/GlobalConfig.h"
#include "audio/AudioDevice.h"
#include "call/CallAudioFormat.h"
#include "hub/EventManager.h"
#include "voice/PitchShift.h"
#include "voice/SoundTest.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

constexpr int kRate = CallAudio::kSampleRate;
constexpr int kBlock = kRate / 50;
constexpr int kLevel = 6;

// Hands over blocks when told to, on the caller's thread.
class TBenchMicrophone : public TAudioInputDevice
{
public:
    bool Start() override { return active = true; }
    void Stop() override { active = false; }
    bool IsActive() const override { return active; }
    QString Description() const override { return "bench"; }
    void Deliver(const QByteArray& block) { emit DataReady(block); }

private:
    bool active = false;
};

double ThreadCpuMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) * 1e-3;
}

// A voice-like test signal: a gliding tone with two harmonics.
QByteArray Speech(int samples, int silentSamples = 0)
{
    QByteArray bytes(samples * 2, '\0');
    auto* values = reinterpret_cast<std::int16_t*>(bytes.data());
    double phase = 0.0;
    for (int i = silentSamples; i < samples; ++i) {
        const double frequency = 150.0 + 60.0 * std::sin(2.0 * M_PI * i / kRate * 0.7);
        phase += 2.0 * M_PI * frequency / kRate;
        values[i] = std::int16_t(6000.0 * std::sin(phase) + 2000.0 * std::sin(2 * phase) + 1000.0 * std::sin(3 * phase));
    }
    return bytes;
}

// Median and 99th percentile of the block times, and blocks per second.
void ReportBlockTimes(benchmark::State& state, std::vector<double>& times)
{
    std::sort(times.begin(), times.end());
    state.counters["block_median_us"] = times[times.size() / 2];
    state.counters["block_p99_us"] = times[size_t(0.99 * double(times.size() - 1))];
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()) * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}

// Where the 10 ms level first reaches half its value near the end.
double OnsetSample(const std::int16_t* samples, size_t count)
{
    constexpr int width = kRate / 100;
    std::vector<double> level(count, 0.0);
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        sum += double(samples[i]) * samples[i];
        if (i >= size_t(width))
            sum -= double(samples[i - width]) * samples[i - width];
        level[i] = std::sqrt(std::max(sum, 0.0) / width);
    }
    const double steady = level[count - kRate / 4];
    for (size_t i = 0; i < count; ++i)
        if (level[i] >= 0.5 * steady)
            return double(i);
    return -1.0;
}

void VoiceTestBlock(benchmark::State& state)
{
    auto device = std::make_unique<TBenchMicrophone>();
    TBenchMicrophone* microphone = device.get();
    TSoundTest test(std::move(device), 0);
    if (!test.StartTest()) {
        state.SkipWithError(test.ErrorText().toStdString().c_str());
        return;
    }
    const QByteArray minute = Speech(60 * kRate);
    const int blocks = int(minute.size() / (kBlock * 2));
    std::vector<double> times;
    times.reserve(size_t(blocks));
    int next = 0;
    for (auto _ : state) {
        const QByteArray block = QByteArray::fromRawData(minute.constData() + next * kBlock * 2, kBlock * 2);
        const double start = ThreadCpuMicroseconds();
        microphone->Deliver(block);
        times.push_back(ThreadCpuMicroseconds() - start);
        next = (next + 1) % blocks;
    }
    test.StopTest();
    QFile::remove(test.TestFileName());
    ReportBlockTimes(state, times);
}

// The call path's shift of the same blocks (overlap 8, no file).
void CallPathShiftBlock(benchmark::State& state)
{
    TPitchShifter shifter;
    const QByteArray minute = Speech(60 * kRate);
    const auto* values = reinterpret_cast<const std::int16_t*>(minute.constData());
    const int blocks = int(minute.size() / (kBlock * 2));
    std::vector<float> samples(kBlock);
    std::vector<double> times;
    int next = 0;
    for (auto _ : state) {
        const double start = ThreadCpuMicroseconds();
        for (int i = 0; i < kBlock; ++i)
            samples[size_t(i)] = float(values[next * kBlock + i]) / 32768.0f;
        shifter.Process(kBlock, CallAudio::kPitchFrameSize, CallAudio::kVoiceOversampling,
                        Voice::PitchFactorForLevel(kLevel), float(kRate), samples.data(), samples.data());
        benchmark::DoNotOptimize(samples.data());
        times.push_back(ThreadCpuMicroseconds() - start);
        next = (next + 1) % blocks;
    }
    ReportBlockTimes(state, times);
}

// From the microphone's samples to the test file: a tone after half a second
// of silence goes through a real test; the onset in the file against the
// onset handed in.
void VoiceTestDelay(benchmark::State& state)
{
    const QByteArray input = Speech(2 * kRate, kRate / 2);
    double delayMs = 0.0;
    for (auto _ : state) {
        auto device = std::make_unique<TBenchMicrophone>();
        TBenchMicrophone* microphone = device.get();
        TSoundTest test(std::move(device), 0);
        if (!test.StartTest()) {
            state.SkipWithError(test.ErrorText().toStdString().c_str());
            return;
        }
        for (int offset = 0; offset + kBlock * 2 <= input.size(); offset += kBlock * 2)
            microphone->Deliver(QByteArray::fromRawData(input.constData() + offset, kBlock * 2));
        test.StopTest();
        QFile file(test.TestFileName());
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no test file");
            return;
        }
        const QByteArray written = file.readAll().mid(44);
        file.remove();
        const auto* in = reinterpret_cast<const std::int16_t*>(input.constData());
        const auto* out = reinterpret_cast<const std::int16_t*>(written.constData());
        delayMs = (OnsetSample(out, size_t(written.size() / 2)) - OnsetSample(in, size_t(input.size() / 2))) *
                  1000.0 / kRate;
    }
    state.counters["delay_ms"] = delayMs;
}

BENCHMARK(VoiceTestBlock)->Iterations(3000);
BENCHMARK(CallPathShiftBlock)->Iterations(3000);
BENCHMARK(VoiceTestDelay)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Settings and test files of this run stay in a folder of its own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    QCoreApplication application(argc, argv);
    TEventManager hub;
    TGlobalConfig settings;
    settings.SetPitchLevel(kLevel);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
