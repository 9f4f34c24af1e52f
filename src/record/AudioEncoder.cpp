/*
 * Compresses interleaved 16-bit PCM into a container file through libavcodec and libavformat. Open
 * builds the whole State (container, codec context, stream, an optional resampler, and one
 * reusable frame and packet), writes the header and fixes a frame size. Encode collects input into
 * whole frames and passes each full one through EncodeStaged and Send, which writes every packet
 * the codec has ready into the container. Finish encodes what is left, drains the codec and writes
 * the trailer. Encode and Finish refuse to run before Open has allocated a frame, or after Finish
 * has run; every failure goes through Fail, whose text Error returns.
 */
#include "AudioEncoder.h"

#include <QFile>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Turns a negative libav error code into its text through av_strerror.
QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Interleaved 16-bit input needs no conversion when the codec takes it as is;
// otherwise planar 16-bit, then whatever the codec lists first.
AVSampleFormat chooseSampleFormat(const AVCodec* codec)
{
    // A codec that lists no sample formats is treated as taking interleaved 16-bit, so Open builds
    // no resampler for it.
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat wanted : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P}) {
        for (const AVSampleFormat* format = codec->sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format) {
            if (*format == wanted)
                return wanted;
        }
    }
    // For example, a codec that lists only planar float gets that format here, and Open then
    // converts to it from S16.
    return codec->sample_fmts[0];
}

// Sample frames staged per encoded frame when the codec sets no fixed frame size or accepts any
// size.
constexpr int kVariableFrameSize = 1024;

} // namespace

// Everything one Open creates; each Open replaces it, which releases the previous file and codec.
struct TFFmpegEncoder::State
{
    QString path;
    AVFormatContext* container = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int channels = 0;
    int frameSize = 0;
    // True when the codec accepts a final frame shorter than frameSize, so Finish need not pad it.
    bool smallLastFrame = false;
    std::vector<qint16> staged; // one frame of interleaved input
    // Sample frames (one sample per channel) now in staged, from 0 to frameSize.
    int stagedFrames = 0;
    // Running count of sample frames sent, used as pts in the 1/sampleRate time base.
    qint64 nextPts = 0;
    bool headerWritten = false;
    bool finished = false;

    // Each free call takes the pointer's address and accepts null, so a State that Open only
    // partly built is released too; the output is closed only if avio_open set it.
    ~State()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        if (container) {
            if (container->pb)
                avio_closep(&container->pb);
            avformat_free_context(container);
        }
    }
};

TFFmpegEncoder::TFFmpegEncoder(const TEncoderSettings& settings) : settings(settings) {}

TFFmpegEncoder::~TFFmpegEncoder() = default;

bool TFFmpegEncoder::Fail(const QString& what, int code)
{
    // With a libav code, its text is appended, as in "cannot create <path>: <text>"; returning
    // false lets callers write return Fail(...).
    error = code ? QStringLiteral("%1: %2").arg(what, avError(code)) : what;
    return false;
}

bool TFFmpegEncoder::Open(const QString& path, int sampleRate, int channels)
{
    // Any State from an earlier Open is destroyed here, closing its file.
    state = std::make_unique<State>();
    State& s = *state;
    s.path = path;
    s.channels = channels;
    const char* codecName = settings.Codec;
    const char* containerName = settings.Container;
    if (!codecName || !containerName)
        return Fail(QStringLiteral("the format has no encoder"));
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName);
    if (!codec)
        return Fail(QStringLiteral("encoder %1 is not available").arg(codecName));
    // The local 8-bit file name is used both to set up the container and to open the output.
    const QByteArray name = QFile::encodeName(path);
    int result = avformat_alloc_output_context2(&s.container, nullptr, containerName, name.constData());
    if (result < 0 || !s.container)
        return Fail(QStringLiteral("cannot set up %1 output").arg(containerName), result);
    s.stream = avformat_new_stream(s.container, nullptr);
    s.codec = avcodec_alloc_context3(codec);
    if (!s.stream || !s.codec)
        return Fail(QStringLiteral("out of memory"));
    s.codec->sample_rate = sampleRate;
    // Default layout for the channel count, e.g. 2 gives stereo.
    av_channel_layout_default(&s.codec->ch_layout, channels);
    s.codec->sample_fmt = chooseSampleFormat(codec);
    // One tick per sample, so pts counts sample frames.
    s.codec->time_base = AVRational{1, sampleRate};
    // The format's options must be on the context before avcodec_open2 reads them.
    Configure(*s.codec);
    // Containers that keep codec headers in one global place need this flag set before the codec
    // opens.
    if (s.container->oformat->flags & AVFMT_GLOBALHEADER)
        s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((result = avcodec_open2(s.codec, codec, nullptr)) < 0)
        return Fail(QStringLiteral("cannot open encoder %1").arg(codecName), result);
    // Copies the opened codec's parameters, extradata included, into the stream for the muxer.
    if ((result = avcodec_parameters_from_context(s.stream->codecpar, s.codec)) < 0)
        return Fail(QStringLiteral("cannot describe the stream"), result);
    // The muxer may change the stream's time base in avformat_write_header; Send rescales each
    // packet into it.
    s.stream->time_base = s.codec->time_base;
    if ((result = avio_open(&s.container->pb, name.constData(), AVIO_FLAG_WRITE)) < 0)
        return Fail(QStringLiteral("cannot create %1").arg(path), result);
    if ((result = avformat_write_header(s.container, nullptr)) < 0)
        return Fail(QStringLiteral("cannot write the header"), result);
    s.headerWritten = true;

    const bool variable = codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    // For example, a codec with a fixed frame_size of 1152 stages 1152 frames; a variable or unset
    // size stages 1024.
    s.frameSize = (variable || s.codec->frame_size <= 0) ? kVariableFrameSize : s.codec->frame_size;
    s.smallLastFrame = variable || (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    // One frame of interleaved samples, e.g. 1152 frames x 2 channels = 2304 values.
    s.staged.assign(std::size_t(s.frameSize) * std::size_t(channels), 0);

    // Only a codec that does not take interleaved S16 gets a resampler, which changes the sample
    // format and keeps the rate and layout.
    if (s.codec->sample_fmt != AV_SAMPLE_FMT_S16) {
        result = swr_alloc_set_opts2(&s.resampler, &s.codec->ch_layout, s.codec->sample_fmt, sampleRate,
                                     &s.codec->ch_layout, AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr);
        if (result < 0 || (result = swr_init(s.resampler)) < 0)
            return Fail(QStringLiteral("cannot set up the sample conversion"), result);
    }
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.frame || !s.packet)
        return Fail(QStringLiteral("out of memory"));
    // The buffer is sized for a full frame once; EncodeStaged lowers nb_samples for a short last
    // frame.
    s.frame->nb_samples = s.frameSize;
    s.frame->format = s.codec->sample_fmt;
    s.frame->sample_rate = sampleRate;
    av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout);
    if ((result = av_frame_get_buffer(s.frame, 0)) < 0)
        return Fail(QStringLiteral("out of memory"), result);
    return true;
}

bool TFFmpegEncoder::Encode(const qint16* samples, qint64 frames)
{
    if (!state || !state->frame || state->finished)
        return Fail(QStringLiteral("encoder is not open"));
    State& s = *state;
    while (frames > 0) {
        // Takes only what fits in the staging frame. For example, with frameSize 1024, 300 staged
        // and 2000 given: 724 fill and send a frame, the next 1024 send another, and 252 stay
        // staged for the next call or Finish.
        const qint64 take = std::min<qint64>(frames, s.frameSize - s.stagedFrames);
        std::memcpy(s.staged.data() + std::size_t(s.stagedFrames) * std::size_t(s.channels), samples,
                    std::size_t(take) * std::size_t(s.channels) * sizeof(qint16));
        s.stagedFrames += int(take);
        samples += take * s.channels;
        frames -= take;
        if (s.stagedFrames == s.frameSize && !EncodeStaged(s.frameSize))
            return false;
    }
    return true;
}

bool TFFmpegEncoder::EncodeStaged(int frames)
{
    State& s = *state;
    // The codec may still hold a reference to the buffer it was last sent; this gives the frame a
    // private buffer before it is overwritten.
    int result = av_frame_make_writable(s.frame);
    if (result < 0)
        return Fail(QStringLiteral("out of memory"), result);
    s.frame->nb_samples = frames;
    const auto* input = reinterpret_cast<const uint8_t*>(s.staged.data());
    if (s.resampler) {
        result = swr_convert(s.resampler, s.frame->data, frames, &input, frames);
        // swr_convert returns output samples per channel; any count but all of them is a failure,
        // and a short positive count carries no libav text.
        if (result != frames)
            return Fail(QStringLiteral("sample conversion failed"), result < 0 ? result : 0);
    } else {
        // Without a resampler the codec format is interleaved S16, a single plane.
        std::memcpy(s.frame->data[0], input, std::size_t(frames) * std::size_t(s.channels) * sizeof(qint16));
    }
    s.frame->pts = s.nextPts;
    s.nextPts += frames;
    s.stagedFrames = 0;
    return Send(false);
}

bool TFFmpegEncoder::Send(bool flush)
{
    State& s = *state;
    // A null frame puts the codec into draining, so it hands out everything it still holds.
    int result = avcodec_send_frame(s.codec, flush ? nullptr : s.frame);
    if (result < 0)
        return Fail(QStringLiteral("encoding failed"), result);
    for (;;) {
        result = avcodec_receive_packet(s.codec, s.packet);
        // EAGAIN means the codec wants more input; EOF means draining is complete.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return Fail(QStringLiteral("encoding failed"), result);
        av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
        s.packet->stream_index = s.stream->index;
        result = av_interleaved_write_frame(s.container, s.packet);
        if (result < 0)
            return Fail(QStringLiteral("writing failed"), result);
    }
}

bool TFFmpegEncoder::Finish()
{
    if (!state || !state->frame || state->finished)
        return Fail(QStringLiteral("encoder is not open"));
    State& s = *state;
    // Set first, so neither a retry of Finish nor a later Encode can run, even when Finish fails.
    s.finished = true;
    if (s.stagedFrames > 0) {
        int frames = s.stagedFrames;
        if (!s.smallLastFrame) {
            // The codec only takes whole frames: the last one is padded with silence.
            std::fill(s.staged.begin() + std::ptrdiff_t(frames) * s.channels, s.staged.end(), qint16(0));
            // For example, with frameSize 1152 and 200 staged, 952 silent frames are added and a
            // full frame is sent.
            frames = s.frameSize;
        }
        if (!EncodeStaged(frames))
            return false;
    }
    if (!Send(true))
        return false;
    int result = av_write_trailer(s.container);
    if (result < 0)
        return Fail(QStringLiteral("cannot complete the file"), result);
    // Closing here reports write errors that only appear on close; the pointer becomes null, so
    // the destructor skips it.
    result = avio_closep(&s.container->pb);
    if (result < 0)
        return Fail(QStringLiteral("cannot close the file"), result);
    return true;
}

void TFFmpegEncoder::Configure(AVCodecContext& context) const
{
    // Only the options the settings carry are set; the rest keep libav's defaults.
    if (settings.BitRate)
        context.bit_rate = *settings.BitRate;
    if (settings.CompressionLevel)
        context.compression_level = *settings.CompressionLevel;
    if (settings.Quality) {
        // libvorbis reads its quality (-1 .. 10) from global_quality in lambda units.
        context.flags |= AV_CODEC_FLAG_QSCALE;
        // For example, Quality 4.0 gives 4 x 10 x FF_QP2LAMBDA, and the + 0.5 rounds to the
        // nearest whole number.
        context.global_quality = int(*settings.Quality * 10.0 * FF_QP2LAMBDA + 0.5);
    }
}
