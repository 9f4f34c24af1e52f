/*
 * Converts recorded WAV files. MixWav mixes the microphone and output tracks into one WAV. The
 * WavTo* methods take a recording format's encoder settings, change one option from a settings
 * index, and pass an encoder to EncodeWav, which streams kChunkFrames frames at a time. On any
 * failure the destination file is removed, so no partial file is left.
 */
#include "AudioConvert.h"

#include "AudioEncoder.h"
#include "RecordConstants.h"
#include "RecordFormats.h"
#include "WavHeader.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <vector>

namespace {

// Buffers hold kChunkFrames × channels samples, which is 32768 for stereo.
constexpr qint64 kChunkFrames = 16384;

// Kilobits a second of the MP3 encoder's bit-rate list; index 0 leaves the
// encoder's own default.
constexpr std::array<int, 15> kMp3BitRates = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// Indexes 0–6 pick from the table (3 gives 40), and 7–11 give 128. Negative indexes and indexes
// above 11 give 0, which WavToWma rejects.
int wmaQuality(int index)
{
    static constexpr std::array<int, 7> qualities = {16, 32, 40, 48, 56, 64, 96};
    if (index < 0)
        return 0;
    if (index < int(qualities.size()))
        return qualities[std::size_t(index)];
    return index <= 11 ? 128 : 0;
}

// The recording formats these conversions encode into.
constexpr int kMp3Setting = 0;
constexpr int kWmaSetting = 1;
constexpr int kFlacSetting = 2;
constexpr int kOggSetting = 3;

// wmav2 only has constant bit rates: the highest quality takes the recording's
// speech rate, the others the encoder's lowest.
int wmaBitRate(int quality)
{
    if (quality <= 0)
        return 0;
    // Qualities 96 and 128 take the WMA format's own BitRate value; 16–64 give 24000.
    return quality >= 96 ? *RecordFormats::ForRecordSetting(kWmaSetting)->Encoder.BitRate : 24000;
}

} // namespace

bool TAudioConvert::MixWav(const QString& micWav, const QString& outWav, const QString& destination)
{
    TWavReader mic;
    TWavReader out;
    // Samples are added index by index, so both files must agree on channels and sample rate.
    if (!mic.Open(micWav) || !out.Open(outWav) || mic.Channels() != out.Channels() ||
        mic.SampleRate() != out.SampleRate())
        return false;
    QFile target(destination);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const int channels = mic.Channels();
    const auto headerFor = [&](qint64 size) {
        return TWavHeader::MakeWavHeader(size, channels, mic.SampleRate(), RecordFormat::kBitsPerSample);
    };
    // A size-0 header holds the place until the final size is known; it is rewritten at the end.
    bool ok = target.write(headerFor(0)) == RecordFormat::kWavHeaderBytes;
    std::vector<qint16> a(std::size_t(kChunkFrames * channels));
    std::vector<qint16> b(a.size());
    std::vector<qint16> mixed(a.size());
    while (ok) {
        const qint64 gotA = mic.Read(a.data(), kChunkFrames);
        const qint64 gotB = out.Read(b.data(), kChunkFrames);
        if (gotA < 0 || gotB < 0) {
            ok = false;
            break;
        }
        // The shorter input is padded with silence. With 100 mic frames and 60 output frames, the
        // last 40 frames are the mic samples halved.
        const qint64 frames = std::max(gotA, gotB);
        if (frames == 0)
            break;
        const qint64 countA = gotA * channels;
        const qint64 countB = gotB * channels;
        for (qint64 i = 0; i < frames * channels; ++i) {
            const int sampleA = i < countA ? a[std::size_t(i)] : 0;
            const int sampleB = i < countB ? b[std::size_t(i)] : 0;
            // The sum is taken in int and halved, so it always fits in qint16: (-32768 + -32768) /
            // 2 = -32768.
            mixed[std::size_t(i)] = qint16((sampleA + sampleB) / 2);
        }
        const qint64 bytes = frames * channels * qint64(sizeof(qint16));
        ok = target.write(reinterpret_cast<const char*>(mixed.data()), bytes) == bytes;
    }
    if (ok) {
        // target.size() is the whole file, including the header bytes.
        const QByteArray header = headerFor(target.size());
        ok = target.seek(0) && target.write(header) == header.size() && target.flush();
    }
    target.close();
    // close flushes the file, and a write error from that flush shows up here.
    ok = ok && target.error() == QFileDevice::NoError;
    if (!ok)
        QFile::remove(destination);
    return ok;
}

bool TAudioConvert::EncodeWav(IAudioEncoder& encoder, const QString& source, const QString& destination)
{
    TWavReader reader;
    if (!reader.Open(source))
        return false;
    // The encoder takes the reader's rate and channel count. If Open fails, the loop is skipped,
    // Finish is not called, and the destination is removed.
    bool ok = encoder.Open(destination, reader.SampleRate(), reader.Channels());
    std::vector<qint16> samples(std::size_t(kChunkFrames * reader.Channels()));
    while (ok) {
        const qint64 frames = reader.Read(samples.data(), kChunkFrames);
        // A negative count is a read error; zero means the end of the data.
        if (frames < 0)
            ok = false;
        if (frames <= 0)
            break;
        ok = encoder.Encode(samples.data(), frames);
    }
    ok = ok && encoder.Finish();
    if (!ok)
        QFile::remove(destination);
    return ok;
}

namespace {

// The recording format's encoder with one option changed.
TEncoderSettings settingsOf(int recordSetting)
{
    // Returns a copy, so changing one option does not touch the shared format.
    return RecordFormats::ForRecordSetting(recordSetting)->Encoder;
}

} // namespace

bool TAudioConvert::WavToMp3(int bitRateIndex, const QString& source, const QString& destination)
{
    // Index 9 gives 128 × 1000 = 128000 bit/s; index 0 gives 0, leaving the encoder's default.
    if (bitRateIndex < 0 || bitRateIndex >= int(kMp3BitRates.size()))
        return false;
    TEncoderSettings settings = settingsOf(kMp3Setting);
    settings.BitRate = kMp3BitRates[std::size_t(bitRateIndex)] * 1000;
    TFFmpegEncoder encoder(settings);
    return EncodeWav(encoder, source, destination);
}

bool TAudioConvert::WavToWma(int qualityIndex, const QString& source, const QString& destination)
{
    const int bitRate = wmaBitRate(wmaQuality(qualityIndex));
    if (bitRate <= 0)
        return false;
    TEncoderSettings settings = settingsOf(kWmaSetting);
    settings.BitRate = bitRate;
    TFFmpegEncoder encoder(settings);
    return EncodeWav(encoder, source, destination);
}

bool TAudioConvert::WavToFlac(int level, const QString& source, const QString& destination)
{
    TEncoderSettings settings = settingsOf(kFlacSetting);
    // The incoming level is one below the encoder's: level 0 becomes CompressionLevel 1.
    settings.CompressionLevel = level + 1;
    TFFmpegEncoder encoder(settings);
    return EncodeWav(encoder, source, destination);
}

bool TAudioConvert::WavToOgg(int quality, const QString& source, const QString& destination)
{
    TEncoderSettings settings = settingsOf(kOggSetting);
    // A value of 45 becomes quality 4.5.
    settings.Quality = quality / 10.0;
    TFFmpegEncoder encoder(settings);
    return EncodeWav(encoder, source, destination);
}

bool TAudioConvert::Compress(int audioFormat, const QString& source, const QString& destination)
{
    const TRecordFormat* format = RecordFormats::ForRecordSetting(audioFormat);
    // An unknown format, a format without a codec, or a missing source fails before any file is
    // made.
    if (!format || !format->Encoder.Codec || !QFileInfo::exists(source))
        return false;
    TFFmpegEncoder encoder(format->Encoder);
    return EncodeWav(encoder, source, destination);
}

QString TAudioConvert::Extension(int audioFormat)
{
    const TRecordFormat* format = RecordFormats::ForRecordSetting(audioFormat);
    return format ? QString::fromLatin1(format->Extension) : QString();
}
