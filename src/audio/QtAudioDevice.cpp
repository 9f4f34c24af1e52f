/*
 * Wraps Qt Multimedia's QAudioSource and QAudioSink as the program's input and output devices, in
 * single-channel Int16 PCM at the given rate. The input resolves its device by stored id on each
 * start, falling back to the system default, and emits whole samples through DataReady whenever
 * the stream it writes into becomes readable. The output counts the bytes its stream takes so
 * PendingBytes can subtract what the sink has processed. SystemDevices packs factory functions
 * that give null while the system has no default device.
 */
#include "QtAudioDevice.h"

#include <algorithm>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>

namespace {

QAudioFormat MonoFormat(int sampleRate)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    // One channel, so a sample is also a frame, which the byte arithmetic below relies on.
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace

TQtAudioInput::TQtAudioInput(int sampleRate, QObject* parent) : TAudioInputDevice(parent), sampleRate(sampleRate) {}

TQtAudioInput::TQtAudioInput(int deviceNumber, int sampleRate, QObject* parent)
    : TAudioInputDevice(parent), sampleRate(sampleRate)
{
    // The list position becomes a device id now, so a later change in list order does not move the
    // choice; an id that disappears later falls back to the default in Device.
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (deviceNumber >= 0 && deviceNumber < inputs.size())
        chosen = inputs.at(deviceNumber).id();
    else
        fellBack = true;
}

QAudioDevice TQtAudioInput::Device() const
{
    // An empty id, from the default constructor or a fallback, goes straight to the system
    // default.
    if (!chosen.isEmpty())
        for (const QAudioDevice& device : QMediaDevices::audioInputs())
            if (device.id() == chosen)
                return device;
    return QMediaDevices::defaultAudioInput();
}

TQtAudioInput::~TQtAudioInput()
{
    Stop();
}

bool TQtAudioInput::IsAvailable()
{
    return !QMediaDevices::defaultAudioInput().isNull();
}

QString TQtAudioInput::Description() const
{
    return Device().description();
}

bool TQtAudioInput::Start()
{
    if (stream)
        return true;
    const QAudioDevice device = Device();
    const QAudioFormat format = MonoFormat(sampleRate);
    // No conversion is attempted: a device that cannot take this exact format makes Start fail.
    if (device.isNull() || !device.isFormatSupported(format))
        return false;
    source = std::make_unique<QAudioSource>(device, format);
    // The source pushes into the returned QIODevice, which it owns; data is drained on readyRead.
    stream = source->start();
    if (!stream) {
        source.reset();
        return false;
    }
    connect(stream, &QIODevice::readyRead, this, [this] {
        QByteArray bytes = carry + stream->readAll();
        carry.clear();
        // Only whole samples leave the device; an odd byte waits for the next read.
        if (bytes.size() % TAudioDeviceFormat::kBytesPerSample) {
            carry = bytes.right(1);
            bytes.chop(1);
        }
        if (!bytes.isEmpty())
            emit DataReady(bytes);
    });
    return true;
}

void TQtAudioInput::Stop()
{
    if (source)
        source->stop();
    source.reset();
    // The stream belonged to the source, so it is only cleared; clearing carry keeps a restart
    // from prepending a stale byte.
    stream = nullptr;
    carry.clear();
}

TQtAudioOutput::TQtAudioOutput(int sampleRate, QObject* parent) : TAudioOutputDevice(parent), sampleRate(sampleRate) {}

TQtAudioOutput::~TQtAudioOutput()
{
    Stop();
}

bool TQtAudioOutput::IsAvailable()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

QString TQtAudioOutput::Description() const
{
    return QMediaDevices::defaultAudioOutput().description();
}

bool TQtAudioOutput::Start()
{
    if (stream)
        return true;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    const QAudioFormat format = MonoFormat(sampleRate);
    if (device.isNull() || !device.isFormatSupported(format))
        return false;
    sink = std::make_unique<QAudioSink>(device, format);
    stream = sink->start();
    if (!stream) {
        sink.reset();
        return false;
    }
    return true;
}

void TQtAudioOutput::Stop()
{
    if (sink)
        sink->stop();
    sink.reset();
    stream = nullptr;
    // Reset so PendingBytes counts against the new sink's processed time after a restart.
    bytesWritten = 0;
}

qint64 TQtAudioOutput::Write(const QByteArray& pcm)
{
    // The stream may take fewer bytes than given; the caller gets the count, and an error is not
    // added to the total.
    const qint64 taken = stream ? stream->write(pcm) : 0;
    if (taken > 0)
        bytesWritten += taken;
    return taken;
}

qint64 TQtAudioOutput::PendingBytes() const
{
    // The sink takes whatever is written and buffers it; what it has played
    // is its processed time.
    if (!sink)
        return 0;
    // Multiplying before dividing keeps precision: at 16000 Hz with 2 bytes per sample, 500000 µs
    // processed is 16000 bytes; with 20000 written, 4000 are pending. The clamp hides a processed
    // time running ahead of the count.
    const qint64 played = sink->processedUSecs() * sampleRate * TAudioDeviceFormat::kBytesPerSample / 1000000;
    return std::max<qint64>(0, bytesWritten - played);
}

int TQtAudioOutput::LatencyMs() const
{
    // The sound server's buffer for the stream, and a little for its sink.
    constexpr int kSinkMs = 20;
    if (!sink)
        return 0;
    // The buffer size in bytes turned into milliseconds: 3200 bytes at 16000 Hz and 2 bytes per
    // sample is 100 ms, plus 20 gives 120.
    return int(sink->bufferSize() * 1000 / (sampleRate * TAudioDeviceFormat::kBytesPerSample)) + kSinkMs;
}

TAudioDeviceFactory QtAudioDevices::SystemDevices()
{
    TAudioDeviceFactory factory;
    factory.CreateInput = [](int sampleRate) -> std::unique_ptr<TAudioInputDevice> {
        // Checked on each call, so a device that appears later is picked up by the next creation.
        if (!TQtAudioInput::IsAvailable())
            return nullptr;
        return std::make_unique<TQtAudioInput>(sampleRate);
    };
    factory.CreateOutput = [](int sampleRate) -> std::unique_ptr<TAudioOutputDevice> {
        if (!TQtAudioOutput::IsAvailable())
            return nullptr;
        return std::make_unique<TQtAudioOutput>(sampleRate);
    };
    return factory;
}

QStringList QtAudioDevices::InputDeviceNames()
{
    QStringList names;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        names << device.description();
    return names;
}
