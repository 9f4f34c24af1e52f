// The played queue of the virtual microphone kept at its level: what is cut
// and what is added before a block, and a queue fed late and early by a
// writer out of step with the sound card.
#include "audio/PlaybackLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int kMs = 32; // bytes per millisecond at 16 kHz mono 16-bit
constexpr int kBlock = 20 * kMs;
constexpr int kLoud = 20000;
constexpr int kQuiet = 200;

struct StepCase
{
    const char* what;
    std::int64_t queued;
    int peak;
    int skip;
    int silence;
};

TEST(PlaybackLevel, StepsForOneBlock)
{
    TPlaybackLevel level(8 * kMs, 4 * kMs, kBlock, 40 * kMs);
    const StepCase cases[] = {
        {"at the level", 8 * kMs, kQuiet, 0, 0},
        {"within the slack, above", 12 * kMs, kQuiet, 0, 0},
        {"within the slack, below", 4 * kMs, kQuiet, 0, 0},
        {"too full, quiet: cut back to the level", 12 * kMs + 2, kQuiet, 4 * kMs + 2, 0},
        {"too full, quiet: cut by a quarter block at most", 26 * kMs, kQuiet, 5 * kMs, 0},
        {"too full, speech: left alone", 27 * kMs, kLoud, 0, 0},
        {"a block past the limit, speech: cut anyway", 30 * kMs, kLoud, 5 * kMs, 0},
        {"100 ms too full: a quarter block at most", 108 * kMs, kLoud, 5 * kMs, 0},
        {"more than 100 ms too full: the whole block", 109 * kMs, kLoud, kBlock, 0},
        {"too empty, quiet: silence up to the level", 1 * kMs, kQuiet, 0, 7 * kMs},
        {"too empty, speech: nothing stretched", 1 * kMs, kLoud, 0, 0},
        {"the quiet bound itself counts as quiet", 26 * kMs, TPlaybackLevel::kQuietPeak, 5 * kMs, 0},
        {"odd byte counts stay on whole samples", 8 * kMs + 4 * kMs + 3, kQuiet, 4 * kMs + 2, 0},
        {"nothing measured", -1, kQuiet, 0, 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TPlaybackLevel::Step step = level.Next(c.queued, kBlock, c.peak);
        EXPECT_EQ(step.skipBytes, c.skip);
        EXPECT_EQ(step.silenceBytes, c.silence);
    }
    EXPECT_EQ(level.Next(30 * kMs, 0, kQuiet).skipBytes, 0) << "an empty block";
    // Short blocks: a queue 40 ms too long is many blocks too long, yet still
    // far from a restarted server's backlog; speech loses a quarter block.
    EXPECT_EQ(level.Next(48 * kMs, 5 * kMs, kLoud).skipBytes, 5 * kMs / 4);
}

// A machine too busy for the level: each time the stream runs dry the level
// rises, to its ceiling at most, and sinks back a millisecond every quiet two
// seconds, never below where it started.
TEST(PlaybackLevel, LevelRisesWhenTheStreamRunsDryAndSinksBackSlowly)
{
    TPlaybackLevel level(8 * kMs, 4 * kMs, kBlock, 40 * kMs);
    level.RanDry();
    EXPECT_EQ(level.Level(), 12 * kMs);
    // The new level holds: a queue of 12 ms is left alone, one of 5 topped up.
    EXPECT_EQ(level.Next(12 * kMs, kBlock, kQuiet).skipBytes, 0);
    EXPECT_EQ(level.Next(5 * kMs, kBlock, kQuiet).silenceBytes, 7 * kMs);
    for (int i = 0; i < 20; ++i)
        level.RanDry();
    EXPECT_EQ(level.Level(), 40 * kMs);

    const auto blocksFor = [](int seconds) { return seconds * 50; };
    for (int i = 0; i < blocksFor(2) - 1; ++i)
        level.Next(-1, kBlock, kLoud);
    EXPECT_EQ(level.Level(), 40 * kMs) << "not before two seconds";
    level.Next(-1, kBlock, kLoud);
    EXPECT_EQ(level.Level(), 39 * kMs);
    level.RanDry();
    for (int i = 0; i < blocksFor(2) - 1; ++i)
        level.Next(-1, kBlock, kLoud);
    EXPECT_EQ(level.Level(), 40 * kMs) << "running dry starts the two seconds again";
    for (int i = 0; i < blocksFor(1000); ++i)
        level.Next(-1, kBlock, kLoud);
    EXPECT_EQ(level.Level(), 8 * kMs);
}

TEST(PlaybackLevel, PeakReadsLittleEndianSamples)
{
    const std::vector<std::int16_t> samples = {3, -7, 1200, -32768, 5};
    const auto* bytes = reinterpret_cast<const char*>(samples.data());
    EXPECT_EQ(TPlaybackLevel::Peak(bytes, 6), 1200);
    EXPECT_EQ(TPlaybackLevel::Peak(bytes, 8), 32768);
    EXPECT_EQ(TPlaybackLevel::Peak(bytes, 7), 1200) << "a trailing half sample is not read";
    EXPECT_EQ(TPlaybackLevel::Peak(bytes, 0), 0);
}

// A card that plays 20 ms every 20 ms and, once run dry, waits for a block
// before it starts again; a writer that is now and then a block or two late
// and then hands over what it owes at once. Without the level the queue keeps
// what every such stall left behind; with it the queue is back within the
// slack in the pauses, and speech is never cut.
struct Card
{
    std::int64_t queued = 8 * kMs;
    bool running = true;

    void Play()
    {
        if (!running && queued >= kBlock)
            running = true;
        if (!running)
            return;
        queued -= std::min<std::int64_t>(queued, kBlock);
        running = queued > 0;
    }
};

TEST(PlaybackLevel, LateBlocksDoNotAddUpToDelay)
{
    TPlaybackLevel level(8 * kMs, 4 * kMs, kBlock, 40 * kMs);
    Card controlled, uncontrolled;
    int owed = 0;
    int stallLeft = 0;
    for (int step = 0; step < 3000; ++step) {
        // One second of speech, one of pause; a stall of one or two blocks
        // every 1.3 seconds, after which the writer hands over what it owes.
        const bool speech = (step / 50) % 2 == 0;
        if (step % 130 == 0)
            stallLeft = 2;
        else if (step % 65 == 0)
            stallLeft = 1;
        ++owed;
        if (stallLeft > 0) {
            --stallLeft;
        } else {
            for (; owed > 0; --owed) {
                const TPlaybackLevel::Step next = level.Next(controlled.queued, kBlock, speech ? kLoud : kQuiet);
                if (speech && next.skipBytes > 0) {
                    EXPECT_GT(controlled.queued, 8 * kMs + kBlock) << "speech cut at step " << step;
                }
                controlled.queued += next.silenceBytes + kBlock - next.skipBytes;
                uncontrolled.queued += kBlock;
            }
        }
        // By the end of each pause the queue is back (after this step's writes).
        if (!speech && step % 50 == 49) {
            EXPECT_LE(controlled.queued, 12 * kMs + kBlock) << "step " << step;
        }
        controlled.Play();
        uncontrolled.Play();
    }
    EXPECT_GE(uncontrolled.queued, 20 * kMs) << "the stalls in the simulation must really leave a longer queue";
}

} // namespace
