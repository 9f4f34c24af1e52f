/*
 * Provides generated signals and measurements for the voice tests. A seeded random source drives
 * SpeechLike, so a given seed always yields the same samples. Sine and Tones give steady or
 * gliding tones. SpeechLike passes a smoothed pitch pulse train, or noise, through three two-pole
 * resonators, with an envelope for pauses. On the measuring side, ToneAmplitude is a single
 * Hann-windowed DFT bin, DominantFrequency scans and then refines that bin's peak, and Cents and
 * DifferenceDb compare results.
 */
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

// Generated audio for the voice tests and benchmarks: tones, and a speech-like
// signal (a pulse train with moving pitch through moving formants, noisy
// consonants and pauses). Deterministic on every platform.
namespace TestSignals {

class TRandom
{
public:
    // The seed is multiplied and offset by one, so seed 0 still starts from a nonzero state, which
    // shift-and-xor steps need to move at all.
    explicit TRandom(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Uniform in [0, 1).
    double Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    std::uint64_t state;
};

inline std::vector<float> Sine(double frequency, double amplitude, int count, double sampleRate = 16000.0)
{
    std::vector<float> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate));
    return samples;
}

// A few tones that come and go, with a slow glide: steady partials for the
// pitch, changes for the phase tracking.
inline std::vector<float> Tones(double seconds, double sampleRate = 16000.0)
{
    const int count = static_cast<int>(seconds * sampleRate);
    std::vector<float> samples(count);
    double phase[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i) {
        const double t = i / sampleRate;
        const double base = 180.0 + 60.0 * std::sin(2.0 * std::numbers::pi * 0.05 * t);
        // base glides 120..240 Hz over a 20-second cycle. The second partial sits at 2.5 × base,
        // and the third sweeps 600..1400 Hz.
        const double frequencies[3] = {base, 2.5 * base, 1000.0 + 400.0 * std::sin(2.0 * std::numbers::pi * 0.11 * t)};
        const double levels[3] = {6000.0, 3000.0 * (0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * 0.3 * t)), 2000.0};
        double value = 0.0;
        for (int p = 0; p < 3; ++p) {
            // Phase is accumulated rather than computed from t, because the frequencies change:
            // integrating keeps each partial continuous as it glides.
            phase[p] += 2.0 * std::numbers::pi * frequencies[p] / sampleRate;
            value += levels[p] * std::sin(phase[p]);
        }
        samples[i] = static_cast<float>(value);
    }
    return samples;
}

inline std::vector<float> SpeechLike(double seconds, std::uint64_t seed = 1, double sampleRate = 16000.0)
{
    const int count = static_cast<int>(seconds * sampleRate);
    std::vector<float> samples(count);
    TRandom random(seed);
    // Two-pole resonators for three formants.
    double state[3][2] = {};
    double formant[3] = {500.0, 1500.0, 2500.0};
    double targetFormant[3] = {500.0, 1500.0, 2500.0};
    double glottalPhase = 0.0;
    double pitch = 120.0;
    double targetPitch = 120.0;
    double envelope = 0.0;
    int segmentLeft = 0;
    bool voiced = true;
    bool pause = false;
    for (int i = 0; i < count; ++i) {
        if (segmentLeft-- <= 0) {
            // A segment lasts 0.08..0.30 s, that is 1280..4800 samples at 16 kHz. kind below 0.12
            // is a pause (which is also unvoiced), 0.12..0.3 is noise, and from 0.3 on it is
            // voiced.
            segmentLeft = static_cast<int>((0.08 + 0.22 * random.Next()) * sampleRate);
            const double kind = random.Next();
            pause = kind < 0.12;
            voiced = kind >= 0.3;
            targetPitch = 90.0 + 140.0 * random.Next();
            targetFormant[0] = 300.0 + 600.0 * random.Next();
            targetFormant[1] = 900.0 + 1400.0 * random.Next();
            targetFormant[2] = 2200.0 + 1200.0 * random.Next();
        }
        // One-pole smoothing per sample. Pitch settles with a time constant of 2000 samples (0.125
        // s at 16 kHz), formants over 500 samples and the envelope over about 333.
        pitch += (targetPitch - pitch) * 0.0005;
        for (int f = 0; f < 3; ++f)
            formant[f] += (targetFormant[f] - formant[f]) * 0.002;
        envelope += ((pause ? 0.0 : 1.0) - envelope) * 0.003;

        glottalPhase += pitch / sampleRate;
        double excitation;
        if (voiced) {
            if (glottalPhase >= 1.0)
                glottalPhase -= 1.0;
            // A half-sine pulse over the first 40% of each period has a mean of about 0.8/π ≈
            // 0.255, so subtracting 0.25 roughly centres the train on zero.
            excitation = glottalPhase < 0.4 ? std::sin(std::numbers::pi * glottalPhase / 0.4) : 0.0;
            excitation = excitation - 0.25 + 0.05 * (random.Next() - 0.5);
        } else {
            excitation = 0.6 * (random.Next() - 0.5);
        }
        double value = 0.0;
        for (int f = 0; f < 3; ++f) {
            // The pole radius comes from bandwidths of 60, 100 and 140 Hz; at 60 Hz and 16 kHz it
            // is exp(-π·60/16000) ≈ 0.988.
            const double radius = std::exp(-std::numbers::pi * (60.0 + 40.0 * f) / sampleRate);
            const double angle = 2.0 * std::numbers::pi * formant[f] / sampleRate;
            // Two-pole resonator: y = x + 2r·cos(θ)·y1 − r²·y2, with the last two outputs kept in
            // state.
            const double y = excitation + 2.0 * radius * std::cos(angle) * state[f][0] - radius * radius * state[f][1];
            state[f][1] = state[f][0];
            state[f][0] = y;
            // Higher formants get weights of 1, 0.7 and 0.4, and (1 − r) scales down the gain of
            // the narrow resonances.
            value += y * (1.0 - 0.3 * f) * (1.0 - radius);
        }
        samples[i] = static_cast<float>(9000.0 * envelope * value);
    }
    return samples;
}

// Amplitude of the component at frequency, over a Hann-windowed stretch.
inline double ToneAmplitude(const float* samples, int count, double frequency, double sampleRate = 16000.0)
{
    std::complex<double> sum = 0.0;
    double weight = 0.0;
    // The rotor turns by one sample's worth of the analysed frequency each step, which avoids
    // computing a sine and cosine per sample.
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    std::complex<double> rotor = 1.0;
    for (int i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / count);
        sum += w * samples[i] * rotor;
        weight += w;
        rotor *= step;
        // Every 1024 samples the rotor is scaled back to unit length, so rounding in the repeated
        // products cannot change its size.
        if ((i & 1023) == 1023)
            rotor /= std::abs(rotor);
    }
    // Dividing by the window weight and doubling makes a sine of amplitude A at exactly this
    // frequency read back as about A.
    return 2.0 * std::abs(sum) / weight;
}

// Frequency of the strongest component between low and high Hz.
inline double DominantFrequency(const float* samples, int count, double low, double high, double sampleRate = 16000.0)
{
    double best = low;
    double bestAmplitude = -1.0;
    // Coarse scan in 0.5 Hz steps. The strict comparison keeps the lowest frequency when
    // amplitudes tie.
    for (double f = low; f <= high; f += 0.5) {
        const double a = ToneAmplitude(samples, count, f, sampleRate);
        if (a > bestAmplitude) {
            bestAmplitude = a;
            best = f;
        }
    }
    // Golden-section refinement around the coarse peak.
    double a = best - 0.5;
    double b = best + 0.5;
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    // Golden-section search over ±0.5 Hz around the coarse peak, assuming a single maximum there.
    // Each round keeps 0.618 of the interval, so going from 1 Hz down to 1e-4 Hz takes 20 rounds
    // of two amplitude evaluations each.
    while (b - a > 1e-4) {
        const double c = b - ratio * (b - a);
        const double d = a + ratio * (b - a);
        if (ToneAmplitude(samples, count, c, sampleRate) > ToneAmplitude(samples, count, d, sampleRate))
            b = d;
        else
            a = c;
    }
    return 0.5 * (a + b);
}

inline double Cents(double frequency, double reference)
{
    // 280 Hz against 200 Hz is 1200·log2(1.4) ≈ 583 cents; an octave is 1200.
    return 1200.0 * std::log2(frequency / reference);
}

// Energy of (a - b) against the energy of b, in dB.
inline double DifferenceDb(const std::vector<float>& a, const std::vector<float>& b)
{
    double difference = 0.0;
    double signal = 0.0;
    // Only the overlapping samples are compared, so a longer a or b is cut to the shorter length.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        difference += d * d;
        signal += static_cast<double>(b[i]) * b[i];
    }
    if (difference == 0.0)
        return -400.0;
    return 10.0 * std::log10(difference / signal);
}

} // namespace TestSignals
