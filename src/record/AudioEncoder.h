#pragma once

#include "RecordFormats.h"

#include <QString>
#include <QtGlobal>
#include <memory>

struct AVCodecContext;

// One compressed format behind a common face: open a destination, feed it
// interleaved 16-bit samples, finish. A class a format; the FFmpeg libraries
// do the work.
class IAudioEncoder
{
public:
    virtual ~IAudioEncoder() = default;
    virtual bool Open(const QString& path, int sampleRate, int channels) = 0;
    virtual bool Encode(const qint16* samples, qint64 frames) = 0;
    // Flushes the encoder and completes the file; nothing may follow.
    virtual bool Finish() = 0;
    virtual QString Error() const = 0;
};

// Encoding through libavcodec into a libavformat container, with the
// encoder, container and options a format's settings name.
class TFFmpegEncoder : public IAudioEncoder
{
public:
    explicit TFFmpegEncoder(const TEncoderSettings& settings);
    ~TFFmpegEncoder() override;
    bool Open(const QString& path, int sampleRate, int channels) override;
    bool Encode(const qint16* samples, qint64 frames) override;
    bool Finish() override;
    QString Error() const override { return error; }

private:
    struct State;
    bool Fail(const QString& what, int code = 0);
    bool EncodeStaged(int frames);
    bool Send(bool flush);
    // The format's options, applied before the codec opens.
    void Configure(AVCodecContext& context) const;

    TEncoderSettings settings;
    std::unique_ptr<State> state;
    QString error;
};
