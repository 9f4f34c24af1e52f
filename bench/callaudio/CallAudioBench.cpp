// A ten-minute call (30000 blocks of 20 ms of speech-like audio) through the
// call audio engine at level +6, in fast mode (each block is sent as soon as the
// previous one came back, not paced in real time):
//   - Process/*: processor time of the engine per block (median, p99), for the
//     voice alone and with an effect mixed in, from the thread's CPU clock;
//   - Loopback: the same call over real TCP on loopback. A client thread plays
//     the VoIP client: it writes each block into the capture port and times
//     until the changed block has left the input port (median, p99 in ms), and
//     the engine's own (main thread) processor time per block is reported too.
//     The shifter's own delay (448 samples, 28 ms at oversampling 8) is in the
//     audio itself and comes on top.
//
//   cmake --build build --target quorvix_call_bench && build/bench/callaudio/quorvix_call_bench

#include "TestSignals.h"

#include "app/GlobalConfig.h"
#include "call/CallAudioFormat.h"
#include "hub/EventManager.h"
#include "skype/ClientCallPorts.h"
#include "skype/Skype.h"
#include "voice/CallAudioEngine.h"
#include "voice/SampleConversion.h"
#include "voice/SoundEffect.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int kBlockBytes = 640;
constexpr int kBlocks = 30000; // ten minutes
constexpr int kLevel = 6;

// Processor time of the calling thread only, so time spent waiting or preempted does not count;
// Loopback uses this to separate the engine's work from the client thread's.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Built once on first use and shared by every benchmark: 30000 × 0.02 = 600 seconds of speech-like
// audio (seed 77) as 16-bit samples, 9,600,000 samples or 19,200,000 bytes, exactly kBlocks ×
// kBlockBytes.
const QByteArray& Call()
{
    static const QByteArray bytes = [] {
        const std::vector<float> speech = TestSignals::SpeechLike(kBlocks * 0.02, 77);
        std::vector<std::int16_t> pcm(speech.size());
        Voice::FloatsToPcm16(speech.data(), pcm.data(), pcm.size());
        return QByteArray(reinterpret_cast<const char*>(pcm.data()), qsizetype(pcm.size() * 2));
    }();
    return bytes;
}

// Takes the vector by value, so sorting leaves the caller's data alone. The index is
// floor(fraction × size), clamped to the last element: with 30000 values, 0.5 picks index 15000
// and 0.99 picks 29700. An empty vector gives 0.
double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

// Only remembers where the engine told it to send the call's audio.
class BenchCall : public ICall
{
public:
    // Keeps a reference, so the map must outlive this call object; Loopback reads the ports back
    // from it.
    explicit BenchCall(QMap<QString, QString>& devices) : devices(devices) {}
    int Id() const override { return 1; }
    QString PartnerHandle() override { return "bench"; }
    int Type() override { return 2; }
    int Status() override { return 5; }
    int Duration() override { return 0; }
    QStringList Participants() override { return {}; }
    int ConferenceId() override { return 0; }
    void Join(int) override {}
    // Keys are the prefix plus the type number; Loopback looks up "mic1" and "in1" as TCP port
    // numbers.
    void SetCaptureMicDevice(int type, const QString& value) override
    {
        devices["mic" + QString::number(type)] = value;
    }
    void SetInputDevice(int type, const QString& value) override { devices["in" + QString::number(type)] = value; }
    void SetOutputDevice(int type, const QString& value) override { devices["out" + QString::number(type)] = value; }

private:
    QMap<QString, QString>& devices;
};

struct Process
{
    QTemporaryDir home;
    std::unique_ptr<TEventManager> hub;
    std::unique_ptr<TGlobalConfig> config;
    // The environment is redirected before TGlobalConfig is made, so the config reads and writes
    // under the temporary home rather than the real one.
    Process()
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
        hub = std::make_unique<TEventManager>();
        config = std::make_unique<TGlobalConfig>();
        config->SetPitchLevel(kLevel);
    }
};

// Valid only while main's Process is alive; TheProcess dereferences it without a check.
Process* process = nullptr;

Process& TheProcess()
{
    return *process;
}

void ReportBlocks(benchmark::State& state, const std::vector<double>& perBlock, const char* prefix)
{
    state.counters[std::string(prefix) + "_median_us"] = Percentile(perBlock, 0.5) * 1e6;
    state.counters[std::string(prefix) + "_p99_us"] = Percentile(perBlock, 0.99) * 1e6;
}

void Process_Block(benchmark::State& state, bool withEffect)
{
    // Touched for the precondition only: the pitch level set in the shared config.
    TheProcess();
    TSoundEffect effect;
    TCallAudioEngine engine;
    engine.SetSoundEffect(&effect);
    engine.SetVoiceChange(true);
    QTemporaryDir folder;
    const QByteArray& call = Call();
    std::vector<double> perBlock;
    perBlock.reserve(kBlocks);
    for (auto _ : state) {
        // The header is the 44-byte PCM layout: RIFF size 36 + data, a 16-byte fmt chunk, format
        // 1, one channel, 16000 Hz, 32000 bytes per second, 2-byte frames of 16 bits.
        if (withEffect) {
            // An effect as long as the call, so every block is mixed.
            QFile file(folder.filePath("effect.wav"));
            file.open(QIODevice::WriteOnly);
            QByteArray header(44, '\0');
            std::memcpy(header.data(), "RIFF", 4);
            qToLittleEndian<quint32>(quint32(36 + call.size()), header.data() + 4);
            std::memcpy(header.data() + 8, "WAVEfmt ", 8);
            qToLittleEndian<quint32>(16, header.data() + 16);
            qToLittleEndian<quint16>(1, header.data() + 20);
            qToLittleEndian<quint16>(1, header.data() + 22);
            qToLittleEndian<quint32>(16000, header.data() + 24);
            qToLittleEndian<quint32>(32000, header.data() + 28);
            qToLittleEndian<quint16>(2, header.data() + 32);
            qToLittleEndian<quint16>(16, header.data() + 34);
            std::memcpy(header.data() + 36, "data", 4);
            qToLittleEndian<quint32>(quint32(call.size()), header.data() + 40);
            file.write(header);
            file.write(call);
            file.close();
            effect.Start(file.fileName(), false);
            // Pumps events in 10 ms slices until the effect is ready or has left the loading
            // state, so loading counts in no block's time.
            while (!effect.Ready() && effect.PlayState() == TSoundEffect::StateLoading)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // Cleared each iteration, so only the last iteration's blocks are reported.
        perBlock.clear();
        for (int block = 0; block < kBlocks; ++block) {
            // Wraps the shared bytes without copying; the last block starts at 29999 × 640 and
            // ends exactly at the end of the call.
            const QByteArray input = QByteArray::fromRawData(call.constData() + block * kBlockBytes, kBlockBytes);
            const double start = ThreadCpuSeconds();
            benchmark::DoNotOptimize(engine.ProcessForBenchmark(input));
            perBlock.push_back(ThreadCpuSeconds() - start);
        }
    }
    ReportBlocks(state, perBlock, "cpu_per_block");
    state.counters["blocks"] = double(perBlock.size());
}

void Process_Voice(benchmark::State& state)
{
    Process_Block(state, false);
}
void Process_VoiceAndEffect(benchmark::State& state)
{
    Process_Block(state, true);
}

void Loopback(benchmark::State& state)
{
    TheProcess();
    QMap<QString, QString> devices;
    TSoundEffect effect;
    TCallAudioEngine engine;
    engine.SetSoundEffect(&effect);
    const QByteArray& call = Call();
    std::vector<double> delays;
    double engineCpu = 0;

    for (auto _ : state) {
        // New ports each iteration; attaching makes the engine hand the ports to BenchCall, which
        // records them in devices.
        TClientCallPorts ports(std::make_unique<BenchCall>(devices));
        engine.AttachCall(ports, ports.Call());
        const quint16 capturePort = quint16(devices["mic1"].toUInt());
        const quint16 inputPort = quint16(devices["in1"].toUInt());
        std::atomic<bool> done{false};
        delays.assign(size_t(kBlocks), 0.0);
        // The client connects to the input port first and then to the capture port, pausing 100 ms
        // after each. Low delay on capture keeps each 640-byte write from being held back.
        std::thread client([&] {
            QTcpSocket input, capture;
            input.connectToHost(QHostAddress::LocalHost, inputPort);
            input.waitForConnected(5000);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            capture.connectToHost(QHostAddress::LocalHost, capturePort);
            capture.waitForConnected(5000);
            capture.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (int block = 0; block < kBlocks; ++block) {
                const auto start = std::chrono::steady_clock::now();
                capture.write(call.constData() + block * kBlockBytes, kBlockBytes);
                capture.waitForBytesWritten(5000);
                qint64 received = 0;
                // Reads until a whole block has come back; a 5-second wait with nothing arriving
                // ends the loop early and the block's delay still gets recorded.
                while (received < kBlockBytes) {
                    if (input.bytesAvailable() == 0 && !input.waitForReadyRead(5000))
                        break;
                    received += input.read(kBlockBytes - received).size();
                }
                delays[size_t(block)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            done = true;
        });
        // The engine's sockets are served by this thread's event loop, so its CPU clock over the
        // whole call, idle pumping included, is the engine's cost.
        const double cpuStart = ThreadCpuSeconds();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        engineCpu = ThreadCpuSeconds() - cpuStart;
        client.join();
        // The client has been joined first, so no socket traffic remains when the call is
        // detached.
        engine.DetachCall();
    }
    state.counters["delay_median_ms"] = Percentile(delays, 0.5) * 1e3;
    state.counters["delay_p99_ms"] = Percentile(delays, 0.99) * 1e3;
    state.counters["engine_cpu_per_block_us"] = engineCpu / kBlocks * 1e6;
    // Frame size minus one hop: with a 512-sample frame and oversampling 8 that is 448 samples, 28
    // ms at 16000 Hz.
    state.counters["shifter_delay_ms"] =
        1000.0 * (CallAudio::kPitchFrameSize - CallAudio::kPitchFrameSize / CallAudio::kVoiceOversampling) /
        CallAudio::kSampleRate;
}

} // namespace

BENCHMARK(Process_Voice)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Process_VoiceAndEffect)->Iterations(1)->Unit(benchmark::kMillisecond);
// Wall time, because the main thread spends most of this run waiting on the client.
BENCHMARK(Loopback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Made first: event processing and the TCP sockets need a Qt application object.
    QCoreApplication application(argc, argv);
    Process settings;
    process = &settings;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    process = nullptr;
    return 0;
}
