/*
 * Builds and checks test audio. Tone makes interleaved 16-bit samples, ToBytes and FromBytes
 * convert them to and from little-endian bytes, and WriteWav wraps those bytes in a 44-byte PCM
 * WAV header. Encode turns such a WAV into another format by running ffmpeg. MeasureFrequency
 * finds the strongest tone in decoded samples by scanning Goertzel power from coarse to fine, and
 * Cents compares two frequencies.
 */
#include "AudioFixtures.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <cmath>
#include <numbers>

namespace AudioFixtures {

Samples Tone(double frequency, double seconds, int sampleRate, double amplitude, int channels)
{
    // Frames are rounded: 0.5 s at 44100 Hz gives 22050 frames, each holding one sample per
    // channel.
    const auto frames = static_cast<size_t>(std::lround(seconds * sampleRate));
    Samples samples;
    samples.reserve(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        // The phase depends only on the frame index, so every channel of a frame gets the same
        // value.
        const double value = amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / sampleRate);
        for (int channel = 0; channel < channels; ++channel)
            samples.push_back(std::int16_t(std::lround(value)));
    }
    return samples;
}

QByteArray ToBytes(const Samples& samples)
{
    // Two bytes per sample, written little-endian whatever the host's byte order.
    QByteArray bytes(qsizetype(samples.size() * 2), '\0');
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<std::int16_t>(samples[i], bytes.data() + i * 2);
    return bytes;
}

Samples FromBytes(const QByteArray& bytes)
{
    // Integer division drops a trailing odd byte.
    Samples samples(size_t(bytes.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<std::int16_t>(bytes.constData() + i * 2);
    return samples;
}

bool WriteWav(const QString& path, const Samples& samples, int sampleRate, int channels)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray data = ToBytes(samples);
    QByteArray header(44, '\0');
    char* h = header.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the remaining 36 header bytes plus
    // the data.
    qToLittleEndian<quint32>(quint32(36 + data.size()), h + 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    // A 16-byte fmt chunk follows, with format tag 1 for PCM.
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(quint16(channels), h + 22);
    qToLittleEndian<quint32>(quint32(sampleRate), h + 24);
    // Byte rate and block align follow from 2 bytes per sample; for example, 44100 Hz stereo gives
    // 176400 bytes per second and 4 bytes per frame.
    qToLittleEndian<quint32>(quint32(sampleRate * channels * 2), h + 28);
    qToLittleEndian<quint16>(quint16(channels * 2), h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(data.size()), h + 40);
    // Succeeds only if both writes are complete.
    return file.write(header) == header.size() && file.write(data) == data.size();
}

QString Encode(const QString& sourceWav, const QString& target)
{
    // The text after the last dot picks the codec, and an unknown extension, or none at all, falls
    // back to 16-bit PCM.
    const QString extension = target.section('.', -1).toLower();
    QStringList codec;
    if (extension == "mp3")
        codec = {"-c:a", "libmp3lame", "-b:a", "128k"};
    else if (extension == "wma")
        codec = {"-c:a", "wmav2", "-b:a", "128k"};
    else if (extension == "flac")
        codec = {"-c:a", "flac"};
    else if (extension == "ogg")
        codec = {"-c:a", "libvorbis", "-q:a", "5"};
    else
        codec = {"-c:a", "pcm_s16le"};
    QProcess ffmpeg;
    // Merged channels put ffmpeg's error output into readAll, which supplies the failure message.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", sourceWav} +
                               codec + QStringList{target});
    // A timeout after 60 seconds, a crash or a non-zero exit code all count as failure.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return "ffmpeg failed: " + QString::fromUtf8(ffmpeg.readAll());
    return {};
}

namespace {

double Power(const Samples& samples, int sampleRate, double frequency)
{
    // Goertzel over a Hann-windowed signal.
    const size_t count = samples.size();
    const double omega = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double coefficient = 2.0 * std::cos(omega);
    double previous = 0, beforePrevious = 0;
    for (size_t i = 0; i < count; ++i) {
        // The Hann weight is 0 at the first sample and rises to 1 in the middle of the signal.
        const double weight = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(count));
        const double current = weight * samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // The squared magnitude of the Goertzel result at the chosen frequency.
    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

} // namespace

double MeasureFrequency(const Samples& samples, int sampleRate, double low, double high)
{
    // Empty input gives 0 rather than low.
    if (samples.empty())
        return 0;
    double best = low;
    double step = 1.0;
    double from = low, to = high;
    // Four rounds narrow the search with steps of 1, 0.1, 0.01 and 0.001 Hz, and each round scans
    // one step either side of the previous best. For a 440 Hz tone scanned from 400 to 500, the
    // second round covers 439 to 441.
    for (int round = 0; round < 4; ++round) {
        double bestPower = -1;
        for (double frequency = from; frequency <= to; frequency += step) {
            const double power = Power(samples, sampleRate, frequency);
            if (power > bestPower) {
                bestPower = power;
                best = frequency;
            }
        }
        from = best - step;
        to = best + step;
        step /= 10;
    }
    return best;
}

double Cents(double a, double b)
{
    // A ratio of 2 is 1200 cents, so Cents(880, 440) is 1200, and equal frequencies give 0.
    return 1200.0 * std::log2(a / b);
}

} // namespace AudioFixtures
