#pragma once

// Figures of the call audio path and the voice test, fixed by the peer (16-bit
// mono PCM at 16 kHz) and by the pitch shifter's fixed-size state.
namespace Voice {

inline constexpr int kCallSampleRate = 16000;
inline constexpr int kCallFrameSize = 512;
inline constexpr int kCallOversampling = 8;
inline constexpr int kEffectOversampling = 4; // while a sound effect plays
inline constexpr int kVoiceTestOversampling = 16;
inline constexpr int kCallBlockSamples = 320; // 20 ms, a typical socket read

// The shifter's arrays hold one frame of at most this many samples.
inline constexpr int kMaxFrameSize = 8192;

inline constexpr int kMinPitchLevel = -15;
inline constexpr int kMaxPitchLevel = 15;

// The pitch factor the changer's level stands for: 0 at -15, 1 at 0, 2 at +15.
inline float PitchFactorForLevel(int level)
{
    return static_cast<float>(level + 15) / 15.0f;
}

} // namespace Voice
