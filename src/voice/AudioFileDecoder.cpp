/*
 * Decodes a local sound file with FFmpeg into 16-bit mono PCM at CallAudio::kSampleRate, either
 * streamed to a sink or collected whole. TAudioFileDecoder::Open builds a TAudioDecoding, whose
 * Open opens the file, picks the best audio stream and opens its decoder. Run then reads every
 * packet, decodes those of that stream, and resamples each frame into a pending buffer that is
 * handed to the sink in pieces. Every failure inside TAudioDecoding is thrown as a QString, which
 * the public Open and Run catch into error. Both drop the decoding afterwards, so every Run needs
 * a fresh, successful Open first.
 */
#include "AudioFileDecoder.h"

#include "call/CallAudioFormat.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

QString ErrorText(int code)
{
    // Zero-filled so the text is terminated even if av_strerror writes nothing.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Each deleter takes the pointer by value and passes its address, because these FFmpeg free
// functions take a pointer to the pointer and null it.
struct FormatCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerFreer
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct DictionaryFreer
{
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

// Most a whole-file decode reserves ahead from what the header claims.
constexpr qsizetype kMaxReserveBytes = 32 * 1024 * 1024;

} // namespace

// Decodes one file; every failure throws its message, caught by the public calls.
struct TAudioDecoding
{
    explicit TAudioDecoding(std::int64_t maxBytes) : maxBytes(maxBytes) {}

    // Precondition: Open succeeded, so format, codecContext and streamIndex are set.
    void Run(const TAudioFileDecoder::Sink& output, const std::atomic<bool>* cancelFlag)
    {
        sink = &output;
        cancel = cancelFlag;
        packet.reset(av_packet_alloc());
        frame.reset(av_frame_alloc());
        if (!packet || !frame)
            throw QString("out of memory");

        int status = 0;
        // Any negative status ends the loop. Packets of other streams are skipped, and each packet
        // is unreferenced so the one AVPacket is reused.
        while ((status = av_read_frame(format.get(), packet.get())) >= 0) {
            CheckCancel();
            if (packet->stream_index == streamIndex)
                SendPacket(packet.get());
            av_packet_unref(packet.get());
        }
        // Only end of file is a normal end; any other read status fails the whole decode.
        if (status != AVERROR_EOF)
            throw "read error: " + ErrorText(status);
        // The order matters: a null packet drains the frames the decoder still holds, then Flush
        // drains the resampler's delay, then Deliver hands over the remainder.
        SendPacket(nullptr);
        Flush();
        Deliver();
        // Checked after the last Deliver, so a file that decoded to nothing fails only once
        // everything has been drained.
        if (total == 0)
            throw QString("the file holds no sound");
    }

    void Open(const QString& path)
    {
        const QFileInfo info(path);
        if (!info.isFile())
            throw QString("no such file: ") + path;
        // The "file:" prefix keeps a name such as "http:x.mp3" a local file.
        const QByteArray url = "file:" + info.absoluteFilePath().toUtf8();

        AVDictionary* options = nullptr;
        // Limits FFmpeg to the "file" protocol for this input. avformat_open_input leaves options
        // it did not use in the dictionary, and leftOptions frees them on every path.
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        AVFormatContext* opened = nullptr;
        int status = avformat_open_input(&opened, url.constData(), nullptr, &options);
        std::unique_ptr<AVDictionary, DictionaryFreer> leftOptions(options);
        if (status < 0)
            throw "not a readable sound file: " + ErrorText(status);
        // format takes ownership only after success; on failure avformat_open_input has already
        // freed its context.
        format.reset(opened);

        status = avformat_find_stream_info(format.get(), nullptr);
        if (status < 0)
            throw "not a readable sound file: " + ErrorText(status);
        const AVCodec* codec = nullptr;
        // Returns the stream index, or a negative error, and sets codec to that stream's decoder.
        streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (streamIndex < 0 || !codec)
            throw QString("the file holds no audio that can be decoded");

        codecContext.reset(avcodec_alloc_context3(codec));
        if (!codecContext)
            throw QString("out of memory");
        // Copies the stream's parameters (channels, rate, extradata) into the decoder before it is
        // opened.
        status = avcodec_parameters_to_context(codecContext.get(), format->streams[streamIndex]->codecpar);
        if (status < 0)
            throw "unusable audio stream: " + ErrorText(status);
        status = avcodec_open2(codecContext.get(), codec, nullptr);
        if (status < 0)
            throw "the audio decoder cannot be opened: " + ErrorText(status);

        // A rate far outside what sound is recorded at would make the
        // conversion to 16 kHz allocate many times the file's audio.
        // (A stream that names no rate is judged by its first decoded frame.)
        const int rate = codecContext->sample_rate;
        // A rate of 0 passes here; Convert checks every frame's rate against the same range.
        if (rate != 0 && (rate < TAudioFileDecoder::kMinInputRate || rate > TAudioFileDecoder::kMaxInputRate))
            throw QStringLiteral("unsupported sample rate %1 Hz (%2 to %3 Hz are read)")
                .arg(rate)
                .arg(TAudioFileDecoder::kMinInputRate)
                .arg(TAudioFileDecoder::kMaxInputRate);
    }

    // Room for the whole sound a whole-file decode expects, as far as the
    // header's length is believable.
    qsizetype ExpectedBytes() const
    {
        // Returns 0, meaning reserve nothing, when the header gives no duration or time base, or
        // when the estimate reaches maxBytes.
        const AVStream* stream = format->streams[streamIndex];
        if (stream->duration <= 0 || stream->time_base.den <= 0)
            return 0;
        const double expected = double(stream->duration) * av_q2d(stream->time_base) * CallAudio::kBytesPerSecond;
        if (!(expected > 0) || expected >= double(maxBytes))
            return 0;
        // One extra second of slack, capped at kMaxReserveBytes. Example: duration 441000 at time
        // base 1/44100 is 10 s, so 11 * kBytesPerSecond is reserved.
        return std::min<qsizetype>(qsizetype(expected) + CallAudio::kBytesPerSecond, kMaxReserveBytes);
    }

    void CheckCancel() const
    {
        // A relaxed load is enough: the flag is only polled once per packet read and carries no
        // other data.
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw QString("cancelled");
    }

    // A null source puts the decoder into draining mode; afterwards receive yields the buffered
    // frames and then AVERROR_EOF.
    void SendPacket(const AVPacket* source)
    {
        int status = avcodec_send_packet(codecContext.get(), source);
        // A damaged packet is skipped as players do; the rest of the file still plays.
        if (status < 0 && status != AVERROR_EOF && status != AVERROR(EAGAIN) && source)
            return;
        // Takes every frame the decoder has ready. AVERROR(EAGAIN) means it needs more input, and
        // AVERROR_EOF comes after draining; anything else fails the decode.
        while ((status = avcodec_receive_frame(codecContext.get(), frame.get())) >= 0) {
            Convert(frame.get());
            av_frame_unref(frame.get());
        }
        if (status != AVERROR(EAGAIN) && status != AVERROR_EOF)
            throw "decoding failed: " + ErrorText(status);
    }

    // The input layout comes from the frame, or else it is the default layout for the decoder's
    // channel count, which is at least 1.
    void MakeResampler(const AVFrame* first)
    {
        AVChannelLayout inputLayout{};
        if (first->ch_layout.nb_channels > 0)
            av_channel_layout_copy(&inputLayout, &first->ch_layout);
        else
            av_channel_layout_default(&inputLayout, std::max(codecContext->ch_layout.nb_channels, 1));
        // Channels of unknown meaning are still mixed down.
        if (inputLayout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int channels = inputLayout.nb_channels;
            av_channel_layout_uninit(&inputLayout);
            av_channel_layout_default(&inputLayout, channels);
        }
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* context = nullptr;
        // Output is mono signed 16-bit at CallAudio::kSampleRate; the input side is the first
        // frame's own format and rate.
        const int status = swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_S16, CallAudio::kSampleRate, &inputLayout,
                                               AVSampleFormat(first->format), first->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        if (status < 0 || !context)
            throw "cannot convert this audio: " + ErrorText(status);
        resampler.reset(context);
        const int initStatus = swr_init(resampler.get());
        if (initStatus < 0)
            throw "cannot convert this audio: " + ErrorText(initStatus);
        // Remembered so Convert can tell when a later frame changes rate or sample format.
        inputRate = first->sample_rate;
        inputFormat = first->format;
    }

    void Convert(const AVFrame* source)
    {
        // Checked per frame, which also covers a stream whose rate was unknown at Open.
        if (source->sample_rate < TAudioFileDecoder::kMinInputRate ||
            source->sample_rate > TAudioFileDecoder::kMaxInputRate)
            throw QStringLiteral("unsupported sample rate %1 Hz").arg(source->sample_rate);
        if (!resampler)
            MakeResampler(source);
        else if (source->sample_rate != inputRate || source->format != inputFormat) {
            // Some streams change rate midway: drain the old converter, start a new one.
            Flush();
            resampler.reset();
            MakeResampler(source);
        }
        // extended_data gives one pointer per plane, so planar and packed formats are handled
        // alike.
        Append(source->extended_data, source->nb_samples);
    }

    void Flush()
    {
        // A null input with 0 samples drains the converter's delay; when no frame was ever
        // converted there is nothing to drain.
        if (resampler)
            Append(nullptr, 0);
    }

    void Append(uint8_t* const* input, int inputSamples)
    {
        // An upper bound on the output for these input samples plus whatever the converter holds.
        const int capacity = swr_get_out_samples(resampler.get(), inputSamples);
        if (capacity < 0)
            throw QString("cannot convert this audio");
        const qsizetype offset = pcm.size();
        // pcm is grown by the bound, converted straight into its tail, then trimmed to what was
        // written. Example with 2-byte samples: capacity 1024 grows pcm by 2048 bytes, and 1000
        // written trims it back to 2000 bytes.
        pcm.resize(offset + qsizetype(capacity) * CallAudio::kBytesPerSample);
        uint8_t* output = reinterpret_cast<uint8_t*>(pcm.data() + offset);
        const int written =
            swr_convert(resampler.get(), &output, capacity, const_cast<const uint8_t**>(input), inputSamples);
        if (written < 0) {
            pcm.resize(offset);
            throw "cannot convert this audio: " + ErrorText(written);
        }
        pcm.resize(offset + qsizetype(written) * CallAudio::kBytesPerSample);
        // total counts every converted byte, including pieces already delivered, so the limit
        // applies to the whole file even though pcm is emptied.
        total += qsizetype(written) * CallAudio::kBytesPerSample;
        if (total > maxBytes)
            throw QString("the sound is too long");
        // Delivering once a piece's worth is pending bounds memory at roughly kPieceBytes plus one
        // conversion.
        if (pcm.size() >= TAudioFileDecoder::kPieceBytes)
            Deliver();
    }

    // Hands what was converted to the sink in pieces of at most kPieceBytes.
    void Deliver()
    {
        // Example: 150000 pending bytes go out as 65536, 65536 and 18928. kPieceBytes is even, so
        // every piece but the last holds whole 2-byte samples.
        for (qsizetype at = 0; at < pcm.size(); at += TAudioFileDecoder::kPieceBytes) {
            const qsizetype piece = std::min<qsizetype>(TAudioFileDecoder::kPieceBytes, pcm.size() - at);
            if (!(*sink)(pcm.constData() + at, piece))
                throw QString("stopped");
        }
        pcm.resize(0); // keeps its capacity for the next piece
    }

    const TAudioFileDecoder::Sink* sink = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::int64_t maxBytes;
    std::int64_t total = 0;
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecFreer> codecContext;
    std::unique_ptr<AVPacket, PacketFreer> packet;
    std::unique_ptr<AVFrame, FrameFreer> frame;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    int streamIndex = -1;
    int inputRate = 0;
    // -1 matches no sample format, so it means that no converter has been made yet.
    int inputFormat = -1;
    QByteArray pcm; // converted, not yet delivered
};

TAudioFileDecoder::TAudioFileDecoder() = default;
TAudioFileDecoder::~TAudioFileDecoder() = default;

// Each call replaces any earlier decoding. On failure, decoding is null and error says why.
bool TAudioFileDecoder::Open(const QString& path, std::int64_t maxBytes)
{
    error.clear();
    try {
        decoding = std::make_unique<TAudioDecoding>(maxBytes);
        decoding->Open(path);
        return true;
    } catch (const QString& message) {
        error = message;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    decoding.reset();
    return false;
}

bool TAudioFileDecoder::Run(const Sink& sink, const std::atomic<bool>* cancel)
{
    if (!decoding) {
        // Keeps the failed Open's message; otherwise the caller never called Open.
        error = error.isEmpty() ? QStringLiteral("no file is open") : error;
        return false;
    }
    bool ok = false;
    try {
        decoding->Run(sink, cancel);
        ok = true;
    } catch (const QString& message) {
        error = message;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    // Dropped whether Run succeeded or failed, so a second Run without a new Open reports an
    // error.
    decoding.reset();
    return ok;
}

// Runs Open and Run in one call with a sink that appends every piece to result.pcm and never stops
// the decode.
TAudioFileDecoder::Result TAudioFileDecoder::DecodeFile(const QString& path, const std::atomic<bool>* cancel,
                                                        std::int64_t maxBytes)
{
    Result result;
    TAudioFileDecoder decoder;
    if (decoder.Open(path, maxBytes)) {
        try {
            // The reservation is only a hint: if it cannot be allocated, decoding goes on and pcm
            // grows as needed.
            result.pcm.reserve(decoder.decoding->ExpectedBytes());
        } catch (const std::bad_alloc&) {
        }
        result.ok = decoder.Run(
            [&result](const char* pcm, std::int64_t bytes) {
                result.pcm.append(pcm, qsizetype(bytes));
                return true;
            },
            cancel);
    }
    // Empty on success, since Open clears error and a successful Run leaves it untouched.
    result.error = decoder.Error();
    if (!result.ok)
        result.pcm.clear();
    return result;
}
