#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The program's sound devices: signed 16-bit PCM, mono, at a fixed rate
// (16000 samples per second unless told otherwise). One interface for capture
// and one for playback; the system's devices, files and null devices stand
// behind them.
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
    // Bytes taken but not yet handed to the sound system (0 for devices that
    // play at once), and how long the sound system then takes to play them.
    virtual qint64 PendingBytes() const { return 0; }
    virtual int LatencyMs() const { return 0; }
    virtual QString Description() const = 0;
};

// Makes the system's recording and playback devices at a sample rate; either
// may be empty or return null when the system has no such device. The
// program's start-up hands the real one to whoever plays or captures.
struct TAudioDeviceFactory
{
    std::function<std::unique_ptr<TAudioInputDevice>(int sampleRate)> CreateInput;
    std::function<std::unique_ptr<TAudioOutputDevice>(int sampleRate)> CreateOutput;
};
