/*
 * Converts between float samples on the 16-bit scale and 16-bit PCM; the two array functions apply
 * the one-sample rules to each element in turn and check neither pointers nor count.
 */
#include "SampleConversion.h"

namespace Voice {

std::int16_t FloatToPcm16(float sample)
{
    // Comparisons first: converting an out-of-range float to an integer is undefined.
    if (sample != sample)
        return 0;
    if (sample >= 32767.0f)
        return 32767;
    if (sample <= -32768.0f)
        return -32768;
    // In range here, so the cast only truncates toward zero: 12.9 gives 12 and -12.9 gives -12.
    return static_cast<std::int16_t>(static_cast<int>(sample));
}

void FloatsToPcm16(const float* samples, std::int16_t* pcm, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        pcm[i] = FloatToPcm16(samples[i]);
}

void Pcm16ToFloats(const std::int16_t* pcm, float* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(pcm[i]);
}

} // namespace Voice
