/*
 * Exercises the sample conversion helpers and the pitch mapping. FloatToPcm16 must cut toward zero
 * and clamp to the 16-bit range, with NaN giving 0. Pcm16ToFloats followed by FloatsToPcm16 must
 * give back each of the 65536 values unchanged. PitchFactorForLevel must map levels -15..15 onto
 * factors (15 + level) / 15; for example, level 6 gives 21/15 = 1.4 and level -15 gives 0.
 */
#include "voice/SampleConversion.h"
#include "voice/PitchShift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

TEST(SampleConversion, TruncatesTowardZeroAndSaturates)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct TCase
    {
        float sample;
        std::int16_t expected;
    };
    // Infinities clamp like any other out-of-range value, while both signs of NaN land on 0 rather
    // than on either limit.
    const TCase cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {0.99f, 0},
        {-0.99f, 0},
        {1.5f, 1},
        {-1.5f, -1},
        {-2.99f, -2},
        {32766.9f, 32766},
        {32767.0f, 32767},
        {32767.9f, 32767},
        {32768.0f, 32767}, // would wrap to -32768 if only the low 16 bits were kept
        {40000.0f, 32767},
        {-32767.5f, -32767},
        {-32768.0f, -32768},
        {-32768.9f, -32768},
        {-32769.0f, -32768}, // would wrap to +32767
        {-70000.0f, -32768},
        {3.0e9f, 32767},
        {-3.0e9f, -32768},
        {std::numeric_limits<float>::max(), 32767},
        {std::numeric_limits<float>::lowest(), -32768},
        {std::numeric_limits<float>::denorm_min(), 0},
        {inf, 32767},
        {-inf, -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Voice::FloatToPcm16(c.sample), c.expected) << c.sample;
}

TEST(SampleConversion, BlocksRoundTripEveryPcmValue)
{
    std::vector<std::int16_t> pcm;
    // The counter is an int because an int16 counter could never pass 32767 and the loop would not
    // end.
    for (int value = -32768; value <= 32767; ++value)
        pcm.push_back(static_cast<std::int16_t>(value));
    std::vector<float> samples(pcm.size());
    // Whole blocks are converted at once, so a block function that differed from the single-sample
    // conversion would show here as a mismatch in the round trip.
    Voice::Pcm16ToFloats(pcm.data(), samples.data(), pcm.size());
    std::vector<std::int16_t> back(pcm.size());
    Voice::FloatsToPcm16(samples.data(), back.data(), samples.size());
    EXPECT_EQ(back, pcm);
}

TEST(SampleConversion, LevelGivesTheChangerFactor)
{
    EXPECT_EQ(Voice::PitchFactorForLevel(-15), 0.0f);
    EXPECT_EQ(Voice::PitchFactorForLevel(0), 1.0f);
    EXPECT_EQ(Voice::PitchFactorForLevel(15), 2.0f);
    EXPECT_EQ(Voice::PitchFactorForLevel(6), 21.0f / 15.0f);
    EXPECT_EQ(Voice::PitchFactorForLevel(-6), 9.0f / 15.0f);
}
