/*
 * Next decides per block whether to skip or pad, from the measured queue; RanDry raises the level;
 * calm writing lowers it again.
 */
#include "PlaybackLevel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Levels are kept even so corrections stay whole 16-bit samples; the ceiling is never below the
// starting level.
TPlaybackLevel::TPlaybackLevel(int levelBytes, int slackBytes, int hardLimitBytes, int ceilingBytes)
    : baseLevel(std::max(0, levelBytes) & ~1), level(baseLevel), slack(std::max(0, slackBytes)),
      hardLimit(std::max(0, hardLimitBytes)), ceiling(std::max(baseLevel, ceilingBytes & ~1))
{
}

TPlaybackLevel::Step TPlaybackLevel::Next(std::int64_t queuedBytes, int blockBytes, int peak)
{
    Step step;
    if (blockBytes <= 0)
        return step;
    // Counted before the unknown-queue return, so the level still sinks while nothing is measured:
    // every 64000 bytes it drops 32, never below the start.
    calmBytes += blockBytes;
    if (calmBytes >= kSinkAfterBytes) {
        level = std::max(baseLevel, level - kSinkBytes);
        calmBytes = 0;
    }
    if (queuedBytes < 0)
        return step;
    // Example: level 256, slack 96, quiet block, queue 100 gives off -156 and 156 bytes of
    // silence. A loud block gets nothing unless the queue is past level plus hard limit.
    const std::int64_t off = queuedBytes - level;
    const bool quiet = peak <= kQuietPeak;
    if (off > slack && (quiet || off > hardLimit))
        step.skipBytes = int(std::min<std::int64_t>(off, MaxSkip(blockBytes))) & ~1;
    else if (-off > slack && quiet)
        step.silenceBytes = int(-off) & ~1;
    return step;
}

void TPlaybackLevel::RanDry()
{
    level = std::min(ceiling, level + kRiseBytes);
    calmBytes = 0;
}

int TPlaybackLevel::Peak(const char* data, std::int64_t size)
{
    int peak = 0;
    for (std::int64_t i = 0; i + 1 < size; i += 2) {
        std::int16_t sample = 0;
        std::memcpy(&sample, data + i, sizeof sample);
        peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}
