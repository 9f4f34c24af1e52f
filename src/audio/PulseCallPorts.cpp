/*
 * Carries a call's audio between the sound server and the engine. OpenPorts creates a playback
 * stream into the named sink, then a microphone capture and, when possible, a capture of the
 * default output's monitor. Capture callbacks on the connection's thread gather bytes in a TFeed
 * and post whole blocks to the owner's thread, where Deliver hands them to the listener.
 * SendToCall plays the engine's output after asking TPlaybackLevel whether to trim or pad it. Each
 * close raises a generation counter, so blocks posted before it are dropped on arrival.
 */
#include "PulseCallPorts.h"

#include "PlaybackLevel.h"
#include "VirtualMicrophone.h"
#include "call/CallAudioFormat.h"

#include <QPointer>
#include <pulse/pulseaudio.h>

namespace {

// Each posted block carries one of these tags, so Deliver knows which listener call to make.
constexpr int kMicrophoneKind = 0;
constexpr int kFarEndKind = 1;
const char* const kFarEndDevice = "@DEFAULT_MONITOR@";

pa_sample_spec CallSampleSpec()
{
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = CallAudio::kSampleRate;
    spec.channels = CallAudio::kChannels;
    return spec;
}

} // namespace

// One captured stream's way to the main thread: the bytes read so far, cut
// into whole blocks. Touched on the connection's thread only.
struct TPulseCallPorts::TFeed
{
    TPulseCallPorts* owner = nullptr;
    int kind = kMicrophoneKind;
    int blockBytes = 0;
    QByteArray pending;

    // Drains all readable fragments in one callback, then cuts whole blocks; the remainder stays
    // in pending until the next callback fills it to a block.
    static void Read(pa_stream* stream, size_t, void* data)
    {
        auto* feed = static_cast<TFeed*>(data);
        while (pa_stream_readable_size(stream) > 0) {
            const void* bytes = nullptr;
            size_t size = 0;
            if (pa_stream_peek(stream, &bytes, &size) < 0 || size == 0)
                break;
            if (bytes)
                feed->pending.append(static_cast<const char*>(bytes), qsizetype(size));
            else
                feed->pending.append(qsizetype(size), '\0'); // a hole in the stream is silence
            pa_stream_drop(stream);
        }
        qsizetype offset = 0;
        while (feed->pending.size() - offset >= feed->blockBytes) {
            feed->Post(feed->pending.mid(offset, feed->blockBytes));
            offset += feed->blockBytes;
        }
        feed->pending.remove(0, offset);
    }

    void Post(const QByteArray& block)
    {
        // Past the cap, the block is counted as dropped and discarded instead of queuing behind a
        // stalled main thread.
        if (owner->blocksInFlight.load() >= kMaxBlocksInFlight) {
            ++owner->droppedBlocks;
            return;
        }
        ++owner->blocksInFlight;
        // The generation at posting time lets Deliver reject blocks from ports closed or reopened
        // since. The QPointer makes a block that arrives after its owner was destroyed do nothing.
        const int openedGeneration = owner->generation.load();
        QPointer<TPulseCallPorts> guarded(owner);
        const int blockKind = kind;
        QMetaObject::invokeMethod(
            owner,
            [guarded, blockKind, block, openedGeneration] {
                if (guarded)
                    guarded->Deliver(blockKind, block, openedGeneration);
            },
            Qt::QueuedConnection);
    }
};

// The played stream ran dry: it waits for its start level before it plays
// again, and its measured queue means nothing meanwhile.
void TPulseCallPorts::StreamRanDry(pa_stream*, void* data)
{
    // Only counted here; SendToCall applies each underrun to the level under the loop lock.
    auto* ports = static_cast<TPulseCallPorts*>(data);
    ++ports->underruns;
    ports->voicePlaying = false;
}

void TPulseCallPorts::StreamStarted(pa_stream*, void* data)
{
    static_cast<TPulseCallPorts*>(data)->voicePlaying = true;
}

TPulseCallPorts::Buffers TPulseCallPorts::DefaultBuffers()
{
    // Every size is its stated milliseconds in the call format; captureBytes is one block of
    // kBlockMilliseconds.
    const int millisecond = CallAudio::kBytesPerSecond / 1000;
    return {kBlockMilliseconds * millisecond, 40 * millisecond, 20 * millisecond, 8 * millisecond, 3 * millisecond};
}

TPulseCallPorts::TPulseCallPorts(TPulseConnection& connection, const QString& sinkName, const QString& microphone,
                                 QObject* parent)
    : QObject(parent), connection(connection), sinkName(sinkName), microphone(microphone), buffers(DefaultBuffers())
{
    // A server that goes away takes its streams with it.
    connect(&connection, &TPulseConnection::Disconnected, this, [this] {
        // The listener hears of the loss first, because ClosePorts clears it.
        if (listener)
            listener->OnPortsLost(QStringLiteral("the sound server went away"));
        ClosePorts();
    });
}

TPulseCallPorts::~TPulseCallPorts()
{
    ClosePorts();
}

pa_stream* TPulseCallPorts::OpenCapture(const QString& device, TFeed* feed)
{
    const pa_sample_spec spec = CallSampleSpec();
    pa_stream* stream =
        pa_stream_new(connection.Context(), feed->kind == kMicrophoneKind ? "microphone" : "far end", &spec, nullptr);
    if (!stream)
        return nullptr;
    pa_stream_set_read_callback(stream, &TFeed::Read, feed);
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    // fragsize asks the server for one block per read callback, keeping capture delay near a
    // block. An empty device name connects to the default source.
    attributes.fragsize = std::uint32_t(buffers.captureBytes);
    const QByteArray deviceName = device.toUtf8();
    if (pa_stream_connect_record(stream, deviceName.isEmpty() ? nullptr : deviceName.constData(), &attributes,
                                 PA_STREAM_ADJUST_LATENCY) < 0) {
        pa_stream_unref(stream);
        return nullptr;
    }
    return stream;
}

bool TPulseCallPorts::OpenPorts(ICallAudioPortsListener& target)
{
    // Closing first frees earlier streams and raises the generation, so blocks from a previous
    // opening are dropped.
    ClosePorts();
    errorText.clear();
    if (!connection.IsReady()) {
        errorText = QStringLiteral("the sound server is not ready");
        return false;
    }
    const TPulseConnection::ServerInfo server = connection.Server();
    // The resolved name serves the loop check and MicrophoneName; the capture below is given the
    // configured name, where empty means the default.
    microphoneName = microphone.isEmpty() ? server.defaultSource : microphone;
    // The virtual microphone as the microphone would feed the voice back into itself.
    if (microphoneName == QLatin1String(TVirtualMicrophone::kSourceName) ||
        microphoneName == sinkName + QStringLiteral(".monitor")) {
        errorText = QStringLiteral("the microphone %1 is the virtual microphone itself").arg(microphoneName);
        return false;
    }
    // Nor is the far end our own output.
    const bool farEndIsOurs = server.defaultSink == sinkName;

    listener = &target;
    // Counters restart per opening; seenUnderruns must restart with underruns, or the level would
    // rise for old underruns.
    underruns = 0;
    droppedBlocks = 0;
    skippedBytes = 0;
    silenceBytes = 0;
    seenUnderruns = 0;
    // The played queue's level may rise as far as the queue the server keeps.
    const int hardLimitBytes =
        std::max(buffers.captureBytes, kHardLimitMilliseconds * CallAudio::kBytesPerSecond / 1000);
    playbackLevel = std::make_unique<TPlaybackLevel>(buffers.playbackLevelBytes, buffers.playbackSlackBytes,
                                                     hardLimitBytes, buffers.playbackTargetBytes);
    // A block is at least one sample and even, so no block splits a sample.
    const int blockBytes = std::max(buffers.captureBytes, CallAudio::kBytesPerSample) & ~1;
    microphoneFeed = std::make_unique<TFeed>(TFeed{this, kMicrophoneKind, blockBytes, {}});
    farEndFeed = std::make_unique<TFeed>(TFeed{this, kFarEndKind, blockBytes, {}});

    // The lock stays held for every stream call to the end of the function, including those in
    // OpenCapture.
    TPulseConnection::TLock lock(connection.MainLoop());
    const pa_sample_spec spec = CallSampleSpec();
    voiceStream = pa_stream_new(connection.Context(), "changed voice", &spec, nullptr);
    if (voiceStream) {
        voicePlaying = false;
        pa_stream_set_underflow_callback(voiceStream, &StreamRanDry, this);
        pa_stream_set_started_callback(voiceStream, &StreamStarted, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = std::uint32_t(-1);
        attributes.tlength = std::uint32_t(buffers.playbackTargetBytes);
        // prebuf makes the server wait for this much before playing, at the start and after each
        // underrun, which voicePlaying follows.
        attributes.prebuf = std::uint32_t(buffers.playbackStartBytes);
        attributes.minreq = std::uint32_t(-1);
        const QByteArray sink = sinkName.toUtf8();
        // Timing updates, so the queue can be measured before each write.
        const auto flags =
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(voiceStream, sink.constData(), &attributes, flags, nullptr, nullptr) < 0) {
            pa_stream_unref(voiceStream);
            voiceStream = nullptr;
        }
    }
    // The microphone opens only once the voice stream exists, and the far end only after the
    // microphone. A far-end failure leaves farEndStream null, yet opening still succeeds.
    microphoneStream = voiceStream ? OpenCapture(microphone, microphoneFeed.get()) : nullptr;
    // The monitor by its name: not every server reads "@DEFAULT_MONITOR@" alike.
    if (microphoneStream && !farEndIsOurs)
        farEndStream = OpenCapture(server.defaultSink.isEmpty() ? QString::fromLatin1(kFarEndDevice)
                                                                : server.defaultSink + QStringLiteral(".monitor"),
                                   farEndFeed.get());
    if (!microphoneStream) {
        DropStreams();
        listener = nullptr;
        errorText = QStringLiteral("the sound server refused the call's streams");
        return false;
    }
    return true;
}

void TPulseCallPorts::DropStreams()
{
    // Callbacks are cleared before disconnecting, so none runs with a feed about to be freed. Both
    // callers hold the loop lock.
    for (pa_stream** stream : {&microphoneStream, &farEndStream, &voiceStream}) {
        if (!*stream)
            continue;
        pa_stream_set_read_callback(*stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(*stream, nullptr, nullptr);
        pa_stream_set_started_callback(*stream, nullptr, nullptr);
        pa_stream_disconnect(*stream);
        pa_stream_unref(*stream);
        *stream = nullptr;
    }
}

void TPulseCallPorts::ClosePorts()
{
    // Raised even when nothing is open, so blocks already posted are discarded on arrival.
    ++generation;
    listener = nullptr;
    if (!microphoneStream && !farEndStream && !voiceStream)
        return;
    {
        TPulseConnection::TLock lock(connection.MainLoop());
        DropStreams();
    }
    // Feeds go only after their streams, because the read callback uses them.
    microphoneFeed.reset();
    farEndFeed.reset();
}

void TPulseCallPorts::SendToCall(const char* data, qint64 size)
{
    if (!voiceStream || size <= 0)
        return;
    TPulseConnection::TLock lock(connection.MainLoop());
    if (pa_stream_get_state(voiceStream) != PA_STREAM_READY)
        return;
    if (playbackLevel) {
        // Each underrun reported since the last write raises the level once.
        for (const int dry = underruns.load(); seenUnderruns < dry; ++seenUnderruns)
            playbackLevel->RanDry();
        // The stream's queue: its latency less the sink's own. Nothing
        // measured yet reads as 0, and a stream waiting to start again does
        // not play what it holds: the queue is then unknown.
        std::int64_t queuedBytes = -1;
        pa_usec_t latency = 0;
        int negative = 0;
        const pa_timing_info* timing = pa_stream_get_timing_info(voiceStream);
        if (voicePlaying && timing && pa_stream_get_latency(voiceStream, &latency, &negative) == 0 && !negative &&
            latency > 0) {
            // Example: a latency of 15000 us with a sink latency of 5000 us leaves 10000 us
            // queued, converted to bytes at the call rate.
            const pa_usec_t queued = latency > timing->sink_usec ? latency - timing->sink_usec : 0;
            queuedBytes = std::int64_t(queued * CallAudio::kBytesPerSecond / 1000000);
        }
        const TPlaybackLevel::Step step = playbackLevel->Next(queuedBytes, int(size), TPlaybackLevel::Peak(data, size));
        // Silence goes in before the block and skipped bytes come off its start; a skip of the
        // whole block leaves nothing to write.
        if (step.silenceBytes > 0) {
            const QByteArray silence(step.silenceBytes, '\0');
            pa_stream_write(voiceStream, silence.constData(), size_t(silence.size()), nullptr, 0, PA_SEEK_RELATIVE);
            silenceBytes += step.silenceBytes;
        }
        skippedBytes += step.skipBytes;
        data += step.skipBytes;
        size -= step.skipBytes;
    }
    if (size > 0)
        pa_stream_write(voiceStream, data, size_t(size), nullptr, 0, PA_SEEK_RELATIVE);
}

int TPulseCallPorts::PlaybackLevelBytes() const
{
    // The level survives ClosePorts, so it reads as it was when last open; before any opening it
    // is 0.
    return playbackLevel ? playbackLevel->Level() : 0;
}

void TPulseCallPorts::Deliver(int kind, const QByteArray& block, int openedGeneration)
{
    // Decremented for every arrival, stale or not, so the in-flight count returns to zero.
    --blocksInFlight;
    if (openedGeneration != generation.load() || !listener)
        return;
    if (kind == kMicrophoneKind)
        listener->OnMicrophoneBlock(block.constData(), block.size());
    else
        listener->OnFarEndBlock(block.constData(), block.size());
}
