#pragma once

#include "AudioDeviceInterface.h"

#include <QFile>
#include <QTimer>

// Plays a file as if it were a microphone: a 16-bit mono WAV file (its data
// chunk) or raw PCM, one block every blockMilliseconds, at the pace of real
// time. At the end it loops or stops.
class TFileAudioInput : public TAudioInputDevice
{
    Q_OBJECT
public:
    explicit TFileAudioInput(const QString& path, bool loop = false, int blockMilliseconds = 20,
                             int sampleRate = TAudioDeviceFormat::kDefaultSampleRate, QObject* parent = nullptr);
    bool Start() override;
    void Stop() override;
    bool IsActive() const override { return timer.isActive(); }
    QString Description() const override { return "file " + path; }
    QString LastError() const { return lastError; }

private:
    bool OpenData();
    void Tick();

    QString path;
    bool loop;
    int blockBytes;
    int blockMilliseconds;
    QFile file;
    qint64 dataStart = 0;
    qint64 dataEnd = 0;
    QTimer timer;
    QString lastError;
};

// Appends everything played to a raw PCM file.
class TFileAudioOutput : public TAudioOutputDevice
{
    Q_OBJECT
public:
    explicit TFileAudioOutput(const QString& path, QObject* parent = nullptr);
    bool Start() override;
    void Stop() override;
    bool IsActive() const override { return file.isOpen(); }
    qint64 Write(const QByteArray& pcm) override;
    QString Description() const override { return "file " + file.fileName(); }

private:
    QFile file;
};
