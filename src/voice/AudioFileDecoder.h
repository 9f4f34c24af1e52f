#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct TAudioDecoding;

// Decodes a local sound file (any container and codec FFmpeg reads: WAV, MP3,
// WMA, FLAC, Ogg Vorbis...) to signed 16-bit little-endian mono PCM at 16000
// samples per second. Only local files are opened: FFmpeg may use no protocol
// but "file", so a playlist or reference inside a file cannot make it reach the
// network or other local devices. Streams whose sample rate lies outside
// kMinInputRate .. kMaxInputRate are refused when the file is opened, before
// any audio is converted.
class TAudioFileDecoder
{
public:
    static constexpr int kMinInputRate = 1000;
    static constexpr int kMaxInputRate = 768000;

    struct Result
    {
        bool ok = false;
        QByteArray pcm;
        QString error;
    };

    // The whole file in memory. cancel (may be null) is polled between packets;
    // a cancelled decode fails with the error "cancelled". Output above maxBytes
    // fails as too long.
    static Result DecodeFile(const QString& path, const std::atomic<bool>* cancel = nullptr,
                             std::int64_t maxBytes = INT64_MAX);

    // Streaming: Open, then Run hands the sound to the sink in pieces of whole
    // samples (at most kPieceBytes each), so memory does not grow with the
    // file's length. A sink that returns false stops the decode (Run fails).
    using Sink = std::function<bool(const char* pcm, std::int64_t bytes)>;
    static constexpr std::int64_t kPieceBytes = 64 * 1024;

    TAudioFileDecoder();
    ~TAudioFileDecoder();
    TAudioFileDecoder(const TAudioFileDecoder&) = delete;
    TAudioFileDecoder& operator=(const TAudioFileDecoder&) = delete;

    bool Open(const QString& path, std::int64_t maxBytes = INT64_MAX);
    bool Run(const Sink& sink, const std::atomic<bool>* cancel = nullptr);
    // Why Open or Run failed.
    const QString& Error() const { return error; }

private:
    std::unique_ptr<TAudioDecoding> decoding;
    QString error;
};
