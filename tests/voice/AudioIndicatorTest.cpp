#include "AudioFixtures.h"

#include "audio/FileAudioDevice.h"
#include "audio/NullAudioDevice.h"
#include "call/CallAudioFormat.h"
#include "voice/AudioIndicator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace {

// The levels of the last window of a tone fed straight into the meter.
TAudioIndicator::Levels LevelsOf(double frequency, double amplitude)
{
    TAudioIndicator::Levels last{};
    int calls = 0;
    TAudioIndicator indicator([&](const TAudioIndicator::Levels& levels) {
        last = levels;
        ++calls;
    });
    indicator.Feed(ToBytes(Tone(frequency, 0.256, CallAudio::kSampleRate, amplitude)));
    EXPECT_EQ(calls, 8); // 4096 samples make 8 windows of 512
    return last;
}

} // namespace

// A tone lights its own band, and only that one, whatever band it is in
// (mostly tones in the middle of a band: the 512-sample window blurs a band's edges).
TEST(AudioIndicatorTest, ToneLightsItsBand)
{
    const struct
    {
        double frequency;
        int band;
    } cases[] = {{62.5, 0}, {187.5, 1}, {375, 2},  {750, 3},  {1500, 4},
                 {2500, 5}, {4000, 6},  {6500, 7}, {1530, 4}, {5300, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        const auto levels = LevelsOf(c.frequency, 16000);
        for (int band = 0; band < TAudioIndicator::kBandCount; ++band) {
            if (band == c.band)
                EXPECT_GE(levels[band], 85) << "band " << band;
            else
                EXPECT_LT(levels[band], levels[c.band] - 30) << "band " << band;
        }
    }
}

// The scale runs over 60 dB: full scale reads 100, every 6 dB less about 10 less.
TEST(AudioIndicatorTest, LevelFollowsLoudness)
{
    EXPECT_NEAR(LevelsOf(1450, 32767)[4], 100, 1);
    EXPECT_NEAR(LevelsOf(1450, 32767 / 2.0)[4], 90, 1);
    EXPECT_NEAR(LevelsOf(1450, 32767 / 64.0)[4], 40, 1);
    EXPECT_EQ(LevelsOf(1450, 0)[4], 0);
}

// Measuring captures from the device it is given, in real time, and a repeated
// switch changes nothing.
TEST(AudioIndicatorTest, MeasuresFromTheRecordingDevice)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("microphone.wav");
    ASSERT_TRUE(WriteWav(file, Tone(2500, 1.0, CallAudio::kSampleRate, 16000), CallAudio::kSampleRate, 1));

    std::vector<TAudioIndicator::Levels> seen;
    TAudioIndicator indicator([&](const TAudioIndicator::Levels& levels) { seen.push_back(levels); });
    int devicesMade = 0;
    indicator.SetDeviceFactory([&] {
        ++devicesMade;
        return std::make_unique<TFileAudioInput>(file, true);
    });
    EXPECT_TRUE(indicator.SetMeasuring(true));
    EXPECT_TRUE(indicator.SetMeasuring(true));
    EXPECT_EQ(devicesMade, 1);
    ASSERT_TRUE(WaitUntil([&] { return seen.size() >= 5; }, 5000));
    EXPECT_GE(seen.back()[5], 85);

    EXPECT_TRUE(indicator.SetMeasuring(false));
    EXPECT_FALSE(indicator.IsMeasuring());
    const size_t stoppedAt = seen.size();
    WaitUntil([] { return false; }, 200);
    EXPECT_EQ(seen.size(), stoppedAt);
}

// Without any sound device the meter still switches on and stays quiet.
TEST(AudioIndicatorTest, NullDeviceIsQuiet)
{
    int calls = 0;
    TAudioIndicator indicator([&](const TAudioIndicator::Levels&) { ++calls; });
    indicator.SetDeviceFactory([] { return std::make_unique<TNullAudioInput>(); });
    EXPECT_TRUE(indicator.SetMeasuring(true));
    EXPECT_TRUE(indicator.IsMeasuring());
    WaitUntil([] { return false; }, 100);
    EXPECT_EQ(calls, 0);
}

// The file device gives the data chunk of a WAV file at the pace of real time
// and refuses a file it cannot play as 16-bit mono.
TEST(AudioDeviceTest, FileInputPlaysTheDataChunk)
{
    QTemporaryDir folder;
    const Samples tone = Tone(440, 0.1, CallAudio::kSampleRate, 5000);
    const QString mono = folder.filePath("mono.wav");
    ASSERT_TRUE(WriteWav(mono, tone, CallAudio::kSampleRate, 1));
    TFileAudioInput input(mono, false, 20);
    QByteArray received;
    bool finished = false;
    QObject::connect(&input, &TAudioInputDevice::DataReady, [&](const QByteArray& bytes) { received += bytes; });
    QObject::connect(&input, &TAudioInputDevice::Finished, [&] { finished = true; });
    ASSERT_TRUE(input.Start());
    ASSERT_TRUE(WaitUntil([&] { return finished; }, 5000));
    EXPECT_EQ(received, ToBytes(tone));
    EXPECT_FALSE(input.IsActive());

    const QString stereo = folder.filePath("stereo.wav");
    ASSERT_TRUE(WriteWav(stereo, Tone(440, 0.1, CallAudio::kSampleRate, 5000, 2), CallAudio::kSampleRate, 2));
    TFileAudioInput refused(stereo);
    EXPECT_FALSE(refused.Start());
    EXPECT_FALSE(refused.LastError().isEmpty());
}
