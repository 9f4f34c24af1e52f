/*
 * Provides a radix-2 transform: a bit-reversal permutation followed by log2(frameSize) butterfly
 * stages whose twiddle factors come from a float recurrence. FillFftTwiddles reruns that same
 * recurrence, so its tables match the transform bit for bit.
 */
#include "ComplexFft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace Voice {

int FftStageCount(int frameSize)
{
    // Checks every power from 2^0 to 2^13, so 8192 is the largest size accepted.
    for (int bits = 0; bits <= 13; ++bits)
        if (frameSize == (1 << bits))
            return bits;
    return -1;
}

void FillFftTwiddles(int halfSpan, int sign, float* real, float* imaginary)
{
    // arg, wr and wi are stored as floats before use, as are ur and ui after every step.
    const float arg = static_cast<float>(std::numbers::pi / static_cast<double>(halfSpan));
    const float wr = static_cast<float>(std::cos(static_cast<double>(arg)));
    const float wi = static_cast<float>(sign * std::sin(static_cast<double>(arg)));
    float ur = 1.0f;
    float ui = 0.0f;
    // Factor j+1 is factor j times (wr, wi), so rounding errors accumulate along the stage.
    for (int j = 0; j < halfSpan; ++j) {
        real[j] = ur;
        imaginary[j] = ui;
        const float next = ur * wr - ui * wi;
        ui = ur * wi + ui * wr;
        ur = next;
    }
}

} // namespace Voice

void ComplexFft(float* buffer, int frameSize, int sign)
{
    const int stages = Voice::FftStageCount(frameSize);
    if (stages < 0)
        throw std::invalid_argument("ComplexFft: the frame size must be a power of two from 1 to 8192");
    if (sign != -1 && sign != 1)
        throw std::invalid_argument("ComplexFft: the sign must be -1 or +1");

    // Positions 0 and frameSize - 1 reverse to themselves and are skipped. Swapping only when
    // index < reversed exchanges each pair once; for 8 values, 1 swaps with 4 and 3 with 6.
    for (int index = 1; index < frameSize - 1; ++index) {
        int reversed = 0;
        for (int bit = 0; bit < stages; ++bit)
            reversed |= ((index >> bit) & 1) << (stages - 1 - bit);
        if (index < reversed) {
            std::swap(buffer[2 * index], buffer[2 * reversed]);
            std::swap(buffer[2 * index + 1], buffer[2 * reversed + 1]);
        }
    }

    for (int stage = 0; stage < stages; ++stage) {
        const int halfSpan = 1 << stage;
        const float arg = static_cast<float>(std::numbers::pi / static_cast<double>(halfSpan));
        const float wr = static_cast<float>(std::cos(static_cast<double>(arg)));
        const float wi = static_cast<float>(sign * std::sin(static_cast<double>(arg)));
        float ur = 1.0f;
        float ui = 0.0f;
        for (int j = 0; j < halfSpan; ++j) {
            for (int i = j; i < frameSize; i += 2 * halfSpan) {
                float* p1 = buffer + 2 * i;
                float* p2 = buffer + 2 * (i + halfSpan);
                // t = w · p2; then p2 = p1 - t and p1 = p1 + t.
                const float tr = p2[0] * ur - p2[1] * ui;
                const float ti = p2[0] * ui + p2[1] * ur;
                p2[0] = p1[0] - tr;
                p2[1] = p1[1] - ti;
                p1[0] += tr;
                p1[1] += ti;
            }
            // The twiddle turns only after every block has used it, matching FillFftTwiddles step
            // for step.
            const float next = ur * wr - ui * wi;
            ui = ur * wi + ui * wr;
            ur = next;
        }
    }
}
