/*
 * Builds the fixtures the recording tests share: a repeatable synthetic voice, byte and sample
 * conversions, and FFmpeg helpers that decode or probe a saved recording. THubLog hooks its own
 * event source into the hub and keeps every record state and saved-file notice in arrival order,
 * so tests can filter them by call id afterwards. WaitForFinalisation pumps the Qt event loop
 * until both that log and the global count of save threads say a call's recording is done.
 * TFakeClient stands in for the client link and keeps each chat message it accepts.
 */
#include "RecordTestSupport.h"

#include "hub/EventSource.h"
#include "record/SaveRecordThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cmath>
#include <cstring>
#include <random>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace RecordTest {

// Assumes 16 kHz throughout; the same seed always gives the same samples, since both the noise
// generator and every phase term depend only on it and the sample index.
std::vector<qint16> SpeechLikeSignal(int samples, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 150.0);
    const double pi = 3.14159265358979323846;
    // The seed chooses one of three base pitches: seed 0 gives 110 Hz, seed 1 gives 150 Hz, seed 2
    // gives 190 Hz.
    const double baseHz = 110.0 + 40.0 * (seed % 3);
    std::vector<qint16> signal(static_cast<std::size_t>(samples));
    double phase = 0;
    for (int i = 0; i < samples; ++i) {
        const double t = i / 16000.0;
        // The pitch drifts by up to 15 % either way, once every 1/0.7 ≈ 1.43 s.
        const double pitch = baseHz * (1.0 + 0.15 * std::sin(2 * pi * 0.7 * t + seed));
        // Phase is accumulated rather than computed from t so that a changing pitch stays
        // continuous and adds no clicks.
        phase += 2 * pi * pitch / 16000.0;
        double voice = 0;
        // Harmonics 1 to 6 at amplitude 1/h sum to at most about 2.45, so the voiced part peaks
        // near 6000 × 2.45 ≈ 14700 before noise.
        for (int harmonic = 1; harmonic <= 6; ++harmonic)
            voice += std::sin(harmonic * phase) / harmonic;
        // Only the positive half of a 3.5 Hz sine is kept, so each syllable lasts about 0.14 s and
        // is followed by an equal gap of noise alone.
        const double syllable = std::max(0.0, std::sin(2 * pi * 3.5 * t + seed));
        const double value = 6000.0 * syllable * voice + noise(random);
        // The clamp keeps a rare noise spike from wrapping around when the value is narrowed to 16
        // bits.
        signal[std::size_t(i)] = qint16(std::clamp(value, -32768.0, 32767.0));
    }
    return signal;
}

QByteArray ToBytes(const std::vector<qint16>& samples)
{
    // Copies the samples in host byte order, two bytes each; an empty vector gives an empty array.
    return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(qint16)));
}

std::vector<qint16> FromBytes(const QByteArray& bytes)
{
    // An odd trailing byte is dropped, since the division rounds down.
    std::vector<qint16> samples(std::size_t(bytes.size()) / sizeof(qint16));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(qint16));
    return samples;
}

std::optional<std::vector<qint16>> Decode(const QString& path)
{
    AVFormatContext* container = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // A file that cannot be opened returns empty before anything else has been allocated, so
    // nothing needs freeing on this path.
    if (avformat_open_input(&container, name.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<std::vector<qint16>> result;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    const AVCodec* decoder = nullptr;
    int stream = -1;
    if (avformat_find_stream_info(container, nullptr) >= 0)
        stream = av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    // Each setup step runs only if the one before succeeded; if any fails, result stays empty and
    // control falls through to the shared cleanup below.
    if (stream >= 0 && (codec = avcodec_alloc_context3(decoder)) &&
        avcodec_parameters_to_context(codec, container->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) >= 0 &&
        swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_S16, 16000, &codec->ch_layout, codec->sample_fmt,
                            codec->sample_rate, 0, nullptr) >= 0 &&
        swr_init(resampler) >= 0) {
        std::vector<qint16> samples;
        bool failed = false;
        const auto drain = [&] {
            while (avcodec_receive_frame(codec, frame) >= 0) {
                // swr_get_out_samples gives an upper bound for this frame plus whatever the
                // resampler still buffers; the extra 16 samples are slack on top of it.
                const int room = swr_get_out_samples(resampler, frame->nb_samples);
                std::vector<qint16> part(std::size_t(std::max(room, 0)) + 16);
                auto* out = reinterpret_cast<uint8_t*>(part.data());
                // The count returned is per channel, which equals the number of qint16 values
                // because the output is mono.
                const int got = swr_convert(resampler, &out, int(part.size()),
                                            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                if (got < 0)
                    failed = true;
                else
                    samples.insert(samples.end(), part.begin(), part.begin() + got);
            }
        };
        // Packets from other streams, and packets the decoder rejects, are skipped without
        // failing; a conversion error stops reading at once.
        while (!failed && av_read_frame(container, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0)
                drain();
            av_packet_unref(packet);
        }
        // Sending a null packet puts the decoder into draining mode, so the last drain collects
        // the frames it still holds.
        avcodec_send_packet(codec, nullptr);
        drain();
        if (!failed)
            result = std::move(samples);
    }
    // Every pointer is freed whichever path was taken; these FFmpeg free functions accept pointers
    // that are still null.
    swr_free(&resampler);
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&container);
    return result;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<TStreamInfo> Probe(const QString& path)
{
    AVFormatContext* container = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&container, name.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<TStreamInfo> info;
    // Empty when stream information cannot be read or the file has no audio stream; the fields
    // come from the first matching stream's codec parameters.
    if (avformat_find_stream_info(container, nullptr) >= 0) {
        const int stream = av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream >= 0) {
            const AVCodecParameters* parameters = container->streams[stream]->codecpar;
            info = TStreamInfo{QString::fromLatin1(container->iformat->name),
                               QString::fromLatin1(avcodec_get_name(parameters->codec_id)), parameters->bit_rate,
                               parameters->sample_rate, parameters->ch_layout.nb_channels};
        }
    }
    avformat_close_input(&container);
    return info;
}

QString CodecOfEncoder(const char* encoderName)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    // Empty when this FFmpeg build has no encoder by that name.
    return encoder ? QString::fromLatin1(avcodec_get_name(encoder->id)) : QString();
}

// Both callbacks capture this, and the destructor deletes the source that holds them.
THubLog::THubLog() : source(new TEventSource(QStringLiteral("THubLog")))
{
    source->OnRecordState = [this](TEventSource&, int code, int callId) { states.append({code, callId}); };
    source->OnRecordFileSaved = [this](TEventSource&, int callId, const QString& path) {
        files.append({callId, path});
    };
}

THubLog::~THubLog()
{
    delete source;
}

QList<int> THubLog::StatesOf(int callId) const
{
    QList<int> codes;
    // Codes come back in the order the hub delivered them, filtered to the one call.
    for (const auto& [code, id] : states) {
        if (id == callId)
            codes.append(code);
    }
    return codes;
}

QStringList THubLog::FilesOf(int callId) const
{
    QStringList paths;
    for (const auto& [id, path] : files) {
        if (id == callId)
            paths.append(path);
    }
    return paths;
}

bool THubLog::Finished(int callId) const
{
    const QList<int> codes = StatesOf(callId);
    // True once either code 5 or code 6 has been logged for the call, in any position.
    return codes.contains(5) || codes.contains(6);
}

bool WaitForFinalisation(const THubLog& log, int callId, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Both conditions are needed: the hub may report the state before the save thread has exited,
    // and the thread count is global across all calls.
    while (!(log.Finished(callId) && TSaveRecordThread::Running() == 0)) {
        // The deadline is checked before each pump, so the wait can overrun by one round of about
        // 22 ms.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // Let the finished threads delete themselves.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

void TFakeClient::SendChatMessage(const QString& handle, const QString& text)
{
    // A handle listed in failingHandles throws and is not added to sent, so tests can check how
    // the recorder copes with a partner it cannot reach.
    if (failingHandles.contains(handle))
        throw std::runtime_error("unreachable");
    sent.append({handle, text});
}

} // namespace RecordTest
