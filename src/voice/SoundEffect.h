#pragma once

#include "VoiceChain.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// The sound effect sent into a running call. A start decodes the whole file on
// a worker thread into memory as 16 kHz mono 16-bit PCM; once it is ready the
// call audio path pulls as many bytes as each microphone block holds, so the
// effect plays once, at the pace of the call, and stops at its end.
//
// Every state change happens on the thread that owns the object (the main
// thread); a start from another thread is carried over to it. Each change is
// announced on the hub as message 1125 with the new state in lParam.
class TSoundEffect : public QObject, public IVoiceEffectSource
{
    Q_OBJECT
public:
    enum State : std::uint8_t {
        StateNone = 0,
        StateLoading = 1,
        StatePlaying = 2,
        StateStopped = 4,
        StateFailed = 5,
    };

    // Turns a sound library entry into a plain sound file; empty when it cannot.
    using PlayableCopyProvider = std::function<QString(const QString& entryPath)>;

    explicit TSoundEffect(QObject* parent = nullptr);
    ~TSoundEffect() override;
    TSoundEffect(const TSoundEffect&) = delete;
    TSoundEffect& operator=(const TSoundEffect&) = delete;

    // The process's effect player: the first one created and still alive.
    static TSoundEffect* Instance();

    // Begins decoding and returns at once. A missing file is ignored silently.
    void Start(const QString& path, bool fromLibrary);
    // Copies up to count bytes of the effect; stops the effect at its end.
    std::int64_t Pull(char* buffer, std::int64_t count) override;
    // Ends a playing effect at once. A start still decoding is not cancelled.
    void Stop();

    bool IsLoading() const { return playState.load() == StateLoading; }
    // Set together once the effect is decoded and may be pulled; read by the
    // call audio path without a lock.
    bool Ready() const override { return ready.load(std::memory_order_acquire); }
    bool Decoded() const { return decoded.load(std::memory_order_acquire); }
    std::uint8_t PlayState() const { return playState.load(); }
    QString EffectPath() const { return effectPath; }
    // Why the last start failed (empty after a good start).
    QString LastError() const { return lastError; }
    // The whole decoded effect while it is ready (shared, not copied).
    QByteArray DecodedData() const { return Ready() ? effectData : QByteArray(); }
    // Bytes of decoded effect not yet pulled.
    std::int64_t RemainingBytes() const;

    void SetPlayableCopyProvider(PlayableCopyProvider provider) { playableCopy = std::move(provider); }

private:
    struct DecodeJob;

    void StartHere(const QString& path, bool fromLibrary);
    void CancelDecoder();
    void Fail(const QString& error, bool decoderFailed);
    void OnDecodeFinished(std::uint64_t generation, bool ok, const QByteArray& pcm, const QString& error);
    void SetState(State state);

    QByteArray effectData;
    qsizetype readPosition = 0;
    std::atomic<bool> ready{false};
    QString effectPath;
    std::atomic<std::uint8_t> playState{StateNone};
    std::atomic<bool> decoded{false};
    QString lastError;
    PlayableCopyProvider playableCopy;

    std::shared_ptr<DecodeJob> job;
    std::thread decoder;
    std::uint64_t generation = 0;
};

// Starts an effect without holding up the caller: calls Start on its own thread,
// then lingers three seconds, so that a burst of clicks does not pile up starts.
// Frees itself when it ends.
class TStartShareThread : public QThread
{
    Q_OBJECT
public:
    // Without an effect player nothing is started.
    TStartShareThread(const QString& path, bool fromLibrary, TSoundEffect* effect);

protected:
    void run() override;

private:
    QString path;
    bool fromLibrary;
    TSoundEffect* effect;
};
