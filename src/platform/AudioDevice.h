#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QAudioSink;
class QAudioSource;
class QIODevice;

// The program's sound devices: signed 16-bit PCM, mono, at a fixed rate
// (16000 samples per second unless told otherwise). One interface for
// capture and one for playback, each with the system's device behind it (Qt
// Multimedia) and a file or null device for tests and machines without sound.
struct TAudioDeviceFormat
{
    static constexpr int kDefaultSampleRate = 16000;
    static constexpr int kBytesPerSample = 2;
};

class TAudioInputDevice : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // False when the device cannot deliver the format.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    virtual QString Description() const = 0;

signals:
    // A block of captured samples (an even number of bytes).
    void DataReady(const QByteArray& pcm);
    // The source has nothing more to give (end of a file).
    void Finished();
};

class TAudioOutputDevice : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    // Queues samples for playing; returns the number of bytes taken.
    virtual qint64 Write(const QByteArray& pcm) = 0;
    virtual QString Description() const = 0;
};

// The system's default recording device.
class TQtAudioInput : public TAudioInputDevice
{
    Q_OBJECT
public:
    explicit TQtAudioInput(int sampleRate = TAudioDeviceFormat::kDefaultSampleRate, QObject* parent = nullptr);
    ~TQtAudioInput() override;
    bool Start() override;
    void Stop() override;
    bool IsActive() const override { return stream != nullptr; }
    QString Description() const override;
    // True when the system offers a recording device at all.
    static bool IsAvailable();

private:
    int sampleRate;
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
    QString Description() const override;
    static bool IsAvailable();

private:
    int sampleRate;
    std::unique_ptr<QAudioSink> sink;
    QIODevice* stream = nullptr;
};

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

// A recording device that is there but hears nothing.
class TNullAudioInput : public TAudioInputDevice
{
    Q_OBJECT
public:
    using TAudioInputDevice::TAudioInputDevice;
    bool Start() override
    {
        active = true;
        return true;
    }
    void Stop() override { active = false; }
    bool IsActive() const override { return active; }
    QString Description() const override { return "no recording device"; }

private:
    bool active = false;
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

// A playback device that discards everything.
class TNullAudioOutput : public TAudioOutputDevice
{
    Q_OBJECT
public:
    using TAudioOutputDevice::TAudioOutputDevice;
    bool Start() override
    {
        active = true;
        return true;
    }
    void Stop() override { active = false; }
    bool IsActive() const override { return active; }
    qint64 Write(const QByteArray& pcm) override { return active ? pcm.size() : 0; }
    QString Description() const override { return "no playback device"; }

private:
    bool active = false;
};

namespace AudioDevices {

// The environment variable naming a file to capture from instead of the
// system's recording device (for headless runs and demonstrations).
constexpr const char* kInputFileVariable = "QUORVIX_AUDIO_INPUT_FILE";

// The default recording device: the file named by QUORVIX_AUDIO_INPUT_FILE
// (looped), else the system's device, else the null device.
std::unique_ptr<TAudioInputDevice> CreateDefaultInput(int sampleRate = TAudioDeviceFormat::kDefaultSampleRate);
// The system's playback device, else the null device.
std::unique_ptr<TAudioOutputDevice> CreateDefaultOutput(int sampleRate = TAudioDeviceFormat::kDefaultSampleRate);

} // namespace AudioDevices
