// quorvix-voice --level N IN OUT.wav
// quorvix-voice --help | --version
//
// Changes the voice in a sound file the way a call changes it: the same pitch
// shifter, frame 512, oversampling 8, blocks of 20 ms, the changer panel's level
// -15 .. 15. IN is any sound file the sound effects can read (WAV, MP3, FLAC,
// Ogg Vorbis, WMA...); OUT is 16-bit mono PCM WAV at 16 kHz, as long as IN and
// lined up with it (the shifter's delay of one frame is taken out).

#include "app/Utils.h"
#include "call/CallAudioFormat.h"
#include "voice/AudioFileDecoder.h"
#include "voice/PitchShift.h"
#include "voice/SampleConversion.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kBlockSamples = CallAudio::kSampleRate / 50; // 20 ms
// Two hours of 16 kHz mono; more is refused rather than held in memory.
constexpr std::int64_t kMaxInputBytes = std::int64_t(2) * 3600 * CallAudio::kBytesPerSecond;

enum ExitCode { kOk = 0, kUsage = 1, kInputFailed = 2, kOutputFailed = 3 };

int Fail(int code, const QString& message)
{
    std::fprintf(stderr, "quorvix-voice: %s\n", message.toLocal8Bit().constData());
    return code;
}

const char* const kUsageText = "usage: quorvix-voice --level N IN OUT.wav\n"
                                "       quorvix-voice --help | --version\n"
                                "  N    voice level from -15 (lowest) to 15 (highest); 0 leaves the voice as it is\n"
                                "  IN   a sound file (WAV, MP3, FLAC, Ogg Vorbis, WMA, ...)\n"
                                "  OUT  the changed voice, written as 16-bit mono WAV at 16 kHz\n";

int Usage(const QString& problem)
{
    std::fprintf(stderr, "quorvix-voice: %s\n", problem.toLocal8Bit().constData());
    std::fputs(kUsageText, stderr);
    return kUsage;
}

bool ParseLevel(const QString& text, int& level)
{
    bool ok = false;
    level = text.toInt(&ok, 10);
    return ok && level >= Voice::kMinShifterLevel && level <= Voice::kMaxShifterLevel;
}

QByteArray WavHeader(std::uint32_t dataBytes)
{
    QByteArray header(44, '\0');
    char* h = header.data();
    const auto put32 = [&](int at, std::uint32_t value) { qToLittleEndian<std::uint32_t>(value, h + at); };
    const auto put16 = [&](int at, std::uint16_t value) { qToLittleEndian<std::uint16_t>(value, h + at); };
    std::memcpy(h, "RIFF", 4);
    put32(4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, CallAudio::kChannels);
    put32(24, CallAudio::kSampleRate);
    put32(28, CallAudio::kBytesPerSecond);
    put16(32, CallAudio::kChannels * CallAudio::kBytesPerSample);
    put16(34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(40, dataBytes);
    return header;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(kUsageText, stdout);
        return kOk;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::printf("quorvix-voice %s\n", TUtils::GetVersion().toLatin1().constData());
        return kOk;
    }
    if (arguments.size() != 4 || arguments[0] != "--level")
        return Usage("expected --level N IN OUT.wav");
    int level = 0;
    if (!ParseLevel(arguments[1], level))
        return Usage(QString("the level must be a whole number from %1 to %2, not \"%3\"")
                         .arg(Voice::kMinShifterLevel)
                         .arg(Voice::kMaxShifterLevel)
                         .arg(arguments[1]));
    const QString inputPath = arguments[2];
    const QString outputPath = arguments[3];

    const TAudioFileDecoder::Result decoded = TAudioFileDecoder::DecodeFile(inputPath, nullptr, kMaxInputBytes);
    if (!decoded.ok)
        return Fail(kInputFailed, inputPath + ": " + decoded.error);

    const qsizetype count = decoded.pcm.size() / CallAudio::kBytesPerSample;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        pcm[i] = qFromLittleEndian<std::int16_t>(decoded.pcm.constData() + i * CallAudio::kBytesPerSample);

    if (level != 0) {
        // The output lags by one frame: feed that much silence after the sound
        // and drop as much from the front.
        const float factor = Voice::PitchFactorForLevel(level);
        const std::size_t delay = CallAudio::kPitchFrameSize;
        std::vector<float> samples(pcm.size() + delay, 0.0f);
        Voice::Pcm16ToFloats(pcm.data(), samples.data(), pcm.size());
        for (std::size_t done = 0; done < samples.size(); done += kBlockSamples) {
            const int block = static_cast<int>(std::min<std::size_t>(kBlockSamples, samples.size() - done));
            PitchShift(block, CallAudio::kPitchFrameSize, CallAudio::kVoiceOversampling, factor, CallAudio::kSampleRate,
                       samples.data() + done, samples.data() + done);
        }
        Voice::FloatsToPcm16(samples.data() + delay, pcm.data(), pcm.size());
    }

    QByteArray data(count * CallAudio::kBytesPerSample, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        qToLittleEndian<std::int16_t>(pcm[i], data.data() + i * CallAudio::kBytesPerSample);
    // Written whole to a temporary file and renamed: a failed run leaves OUT as it was.
    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly))
        return Fail(kOutputFailed, outputPath + ": " + output.errorString());
    output.write(WavHeader(static_cast<std::uint32_t>(data.size())));
    output.write(data);
    if (!output.commit())
        return Fail(kOutputFailed, outputPath + ": " + output.errorString());
    return kOk;
}
