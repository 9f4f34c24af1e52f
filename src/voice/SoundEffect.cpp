/*
 * Plays one sound effect as raw PCM bytes. Start checks the file and moves to the owning thread;
 * StartHere clears the old effect and decodes the file on a thread of its own. The owning thread
 * then takes the result in OnDecodeFinished, and Pull hands the bytes out until the end calls
 * Stop. A generation counter and a per-job cancel flag drop decodes that a newer start or a
 * destruction has replaced. Every state change is sent to the hub, and TStartShareThread runs one
 * Start on a thread that deletes itself when it ends.
 */
#include "SoundEffect.h"

#include "AudioFileDecoder.h"
#include "app/Utils.h"
#include "call/CallAudioFormat.h"
#include "hub/EventManager.h"
#include "hub/HubMessages.h"

#include <QFileInfo>
#include <QMetaObject>
#include <cstring>

namespace {
// Only the first TSoundEffect constructed becomes the instance, and only its destructor clears it;
// later objects are never registered.
TSoundEffect* instance = nullptr;
}

struct TSoundEffect::DecodeJob
{
    std::atomic<bool> cancel{false};
};

TSoundEffect::TSoundEffect(QObject* parent) : QObject(parent)
{
    if (!instance)
        instance = this;
}

TSoundEffect::~TSoundEffect()
{
    // Must come before the members go away, since the decoder thread captures this and reads the
    // job's flag.
    CancelDecoder();
    if (instance == this)
        instance = nullptr;
}

TSoundEffect* TSoundEffect::Instance()
{
    return instance;
}

std::int64_t TSoundEffect::RemainingBytes() const
{
    // Bytes Pull can still hand out; 0 whenever not Ready, even while data is held.
    return Ready() ? effectData.size() - readPosition : 0;
}

void TSoundEffect::Start(const QString& path, bool fromLibrary)
{
    if (!QFileInfo(path).isFile())
        return;
    // On the owning thread it runs directly, because a blocking queued call from that same thread
    // would deadlock.
    if (QThread::currentThread() == thread()) {
        StartHere(path, fromLibrary);
        return;
    }
    // Serialises starts: each one runs whole on the owning thread, in turn.
    QMetaObject::invokeMethod(
        this, [this, path, fromLibrary] { StartHere(path, fromLibrary); }, Qt::BlockingQueuedConnection);
}

void TSoundEffect::StartHere(const QString& path, bool fromLibrary)
{
    // Start's check is repeated, since a queued call runs later than the check was made.
    if (!QFileInfo(path).isFile())
        return;
    // Stop acts only while Ready, so a decode that is still loading is left to CancelDecoder.
    Stop();
    // An effect still decoding is given up: its thread is stopped and joined
    // before anything of the new start is set up.
    CancelDecoder();
    ready.store(false, std::memory_order_release);
    decoded.store(false, std::memory_order_release);
    effectData.clear();
    readPosition = 0;
    lastError.clear();
    SetState(StateLoading);

    QString source = path;
    if (fromLibrary) {
        // With no playableCopy callback set, a library start fails just as an empty copy does.
        source = playableCopy ? playableCopy(path) : QString();
        if (source.isEmpty()) {
            effectPath.clear();
            Fail("the library entry has no playable sound", false);
            return;
        }
    }
    effectPath = source;

    // A type of 0 rejects the file before any thread starts.
    if (TUtils::GetAudioType(source) == 0) {
        Fail("Invalid file types", false);
        return;
    }

    auto newJob = std::make_shared<DecodeJob>();
    // Each start takes a new generation, and OnDecodeFinished accepts only a result that carries
    // it.
    const std::uint64_t jobGeneration = ++generation;
    try {
        // newJob is captured by shared_ptr, so the cancel flag stays alive even after job is reset
        // here.
        decoder = std::thread([this, newJob, jobGeneration, source] {
            TAudioFileDecoder::Result result =
                TAudioFileDecoder::DecodeFile(source, &newJob->cancel, CallAudio::kMaxEffectBytes);
            if (newJob->cancel.load())
                return;
            // The outcome is handed to the owning thread; a start or a
            // destruction in between makes it stale and it is dropped there.
            QMetaObject::invokeMethod(
                this,
                [this, jobGeneration, result] { OnDecodeFinished(jobGeneration, result.ok, result.pcm, result.error); },
                Qt::QueuedConnection);
        });
        // job is set only once the thread exists; if std::thread throws, job stays empty and Fail
        // reports the error.
        job = newJob;
    } catch (const std::exception& error) {
        Fail(QString("the decoder cannot start: ") + error.what(), false);
    }
}

void TSoundEffect::CancelDecoder()
{
    if (job)
        job->cancel.store(true);
    if (decoder.joinable())
        decoder.join();
    job.reset();
    // Results already queued by the old decoder no longer match.
    ++generation;
}

void TSoundEffect::OnDecodeFinished(std::uint64_t jobGeneration, bool ok, const QByteArray& pcm, const QString& error)
{
    // A result is used only if it matches the current generation and the effect is still loading.
    if (jobGeneration != generation || playState.load() != StateLoading)
        return;
    // The thread has already queued this result and returns right after, so this join only waits
    // for it to exit.
    if (decoder.joinable())
        decoder.join();
    job.reset();
    if (!ok) {
        Fail(error, true);
        return;
    }
    effectData = pcm;
    readPosition = 0;
    // Both flags are stored after effectData and readPosition are set, using release ordering.
    decoded.store(true, std::memory_order_release);
    ready.store(true, std::memory_order_release);
    SetState(StatePlaying);
}

void TSoundEffect::Fail(const QString& error, bool decoderFailed)
{
    lastError = error;
    ready.store(false, std::memory_order_release);
    decoded.store(false, std::memory_order_release);
    effectData.clear();
    readPosition = 0;
    // A failed setup reports "stopped" and stays failed; a failed decoder
    // reports the stop, then the failure.
    if (decoderFailed) {
        SetState(StateStopped);
        SetState(StateFailed);
    } else {
        // State is set without SetState, so the hub hears Stopped while playState stays Failed.
        playState.store(StateFailed);
        if (TEventManager* hub = TEventManager::Instance())
            hub->Send(HubMessage::SoundEffectState, 0, StateStopped);
    }
}

std::int64_t TSoundEffect::Pull(char* buffer, std::int64_t count)
{
    // Copies at most count bytes from readPosition. With 1000 bytes left and count 4096, it copies
    // 1000, Stop clears the data, and the next call returns 0.
    if (!Ready() || count <= 0)
        return 0;
    const std::int64_t available = effectData.size() - readPosition;
    if (available <= 0) {
        Stop();
        return 0;
    }
    const std::int64_t copied = std::min(count, available);
    std::memcpy(buffer, effectData.constData() + readPosition, size_t(copied));
    readPosition += qsizetype(copied);
    if (readPosition >= effectData.size())
        Stop();
    return copied;
}

void TSoundEffect::Stop()
{
    if (!Ready())
        return;
    playState.store(StateStopped);
    ready.store(false, std::memory_order_release);
    decoded.store(false, std::memory_order_release);
    effectData.clear();
    // squeeze releases the buffer's capacity as well as its contents.
    effectData.squeeze();
    readPosition = 0;
    if (TEventManager* hub = TEventManager::Instance())
        hub->Send(HubMessage::SoundEffectState, 0, StateStopped);
}

void TSoundEffect::SetState(State state)
{
    playState.store(state);
    if (TEventManager* hub = TEventManager::Instance())
        hub->Send(HubMessage::SoundEffectState, 0, state);
}

TStartShareThread::TStartShareThread(const QString& path, bool fromLibrary, TSoundEffect* effect)
    : path(path), fromLibrary(fromLibrary), effect(effect)
{
    // The thread object deletes itself once run has returned.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TStartShareThread::run()
{
    try {
        if (effect)
            effect->Start(path, fromLibrary);
    } catch (...) {
        // A failed start has reported itself; the thread only ends.
    }
    // The thread stays alive for 3 s after Start returns, so it is deleted only after that.
    msleep(3000);
}
