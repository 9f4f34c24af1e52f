/*
 * Plays a sound file once for preview. PlayFile decodes it on a worker thread into raw PCM, and
 * the result returns to the main thread through a queued call. A 20 ms timer then writes it to an
 * output device, paced by an elapsed clock. A generation counter ties each decode to the play that
 * started it, so results of a stopped or replaced play are dropped. Playing and stopped states are
 * posted to the event hub as 1 and 3.
 */
#include "SoundPreview.h"

#include "audio/AudioDevice.h"
#include "call/CallAudioFormat.h"
#include "hub/EventManager.h"
#include "hub/HubMessages.h"
#include "voice/AudioFileDecoder.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace {
constexpr int kPaceMs = 20;
constexpr qint64 kLeadBytes = CallAudio::kBytesPerSecond / 10;
// A preview is of a short sound; ten minutes is plenty.
constexpr qint64 kMaxPreviewBytes = qint64(CallAudio::kBytesPerSecond) * 600;
constexpr int kPlaying = 1;
constexpr int kStopped = 3;
} // namespace

TSoundPreview::TSoundPreview(QObject* parent) : QObject(parent)
{
    deviceFactory = [] { return AudioDevices::CreateOutput({}, CallAudio::kSampleRate); };
    pacer.setInterval(kPaceMs);
    connect(&pacer, &QTimer::timeout, this, &TSoundPreview::Feed);
}

TSoundPreview::~TSoundPreview()
{
    pacer.stop();
    if (device)
        device->Stop();
    device.reset();
    JoinDecoder();
}

void TSoundPreview::JoinDecoder()
{
    if (cancel)
        cancel->store(true);
    if (decoder.joinable())
        decoder.join();
    cancel.reset();
    decoding = false;
}

void TSoundPreview::Announce(int code)
{
    if (TEventManager* hub = TEventManager::Instance())
        hub->Post(HubMessage::PlayerState, code, 0);
}

void TSoundPreview::PlayFile(const QString& path)
{
    StopPlayback();
    currentFile = path;
    decoding = true;
    // StopPlayback already bumped the counter, and this play's number is the value after a second
    // bump; Decoded ignores any other number.
    const quint64 thisPlay = ++generation;
    cancel = std::make_shared<std::atomic<bool>>(false);
    QPointer<TSoundPreview> self(this);
    decoder = std::thread([self, thisPlay, path, stop = cancel] {
        const TAudioFileDecoder::Result result = TAudioFileDecoder::DecodeFile(path, stop.get(), kMaxPreviewBytes);
        if (stop->load())
            return;
        // A failed decode sends an empty buffer, which Decoded treats as a stop.
        const QByteArray pcm = result.ok ? result.pcm : QByteArray();
        QMetaObject::invokeMethod(
            qApp, [self, thisPlay, pcm] {
                if (self)
                    self->Decoded(thisPlay, pcm);
            },
            Qt::QueuedConnection);
    });
}

void TSoundPreview::Decoded(quint64 play, const QByteArray& pcm)
{
    if (play != generation)
        return;
    JoinDecoder();
    std::unique_ptr<TAudioOutputDevice> created = deviceFactory ? deviceFactory() : nullptr;
    if (pcm.isEmpty() || !created || !created->Start()) {
        Announce(kStopped);
        return;
    }
    device = std::move(created);
    sound = pcm;
    written = 0;
    clock.start();
    Announce(kPlaying);
    Feed();
    pacer.start();
}

void TSoundPreview::Feed()
{
    if (!device)
        return;
    // The clock's position in bytes plus a tenth of a second ahead, capped at the sound's end, is
    // how far the device should have been fed.
    const qint64 due = std::min<qint64>(sound.size(), clock.elapsed() * CallAudio::kBytesPerSecond / 1000 + kLeadBytes);
    if (due > written) {
        const qint64 taken = device->Write(QByteArray::fromRawData(sound.constData() + written, due - written));
        if (taken > 0)
            written += taken & ~qint64(1);
    }
    // Done once everything was written and the clock has passed its end.
    if (written >= sound.size() && clock.elapsed() * CallAudio::kBytesPerSecond / 1000 >= sound.size())
        StopPlayback();
}

void TSoundPreview::StopPlayback()
{
    const bool wasPlaying = IsPlaying();
    ++generation;
    pacer.stop();
    JoinDecoder();
    if (device)
        device->Stop();
    device.reset();
    sound.clear();
    written = 0;
    if (wasPlaying)
        Announce(kStopped);
}
