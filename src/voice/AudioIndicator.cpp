/*
 * Measures the level of 8 frequency bands from a recording device without keeping the sound. The
 * constructor builds a Hann window, maps the band edges to FFT bin ranges and sets up FFmpeg's
 * real FFT. SetMeasuring makes the device through the factory and routes its DataReady to Feed.
 * Feed collects samples into non-overlapping windows of 512, and Analyse turns each full window
 * into levels for the callback.
 */
#include "AudioIndicator.h"

#include "audio/AudioDevice.h"
#include "call/CallAudioFormat.h"

#include <QtEndian>
#include <cmath>
#include <numbers>

extern "C" {
#include <libavutil/tx.h>
}

TAudioIndicator::TAudioIndicator(Callback callback, QObject* parent)
    : QObject(parent), callback(std::move(callback)), window(kWindowSize), samples(kWindowSize), windowed(kWindowSize),
      spectrum(kWindowSize + 2)
{
    deviceFactory = [] { return AudioDevices::CreateInput({}, CallAudio::kSampleRate); };
    for (int k = 0; k < kWindowSize; ++k)
        window[k] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / kWindowSize));
    // At a sample rate of 16000, each bin is 31.25 Hz wide. Band 0 then spans bins 1 to 3, and
    // band 1 starts at round(125 / 31.25) = 4. The last computed edge is discarded, and the final
    // end of 257 keeps the Nyquist bin 256 in band 7.
    const double binWidth = double(CallAudio::kSampleRate) / kWindowSize;
    int start = 1; // bin 0 is the offset, not sound
    for (int band = 0; band < kBandCount; ++band) {
        bandStartBins.push_back(start);
        start = int(std::lround(kBandEdges[band] / binWidth));
    }
    bandStartBins.push_back(kWindowSize / 2 + 1);
    const float scale = 1.0f;
    // Without a transform, Analyse returns early and the callback is never called.
    if (av_tx_init(&transform, &transformFunction, AV_TX_FLOAT_RDFT, 0, kWindowSize, &scale, AV_TX_UNALIGNED) < 0)
        transform = nullptr;
}

TAudioIndicator::~TAudioIndicator()
{
    SetMeasuring(false);
    av_tx_uninit(&transform);
}

bool TAudioIndicator::SetMeasuring(bool on)
{
    if (on == IsMeasuring())
        return true;
    if (!on) {
        device->Stop();
        device.reset();
        // Clearing filled keeps a partial window from being mixed with a later capture.
        filled = 0;
        return true;
    }
    std::unique_ptr<TAudioInputDevice> created = deviceFactory ? deviceFactory() : nullptr;
    if (!created)
        return false;
    // Connected before Start so the first data is not missed. If Start fails, created is destroyed
    // and the connection goes with it.
    connect(created.get(), &TAudioInputDevice::DataReady, this, &TAudioIndicator::Feed);
    if (!created->Start())
        return false;
    device = std::move(created);
    return true;
}

void TAudioIndicator::Feed(const QByteArray& pcm)
{
    // A trailing odd byte is ignored.
    const qsizetype count = pcm.size() / CallAudio::kBytesPerSample;
    const char* bytes = pcm.constData();
    for (qsizetype i = 0; i < count; ++i) {
        samples[filled++] = float(qFromLittleEndian<qint16>(bytes + i * CallAudio::kBytesPerSample));
        if (filled == kWindowSize) {
            Analyse();
            filled = 0;
        }
    }
}

void TAudioIndicator::Analyse()
{
    if (!transform)
        return;
    for (int k = 0; k < kWindowSize; ++k)
        windowed[k] = samples[k] * window[k];
    // The real FFT writes 257 interleaved (re, im) pairs, which is why spectrum holds kWindowSize
    // + 2 floats.
    transformFunction(transform, spectrum.data(), windowed.data(), sizeof(float));

    // A sine of amplitude A spreads A * N / 4 over the Hann window's 1.5 bins
    // of noise bandwidth, so a band's power gives back the amplitude it holds.
    Levels levels{};
    for (int band = 0; band < kBandCount; ++band) {
        double power = 0;
        for (int bin = bandStartBins[band]; bin < bandStartBins[band + 1]; ++bin) {
            const double re = spectrum[2 * bin];
            const double im = spectrum[2 * bin + 1];
            power += re * re + im * im;
        }
        const double amplitude = 4.0 * std::sqrt(power / 1.5) / kWindowSize;
        double level = 0;
        if (amplitude > 0) {
            const double decibels = 20.0 * std::log10(amplitude / 32768.0);
            // Maps -60 dB to 0 and 0 dB to 100. Example: -30 dB gives (−30 + 60) / 60 * 100 = 50.
            level = (decibels - kFloorDecibels) / -kFloorDecibels * kMaxLevel;
        }
        levels[band] = int(std::lround(std::clamp(level, 0.0, double(kMaxLevel))));
    }
    if (callback)
        callback(levels);
}
