/*
 * Buffers incoming little-endian samples into 320-sample blocks and runs each full block through
 * the voice chain. It writes only the output samples that line up with input samples. Feed fills
 * the block and calls ShiftBlock whenever the block is full. Finish pads with kPitchFrameSize zero
 * samples and then shifts the remaining partial block. ShiftBlock uses the input and output sample
 * counts to drop the chain's leading delay and the padding's tail. At level 0 the bytes go
 * straight to the writer.
 */
#include "VoiceStream.h"

#include "call/CallAudioFormat.h"

#include <QtEndian>
#include <algorithm>

namespace {

TVoiceChain::TSetup StreamChain()
{
    TVoiceChain::TSetup setup;
    setup.maxBlockSamples = TVoiceStream::kBlockSamples;
    return setup;
}

} // namespace

TVoiceStream::TVoiceStream(int level, Writer writer)
    : level(level), writer(std::move(writer)), chain(StreamChain()), block(kBlockSamples),
      bytes(std::size_t(kBlockSamples) * CallAudio::kBytesPerSample)
{
    chain.SetPitchLevel(level);
}

bool TVoiceStream::Feed(const char* pcm, std::int64_t byteCount)
{
    const std::int64_t count = byteCount / CallAudio::kBytesPerSample;
    if (level == 0) {
        inputSamples += count;
        // Only whole samples pass: an odd trailing byte is dropped, and an empty piece succeeds
        // without calling the writer.
        return count == 0 || writer(pcm, count * CallAudio::kBytesPerSample);
    }
    for (std::int64_t done = 0; done < count;) {
        const int take = int(std::min<std::int64_t>(kBlockSamples - filled, count - done));
        for (int i = 0; i < take; ++i)
            block[std::size_t(filled + i)] =
                qFromLittleEndian<std::int16_t>(pcm + (done + i) * CallAudio::kBytesPerSample);
        filled += take;
        done += take;
        inputSamples += take;
        if (filled == kBlockSamples && !ShiftBlock())
            return false;
    }
    return true;
}

bool TVoiceStream::Finish()
{
    if (level == 0)
        return true;
    // Silence for the shifter's delay, in the same 20 ms blocks, then the last
    // partial block.
    for (int rest = CallAudio::kPitchFrameSize; rest > 0;) {
        const int take = std::min(kBlockSamples - filled, rest);
        std::fill_n(block.data() + filled, take, std::int16_t(0));
        filled += take;
        rest -= take;
        if (filled == kBlockSamples && !ShiftBlock())
            return false;
    }
    return filled == 0 || ShiftBlock();
}

bool TVoiceStream::ShiftBlock()
{
    const int count = filled;
    filled = 0;
    const TVoiceChain::TResult changed = chain.Process(block.data(), count);
    // Output sample p stands for input sample p - delay; only those of the input are kept.
    const std::int64_t delay = CallAudio::kPitchFrameSize;
    const std::int64_t first = std::max<std::int64_t>(shiftedSamples, delay);
    // With a delay of 512, the first block (output 0..320) keeps nothing. The second block
    // (320..640) keeps output 512..640, which is 128 samples starting at index 192 of the block.
    const std::int64_t end = std::min<std::int64_t>(shiftedSamples + count, delay + inputSamples);
    const std::int64_t from = first - shiftedSamples;
    shiftedSamples += count;
    if (end <= first)
        return true;
    const std::size_t kept = std::size_t(end - first);
    for (std::size_t i = 0; i < kept; ++i)
        qToLittleEndian<std::int16_t>(changed.samples[std::size_t(from) + i],
                                      bytes.data() + i * CallAudio::kBytesPerSample);
    return writer(bytes.data(), std::int64_t(kept) * CallAudio::kBytesPerSample);
}
