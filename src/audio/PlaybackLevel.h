#pragma once

#include <cstdint>

// Keeps a played stream's queue near a set level when the writer and the
// sound card run at the same rate but not in step. Such a queue only ever
// grows: every late block that arrives together with the next one adds its
// length for good, and a queue that ran dry starts again from nothing. So,
// before each block is written, the queue is measured and, while the block is
// quiet, trimmed back or topped up with silence; a queue past its level by
// more than the hard limit is trimmed even in speech, as a growing delay is
// worse than a few short skips. No block loses more than a quarter of itself unless
// the queue is more than 100 ms too long (a sound server that started its
// sink with a long latency leaves that much): then whole blocks are left out,
// a short gap instead of seconds of broken speech.
// The level itself follows the machine: each time the stream runs dry it
// rises by 4 ms (up to its ceiling), and after every 2 seconds without it
// sinks by 1 ms back towards where it started. The way back is quick because
// most dry runs come from the sound server's capture stalling for 20 ms or
// more now and then, which no level that keeps the delay low would cover.
class TPlaybackLevel
{
public:
    // levelBytes: the queue wanted before a block is written. slackBytes: how
    // far it may stray before it is set right in a quiet block.
    // hardLimitBytes: past level + this, it is set right in any block.
    // ceilingBytes: the highest the level rises to. 16-bit mono at 16 kHz.
    TPlaybackLevel(int levelBytes, int slackBytes, int hardLimitBytes, int ceilingBytes);

    // What to do with the next block.
    struct Step
    {
        int skipBytes = 0;    // leave out this many bytes from the block's start
        int silenceBytes = 0; // play this much silence before the block
    };
    // queuedBytes: what is queued and not yet played, negative when unknown;
    // blockBytes: the block's size; peak: its loudest sample's magnitude
    // (0..32768). Counts the block for the level's way back down.
    Step Next(std::int64_t queuedBytes, int blockBytes, int peak);
    // The stream ran dry.
    void RanDry();
    int Level() const { return level; }

    // The most a block is cut by when the queue is too long by tooLongBytes.
    static int MaxSkip(int blockBytes, std::int64_t tooLongBytes)
    {
        return tooLongBytes > kWholeBlocksPastBytes ? blockBytes & ~1 : blockBytes / 4 & ~1;
    }
    static constexpr std::int64_t kWholeBlocksPastBytes = 100 * 32;
    // A block this loud or quieter may be cut or stretched with silence.
    static constexpr int kQuietPeak = 1000;
    static constexpr int kRiseBytes = 4 * 32;
    static constexpr int kSinkBytes = 1 * 32;
    static constexpr std::int64_t kSinkAfterBytes = 2 * 32000;

    // The loudest magnitude in 16-bit little-endian samples.
    static int Peak(const char* data, std::int64_t size);

private:
    int baseLevel;
    int level;
    int slack;
    int hardLimit;
    int ceiling;
    // Bytes written since the stream last ran dry or the level last sank.
    std::int64_t calmBytes = 0;
};
