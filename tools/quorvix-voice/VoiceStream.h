#pragma once

#include "voice/VoiceChain.h"

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <vector>

// Changes a stream of 16-bit mono samples at 16 kHz the way a call changes the
// voice: blocks of 20 ms through a call's voice chain (frame 512, oversampling
// 8). The shifter's delay of one frame is taken out (that much silence is fed
// after the sound and as much dropped from the front), so the output lines up
// with the input and is exactly as long. Memory stays the same whatever the length.
class TVoiceStream
{
public:
    static constexpr int kBlockSamples = 320; // 20 ms

    // Receives the changed sound as little-endian bytes; false stops the stream.
    using Writer = std::function<bool(const char* bytes, std::int64_t count)>;

    TVoiceStream(int level, Writer writer);

    // Little-endian samples; a whole number of them. False when the writer failed.
    bool Feed(const char* pcm, std::int64_t bytes);
    // Flushes the last samples. False when the writer failed.
    bool Finish();

private:
    bool ShiftBlock();

    const int level;
    Writer writer;
    TVoiceChain chain;
    std::vector<std::int16_t> block;
    std::vector<char> bytes;
    int filled = 0;
    std::int64_t inputSamples = 0;
    std::int64_t shiftedSamples = 0;
};
