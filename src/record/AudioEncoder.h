#pragma once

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

// Encoding through libavcodec into a libavformat container.
class TFFmpegEncoder : public IAudioEncoder
{
public:
    ~TFFmpegEncoder() override;
    bool Open(const QString& path, int sampleRate, int channels) override;
    bool Encode(const qint16* samples, qint64 frames) override;
    bool Finish() override;
    QString Error() const override { return error; }

protected:
    TFFmpegEncoder(const char* codecName, const char* containerName);
    // The format's settings, applied before the codec opens.
    virtual void Configure(AVCodecContext& context) const = 0;

private:
    struct State;
    bool Fail(const QString& what, int code = 0);
    bool EncodeStaged(int frames);
    bool Send(bool flush);

    const char* codecName;
    const char* containerName;
    std::unique_ptr<State> state;
    QString error;
};

class TMp3Encoder : public TFFmpegEncoder
{
public:
    explicit TMp3Encoder(int bitRate);

protected:
    void Configure(AVCodecContext& context) const override;

private:
    int bitRate;
};

// wmav2 in an ASF file.
class TWmaEncoder : public TFFmpegEncoder
{
public:
    explicit TWmaEncoder(int bitRate);

protected:
    void Configure(AVCodecContext& context) const override;

private:
    int bitRate;
};

class TFlacEncoder : public TFFmpegEncoder
{
public:
    explicit TFlacEncoder(int compressionLevel);

protected:
    void Configure(AVCodecContext& context) const override;

private:
    int compressionLevel;
};

// libvorbis in an Ogg file; quality 0 .. 1.
class TOggEncoder : public TFFmpegEncoder
{
public:
    explicit TOggEncoder(double quality);

protected:
    void Configure(AVCodecContext& context) const override;

private:
    double quality;
};
