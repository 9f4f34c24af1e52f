// The voice chain against the call engine's block processing as it was written
// before the chain (kept below, literally, as the reference), with real effects
// decoded from generated WAV files and real settings in a private home.

#include "AudioFixtures.h"
#include "TempHome.h"
#include "TestSignals.h"

#include "app/GlobalConfig.h"
#include "call/CallAudioFormat.h"
#include "call/PitchLevel.h"
#include "voice/CallAudioEngine.h"
#include "voice/PitchShift.h"
#include "voice/SampleConversion.h"
#include "voice/SoundEffect.h"
#include "voice/VoiceChain.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

// ---------------------------------------------------------------------------
// Counting operator new: every allocation through it while a TWatch lives is
// counted. malloc is left to the sanitizers.

namespace {
// Set only while a TWatch lives; relaxed loads keep the check cheap on every allocation.
std::atomic<bool> watching{false};
std::atomic<long> allocations{0};

// Every replaced operator new below goes through here; memory comes from malloc so the matching
// deletes can use free.
void* CountedAllocation(std::size_t size)
{
    if (watching.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request still asks malloc for 1 byte, so operator new returns a distinct
    // non-null pointer as the language requires.
    if (void* pointer = std::malloc(size > 0 ? size : 1))
        return pointer;
    // Throwing keeps the operator new contract; returning null would break callers that never
    // check.
    throw std::bad_alloc();
}

// Where an allocation the watch must see is kept, so it cannot be left out.
int* volatile probe = nullptr;

// Counts allocations from construction to destruction. Construction resets the shared counter, so
// two watches alive at once would disturb each other's counts; copying is deleted for the same
// reason.
class TWatch
{
public:
    TWatch()
    {
        allocations.store(0);
        watching.store(true);
    }
    ~TWatch() { watching.store(false); }
    TWatch(const TWatch&) = delete;
    TWatch& operator=(const TWatch&) = delete;
    long Allocations() const { return allocations.load(); }
};
} // namespace

// Replacing the global operators routes every new in the test binary, including those inside Qt
// and the code under test, through the counter.
void* operator new(std::size_t size)
{
    return CountedAllocation(size);
}
void* operator new[](std::size_t size)
{
    return CountedAllocation(size);
}
// Each delete form frees with std::free to match the malloc in CountedAllocation.
void operator delete(void* pointer) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}

using namespace AudioFixtures;

namespace {

constexpr int kRate = CallAudio::kSampleRate;

// The engine's block processing before the voice chain, with the shifter it
// then shared with the whole process made its own.
class TOldEnginePath
{
public:
    // The samples to send; nothing when the block is dropped.
    std::optional<Samples> Process(const Samples& block, int pitchLevel, bool voiceChangeOn, bool muteMic,
                                   TSoundEffect* effect)
    {
        // The block is copied into the fixed 16384-byte inputBlock, so a block may hold at most
        // 16384 bytes; the largest entry of kBlockSizes fits.
        const int byteCount = int(block.size()) * CallAudio::kBytesPerSample;
        std::memcpy(inputBlock.data(), block.data(), size_t(byteCount));
        int sendCount = 0;
        const char* result = ProcessBlock(byteCount, pitchLevel, voiceChangeOn, muteMic, effect, sendCount);
        // sendCount is 0 only when the effect gave nothing, which the caller sees as a dropped
        // block.
        if (sendCount <= 0)
            return std::nullopt;
        Samples sent(size_t(sendCount / CallAudio::kBytesPerSample));
        std::memcpy(sent.data(), result, size_t(sendCount));
        return sent;
    }

private:
    // Adds in int, then clamps, so 30000 + 10000 gives 32767 instead of wrapping to a negative
    // value.
    static std::int16_t SaturatedSum(std::int16_t a, std::int16_t b)
    {
        return std::int16_t(std::clamp(int(a) + int(b), -32768, 32767));
    }

    // Returns a pointer into one of the member buffers, or null, and sets sendCount to the bytes
    // to send; the pointer stays valid until the next call.
    const char* ProcessBlock(int byteCount, int pitchLevel, bool voiceChangeOn, bool muteMic, TSoundEffect* effect,
                             int& sendCount)
    {
        sendCount = byteCount;
        // With voice change off the block passes unchanged, effect or not.
        if (!voiceChangeOn)
            return inputBlock.constData();

        const int sampleCount = byteCount / CallAudio::kBytesPerSample;
        // Level 6 gives (6 + 15) / 15 = 1.4, level 0 gives 1.0 and level -15 gives 0.
        const float factor = float(pitchLevel + 15) / 15.0f;
        const auto* input = reinterpret_cast<const std::int16_t*>(inputBlock.constData());
        auto* output = reinterpret_cast<std::int16_t*>(outputBlock.data());

        // No effect, or one not yet decoded: voice only.
        if (!effect || !effect->Ready()) {
            // Level 0 skips the shifter, so the block is returned bit for bit.
            if (pitchLevel == 0)
                return inputBlock.constData();
            Voice::Pcm16ToFloats(input, sampleArray.data(), size_t(sampleCount));
            // The shifter's third argument is 8 on this path and 4 on the effect path below; the
            // chain must match both.
            shifter.Process(sampleCount, 512, 8, factor, float(kRate), sampleArray.data(), sampleArray.data());
            Voice::FloatsToPcm16(sampleArray.data(), output, size_t(sampleCount));
            return outputBlock.constData();
        }

        // The effect is pulled into outputBlock first; the voice is then added onto it in place.
        const std::int64_t pulled = effect->Pull(outputBlock.data(), byteCount);
        if (pulled <= 0) {
            sendCount = 0;
            return nullptr;
        }
        // A short pull is padded with silence so the whole block length is still sent.
        if (pulled < byteCount)
            std::memset(outputBlock.data() + pulled, 0, size_t(byteCount - pulled));
        // With the microphone muted the call hears only the effect.
        if (muteMic)
            return outputBlock.constData();

        const std::int16_t* voice = input;
        if (pitchLevel != 0) {
            auto* shifted = reinterpret_cast<std::int16_t*>(shiftedBlock.data());
            Voice::Pcm16ToFloats(input, sampleArray.data(), size_t(sampleCount));
            shifter.Process(sampleCount, 512, 4, factor, float(kRate), sampleArray.data(), sampleArray.data());
            Voice::FloatsToPcm16(sampleArray.data(), shifted, size_t(sampleCount));
            voice = shifted;
        }
        // The voice, shifted or not, is mixed sample by sample with the effect using the
        // saturating add.
        for (int i = 0; i < sampleCount; ++i)
            output[i] = SaturatedSum(voice[i], output[i]);
        return outputBlock.constData();
    }

    // One shifter per instance; its state carries from block to block, so results depend on the
    // whole sequence of calls, not on one block.
    TPitchShifter shifter;
    // Scratch space for the float samples, sized so that allocating here never happens during a
    // block.
    std::vector<float> sampleArray = std::vector<float>(10240);
    QByteArray inputBlock = QByteArray(16384, '\0');
    QByteArray outputBlock = QByteArray(16384, '\0');
    QByteArray shiftedBlock = QByteArray(16384, '\0');
};

// Scales, clamps to the 16-bit range, then truncates toward zero: 0.7 * 3 = 2.1 becomes 2.
Samples ToPcm(const std::vector<float>& samples, float gain)
{
    Samples pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = std::int16_t(std::clamp(samples[i] * gain, -32768.0f, 32767.0f));
    return pcm;
}

// Block sizes as the sockets deliver them: small and large, odd, the largest.
const int kBlockSizes[] = {320, 8192, 1, 777, 4096, 2, 1500, 160};

// Calls function(block, offset) for the voice cut into blocks of kBlockSizes.
template <typename TBlockFunction> void ForEachBlock(const Samples& voice, TBlockFunction&& function)
{
    size_t done = 0;
    for (size_t index = 0; done < voice.size(); ++index) {
        // Sizes cycle through kBlockSizes and the last block is cut to what is left: blocks start
        // at offsets 0, 320, 8512, 8513 and so on.
        const size_t size = std::min(voice.size() - done, size_t(kBlockSizes[index % std::size(kBlockSizes)]));
        // offset is the index of the block's first sample in the voice.
        function(Samples(voice.begin() + std::ptrdiff_t(done), voice.begin() + std::ptrdiff_t(done + size)), done);
        done += size;
    }
}

class VoiceChainTest : public testing::Test
{
protected:
    // An effect player with the samples decoded and playing.
    std::unique_ptr<TSoundEffect> PlayingEffect(const Samples& samples)
    {
        // A numbered file for each effect, so two players never share a file.
        const QString path = folder.filePath(QString("effect%1.wav").arg(++effectFiles));
        EXPECT_TRUE(WriteWav(path, samples, kRate, 1));
        auto effect = std::make_unique<TSoundEffect>();
        effect->Start(path, false);
        // EXPECT, not ASSERT, so a failed start is reported and the effect is still returned to
        // the test.
        EXPECT_TRUE(WaitUntil([&] { return effect->Ready(); })) << effect->LastError().toStdString();
        return effect;
    }

    QTemporaryDir folder;
    int effectFiles = 0;
};

// ---------------------------------------------------------------------------

TEST_F(VoiceChainTest, GivesTheOldEnginePathBitForBit)
{
    // Loud enough that shifted peaks pass the 16-bit range.
    const Samples voice = ToPcm(TestSignals::SpeechLike(1.5, 7), 3.0f);
    const Samples effectSound = ToPcm(TestSignals::Tones(0.9), 2.0f);
    struct TCase
    {
        int level;
        // The level from the middle of the voice on (the settings changed).
        int laterLevel;
        bool voiceChange;
        bool effect;
        bool muteMic;
    };
    // Levels ±20 lie outside ±15 to cover factors beyond the usual range; cases with laterLevel
    // different from level change the setting midway through the voice.
    const TCase cases[] = {
        {0, 0, true, false, false},   {6, 6, true, false, false},   {-15, -15, true, false, false},
        {15, 15, true, false, false}, {20, 20, true, false, false}, {-20, -20, true, false, false},
        {-7, 9, true, false, false},  {6, 0, true, false, false},   {0, 6, true, false, false},
        {6, 6, false, false, false},  {6, 6, false, true, false},   {6, 6, false, true, true},
        {0, 0, true, true, false},    {6, 6, true, true, false},    {-15, -15, true, true, false},
        {15, 15, true, true, false},  {6, -3, true, true, false},   {0, 6, true, true, false},
        {0, 0, true, true, true},     {6, 6, true, true, true},     {0, 0, false, false, true},
        {6, 6, true, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " then " << c.laterLevel << ", change "
                                        << c.voiceChange << ", effect " << c.effect << ", mute mic " << c.muteMic);
        // The chain and the old path each get their own player of the same sound, so each pulls an
        // identical stream.
        std::unique_ptr<TSoundEffect> chainEffect = c.effect ? PlayingEffect(effectSound) : nullptr;
        std::unique_ptr<TSoundEffect> oldEffect = c.effect ? PlayingEffect(effectSound) : nullptr;
        TVoiceChain chain;
        chain.SetVoiceChange(c.voiceChange);
        chain.SetMuteMic(c.muteMic);
        TOldEnginePath old;
        int differing = 0;
        int dropped = 0;
        bool changed = false;
        ForEachBlock(voice, [&](const Samples& block, size_t offset) {
            // The first half of the voice, by sample offset, uses level and the rest uses
            // laterLevel; both paths see the same switch in the same block.
            const int level = offset < voice.size() / 2 ? c.level : c.laterLevel;
            chain.SetPitchLevel(level);
            const TVoiceChain::TResult result = chain.Process(block.data(), int(block.size()), chainEffect.get());
            const std::optional<Samples> expected =
                old.Process(block, level, c.voiceChange, c.muteMic, oldEffect.get());
            // When the old path drops a block, the chain must return no samples for it either.
            if (!expected) {
                ++dropped;
                differing += result.count != 0;
                return;
            }
            const Samples got(result.samples, result.samples + result.count);
            differing += got != *expected;
            // Records whether any output differed from its input, to check below that the case
            // really changed the voice.
            changed = changed || got != block;
        });
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(dropped, 0);
        // The table means what it says: the voice is changed exactly where it should be.
        const bool anyChange = c.voiceChange && (c.level != 0 || c.laterLevel != 0 || c.effect);
        EXPECT_EQ(changed, anyChange);
    }
}

// Both chains and both old paths are interleaved block by block; only a shifter held per instance
// gives each the same output as its own old path.
TEST_F(VoiceChainTest, EachChainShiftsWithAShifterOfItsOwn)
{
    // Two calls' chains taking turns: were the shifter shared, each would hear
    // the other's voice in its own.
    const Samples first = ToPcm(TestSignals::SpeechLike(1.0, 11), 1.0f);
    const Samples second = ToPcm(TestSignals::SpeechLike(1.0, 12), 1.0f);
    TVoiceChain firstChain;
    TVoiceChain secondChain;
    firstChain.SetPitchLevel(6);
    secondChain.SetPitchLevel(-4);
    TOldEnginePath firstOld;
    TOldEnginePath secondOld;
    int differing = 0;
    // Fixed 320-sample steps, so both signals are expected to be a whole number of blocks long.
    for (size_t done = 0; done < first.size(); done += 320) {
        const Samples a(first.begin() + std::ptrdiff_t(done), first.begin() + std::ptrdiff_t(done + 320));
        const Samples b(second.begin() + std::ptrdiff_t(done), second.begin() + std::ptrdiff_t(done + 320));
        const TVoiceChain::TResult gotA = firstChain.Process(a.data(), 320);
        differing += Samples(gotA.samples, gotA.samples + gotA.count) != firstOld.Process(a, 6, true, false, nullptr);
        const TVoiceChain::TResult gotB = secondChain.Process(b.data(), 320);
        differing += Samples(gotB.samples, gotB.samples + gotB.count) != secondOld.Process(b, -4, true, false, nullptr);
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(VoiceChainTest, VoiceAndEffectSaturateAtTheBounds)
{
    struct TCase
    {
        std::int16_t voice;
        std::int16_t effect;
        std::int16_t expected;
    };
    // Each pair fills 100 samples of voice and effect; for example 32767 + (-32768) gives -1, and
    // 20000 + (-5000) gives 15000, with no clamping.
    const TCase cases[] = {
        {30000, 10000, 32767}, {-30000, -10000, -32768}, {32767, 32767, 32767}, {-32768, -32768, -32768},
        {32767, -32768, -1},   {20000, -5000, 15000},    {100, -200, -100},     {32767, 1, 32767},
        {-32768, -1, -32768},  {0, -32768, -32768},
    };
    Samples voice;
    Samples effectSound;
    for (const TCase& c : cases) {
        voice.insert(voice.end(), 100, c.voice);
        effectSound.insert(effectSound.end(), 100, c.effect);
    }
    std::unique_ptr<TSoundEffect> effect = PlayingEffect(effectSound);
    TVoiceChain chain;
    chain.SetPitchLevel(0);
    // Level 0 leaves the voice unshifted, so each output is just the saturated sum of the two
    // inputs.
    const TVoiceChain::TResult result = chain.Process(voice.data(), int(voice.size()), effect.get());
    ASSERT_EQ(result.count, int(voice.size()));
    for (size_t i = 0; i < std::size(cases); ++i)
        for (size_t j = 0; j < 100; ++j)
            ASSERT_EQ(result.samples[i * 100 + j], cases[i].expected)
                << cases[i].voice << " + " << cases[i].effect << " at " << j;
}

TEST_F(VoiceChainTest, ShiftedPeaksBeyondSixteenBitsSaturateInsteadOfWrapping)
{
    struct TCase
    {
        std::uint64_t seed;
        float gain;
        int level;
    };
    // Loud voices; between them the shift overshoots both ways.
    const TCase cases[] = {{3, 4.0f, 15}, {4, 4.0f, -8}, {5, 6.0f, 8}, {6, 8.0f, 12}, {8, 8.0f, -12}};
    int above = 0;
    int below = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", level " << c.level);
        const Samples voice = ToPcm(TestSignals::SpeechLike(1.0, c.seed), c.gain);
        std::vector<float> raw(voice.size());
        Voice::Pcm16ToFloats(voice.data(), raw.data(), raw.size());
        // An independent reference: the same shifter settings and factor, run in place on floats
        // in 320-sample blocks, before any conversion to 16 bits.
        TPitchShifter shifter;
        for (size_t done = 0; done < raw.size(); done += 320)
            shifter.Process(320, 512, 8, PitchLevel::Factor(c.level), float(kRate), raw.data() + done,
                            raw.data() + done);

        TVoiceChain chain;
        chain.SetPitchLevel(c.level);
        Samples changed;
        for (size_t done = 0; done < voice.size(); done += 320) {
            const TVoiceChain::TResult result = chain.Process(voice.data() + done, 320);
            changed.insert(changed.end(), result.samples, result.samples + result.count);
        }
        ASSERT_EQ(changed.size(), raw.size());
        int wrong = 0;
        for (size_t i = 0; i < raw.size(); ++i) {
            std::int16_t expected = 0;
            // Anything that rounds beyond 32767 must clamp to 32767 rather than wrap around.
            if (raw[i] >= 32768.0f) {
                ++above;
                expected = 32767;
            } else if (raw[i] <= -32769.0f) {
                ++below;
                expected = -32768;
            } else {
                // Truncated toward zero.
                expected = std::int16_t(int(raw[i]));
            }
            wrong += changed[i] != expected;
        }
        EXPECT_EQ(wrong, 0);
    }
    // The voices are loud enough to test what they should.
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
}

TEST_F(VoiceChainTest, FollowsTheSettingsSignals)
{
    TempHome home;
    const Samples voice = ToPcm(TestSignals::SpeechLike(0.2, 5), 1.0f);
    auto settings = std::make_unique<TGlobalConfig>();
    settings->SetPitchLevel(-3);
    settings->SetShareingMuteMic(true);
    TVoiceChain chain;
    auto receiver = std::make_unique<QObject>();
    // Reads the current settings at once, then follows their signals for as long as both settings
    // and receiver live.
    Voice::FollowSettings(chain, *settings, *receiver);
    EXPECT_EQ(chain.PitchLevel(), -3);
    EXPECT_TRUE(chain.MuteMicOn());

    struct TStep
    {
        int set;
        int expected;
    };
    // Stored levels outside the range the settings keep are held as 0.
    const TStep steps[] = {{6, 6},
                           {15, 15},
                           {PitchLevel::kMaxStored, PitchLevel::kMaxStored},
                           {PitchLevel::kMaxStored + 1, 0},
                           {-15, -15},
                           {PitchLevel::kMinStored - 1, 0},
                           {-1, -1}};
    // Stored levels up to kMaxStored pass through; one step beyond either stored bound falls back
    // to 0.
    for (const TStep& step : steps) {
        settings->SetPitchLevel(step.set);
        EXPECT_EQ(chain.PitchLevel(), step.expected) << step.set;
    }
    settings->SetShareingMuteMic(false);
    EXPECT_FALSE(chain.MuteMicOn());

    // The level that reached the chain is the one it shifts with.
    settings->SetPitchLevel(9);
    TOldEnginePath old;
    const TVoiceChain::TResult result = chain.Process(voice.data(), int(voice.size()));
    // The chain uses the level most recently signalled, 9, and matches the old path at that level.
    EXPECT_EQ(Samples(result.samples, result.samples + result.count), old.Process(voice, 9, true, false, nullptr));

    // Gone settings leave their defaults; a gone receiver hears no more.
    settings.reset();
    // Destroying the settings resets the chain to level 0 and mute off.
    EXPECT_EQ(chain.PitchLevel(), 0);
    EXPECT_FALSE(chain.MuteMicOn());
    // The level stored at exit is read back.
    settings = std::make_unique<TGlobalConfig>();
    Voice::FollowSettings(chain, *settings, *receiver);
    // The new settings read level 9 back from the same private home.
    EXPECT_EQ(chain.PitchLevel(), 9);
    receiver.reset();
    settings->SetPitchLevel(4);
    // With the receiver gone the connection is dropped, so the chain keeps 9.
    EXPECT_EQ(chain.PitchLevel(), 9);
}

TEST_F(VoiceChainTest, EngineFollowsSettingsMadeAfterIt)
{
    // Start-up makes the engine before the settings.
    TempHome home;
    const Samples voice = ToPcm(TestSignals::SpeechLike(0.5, 9), 1.0f);
    const QByteArray bytes = ToBytes(voice);
    // Never started, so it is never Ready and only the voice path is taken.
    TSoundEffect noEffect;
    TCallAudioEngine engine;
    engine.SetSoundEffect(&noEffect);
    engine.SetVoiceChange(true);
    // With no settings yet the level is 0, so the bytes come back unchanged.
    EXPECT_EQ(engine.ProcessForBenchmark(bytes), bytes) << "no settings: level 0";

    TGlobalConfig settings;
    settings.SetPitchLevel(6);
    TOldEnginePath old;
    // Settings made after the engine still reach it.
    EXPECT_EQ(FromBytes(engine.ProcessForBenchmark(bytes)), old.Process(voice, 6, true, false, nullptr));
    settings.SetPitchLevel(-8);
    EXPECT_EQ(FromBytes(engine.ProcessForBenchmark(bytes)), old.Process(voice, -8, true, false, nullptr));
    settings.SetPitchLevel(0);
    EXPECT_EQ(engine.ProcessForBenchmark(bytes), bytes);
    engine.SetVoiceChange(false);
    settings.SetPitchLevel(6);
    EXPECT_EQ(engine.ProcessForBenchmark(bytes), bytes) << "voice change off";
}

TEST_F(VoiceChainTest, BlocksAllocateNothing)
{
    const Samples voice = ToPcm(TestSignals::SpeechLike(3.0, 21), 3.0f);
    std::unique_ptr<TSoundEffect> effect = PlayingEffect(ToPcm(TestSignals::Tones(6.0), 1.0f));
    TVoiceChain chain;
    TVoiceChain::TSetup testSetup;
    // A second chain set up differently, which also shifts at level 0, so that set-up's path is
    // covered at every level.
    testSetup.pitch.voiceOversampling = Voice::kVoiceTestOversampling;
    testSetup.pitch.shiftAtLevelZero = true;
    TVoiceChain voiceTestChain(testSetup);
    // Every path a block can take, each from its first block on.
    struct TCase
    {
        int level;
        bool voiceChange;
        bool withEffect;
        bool muteMic;
    };
    const TCase cases[] = {{6, true, false, false}, {0, true, false, false}, {-9, true, true, false},
                           {0, true, true, false},  {6, true, true, true},   {6, false, true, false},
                           {15, true, false, false}};
    long counted = 0;
    {
        // Checks that the counter works at all: a test that counts nothing would otherwise pass by
        // default.
        TWatch watch;
        // The watch can see an allocation.
        probe = new int(1);
        counted = watch.Allocations();
        // probe is volatile, so this new and delete cannot be removed as unused.
        delete probe;
    }
    ASSERT_EQ(counted, 1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", change " << c.voiceChange << ", effect "
                                        << c.withEffect << ", mute mic " << c.muteMic);
        chain.SetPitchLevel(c.level);
        chain.SetVoiceChange(c.voiceChange);
        chain.SetMuteMic(c.muteMic);
        voiceTestChain.SetPitchLevel(c.level);
        long allocated = 0;
        int blocks = 0;
        // The block vector is built before the lambda runs, so its own allocation falls outside
        // the watch made inside.
        ForEachBlock(Samples(voice.begin(), voice.begin() + 16000), [&](const Samples& block, size_t) {
            TWatch watch;
            const TVoiceChain::TResult result =
                chain.Process(block.data(), int(block.size()), c.withEffect ? effect.get() : nullptr);
            const TVoiceChain::TResult tested = voiceTestChain.Process(block.data(), int(block.size()));
            allocated += watch.Allocations();
            // Counts blocks that both chains actually sent, so a case cannot pass by producing
            // nothing.
            blocks += result.count > 0 && tested.count > 0;
        });
        EXPECT_EQ(allocated, 0);
        EXPECT_GT(blocks, 0);
    }
    // The effect is 6 seconds long, so it still plays after every case and the effect path ran in
    // each of them.
    EXPECT_TRUE(effect->Ready()) << "the effect lasted through every block";
}

TEST_F(VoiceChainTest, RefusesBlocksLargerThanItWasMadeFor)
{
    TVoiceChain::TSetup setup;
    setup.maxBlockSamples = 320;
    TVoiceChain chain(setup);
    chain.SetPitchLevel(6);
    const Samples voice(321, 1000);
    // 321 is one more than the set-up's limit; -1 is refused as well.
    EXPECT_THROW(chain.Process(voice.data(), 321), std::invalid_argument);
    EXPECT_THROW(chain.Process(voice.data(), -1), std::invalid_argument);
    EXPECT_EQ(chain.Process(voice.data(), 320).count, 320);
    // A zero-length block is allowed and gives no samples.
    EXPECT_EQ(chain.Process(voice.data(), 0).count, 0);
}

} // namespace
