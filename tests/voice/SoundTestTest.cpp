// The voice test's run outside the window: a file stands in for the
// microphone, the settings live in a private home and the hub is real.

#include "AudioFixtures.h"
#include "TempHome.h"
#include "hub/WindowCommands.h"

#include "app/GlobalConfig.h"
#include "audio/FileAudioDevice.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "record/RecordFileNames.h"
#include "voice/AudioFileDecoder.h"
#include "voice/SoundTest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace {

class SoundTestTest : public testing::Test
{
protected:
    SoundTestTest()
    {
        // config is built in the constructor body, after home (declared first) has already been
        // constructed, so its settings go to the private home.
        config = std::make_unique<TGlobalConfig>();
        // Pitch level 6 is factor 21/15 = 1.4, which turns the 200 Hz tone into the 280 Hz checked
        // below.
        config->SetPitchLevel(6);
        // Only VoiceTestState window commands are kept; their argument is the test state (started,
        // stopped, failed).
        hub.SetMainWindowHandler([this](qintptr code, qintptr argument) {
            if (code == CommandCode(WindowCommand::VoiceTestState))
                testStates.push_back(int(argument));
        });
        events.OnVoiceTestProgress = [this](TEventSource&, int seconds) { progress.push_back(seconds); };
        tone = folder.filePath("tone.wav");
        // One second of a 200 Hz tone at 16 kHz mono, amplitude 12000, used as the microphone.
        WriteWav(tone, Tone(200.0, 1.0, 16000, 12000.0), 16000, 1);
    }

    std::unique_ptr<TSoundTest> MakeTest(int format, const QString& microphone)
    {
        // The microphone is a file input reading the given path; a missing path becomes a
        // microphone that cannot start.
        return std::make_unique<TSoundTest>(std::make_unique<TFileAudioInput>(microphone), format, &hub);
    }

    // Runs a test over the whole tone file and stops it.
    bool RunOverTone(TSoundTest& test)
    {
        // The result is StopTest's own value; the tests below treat it as whether a saved copy was
        // made.
        if (!test.StartTest())
            return false;
        // One second of tone, delivered in real time.
        WaitUntil([&] { return testStates.size() > 1; }, 1300);
        return test.StopTest();
    }

    TempHome home;
    TEventManager hub;
    TEventSource events{"SoundTestTest", &hub};
    std::unique_ptr<TGlobalConfig> config;
    QTemporaryDir folder;
    QString tone;
    std::vector<int> testStates;
    std::vector<int> progress;
};

TEST_F(SoundTestTest, TestFileIsPrivateAndHoldsTheChangedVoice)
{
    auto test = MakeTest(0, tone);
    RunOverTone(*test);
    EXPECT_EQ(testStates, (std::vector<int>{TSoundTest::kStarted, TSoundTest::kStopped}));

    const QFileInfo file(test->TestFileName());
    ASSERT_TRUE(file.exists());
    EXPECT_EQ(file.suffix(), "wav");
    EXPECT_EQ(file.absolutePath(), TSoundTest::TestFolder());
    // Nobody else may read or list the folder of test files.
    EXPECT_EQ(QFileInfo(TSoundTest::TestFolder()).permissions() & 0x0077, 0);
    const auto decoded = TAudioFileDecoder::DecodeFile(file.filePath());
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    const Samples samples = FromBytes(decoded.pcm);
    // More than 12000 samples means at least 0.75 s was recorded.
    ASSERT_GT(samples.size(), 12000u);
    const Samples middle(samples.begin() + 4000, samples.end() - 2000);
    // Within 5 cents of 280 Hz, which is 200 Hz × 1.4 from pitch level 6.
    EXPECT_LT(std::abs(Cents(MeasureFrequency(middle, 16000, 100, 600), 280.0)), 5.0);
}

TEST_F(SoundTestTest, FormatOutsideTheListGivesWavAndIsStoredBack)
{
    config->SetSaveTestFileFormat(9);
    auto test = MakeTest(config->SaveTestFileFormat(), tone);
    EXPECT_EQ(test->Format(), 0);
    EXPECT_EQ(config->SaveTestFileFormat(), 0);
    EXPECT_EQ(TGlobalConfig().SaveTestFileFormat(), 0);
    RunOverTone(*test);
    EXPECT_TRUE(test->TestFileName().endsWith(".wav"));
}

TEST_F(SoundTestTest, CopyIntoTheSaveFolderNeverReplacesAFile)
{
    QTemporaryDir saveFolder;
    config->SetSaveTestFile(true);
    config->SetSaveTestFilePath(saveFolder.path());
    // Copies named for every second of the next minute exist already, as
    // after tests that ended in the same second: the new copy, whenever the
    // run ends, takes the next free name.
    const QDateTime now = QDateTime::currentDateTime();
    // A flac name is taken for every second of the coming minute, each holding the 12 bytes of
    // "earlier test".
    for (int second = 0; second < 60; ++second) {
        const QDateTime when = now.addSecs(second);
        QFile taken(QDir(saveFolder.path()).filePath(TRecordFileNames::DateTimeText(when) + ".flac"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("earlier test");
    }
    // Format 3 gives flac files, matching the names taken above.
    auto test = MakeTest(3, tone);
    ASSERT_TRUE(RunOverTone(*test));
    // With the base name taken, the copy gets the "(0)" suffix.
    EXPECT_TRUE(test->SavedCopy().endsWith("(0).flac")) << test->SavedCopy().toStdString();
    QFile copy(test->SavedCopy());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The saved copy has the same size as the private test file.
    EXPECT_EQ(copy.size(), QFileInfo(test->TestFileName()).size());
    // The earlier files are untouched.
    for (const QFileInfo& other : QDir(saveFolder.path()).entryInfoList(QDir::Files))
        if (other.filePath() != test->SavedCopy()) {
            // 12 is the length of "earlier test", so each earlier file kept its content.
            EXPECT_EQ(other.size(), 12);
        }
}

TEST_F(SoundTestTest, CopyIsOnlyMadeWhenAskedAndIntoAFolder)
{
    QTemporaryDir saveFolder;
    config->SetSaveTestFilePath(saveFolder.path());
    config->SetSaveTestFile(false);
    auto test = MakeTest(0, tone);
    EXPECT_FALSE(RunOverTone(*test));
    EXPECT_TRUE(QDir(saveFolder.path()).isEmpty());

    config->SetSaveTestFile(true);
    // The save folder does not exist. The test file is still made, but the folder is not created
    // and no copy is saved.
    config->SetSaveTestFilePath(saveFolder.filePath("missing"));
    testStates.clear();
    auto second = MakeTest(0, tone);
    EXPECT_FALSE(RunOverTone(*second));
    EXPECT_TRUE(QFileInfo::exists(second->TestFileName()));
    EXPECT_FALSE(QFileInfo::exists(saveFolder.filePath("missing")));
}

TEST_F(SoundTestTest, MicrophoneThatCannotStartFailsTheTestAndLeavesNoFile)
{
    auto test = MakeTest(1, folder.filePath("no-such-microphone.wav"));
    // StartTest still succeeds; the microphone failure arrives afterwards as a second state.
    ASSERT_TRUE(test->StartTest());
    ASSERT_TRUE(WaitUntil([&] { return testStates.size() == 2; }));
    EXPECT_EQ(testStates.back(), TSoundTest::kFailed);
    EXPECT_FALSE(test->IsRunning());
    EXPECT_TRUE(test->ErrorText().startsWith("Error: ")) << test->ErrorText().toStdString();
    // A failed start removes its test file, leaving the test folder empty.
    EXPECT_TRUE(QDir(TSoundTest::TestFolder()).isEmpty());
    // Stopping a failed test does nothing more.
    EXPECT_FALSE(test->StopTest());
    EXPECT_EQ(testStates.size(), 2u);
}

TEST_F(SoundTestTest, ProgressIsSentEveryFifthSecondAndRestartsAtZero)
{
    auto test = MakeTest(0, tone);
    // The tick interval is set before starting; the reports must still carry 5, 10, 15 seconds.
    test->SetTickInterval(2);
    ASSERT_TRUE(test->StartTest());
    ASSERT_TRUE(WaitUntil([&] { return progress.size() >= 3; }));
    EXPECT_EQ(std::vector<int>(progress.begin(), progress.begin() + 3), (std::vector<int>{5, 10, 15}));
    test->StopTest();
    // Stopping resets the seconds count to zero.
    EXPECT_EQ(test->Seconds(), 0u);
}

} // namespace
