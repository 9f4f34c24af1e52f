#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>

// Decodes a whole local sound file (any container and codec FFmpeg reads: WAV,
// MP3, WMA, FLAC, Ogg Vorbis...) to signed 16-bit little-endian mono PCM at
// 16000 samples per second. Only local files are opened: FFmpeg may use no
// protocol but "file", so a playlist or reference inside a file cannot make it
// reach the network or other local devices.
class TAudioFileDecoder
{
public:
    struct Result
    {
        bool ok = false;
        QByteArray pcm;
        QString error;
    };

    // cancel (may be null) is polled between packets; a cancelled decode fails
    // with the error "cancelled". Output above maxBytes fails as too long.
    static Result DecodeFile(const QString& path, const std::atomic<bool>* cancel = nullptr,
                             std::int64_t maxBytes = INT64_MAX);
};
