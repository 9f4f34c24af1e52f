#pragma once

#include "AudioDevice.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

#include <QAudioDevice>

class QAudioSink;
class QAudioSource;
class QIODevice;

// The system's sound devices through Qt Multimedia (PulseAudio or PipeWire on
// Linux). Kept out of the engine libraries: only the program and its tools
// link them, and hand them to the engine as a TAudioDeviceFactory.

// A recording device of the system: the default one, or one by its number in
// the system's list (InputDeviceNames); a number not in the list gives the
// default device and FellBack().
class TQtAudioInput : public TAudioInputDevice
{
    Q_OBJECT
public:
    explicit TQtAudioInput(int sampleRate = TAudioDeviceFormat::kDefaultSampleRate, QObject* parent = nullptr);
    TQtAudioInput(int deviceNumber, int sampleRate, QObject* parent = nullptr);
    bool FellBack() const { return fellBack; }
    ~TQtAudioInput() override;
    bool Start() override;
    void Stop() override;
    bool IsActive() const override { return stream != nullptr; }
    QString Description() const override;
    // True when the system offers a recording device at all.
    static bool IsAvailable();

private:
    QAudioDevice Device() const;

    int sampleRate;
    QByteArray chosen;
    bool fellBack = false;
    std::unique_ptr<QAudioSource> source;
    QIODevice* stream = nullptr;
    QByteArray carry;
};

// The system's default playback device.
class TQtAudioOutput : public TAudioOutputDevice
{
    Q_OBJECT
public:
    explicit TQtAudioOutput(int sampleRate = TAudioDeviceFormat::kDefaultSampleRate, QObject* parent = nullptr);
    ~TQtAudioOutput() override;
    bool Start() override;
    void Stop() override;
    bool IsActive() const override { return stream != nullptr; }
    qint64 Write(const QByteArray& pcm) override;
    qint64 PendingBytes() const override;
    int LatencyMs() const override;
    QString Description() const override;
    static bool IsAvailable();

private:
    int sampleRate;
    std::unique_ptr<QAudioSink> sink;
    QIODevice* stream = nullptr;
    qint64 bytesWritten = 0;
};

namespace QtAudioDevices {

// The system's default recording and playback devices; each gives null when
// the system has no such device.
TAudioDeviceFactory SystemDevices();
// The names of the system's recording devices, in the order a stored device
// number counts them.
QStringList InputDeviceNames();

} // namespace QtAudioDevices
