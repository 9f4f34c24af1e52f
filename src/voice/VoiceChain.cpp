/*
 * Takes each block of 16-bit voice through the stages that want it and mixes in a sound effect.
 * With voice change off the input goes back as it is. Otherwise the voice is changed straight into
 * the output, or the effect is pulled into the output first and the changed voice is added to it
 * with saturation. Floats are made only when some stage takes the block, and FollowSettings ties
 * the pitch level and the mute switch to the settings.
 */
#include "VoiceChain.h"

#include "SampleConversion.h"
#include "app/GlobalConfig.h"
#include "call/PitchLevel.h"

#include <QObject>
#include <algorithm>
#include <cstring>
#include <stdexcept>

// The pulled bytes are read as int16 samples in place, with no byte swapping.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the effect's little-endian bytes are read as samples as they are");

namespace {

std::int16_t SaturatedSum(std::int16_t a, std::int16_t b)
{
    // Summed in int and clamped; for example, 30000 + 10000 gives 32767.
    return std::int16_t(std::clamp(int(a) + int(b), -32768, 32767));
}

} // namespace

// ---- the pitch change

TPitchStage::TPitchStage(const TSetup& stageSetup) : setup(stageSetup) {}

bool TPitchStage::StartBlock(const TVoiceBlock& block)
{
    const int current = level.load(std::memory_order_relaxed);
    // At level 0 a call skips the shifter, and the voice passes untouched.
    if (current == 0 && !setup.shiftAtLevelZero)
        return false;
    // The level is read once per block, so a change takes effect from the next block.
    blockFactor = PitchLevel::Factor(current);
    blockOversampling = block.effectMixed ? setup.effectOversampling : setup.voiceOversampling;
    return true;
}

void TPitchStage::Process(float* samples, int count)
{
    // Input and output are the same buffer: the shift runs in place.
    shifter.Process(count, setup.frameSize, blockOversampling, blockFactor, float(CallAudio::kSampleRate), samples,
                    samples);
}

// ---- the chain

TVoiceChain::TVoiceChain() : TVoiceChain(TSetup{}) {}

TVoiceChain::TVoiceChain(const TSetup& setup)
    : maxBlockSamples(std::max(setup.maxBlockSamples, 0)), pitch(setup.pitch), stages{&pitch},
      samples(size_t(maxBlockSamples)), changedVoice(size_t(maxBlockSamples)), output(size_t(maxBlockSamples))
{
    // Reserved so that push_back in ChangeVoice never allocates.
    blockStages.reserve(stages.size());
    for (IVoiceStage* stage : stages)
        stage->Prepare(maxBlockSamples);
}

TVoiceChain::TResult TVoiceChain::Process(const std::int16_t* voice, int sampleCount, IVoiceEffectSource* effect)
{
    if (sampleCount < 0 || sampleCount > maxBlockSamples)
        throw std::invalid_argument("TVoiceChain: the block is larger than the chain was made for");
    if (!voiceChange.load(std::memory_order_relaxed))
        return {voice, sampleCount};

    const TVoiceBlock block{effect && effect->Ready()};
    if (!block.effectMixed)
        return {ChangeVoice(voice, sampleCount, block, output.data()), sampleCount};

    // Computed in 64 bits; kBytesPerSample scales samples to bytes.
    const std::int64_t byteCount = std::int64_t(sampleCount) * CallAudio::kBytesPerSample;
    auto* mixed = reinterpret_cast<char*>(output.data());
    const std::int64_t pulled = effect->Pull(mixed, byteCount);
    // Nothing pulled gives a count of 0, and the block is dropped.
    if (pulled <= 0)
        return {};
    // The effect ended inside this block: the rest is the voice alone.
    if (pulled < byteCount)
        std::memset(mixed + pulled, 0, size_t(byteCount - pulled));
    // The effect goes out alone, and the voice is not processed.
    if (muteMic.load(std::memory_order_relaxed))
        return {output.data(), sampleCount};

    const std::int16_t* changed = ChangeVoice(voice, sampleCount, block, changedVoice.data());
    for (int i = 0; i < sampleCount; ++i)
        output[size_t(i)] = SaturatedSum(changed[i], output[size_t(i)]);
    return {output.data(), sampleCount};
}

const std::int16_t* TVoiceChain::ChangeVoice(const std::int16_t* voice, int count, const TVoiceBlock& block,
                                             std::int16_t* target)
{
    // Within the capacity reserved at construction: no allocation.
    blockStages.clear();
    for (IVoiceStage* stage : stages)
        if (stage->StartBlock(block))
            blockStages.push_back(stage);
    if (blockStages.empty())
        return voice;

    Voice::Pcm16ToFloats(voice, samples.data(), size_t(count));
    for (IVoiceStage* stage : blockStages)
        stage->Process(samples.data(), count);
    Voice::FloatsToPcm16(samples.data(), target, size_t(count));
    return target;
}

// ---- settings

void Voice::FollowSettings(TVoiceChain& chain, TGlobalConfig& settings, QObject& receiver)
{
    chain.SetPitchLevel(settings.PitchLevel());
    chain.SetMuteMic(settings.ShareingMuteMic());
    QObject::connect(&settings, &TGlobalConfig::PitchLevelChanged, &receiver,
                     [&chain](int level) { chain.SetPitchLevel(level); });
    QObject::connect(&settings, &TGlobalConfig::ShareingMuteMicChanged, &receiver,
                     [&chain](bool on) { chain.SetMuteMic(on); });
    // Without settings their defaults hold.
    QObject::connect(&settings, &QObject::destroyed, &receiver, [&chain] {
        chain.SetPitchLevel(0);
        chain.SetMuteMic(false);
    });
}
