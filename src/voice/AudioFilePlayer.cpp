/*
 * Plays a sound file by decoding it whole on a worker thread and then writing the PCM to a
 * playback device from a 20 ms timer. Play starts the thread, which posts its result back to the
 * player's thread. Decoded drops stale results by comparing the generation number, then opens the
 * device and starts feeding. Position comes from the bytes written minus what the device still
 * holds. Pause rewinds to what was heard and drops the device, Resume makes a new one, and Finish
 * resets everything and emits Stopped or Failed.
 */
#include "AudioFilePlayer.h"

#include "AudioFileDecoder.h"
#include "call/CallAudioFormat.h"

#include <QPointer>

#include <algorithm>

namespace {

qint64 BytesToMs(qint64 bytes)
{
    return bytes * 1000 / CallAudio::kBytesPerSecond;
}

} // namespace

TAudioFilePlayer::TAudioFilePlayer(OutputFactory factory, QObject* parent)
    : QObject(parent), createOutput(std::move(factory))
{
    feeder.setInterval(kFeedIntervalMs);
    connect(&feeder, &QTimer::timeout, this, &TAudioFilePlayer::Feed);
}

TAudioFilePlayer::~TAudioFilePlayer()
{
    feeder.stop();
    if (output)
        output->Stop();
    // Blocks until any running decode sees the cancel flag, which is polled between packets.
    JoinDecoder();
}

void TAudioFilePlayer::JoinDecoder()
{
    if (cancel)
        cancel->store(true);
    if (decoder.joinable())
        decoder.join();
}

void TAudioFilePlayer::Play(const QString& file)
{
    if (state != State::Stopped)
        Stop();
    // Joins the previous worker before starting a new one, so only one decoder thread exists at a
    // time.
    JoinDecoder();
    path = file;
    state = State::Loading;
    const quint64 current = ++generation;
    cancel = std::make_shared<std::atomic<bool>>(false);
    QPointer<TAudioFilePlayer> self(this);
    // The worker holds its own reference to the flag, so the atomic outlives a player that is
    // destroyed.
    decoder = std::thread([self, file, current, flag = cancel] {
        auto result = TAudioFileDecoder::DecodeFile(file, flag.get(), kMaxBytes);
        // A cancelled decode posts nothing back.
        if (flag->load())
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, current, result = std::move(result)] {
                if (self)
                    self->Decoded(current, result.ok, result.pcm, result.error);
            },
            Qt::QueuedConnection);
    });
}

void TAudioFilePlayer::Decoded(quint64 current, bool ok, const QByteArray& data, const QString& error)
{
    // A result from an earlier Play, or one that arrives after a Stop, is ignored.
    if (current != generation || state != State::Loading)
        return;
    if (!ok || data.isEmpty()) {
        Finish(true, ok ? QStringLiteral("the file holds no sound") : error);
        return;
    }
    if (!OpenOutput())
        return;
    pcm = data;
    written = 0;
    StartClock();
    state = State::Playing;
    Feed();
    feeder.start();
    emit Started();
}

bool TAudioFilePlayer::OpenOutput()
{
    output = createOutput ? createOutput() : nullptr;
    if (output && output->Start())
        return true;
    output.reset();
    Finish(true, QStringLiteral("the speakers cannot be opened"));
    return false;
}

void TAudioFilePlayer::StartClock()
{
    clock.start();
    writtenAtStart = written;
}

// Playing: written minus the device's pending bytes, never below 0. Example: written 64000 and
// pending 6400 give 57600, which is 1800 ms at 32000 bytes per second. Paused: written, which
// Pause has already rewound.
qint64 TAudioFilePlayer::HeardBytes() const
{
    if (state == State::Paused)
        return written;
    if (state != State::Playing || !output)
        return 0;
    return std::max<qint64>(0, written - output->PendingBytes());
}

qint64 TAudioFilePlayer::PositionMs() const
{
    return BytesToMs(HeardBytes());
}

qint64 TAudioFilePlayer::DurationMs() const
{
    return BytesToMs(pcm.size());
}

void TAudioFilePlayer::Feed()
{
    if (state != State::Playing || !output)
        return;
    // Keep the device a little ahead of the ear, never more.
    const qint64 lead = qint64(kLeadMs) * CallAudio::kBytesPerSecond / 1000;
    while (written < pcm.size()) {
        const qint64 room = lead - output->PendingBytes();
        if (room < CallAudio::kBytesPerSample)
            break;
        // The mask keeps each write to whole 2-byte samples. The device may take less than
        // offered, and 0 or less stops this round until the next timer tick.
        const qint64 taken = output->Write(pcm.mid(written, std::min(room, pcm.size() - written) & ~1));
        if (taken <= 0)
            break;
        written += taken;
    }
    if (written < pcm.size())
        return;
    // Everything is handed over: the end is heard when the device holds
    // nothing more, and not before the rest of the file had time to play.
    // A device that never drains is given a grace period.
    const qint64 remainingMs = BytesToMs(written - writtenAtStart) + output->LatencyMs();
    const bool drained = output->PendingBytes() == 0 && clock.elapsed() >= remainingMs;
    if (drained || clock.elapsed() > remainingMs + kDrainGraceMs)
        Finish(false);
}

void TAudioFilePlayer::Pause()
{
    if (state != State::Playing)
        return;
    // What the device still held is played again from there on resume.
    written = HeardBytes() & ~qint64(1);
    feeder.stop();
    if (output)
        output->Stop();
    output.reset();
    state = State::Paused;
}

void TAudioFilePlayer::Resume()
{
    if (state != State::Paused)
        return;
    if (!OpenOutput())
        return;
    StartClock();
    state = State::Playing;
    Feed();
    feeder.start();
}

void TAudioFilePlayer::Stop()
{
    if (state == State::Stopped)
        return;
    Finish(false);
}

void TAudioFilePlayer::Finish(bool failed, const QString& error)
{
    feeder.stop();
    // Stops a decode that is still running; Decoded then ignores any result because the state is
    // Stopped.
    if (cancel)
        cancel->store(true);
    if (output)
        output->Stop();
    output.reset();
    pcm.clear();
    written = 0;
    writtenAtStart = 0;
    state = State::Stopped;
    if (failed)
        emit Failed(error);
    else
        emit Stopped();
}
