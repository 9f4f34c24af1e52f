// The virtual microphone end to end, in real time, on a PulseAudio server of
// its own: tone bursts (200 Hz, 200 ms, one a second) are played into the test
// microphone while a measuring client records both the microphone and
// "Quorvix Microphone" at level +6. Reported:
//   - added_latency_ms: from a burst's onset in the microphone to its onset in
//     "Quorvix Microphone" (median, p95, max): capture block, the engine, the
//     shifter's own delay, the played stream and the remapped source;
//   - underruns of the played stream and blocks lost to a late main thread;
//   - stalls of the server's capture, seen by the measuring client's own
//     recording of the microphone (a stall there starves the program too);
//   - processor time per 20 ms of audio: the main thread (the engine) and the
//     whole process (the sound server's streams included; the measuring
//     client too, so this is an upper bound).
// The client-API path's figures come from quorvix_call_bench (Loopback,
// Process/*), for comparison.
//
//   quorvix_virtualmic_bench [SECONDS [PLAYBACK_MS [START_MS [CAPTURE_MS [LEVEL_MS [SLACK_MS]]]]]]
// SECONDS defaults to 600; PLAYBACK_MS and START_MS set the played stream's
// queue and start level, CAPTURE_MS the captured block, LEVEL_MS and SLACK_MS
// the queue kept before each write and how far it may stray, instead of the
// program's defaults (40, 20, 5, 8 and 3 ms).

#include "PrivatePulseServer.h"

#include "app/GlobalConfig.h"
#include "call/CallAudioFormat.h"
#include "hub/EventManager.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"
#include "voice/VirtualCallController.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <numbers>
#include <pulse/pulseaudio.h>
#include <utility>
#include <vector>

namespace {

constexpr int kRate = CallAudio::kSampleRate;
constexpr double kBurstSeconds = 0.2;
constexpr double kBurstPeriod = 1.0;
constexpr double kBurstFrequency = 200;
constexpr double kBurstAmplitude = 12000;
// An onset: the envelope passes this after at least kQuietSeconds below it.
constexpr double kOnsetThreshold = 2500;
constexpr double kQuietSeconds = 0.3;
// The measuring client records in 5 ms fragments; a wait three times as long
// is a stall of the server.
constexpr double kStallSeconds = 0.015;

double CpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

// A record stream of the measuring client that notes the server time of each
// onset: the capture time of its first sample (now less the stream's latency),
// plus the samples read before the onset.
struct OnsetStream
{
    const char* device = nullptr;
    pa_stream* stream = nullptr;
    // Estimates of the capture time of the stream's first sample, one a read.
    std::vector<double> startEstimates;
    long long samplesRead = 0;
    long long lastLoud = -1000000;
    std::vector<double> onsets;
    // Deliveries of this stream that came more than kStallSeconds after the
    // one before, and the longest such wait: the server's own stalls, seen
    // by a client that has nothing to do with the program's streams.
    double lastDelivery = 0;
    int stalls = 0;
    double longestWait = 0;

    static double Now()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    static void Read(pa_stream* stream, size_t, void* data)
    {
        auto* self = static_cast<OnsetStream*>(data);
        const double now = Now();
        if (self->lastDelivery > 0) {
            const double wait = now - self->lastDelivery;
            self->longestWait = std::max(self->longestWait, wait);
            if (wait > kStallSeconds)
                ++self->stalls;
        }
        self->lastDelivery = now;
        const void* bytes = nullptr;
        size_t size = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &bytes, &size) == 0 && size > 0) {
            pa_usec_t latency = 0;
            int negative = 0;
            // The latency covers what is still queued, this chunk included.
            if (pa_stream_get_latency(stream, &latency, &negative) == 0)
                self->startEstimates.push_back(Now() - (negative ? -1.0 : 1.0) * double(latency) * 1e-6 -
                                               double(self->samplesRead) / kRate);
            const auto* samples = static_cast<const std::int16_t*>(bytes);
            const size_t count = bytes ? size / 2 : 0;
            for (size_t i = 0; i < count; ++i) {
                const long long index = self->samplesRead + static_cast<long long>(i);
                if (std::abs(int(samples[i])) < kOnsetThreshold)
                    continue;
                if (index - self->lastLoud > static_cast<long long>(kQuietSeconds * kRate))
                    self->onsets.push_back(double(index) / kRate);
                self->lastLoud = index;
            }
            self->samplesRead += static_cast<long long>(size / 2);
            pa_stream_drop(stream);
        }
    }
};

// The measuring client: its own connection and loop, apart from the program's.
class Meter
{
public:
    Meter()
    {
        loop = pa_threaded_mainloop_new();
        pa_threaded_mainloop_start(loop);
        pa_threaded_mainloop_lock(loop);
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "latency meter");
        pa_context_set_state_callback(
            context,
            [](pa_context*, void* data) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(data), 0); },
            loop);
        pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        while (pa_context_get_state(context) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            pa_threaded_mainloop_wait(loop);
        pa_threaded_mainloop_unlock(loop);
    }
    ~Meter()
    {
        pa_threaded_mainloop_lock(loop);
        for (OnsetStream* stream : {&microphone, &virtualMicrophone})
            if (stream->stream) {
                pa_stream_disconnect(stream->stream);
                pa_stream_unref(stream->stream);
            }
        pa_context_disconnect(context);
        pa_context_unref(context);
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }
    bool Ready() { return pa_context_get_state(context) == PA_CONTEXT_READY; }
    void Record(OnsetStream& target, const char* device)
    {
        pa_threaded_mainloop_lock(loop);
        pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
        target.device = device;
        target.stream = pa_stream_new(context, device, &spec, nullptr);
        pa_stream_set_read_callback(target.stream, &OnsetStream::Read, &target);
        pa_buffer_attr attributes{};
        attributes.maxlength = std::uint32_t(-1);
        attributes.fragsize = kRate * 2 / 200; // 5 ms
        pa_stream_connect_record(
            target.stream, device, &attributes,
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE));
        pa_threaded_mainloop_unlock(loop);
    }
    std::vector<double> AddedLatencies()
    {
        pa_threaded_mainloop_lock(loop);
        std::vector<double> delays;
        const double microphoneStart = Percentile(microphone.startEstimates, 0.5);
        const double virtualStart = Percentile(virtualMicrophone.startEstimates, 0.5);
        for (const double onset : microphone.onsets) {
            const double at = microphoneStart + onset;
            // The first onset of the virtual microphone within half a period after it.
            for (const double other : virtualMicrophone.onsets) {
                const double otherAt = virtualStart + other;
                if (otherAt >= at - 0.005 && otherAt < at + kBurstPeriod / 2) {
                    delays.push_back((otherAt - at) * 1000);
                    break;
                }
            }
        }
        pa_threaded_mainloop_unlock(loop);
        return delays;
    }

    // The microphone recording's stalls and its longest wait in seconds.
    std::pair<int, double> MicrophoneStalls()
    {
        pa_threaded_mainloop_lock(loop);
        const std::pair<int, double> stalls{microphone.stalls, microphone.longestWait};
        pa_threaded_mainloop_unlock(loop);
        return stalls;
    }

    OnsetStream microphone;
    OnsetStream virtualMicrophone;

private:
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
};

QByteArray Bursts(double seconds)
{
    std::vector<std::int16_t> samples(size_t(seconds * kRate), 0);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kRate;
        if (std::fmod(t, kBurstPeriod) < kBurstSeconds)
            samples[i] = std::int16_t(kBurstAmplitude * std::sin(2 * std::numbers::pi * kBurstFrequency * t));
    }
    return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * 2));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const double seconds = argc > 1 ? std::max(5.0, std::atof(argv[1])) : 600.0;
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    TEventManager hub;
    TGlobalConfig config;
    config.SetPitchLevel(6);
    config.SetAutoRecord(false);
    config.SetCallAudioMode(TGlobalConfig::kCallAudioVirtualMicrophone);

    PrivatePulseServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "no PulseAudio server can run here: %s\n", qPrintable(server.Error()));
        return 2;
    }
    TSoundEffect effect;
    TCallAudioEngine engine;
    engine.SetSoundEffect(&effect);
    TVirtualCallController controller(engine, nullptr, &hub);
    TPulseCallPorts::Buffers buffers = TPulseCallPorts::DefaultBuffers();
    if (argc > 2)
        buffers.playbackTargetBytes = std::atoi(argv[2]) * CallAudio::kBytesPerSecond / 1000 & ~1;
    if (argc > 3)
        buffers.playbackStartBytes = std::atoi(argv[3]) * CallAudio::kBytesPerSecond / 1000 & ~1;
    if (argc > 4)
        buffers.captureBytes = std::atoi(argv[4]) * CallAudio::kBytesPerSecond / 1000 & ~1;
    if (argc > 5)
        buffers.playbackLevelBytes = std::atoi(argv[5]) * CallAudio::kBytesPerSecond / 1000 & ~1;
    if (argc > 6)
        buffers.playbackSlackBytes = std::atoi(argv[6]) * CallAudio::kBytesPerSecond / 1000 & ~1;
    controller.Ports().SetBuffers(buffers);
    bool ready = false;
    QObject::connect(&controller, &TVirtualCallController::MicrophoneReady, [&] { ready = true; });
    controller.ApplyMode();
    while (!ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    QFile bursts(home.filePath("bursts.raw"));
    bursts.open(QIODevice::WriteOnly);
    bursts.write(Bursts(seconds + 5));
    bursts.close();
    auto player = server.StartClient("pacat", {"--playback", "--device=test_microphone", "--format=s16le",
                                               "--rate=16000", "--channels=1", "--raw", bursts.fileName()});

    // The call program: parec recording from "Quorvix Microphone" (the
    // program leaves streams of its own process out of its calls).
    auto callProgram = server.StartClient("parec", {QStringLiteral("--device=") + TVirtualMicrophone::kSourceName,
                                                    "--client-name=bench call", "--raw", "--latency-msec=20"});
    QObject::connect(callProgram.get(), &QProcess::readyReadStandardOutput,
                     [&callProgram] { callProgram->readAllStandardOutput(); });
    Meter meter;
    meter.Record(meter.virtualMicrophone, TVirtualMicrophone::kSourceName);
    meter.Record(meter.microphone, "test_microphone.monitor");
    while (controller.CallProgram().isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const double mainStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    QTimer::singleShot(int(seconds * 1000), &application, &QCoreApplication::quit);
    application.exec();
    const double mainCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainStart;
    const double processCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    // Per 20 ms of audio, as the client path's figures are given.
    const double blocks = seconds * 1000 / 20;

    const std::vector<double> delays = meter.AddedLatencies();
    std::printf("virtual microphone, level +6, %.0f s, %zu bursts measured; capture %d ms, played queue %d ms, "
                "start %d ms\n",
                seconds, delays.size(), buffers.captureBytes * 1000 / CallAudio::kBytesPerSecond,
                buffers.playbackTargetBytes * 1000 / CallAudio::kBytesPerSecond,
                buffers.playbackStartBytes * 1000 / CallAudio::kBytesPerSecond);
    std::printf("added_latency_ms median %.1f p95 %.1f max %.1f (target <= 50)\n", Percentile(delays, 0.5),
                Percentile(delays, 0.95), delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end()));
    std::printf("shifter_delay_ms %.1f (in the figure above)\n",
                1000.0 * (CallAudio::kPitchFrameSize - CallAudio::kPitchFrameSize / CallAudio::kVoiceOversampling) /
                    kRate);
    std::printf("underruns %d dropped_blocks %d\n", controller.Ports().Underruns(), controller.Ports().DroppedBlocks());
    const auto [stalls, longestWait] = meter.MicrophoneStalls();
    std::printf("server_capture_stalls %d (over %.0f ms, longest %.1f ms) in the measuring client's own recording of "
                "the microphone\n",
                stalls, kStallSeconds * 1000, longestWait * 1000);
    std::printf("queue_level_ms %d (at the end %.1f) slack %d: skipped_ms %.1f silence_added_ms %.1f\n",
                buffers.playbackLevelBytes * 1000 / CallAudio::kBytesPerSecond,
                controller.Ports().PlaybackLevelBytes() * 1000.0 / CallAudio::kBytesPerSecond,
                buffers.playbackSlackBytes * 1000 / CallAudio::kBytesPerSecond,
                double(controller.Ports().SkippedBytes()) * 1000 / CallAudio::kBytesPerSecond,
                double(controller.Ports().SilenceBytes()) * 1000 / CallAudio::kBytesPerSecond);
    std::printf("cpu_per_block_us main_thread %.1f whole_process %.1f\n", mainCpu / blocks * 1e6,
                processCpu / blocks * 1e6);
    for (QProcess* client : {player.get(), callProgram.get()}) {
        client->kill();
        client->waitForFinished(2000);
    }
    return delays.empty() ? 1 : 0;
}
