#pragma once

#include "PitchShift.h"
#include "call/CallAudioFormat.h"

#include <atomic>
#include <cstdint>
#include <vector>

class QObject;
class TGlobalConfig;

// Where the voice chain takes the sound effect it mixes into the voice
// (TSoundEffect). Pull runs on the audio thread.
class IVoiceEffectSource
{
public:
    // Whether an effect is there to be pulled.
    virtual bool Ready() const = 0;
    // Copies up to count bytes of the effect's 16-bit samples into buffer;
    // returns how many (0 or less: none).
    virtual std::int64_t Pull(char* buffer, std::int64_t count) = 0;

protected:
    ~IVoiceEffectSource() = default;
};

// What a stage may need to know of the block it changes.
struct TVoiceBlock
{
    // A sound effect is mixed into this block.
    bool effectMixed = false;
};

// One stage of the voice chain: changes the voice's samples in place, as
// floats on the scale of 16-bit PCM. StartBlock and Process run on the audio
// thread: they allocate nothing, take no lock and read no global state; a
// stage's settings reach it through setters that may be called from any thread.
class IVoiceStage
{
public:
    virtual ~IVoiceStage() = default;
    // Before the first block, on the owner's thread: buffers for blocks of up
    // to maxBlockSamples are made here, never in Process.
    virtual void Prepare(int maxBlockSamples) { (void)maxBlockSamples; }
    // Takes the stage's settings for this block. False when the stage leaves
    // this block as it is: it is then not fed.
    virtual bool StartBlock(const TVoiceBlock& block) = 0;
    virtual void Process(float* samples, int count) = 0;
};

// The pitch change. Levels are those of call/PitchLevel.h; a level the user
// cannot pick but the settings keep is used as it is.
class TPitchStage final : public IVoiceStage
{
public:
    struct TSetup
    {
        int frameSize = CallAudio::kPitchFrameSize;
        int voiceOversampling = CallAudio::kVoiceOversampling;
        // While an effect is mixed the shift does half the work.
        int effectOversampling = CallAudio::kEffectOversampling;
        // A call passes the voice untouched at level 0; the voice test lets
        // the user hear the shifter at every level.
        bool shiftAtLevelZero = false;
    };

    explicit TPitchStage(const TSetup& setup);

    void SetLevel(int value) { level.store(value, std::memory_order_relaxed); }
    int Level() const { return level.load(std::memory_order_relaxed); }

    bool StartBlock(const TVoiceBlock& block) override;
    void Process(float* samples, int count) override;

private:
    const TSetup setup;
    TPitchShifter shifter;
    std::atomic<int> level{0};
    float blockFactor = 1.0f;
    int blockOversampling = 1;
};

// The voice path of a call, of the voice test and of quorvix-voice: 16-bit
// PCM in, the voice through its stages (the pitch change first), the playing
// sound effect mixed in, 16-bit PCM out. Float samples go back to 16 bits by
// truncation toward zero, saturated (Voice::FloatToPcm16); the voice plus the
// effect saturates at -32768 and 32767.
//
// Process is real-time safe: the buffers are made at construction, it takes
// no lock and reads no global state. It runs on whichever one thread the audio
// arrives on. The setters may be called from any thread; a block takes the
// settings of its start.
class TVoiceChain
{
public:
    struct TSetup
    {
        int maxBlockSamples = CallAudio::kBlockSamples;
        TPitchStage::TSetup pitch;
    };

    // The samples to send for a block: the input itself when nothing changed
    // it, else the chain's own buffer, valid until the next Process. A count
    // of 0 drops the block (the effect ended before it).
    struct TResult
    {
        const std::int16_t* samples = nullptr;
        int count = 0;
    };

    // A call's chain: blocks of up to CallAudio::kBlockSamples.
    TVoiceChain();
    explicit TVoiceChain(const TSetup& setup);
    TVoiceChain(const TVoiceChain&) = delete;
    TVoiceChain& operator=(const TVoiceChain&) = delete;

    // Off: the voice goes out as it came and no effect is pulled.
    void SetVoiceChange(bool on) { voiceChange.store(on, std::memory_order_relaxed); }
    void SetPitchLevel(int level) { pitch.SetLevel(level); }
    // On: while an effect plays the effect goes out alone.
    void SetMuteMic(bool on) { muteMic.store(on, std::memory_order_relaxed); }

    bool VoiceChangeOn() const { return voiceChange.load(std::memory_order_relaxed); }
    int PitchLevel() const { return pitch.Level(); }
    bool MuteMicOn() const { return muteMic.load(std::memory_order_relaxed); }
    int MaxBlockSamples() const { return maxBlockSamples; }

    // Changes sampleCount (0 .. MaxBlockSamples()) samples of voice and mixes
    // in what effect (may be null) has for the block. More samples than that
    // throw std::invalid_argument.
    TResult Process(const std::int16_t* voice, int sampleCount, IVoiceEffectSource* effect = nullptr);

private:
    // The voice through the stages that take part in this block: voice itself
    // when none does, else target.
    const std::int16_t* ChangeVoice(const std::int16_t* voice, int count, const TVoiceBlock& block,
                                    std::int16_t* target);

    const int maxBlockSamples;
    std::atomic<bool> voiceChange{true};
    std::atomic<bool> muteMic{false};

    // The stages. A new one is a member here and an entry in stages.
    TPitchStage pitch;
    std::vector<IVoiceStage*> stages;
    std::vector<IVoiceStage*> blockStages;

    std::vector<float> samples;
    std::vector<std::int16_t> changedVoice;
    std::vector<std::int16_t> output;
};

namespace Voice {

// Keeps the chain's pitch level and "mute mic" those of settings: sets them
// now and on every change while receiver lives; back to 0 and off when the
// settings go.
void FollowSettings(TVoiceChain& chain, TGlobalConfig& settings, QObject& receiver);

} // namespace Voice
