// quorvix-pitch-meter FILE [FROM_SECONDS [TO_SECONDS]]
//
// Prints the frequency of the strongest tone between 50 and 1000 Hz in a sound
// file (any format the sound effects read), to 0.01 Hz, measured from
// FROM_SECONDS (default 0.5) to TO_SECONDS (default the end). The demo uses it to show the pitch the
// call partner heard beside the pitch of the microphone.

#include "call/CallAudioFormat.h"
#include "voice/AudioFileDecoder.h"

#include <QCoreApplication>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

double Power(const std::vector<float>& samples, double frequency)
{
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / CallAudio::kSampleRate);
    double previous = 0, beforePrevious = 0;
    for (const float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2 || arguments.size() > 4) {
        std::fprintf(stderr, "usage: quorvix-pitch-meter FILE [FROM_SECONDS [TO_SECONDS]]\n");
        return 1;
    }
    bool ok = true;
    const double from = arguments.size() >= 3 ? arguments[2].toDouble(&ok) : 0.5;
    bool toOk = true;
    const double to = arguments.size() == 4 ? arguments[3].toDouble(&toOk) : -1;
    if (!ok || !toOk || from < 0 || (arguments.size() == 4 && to <= from)) {
        std::fprintf(stderr, "quorvix-pitch-meter: FROM_SECONDS and TO_SECONDS must be seconds, FROM before TO\n");
        return 1;
    }
    const auto decoded = TAudioFileDecoder::DecodeFile(arguments[1], nullptr, CallAudio::kMaxEffectBytes);
    if (!decoded.ok) {
        std::fprintf(stderr, "quorvix-pitch-meter: %s\n", decoded.error.toLocal8Bit().constData());
        return 2;
    }
    const qsizetype first = qsizetype(from * CallAudio::kSampleRate);
    qsizetype count = decoded.pcm.size() / CallAudio::kBytesPerSample;
    if (to > 0)
        count = std::min(count, qsizetype(to * CallAudio::kSampleRate));
    if (count - first < CallAudio::kSampleRate / 10) {
        std::fprintf(stderr, "quorvix-pitch-meter: less than 0.1 s of sound to measure\n");
        return 2;
    }
    // A Hann window keeps the neighbouring tones from pulling the peak.
    std::vector<float> samples(size_t(count - first));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double weight = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(samples.size()));
        samples[i] = float(weight * qFromLittleEndian<qint16>(decoded.pcm.constData() + (first + qsizetype(i)) * 2));
    }
    double best = 50, step = 1, low = 50, high = 1000;
    for (int round = 0; round < 4; ++round) {
        double bestPower = -1;
        for (double frequency = low; frequency <= high; frequency += step) {
            const double power = Power(samples, frequency);
            if (power > bestPower) {
                bestPower = power;
                best = frequency;
            }
        }
        low = best - step;
        high = best + step;
        step /= 10;
    }
    std::printf("%.2f\n", best);
    return 0;
}
