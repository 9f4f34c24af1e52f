// quorvix-voice --level N IN OUT.wav
// quorvix-voice --help | --version
//
// Changes the voice in a sound file the way a call changes it: the same pitch
// shifter, frame 512, oversampling 8, blocks of 20 ms, the changer panel's level
// -15 .. 15. IN is any sound file the sound effects can read (WAV, MP3, FLAC,
// Ogg Vorbis, WMA...); OUT is 16-bit mono PCM WAV at 16 kHz, as long as IN and
// lined up with it (the shifter's delay of one frame is taken out).
//
// The sound streams from IN to OUT in pieces, so memory does not grow with the
// length. OUT is written to a temporary file beside it and renamed over it only
// when every write succeeded: a failed run (a full disk, say) exits non-zero
// and leaves OUT as it was. An OUT that exists and is not a regular file (a
// device, a FIFO, a folder) is refused.

#include "VoiceStream.h"

#include "app/Utils.h"
#include "call/CallAudioFormat.h"
#include "call/PitchLevel.h"
#include "voice/AudioFileDecoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QtEndian>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// The most sound a WAV file's 32-bit sizes can describe (some 37 hours).
constexpr std::int64_t kMaxOutputBytes = (std::int64_t(0xFFFFFFFF) - 36) & ~std::int64_t(1);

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
    return ok && level >= PitchLevel::kMin && level <= PitchLevel::kMax;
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

// Why a write failed, errno being cleared before it: Qt may call a short write to
// a full disk an unknown error, while the system names the cause.
QString WriteProblem(const QFileDevice& file)
{
    const int cause = errno;
    return QStringLiteral("writing failed: ") +
           (cause != 0 ? QString::fromLocal8Bit(std::strerror(cause)) : file.errorString());
}

// An output that exists must be a regular file (a link to one is written through).
bool IsUsableOutput(const QString& path, QString& problem)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return true; // missing: made
    if (S_ISREG(status.st_mode))
        return true;
    problem = S_ISDIR(status.st_mode) ? QStringLiteral("is a folder")
                                      : QStringLiteral("is not a regular file (a device or FIFO?)");
    return false;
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
                         .arg(PitchLevel::kMin)
                         .arg(PitchLevel::kMax)
                         .arg(arguments[1]));
    const QString inputPath = arguments[2];
    const QString outputPath = arguments[3];

    TAudioFileDecoder decoder;
    if (!decoder.Open(inputPath, kMaxOutputBytes))
        return Fail(kInputFailed, inputPath + ": " + decoder.Error());
    QString problem;
    if (!IsUsableOutput(outputPath, problem))
        return Fail(kOutputFailed, outputPath + ": " + problem + "; it is left alone");

    // Written to a temporary file and renamed: a failed run leaves OUT as it was.
    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly))
        return Fail(kOutputFailed, outputPath + ": " + output.errorString());
    QString writeError;
    std::int64_t dataBytes = 0;
    const auto write = [&](const char* bytes, std::int64_t count) {
        errno = 0;
        if (output.write(bytes, count) != count) {
            writeError = WriteProblem(output);
            return false;
        }
        dataBytes += count;
        return true;
    };
    // The header is written again with the real size once the sound is in.
    const QByteArray placeholder = WavHeader(0);
    if (!write(placeholder.constData(), placeholder.size()))
        return Fail(kOutputFailed, outputPath + ": " + writeError);
    dataBytes = 0;

    TVoiceStream voice(level, write);
    const bool decoded = decoder.Run([&](const char* pcm, std::int64_t bytes) { return voice.Feed(pcm, bytes); });
    if (!writeError.isEmpty())
        return Fail(kOutputFailed, outputPath + ": " + writeError);
    if (!decoded)
        return Fail(kInputFailed, inputPath + ": " + decoder.Error());
    if (!voice.Finish())
        return Fail(kOutputFailed, outputPath + ": " + writeError);

    const QByteArray header = WavHeader(static_cast<std::uint32_t>(dataBytes));
    errno = 0;
    if (!output.seek(0) || output.write(header) != header.size() || !output.flush())
        return Fail(kOutputFailed, outputPath + ": " + WriteProblem(output));
    // Every byte must be on the disk before the file takes OUT's place.
    if (output.size() != header.size() + dataBytes)
        return Fail(kOutputFailed, outputPath + ": the file was cut short (is the disk full?)");
    errno = 0;
    if (!output.commit())
        return Fail(kOutputFailed, outputPath + ": " + WriteProblem(output));
    return kOk;
}
