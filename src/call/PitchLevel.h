#pragma once

// The voice level of the changer: what the user picks, what the settings keep,
// and the pitch factor a level stands for.
namespace PitchLevel {

// The levels the user can pick (the changer panel, quorvix-voice).
constexpr int kMin = -15;
constexpr int kMax = 15;
// Stored levels outside this range are read back as 0; inside it a level is
// kept as it is, even beyond what the user can pick.
constexpr int kMinStored = -20;
constexpr int kMaxStored = 20;
// The factor grows by 1 every kScale levels: 0 at -15, 1 at 0, 2 at +15.
constexpr float kScale = 15.0f;

constexpr float Factor(int level)
{
    return static_cast<float>(level - kMin) / kScale;
}

} // namespace PitchLevel
