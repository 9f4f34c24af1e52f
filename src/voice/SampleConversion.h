#pragma once

#include <cstddef>
#include <cstdint>

// The one conversion between the shifter's float samples (on the scale of
// 16-bit integers) and 16-bit PCM, for every place of the audio path.
namespace Voice {

// Truncates toward zero and saturates at -32768 and 32767; NaN gives 0. Defined
// for every float: a loud sample never wraps round to the opposite sign.
std::int16_t FloatToPcm16(float sample);

void FloatsToPcm16(const float* samples, std::int16_t* pcm, std::size_t count);
void Pcm16ToFloats(const std::int16_t* pcm, float* samples, std::size_t count);

} // namespace Voice
