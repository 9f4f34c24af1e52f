/*
 * Implements the reference phase-vocoder pitch shifter. Input samples queue until a frame is full.
 * Each frame is Hann-windowed and transformed by LiteralComplexFft, and every bin's true frequency
 * is estimated from its phase advance since the previous frame. Bins then move to k times the
 * pitch factor, and the inverse transform is overlap-added into the output. All state lives in
 * member vectors sized for frames up to 8192, so phases, queues and the accumulator carry across
 * calls and across changes of the settings, and calls must come in stream order.
 */
#include "LiteralPitchShift.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

namespace {
constexpr double kPi = std::numbers::pi;
}

// Transforms frameSize interleaved complex values in place, radix 2, with no scaling. Sign -1 is
// the forward transform and +1 the inverse, so a round trip multiplies every value by frameSize,
// and the stage count assumes frameSize is a power of two.
void LiteralComplexFft(float* buffer, int frameSize, int sign)
{
    const long doubleSize = 2L * frameSize;
    // Bit-reversal permutation over the real slots of complex indices 1 to frameSize-2; the first
    // and last never move. For frameSize 4, i = 2 (index 1, binary 01) gives j = 4 (index 2,
    // binary 10), and the two swap.
    for (long i = 2; i < doubleSize - 2; i += 2) {
        long j = 0;
        for (long mask = 2; mask < doubleSize; mask <<= 1) {
            if (i & mask)
                j++;
            j <<= 1;
        }
        // Swapping only when i < j moves each pair once instead of swapping it back.
        if (i < j) {
            std::swap(buffer[i], buffer[j]);
            std::swap(buffer[i + 1], buffer[j + 1]);
        }
    }
    // Rounded log2 of frameSize: 9 stages for 512, none for 1.
    const long stages = static_cast<long>(std::log(static_cast<double>(frameSize)) / std::log(2.0) + 0.5);
    long le = 2;
    for (long stage = 0; stage < stages; ++stage) {
        // In stage s, groups span le = 2^(s+2) floats, which is 2^(s+1) complex points, and
        // butterfly partners lie le2 floats apart.
        le <<= 1;
        const long le2 = le >> 1;
        float ur = 1.0f;
        float ui = 0.0f;
        // The twiddle step is pi over half the group size in complex points: pi in the first
        // stage, pi/2 in the second.
        const float arg = static_cast<float>(kPi / static_cast<double>(le2 >> 1));
        const float wr = static_cast<float>(std::cos(static_cast<double>(arg)));
        const float wi = static_cast<float>(sign * std::sin(static_cast<double>(arg)));
        // (ur, ui) starts at 1 and is rotated by (wr, wi) after each offset j, so twiddles come by
        // recurrence rather than one sine per butterfly.
        for (long j = 0; j < le2; j += 2) {
            for (long i = j; i < doubleSize; i += le) {
                float* p1r = buffer + i;
                float* p1i = p1r + 1;
                float* p2r = p1r + le2;
                float* p2i = p2r + 1;
                // t = w * x2 as a complex product, then x2 becomes x1 - t and x1 becomes x1 + t.
                const float tr = *p2r * ur - *p2i * ui;
                const float ti = *p2r * ui + *p2i * ur;
                *p2r = *p1r - tr;
                *p2i = *p1i - ti;
                *p1r += tr;
                *p1i += ti;
            }
            // next holds the new real part so that the old ur still feeds the new imaginary part.
            const float next = ur * wr - ui * wi;
            ui = ur * wi + ui * wr;
            ur = next;
        }
    }
}

// Sizes fit the largest frame, 8192. The transform holds 8192 complex values, the phase arrays
// hold bins 0 to 4096, and outputAccumulator holds two frames so the shift by step after each
// frame stays in bounds.
TLiteralPitchShifter::TLiteralPitchShifter()
    : inputQueue(8192), outputQueue(8192), transform(16384), lastPhase(4097), phaseSum(4097), outputAccumulator(16384),
      analysisFrequency(8192), analysisMagnitude(8192), synthesisFrequency(8192), synthesisMagnitude(8192)
{
}

void TLiteralPitchShifter::Process(int sampleCount, int frameSize, int oversampling, float pitchFactor,
                                   float sampleRate, const float* input, float* output)
{
    // For frame 512 with oversampling 8 at 16000 Hz: halfSize 256, step 64, latency 448, binWidth
    // 31.25 Hz, and expected is pi/4, the phase a tone centred on bin 1 advances per step.
    const long halfSize = frameSize / 2;
    const long step = frameSize / oversampling;
    const long latency = frameSize - step;
    const double binWidth = sampleRate / static_cast<double>(frameSize);
    const double expected = 2.0 * kPi * static_cast<double>(step) / static_cast<double>(frameSize);
    // rover is zero before the first call. Starting it at latency means the first frame is
    // processed after step samples.
    if (rover == 0) {
        rover = latency;
        queueLatency = latency;
    }
    if (!initialised) {
        for (auto* array : {&inputQueue, &outputQueue, &transform, &lastPhase, &phaseSum, &outputAccumulator,
                            &analysisFrequency, &analysisMagnitude, &synthesisFrequency, &synthesisMagnitude})
            std::fill(array->begin(), array->end(), 0.0f);
        initialised = true;
    }

    for (long i = 0; i < sampleCount; ++i) {
        // Input is stored before output is written, so in-place calls read each sample first.
        // outputQueue is read with queueLatency, the latency of the frame that filled it, so a
        // change of oversampling between calls reads only the step samples that frame wrote.
        inputQueue.at(rover) = input[i];
        output[i] = outputQueue.at(rover - queueLatency);
        rover++;
        if (rover < frameSize)
            continue;
        // A frame is full. The next one comes after step more samples, and a new latency takes
        // effect only from here.
        rover = latency;
        queueLatency = latency;

        // Hann window; its weight at k = 0 is exactly zero.
        for (long k = 0; k < frameSize; ++k) {
            const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(k) / frameSize);
            transform.at(2 * k) = static_cast<float>(inputQueue.at(k) * window);
            transform.at(2 * k + 1) = 0.0f;
        }
        LiteralComplexFft(transform.data(), frameSize, -1);

        for (long k = 0; k < halfSize; ++k) {
            const double re = transform.at(2 * k);
            const double im = transform.at(2 * k + 1);
            const double magnitude = 2.0 * std::sqrt(re * re + im * im);
            const double phase = std::atan2(im, re);
            // Phase change since the previous frame, minus what a tone at the bin centre would
            // advance, leaves the deviation from the centre.
            double delta = phase - lastPhase.at(k);
            lastPhase.at(k) = static_cast<float>(phase);
            delta -= static_cast<double>(k) * expected;
            const double ratio = delta / kPi;
            // q is the truncated multiple of pi, made even by stepping odd values away from zero,
            // so subtracting q*pi wraps delta near [-pi, pi]. For example, 1.5*pi gives q = 1,
            // then 2, and delta becomes -0.5*pi. A NaN ratio gives q = 0 instead of converting NaN
            // to an integer.
            std::int64_t q = std::isnan(ratio) ? 0 : static_cast<std::int64_t>(ratio);
            if (q >= 0)
                q += q & 1;
            else
                q -= q & 1;
            delta -= kPi * static_cast<double>(q);
            // Deviation in bins: with oversampling 8, a phase deviation of 0.1*pi is 0.4 bins, so
            // bin 6 at 31.25 Hz reads 6.4 * 31.25 = 200 Hz.
            delta = oversampling * delta / (2.0 * kPi);
            analysisFrequency.at(k) = static_cast<float>(static_cast<double>(k) * binWidth + delta * binWidth);
            analysisMagnitude.at(k) = static_cast<float>(magnitude);
        }

        std::fill(synthesisMagnitude.begin(), synthesisMagnitude.end(), 0.0f);
        std::fill(synthesisFrequency.begin(), synthesisFrequency.end(), 0.0f);
        // Bin k moves to bin trunc(k * pitchFactor). Targets at or below -1, at or above
        // halfSize+1, or NaN are skipped, while targets in (-1, 0) truncate to bin 0. Magnitudes
        // landing on one bin add, and the last source's frequency wins: with factor 0.6, bins 5
        // and 6 both land on bin 3.
        for (long k = 0; k < halfSize; ++k) {
            const double target = static_cast<double>(k) * pitchFactor;
            if (!(target > -1.0 && target < static_cast<double>(halfSize + 1)))
                continue;
            const long j = static_cast<long>(target);
            synthesisMagnitude.at(j) = synthesisMagnitude.at(j) + analysisMagnitude.at(k);
            synthesisFrequency.at(j) = static_cast<float>(static_cast<double>(analysisFrequency.at(k)) * pitchFactor);
        }

        // Synthesis turns each frequency back into a phase advance per step and accumulates it in
        // phaseSum. This runs for every bin, including bins left with zero magnitude. phaseSum is
        // rounded to float each frame, and that rounding is part of the result.
        for (long k = 0; k < halfSize; ++k) {
            const double magnitude = synthesisMagnitude.at(k);
            double delta = synthesisFrequency.at(k);
            delta -= static_cast<double>(k) * binWidth;
            delta /= binWidth;
            delta = 2.0 * kPi * delta / oversampling;
            delta += static_cast<double>(k) * expected;
            phaseSum.at(k) = static_cast<float>(phaseSum.at(k) + delta);
            const double phase = phaseSum.at(k);
            transform.at(2 * k) = static_cast<float>(magnitude * std::cos(phase));
            transform.at(2 * k + 1) = static_cast<float>(magnitude * std::sin(phase));
        }
        for (long k = frameSize + 2; k < 2L * frameSize; ++k)
            transform.at(k) = 0.0f;
        LiteralComplexFft(transform.data(), frameSize, 1);

        for (long k = 0; k < frameSize; ++k) {
            const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(k) / frameSize);
            // Keeps only the real part, windowed again and scaled by 2/(halfSize*oversampling),
            // which is 1/2048 for frame 512 with oversampling 8.
            outputAccumulator.at(k) = static_cast<float>(outputAccumulator.at(k) + 2.0 * window * transform.at(2 * k) /
                                                                                       (halfSize * oversampling));
        }
        // The first step samples are complete and become the output read during the next step
        // samples. The accumulator and the input queue then shift left by step, keeping the newest
        // latency inputs for the next frame.
        for (long k = 0; k < step; ++k)
            outputQueue.at(k) = outputAccumulator.at(k);
        std::copy(outputAccumulator.begin() + step, outputAccumulator.begin() + step + frameSize,
                  outputAccumulator.begin());
        for (long k = 0; k < latency; ++k)
            inputQueue.at(k) = inputQueue.at(k + step);
    }
}
