#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// The WAV header of the recording files: a 46-byte PCM header (18-byte format
// chunk) put over the reserved start of a capture file, and a reader for the
// WAV files the conversions take.
class TWavHeader
{
public:
    TWavHeader() = delete;

    // The header for a file of fileSize bytes; a file shorter than the header
    // is treated as exactly the header (no audio).
    static QByteArray MakeWavHeader(qint64 fileSize, int channels, int sampleRate, int bitsPerSample);
    // Writes the header over the first 46 bytes of an existing file. False when
    // the file is missing or cannot be written.
    static bool WriteWavHeader(const QString& path, int channels, int sampleRate, int bitsPerSample);
};

// Reads the 16-bit PCM samples of a WAV file, walking its chunks. The data
// chunk's own size bounds the audio, so a trailer after it is never read as
// sound; a size beyond the end of the file is cut to the file.
class TWavReader
{
public:
    // False when the file cannot be opened or is not 16-bit PCM WAV.
    bool Open(const QString& path);
    int Channels() const { return channels; }
    int SampleRate() const { return sampleRate; }
    // Sample frames of audio in the file.
    qint64 Frames() const { return dataBytes / (qint64(channels) * 2); }
    // Reads up to frames sample frames (interleaved); the count read, 0 at the
    // end, -1 on a read error.
    qint64 Read(qint16* samples, qint64 frames);

private:
    QFile file;
    int channels = 0;
    int sampleRate = 0;
    qint64 dataBytes = 0;
    qint64 readBytes = 0;
};
