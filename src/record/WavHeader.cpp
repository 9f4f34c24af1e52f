/*
 * Writes and reads the 46-byte 16-bit PCM WAV header of the capture files. All fields are
 * little-endian. TWavReader walks chunk by chunk to the data chunk and then serves whole sample
 * frames from it.
 */
#include "WavHeader.h"

#include "RecordConstants.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

void put32(QByteArray& bytes, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + offset);
}

void put16(QByteArray& bytes, int offset, quint16 value)
{
    qToLittleEndian<quint16>(value, bytes.data() + offset);
}

} // namespace

// A file of 1046 bytes gives a RIFF size of 1038 (size minus 8) and a data size of 1000 (size
// minus 46). Clamping keeps both fields inside 32 bits, and a file shorter than the header gets a
// data size of 0.
QByteArray TWavHeader::MakeWavHeader(qint64 fileSize, int channels, int sampleRate, int bitsPerSample)
{
    using RecordFormat::kWavHeaderBytes;
    const qint64 size = std::clamp<qint64>(fileSize, kWavHeaderBytes, 0xFFFFFFFFLL);
    QByteArray header(kWavHeaderBytes, '\0');
    std::memcpy(header.data(), "RIFF", 4);
    put32(header, 4, quint32(size - 8));
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    put32(header, 16, RecordFormat::kWavFormatChunkBytes);
    put16(header, 20, RecordFormat::kWavFormatPcm);
    put16(header, 22, quint16(channels));
    put32(header, 24, quint32(sampleRate));
    // 64-bit: a rate read from a damaged file must not overflow the byte rate.
    put32(header, 28, quint32(qint64(sampleRate) * channels * bitsPerSample / 8));
    put16(header, 32, quint16(channels * bitsPerSample / 8));
    put16(header, 34, quint16(bitsPerSample));
    // Extra-format size of 0, which makes the format chunk 18 bytes long and puts "data" at byte
    // 38.
    put16(header, 36, 0);
    std::memcpy(header.data() + 38, "data", 4);
    put32(header, 42, quint32(size - kWavHeaderBytes));
    return header;
}

bool TWavHeader::WriteWavHeader(const QString& path, int channels, int sampleRate, int bitsPerSample)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    // The size passed in is the whole file, header included, and the header overwrites the first
    // bytes in place.
    const QByteArray header = MakeWavHeader(file.size(), channels, sampleRate, bitsPerSample);
    return file.seek(0) && file.write(header) == header.size() && file.flush();
}

// Clears the state of any previous file before anything can fail.
bool TWavReader::Open(const QString& path)
{
    file.close();
    file.setFileName(path);
    channels = sampleRate = 0;
    dataBytes = readBytes = 0;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray riff = file.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return false;
    bool haveFormat = false;
    for (;;) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() != 8)
            return false;
        // Each chunk header is a four-character id followed by a little-endian body size. body
        // marks where that chunk's body starts.
        const quint32 chunkSize = qFromLittleEndian<quint32>(chunk.constData() + 4);
        const qint64 body = file.pos();
        if (chunk.startsWith("fmt ")) {
            // Only the first 64 bytes are read, since the fields needed lie in the first 16. The
            // seek at the end of the loop skips the rest.
            const QByteArray format = file.read(std::min<qint64>(chunkSize, 64));
            if (format.size() < 16)
                return false;
            const quint16 tag = qFromLittleEndian<quint16>(format.constData());
            channels = qFromLittleEndian<quint16>(format.constData() + 2);
            sampleRate = int(qFromLittleEndian<quint32>(format.constData() + 4));
            const quint16 bits = qFromLittleEndian<quint16>(format.constData() + 14);
            // Accepts PCM only, 16-bit only, 1 to 8 channels and a positive rate.
            if (tag != RecordFormat::kWavFormatPcm || bits != 16 || channels < 1 || channels > 8 || sampleRate <= 0)
                return false;
            haveFormat = true;
        } else if (chunk.startsWith("data")) {
            if (!haveFormat)
                return false;
            // A declared size past the end of the file is cut to the bytes that exist. The size is
            // then rounded down to whole frames, so stereo data of 1003 bytes becomes 1000.
            dataBytes = std::min<qint64>(chunkSize, file.size() - body);
            dataBytes -= dataBytes % (qint64(channels) * 2);
            return true;
        }
        // Chunks are padded to an even size.
        if (!file.seek(body + chunkSize + (chunkSize & 1)))
            return false;
    }
}

qint64 TWavReader::Read(qint16* samples, qint64 frames)
{
    const qint64 frameBytes = qint64(channels) * 2;
    // samples must hold frames × channels values. The byte count is limited by the data still
    // unread, so a trailer is never read.
    const qint64 wanted = std::min(frames * frameBytes, dataBytes - readBytes);
    if (wanted <= 0)
        return 0;
    const qint64 got = file.read(reinterpret_cast<char*>(samples), wanted);
    if (got < 0)
        return -1;
    readBytes += got;
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        for (qint64 i = 0; i < got / 2; ++i)
            samples[i] = qFromLittleEndian(samples[i]);
    }
    return got / frameBytes;
}
