/*
 * Implements the sound devices. The Qt-backed input and output open the default system device in
 * 16-bit mono at the given rate. The file input serves a WAV data chunk or raw bytes as fixed-size
 * blocks on a precise timer, and the file output appends raw bytes. Each Start returns true at
 * once while its device is already running. The factory functions try a file named in the
 * environment first, then the system device, then a null device.
 */
#include "AudioDevice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>
#include <QtEndian>

namespace {

// Int16 mono matches kBytesPerSample of 2 bytes per frame.
QAudioFormat MonoFormat(int sampleRate)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// WAV header fields are little-endian.
quint32 ReadLittle32(const char* bytes)
{
    return qFromLittleEndian<quint32>(bytes);
}
quint16 ReadLittle16(const char* bytes)
{
    return qFromLittleEndian<quint16>(bytes);
}

} // namespace

// ---- system devices

TQtAudioInput::TQtAudioInput(int sampleRate, QObject* parent) : TAudioInputDevice(parent), sampleRate(sampleRate) {}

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
    return QMediaDevices::defaultAudioInput().description();
}

// Fails when there is no default device or it cannot take the format; a source that cannot start
// is dropped again.
bool TQtAudioInput::Start()
{
    if (stream)
        return true;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    const QAudioFormat format = MonoFormat(sampleRate);
    if (device.isNull() || !device.isFormatSupported(format))
        return false;
    source = std::make_unique<QAudioSource>(device, format);
    stream = source->start();
    if (!stream) {
        source.reset();
        return false;
    }
    // An odd byte is carried over: a read of 5 bytes emits 4 and keeps 1, which is prepended to
    // the next read.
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

// The stream belongs to the source, so it is cleared together with it; a pending odd byte is
// discarded.
void TQtAudioInput::Stop()
{
    if (source)
        source->stop();
    source.reset();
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
}

qint64 TQtAudioOutput::Write(const QByteArray& pcm)
{
    // Returns what the sink's stream accepted, or 0 before Start.
    return stream ? stream->write(pcm) : 0;
}

// ---- file and null devices

TFileAudioInput::TFileAudioInput(const QString& path, bool loop, int blockMilliseconds, int sampleRate, QObject* parent)
    : TAudioInputDevice(parent), path(path), loop(loop),
      blockBytes(std::max(1, sampleRate * blockMilliseconds / 1000) * TAudioDeviceFormat::kBytesPerSample),
      blockMilliseconds(std::max(1, blockMilliseconds)), file(path)
{
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &TFileAudioInput::Tick);
}

// A file that is not RIFF/WAVE, including one under 12 bytes, is played whole as raw PCM from
// offset 0.
bool TFileAudioInput::OpenData()
{
    if (!file.open(QIODevice::ReadOnly)) {
        lastError = "cannot open " + path + ": " + file.errorString();
        return false;
    }
    const qint64 size = file.size();
    dataStart = 0;
    dataEnd = size;
    char header[12];
    if (file.read(header, 12) == 12 && QByteArray(header, 4) == "RIFF" && QByteArray(header + 8, 4) == "WAVE") {
        // Walk the chunks; every size is checked against the file before use.
        qint64 position = 12;
        bool formatSeen = false;
        dataEnd = -1;
        // The walk needs an 8-byte chunk header inside the file; an odd chunk length is followed
        // by one pad byte.
        while (position + 8 <= size) {
            char chunk[8];
            file.seek(position);
            if (file.read(chunk, 8) != 8)
                break;
            const qint64 length = ReadLittle32(chunk + 4);
            const QByteArray id(chunk, 4);
            if (id == "fmt ") {
                char fmt[16];
                // Format tag, channel count and bit depth are read at offsets 0, 2 and 14; the
                // sample rate is not read.
                if (length < 16 || file.read(fmt, 16) != 16)
                    break;
                const quint16 tag = ReadLittle16(fmt);
                const quint16 channels = ReadLittle16(fmt + 2);
                const quint16 bits = ReadLittle16(fmt + 14);
                if ((tag != 1 && tag != 0xFFFE) || channels != 1 || bits != 16) {
                    lastError = path + " is not 16-bit mono PCM";
                    file.close();
                    return false;
                }
                formatSeen = true;
            } else if (id == "data") {
                dataStart = position + 8;
                // A data length running past the end of the file is clipped to the file's size.
                dataEnd = std::min(size, dataStart + length);
                break;
            }
            position += 8 + length + (length & 1);
        }
        // The walk stops at the data chunk, so a fmt chunk must come before it.
        if (!formatSeen || dataEnd < 0) {
            lastError = path + " is not a usable WAV file";
            file.close();
            return false;
        }
    }
    // Leaves the file at the first sample, 0 for raw files.
    return file.seek(dataStart);
}

bool TFileAudioInput::Start()
{
    if (timer.isActive())
        return true;
    lastError.clear();
    // Stop closes the file, so a restart opens it again and begins from the first sample.
    if (!file.isOpen() && !OpenData())
        return false;
    timer.start(blockMilliseconds);
    return true;
}

void TFileAudioInput::Stop()
{
    timer.stop();
    file.close();
}

void TFileAudioInput::Tick()
{
    QByteArray block;
    // Example: at 16000 samples per second and 20 ms, blockBytes is 320 samples times 2, or 640
    // bytes.
    while (block.size() < blockBytes) {
        const qint64 left = dataEnd - file.pos();
        if (left < TAudioDeviceFormat::kBytesPerSample) {
            // Data shorter than one sample never rewinds, which keeps looping from spinning
            // forever.
            if (!loop || dataEnd - dataStart < TAudioDeviceFormat::kBytesPerSample)
                break;
            file.seek(dataStart);
            continue;
        }
        // Reads stay even so a block never splits a sample.
        const qint64 wanted = std::min<qint64>(blockBytes - block.size(), left) & ~qint64(1);
        const QByteArray part = file.read(wanted);
        if (part.isEmpty())
            break;
        block += part;
    }
    if (!block.isEmpty())
        emit DataReady(block);
    // A short block means the data ran out: it is still emitted, then the device stops and
    // Finished follows.
    if (block.size() < blockBytes) {
        Stop();
        emit Finished();
    }
}

TFileAudioOutput::TFileAudioOutput(const QString& path, QObject* parent) : TAudioOutputDevice(parent), file(path) {}

bool TFileAudioOutput::Start()
{
    // Append keeps what earlier runs wrote; an open file is not reopened.
    return file.isOpen() || file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void TFileAudioOutput::Stop()
{
    file.close();
}

qint64 TFileAudioOutput::Write(const QByteArray& pcm)
{
    return file.isOpen() ? file.write(pcm) : 0;
}

// ---- choice of device

std::unique_ptr<TAudioInputDevice> AudioDevices::CreateDefaultInput(int sampleRate)
{
    // The environment file takes priority over any system device, looped in 20 ms blocks.
    const QString file = qEnvironmentVariable(kInputFileVariable);
    if (!file.isEmpty())
        return std::make_unique<TFileAudioInput>(file, true, 20, sampleRate);
    if (TQtAudioInput::IsAvailable())
        return std::make_unique<TQtAudioInput>(sampleRate);
    return std::make_unique<TNullAudioInput>();
}

std::unique_ptr<TAudioOutputDevice> AudioDevices::CreateDefaultOutput(int sampleRate)
{
    if (TQtAudioOutput::IsAvailable())
        return std::make_unique<TQtAudioOutput>(sampleRate);
    return std::make_unique<TNullAudioOutput>();
}
