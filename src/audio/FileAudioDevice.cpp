/*
 * Feeds a WAV or raw PCM file to listeners as timed capture blocks, and appends played PCM to a
 * raw file. OpenData finds the sample bytes, Start arms a timer, and each Tick reads one block
 * between dataStart and dataEnd, wrapping when looping. A short block ends the run through Stop
 * and Finished; Stop closes the file, so the next Start reopens it and begins again.
 */
#include "FileAudioDevice.h"

#include <QtEndian>
#include <algorithm>

namespace {

quint32 ReadLittle32(const char* bytes)
{
    return qFromLittleEndian<quint32>(bytes);
}
quint16 ReadLittle16(const char* bytes)
{
    return qFromLittleEndian<quint16>(bytes);
}

} // namespace

// blockBytes is whole samples per block: at 16000 Hz and 20 ms that is 320 samples, or 640 bytes.
// Both sizes are kept at least 1, so a tiny period still reads and ticks.
TFileAudioInput::TFileAudioInput(const QString& path, bool loop, int blockMilliseconds, int sampleRate, QObject* parent)
    : TAudioInputDevice(parent), path(path), loop(loop),
      blockBytes(std::max(1, sampleRate * blockMilliseconds / 1000) * TAudioDeviceFormat::kBytesPerSample),
      blockMilliseconds(std::max(1, blockMilliseconds)), file(path)
{
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &TFileAudioInput::Tick);
}

bool TFileAudioInput::OpenData()
{
    if (!file.open(QIODevice::ReadOnly)) {
        lastError = "cannot open " + path + ": " + file.errorString();
        return false;
    }
    // Without a RIFF/WAVE header, the whole file from byte 0 is taken as raw PCM.
    const qint64 size = file.size();
    dataStart = 0;
    dataEnd = size;
    char header[12];
    if (file.read(header, 12) == 12 && QByteArray(header, 4) == "RIFF" && QByteArray(header + 8, 4) == "WAVE") {
        // Walk the chunks; every size is checked against the file before use.
        qint64 position = 12;
        bool formatSeen = false;
        dataEnd = -1;
        while (position + 8 <= size) {
            char chunk[8];
            file.seek(position);
            if (file.read(chunk, 8) != 8)
                break;
            const qint64 length = ReadLittle32(chunk + 4);
            const QByteArray id(chunk, 4);
            if (id == "fmt ") {
                char fmt[16];
                if (length < 16 || file.read(fmt, 16) != 16)
                    break;
                const quint16 tag = ReadLittle16(fmt);
                const quint16 channels = ReadLittle16(fmt + 2);
                const quint16 bits = ReadLittle16(fmt + 14);
                // Format tag 1 is plain PCM and 0xFFFE is the extensible form; only one channel of
                // 16 bits is accepted.
                if ((tag != 1 && tag != 0xFFFE) || channels != 1 || bits != 16) {
                    lastError = path + " is not 16-bit mono PCM";
                    file.close();
                    return false;
                }
                formatSeen = true;
            } else if (id == "data") {
                dataStart = position + 8;
                dataEnd = std::min(size, dataStart + length);
                break;
            }
            // Chunks are padded to even length: a 17-byte chunk advances position by 8 + 17 + 1 =
            // 26.
            position += 8 + length + (length & 1);
        }
        if (!formatSeen || dataEnd < 0) {
            lastError = path + " is not a usable WAV file";
            file.close();
            return false;
        }
    }
    // Seeking to dataStart also undoes the header reads.
    return file.seek(dataStart);
}

bool TFileAudioInput::Start()
{
    if (timer.isActive())
        return true;
    lastError.clear();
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
    while (block.size() < blockBytes) {
        const qint64 left = dataEnd - file.pos();
        if (left < TAudioDeviceFormat::kBytesPerSample) {
            if (!loop || dataEnd - dataStart < TAudioDeviceFormat::kBytesPerSample)
                break;
            file.seek(dataStart);
            continue;
        }
        // Reads are rounded down to whole samples, so a block never ends mid-sample.
        const qint64 wanted = std::min<qint64>(blockBytes - block.size(), left) & ~qint64(1);
        const QByteArray part = file.read(wanted);
        if (part.isEmpty())
            break;
        block += part;
    }
    if (!block.isEmpty())
        emit DataReady(block);
    // A short block means the data ran out without looping, or the looped data holds no full
    // sample; any partial block has already been sent.
    if (block.size() < blockBytes) {
        Stop();
        emit Finished();
    }
}

TFileAudioOutput::TFileAudioOutput(const QString& path, QObject* parent) : TAudioOutputDevice(parent), file(path) {}

bool TFileAudioOutput::Start()
{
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
