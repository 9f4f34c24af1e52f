#pragma once

#include "audio/AudioDevice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

// Plays a sound file on the speakers: decodes it (every kind the FFmpeg reader
// opens) on a worker thread, then feeds the playback device at the pace it
// plays. Pause, resume and stop; Finished when the end has been heard. Main
// thread only, apart from the decoder.
class TAudioFilePlayer : public QObject
{
    Q_OBJECT
public:
    enum class State { Stopped, Loading, Playing, Paused };
    // Four hours of 16 kHz audio: longer files are refused.
    static constexpr std::int64_t kMaxBytes = std::int64_t(4) * 3600 * 32000;
    static constexpr int kFeedIntervalMs = 20;
    // How far ahead of the ear the device is kept filled.
    static constexpr int kLeadMs = 200;
    // How long after the file's end a device that does not drain is waited for.
    static constexpr int kDrainGraceMs = 3000;

    // createOutput: makes the playback device for each file.
    using OutputFactory = std::function<std::unique_ptr<TAudioOutputDevice>()>;
    explicit TAudioFilePlayer(OutputFactory createOutput, QObject* parent = nullptr);
    ~TAudioFilePlayer() override;

    // Stops what plays, then starts decoding the file; Started or Failed follow.
    void Play(const QString& path);
    void Pause();
    void Resume();
    void Stop();

    State CurrentState() const { return state; }
    bool IsPlaying() const { return state == State::Playing || state == State::Loading; }
    bool IsPaused() const { return state == State::Paused; }
    QString FilePath() const { return path; }
    // Milliseconds heard so far and the whole length (0 until decoded).
    qint64 PositionMs() const;
    qint64 DurationMs() const;

signals:
    void Started();
    // Stopped by the user or the end of the file.
    void Stopped();
    // The file could not be read or played.
    void Failed(const QString& error);

private:
    void Decoded(quint64 generation, bool ok, const QByteArray& pcm, const QString& error);
    void Feed();
    void Finish(bool failed, const QString& error = QString());
    void JoinDecoder();
    // A new playback device, started; false (and failed) when there is none.
    bool OpenOutput();
    void StartClock();
    // Bytes of the file the ear has heard.
    qint64 HeardBytes() const;

    OutputFactory createOutput;
    std::unique_ptr<TAudioOutputDevice> output;
    State state = State::Stopped;
    QString path;
    QByteArray pcm;
    qint64 written = 0;
    QTimer feeder;
    // Since the device started (or restarted after a pause), and how much of
    // the file had been handed over then.
    QElapsedTimer clock;
    qint64 writtenAtStart = 0;
    std::thread decoder;
    std::shared_ptr<std::atomic<bool>> cancel;
    quint64 generation = 0;
};
