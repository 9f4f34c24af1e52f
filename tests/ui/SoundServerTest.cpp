// The voice test and the player through real sound devices: a private sound
// server whose microphone plays a known tone and whose speaker is recorded
// with parec. Qt's audio devices reach it as they would the desktop's.

#include "AudioFixtures.h"
#include "MainWindowSupport.h"
#include "PanelTestSupport.h"
#include "PrivatePulseServer.h"

#include "audio/QtAudioDevice.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "record/CallRecorder.h"
#include "record/DataMemoryPool.h"
#include "record/RecordWriter.h"
#include "ui/AppMainForm.h"
#include "ui/PlayerForm.h"
#include "ui/RecordAndPlayControl.h"
#include "ui/TrayIcon.h"
#include "voice/AudioFileDecoder.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundTest.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

using namespace AudioFixtures;

namespace {

constexpr int kRate = 16000;

// Samples of a WAV file or any other kind, as the program decodes them.
Samples Decode(const QString& path)
{
    const auto decoded = TAudioFileDecoder::DecodeFile(path);
    return decoded.ok ? FromBytes(decoded.pcm) : Samples{};
}

// The span from the first to the last sample louder than a quarter of the peak, in seconds.
double SoundingSeconds(const Samples& samples)
{
    int peak = 0;
    for (std::int16_t value : samples)
        peak = std::max(peak, std::abs(int(value)));
    if (peak == 0)
        return 0.0;
    size_t first = samples.size();
    size_t last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) * 4 > peak) {
            first = std::min(first, i);
            last = i;
        }
    }
    return first > last ? 0.0 : double(last - first) / kRate;
}

// The part of the samples that sounds, without its first and last tenth of a second.
Samples Sounding(const Samples& samples)
{
    int peak = 0;
    for (std::int16_t value : samples)
        peak = std::max(peak, std::abs(int(value)));
    size_t first = 0;
    while (first < samples.size() && std::abs(int(samples[first])) * 4 <= peak)
        ++first;
    size_t last = samples.size();
    while (last > first && std::abs(int(samples[last - 1])) * 4 <= peak)
        --last;
    const size_t margin = kRate / 10;
    if (last - first <= 2 * margin)
        return {};
    return Samples(samples.begin() + long(first + margin), samples.begin() + long(last - margin));
}

class SoundServerTest : public PanelTest
{
protected:
    void SetUp() override
    {
        if (!server.IsRunning())
            GTEST_SKIP() << "no private sound server: " << server.Error().toStdString();
        config->SetPitchLevel(6);
        tone = folder.filePath("tone.wav");
        WriteWav(tone, Tone(200.0, 30.0, kRate, 12000.0), kRate, 1);
    }
    void TearDown() override
    {
        server.StopPlaying();
        server.StopRecordingSpeakers();
    }

    // The number of the test microphone in the system's list of recording devices.
    static int MicrophoneNumber()
    {
        return int(QtAudioDevices::InputDeviceNames().indexOf(PrivatePulseServer::kMicrophoneDescription));
    }

    PrivatePulseServer& server = PrivatePulseServer::Shared();
    QTemporaryDir folder;
    QString tone;
};

class VoiceTestFormats : public SoundServerTest, public testing::WithParamInterface<int>
{
};

TEST_P(VoiceTestFormats, ToneIntoTheMicrophoneGivesTheChangedPitchInTheTestFile)
{
    const int format = GetParam();
    const int number = MicrophoneNumber();
    ASSERT_GE(number, 0) << QtAudioDevices::InputDeviceNames().join(", ").toStdString();
    auto microphone = std::make_unique<TQtAudioInput>(number, kRate);
    ASSERT_FALSE(microphone->FellBack());
    ASSERT_TRUE(server.PlayIntoMicrophone(tone));

    TSoundTest test(std::move(microphone), format, &hub);
    ASSERT_TRUE(test.StartTest()) << test.ErrorText().toStdString();
    // Three seconds of voice, so a loaded machine still leaves more than one.
    WaitUntil([] { return false; }, 3000);
    ASSERT_TRUE(test.IsRunning()) << test.ErrorText().toStdString();
    test.StopTest();

    const QString file = test.TestFileName();
    EXPECT_EQ(QFileInfo(file).suffix(), TSoundTest::Extension(format).mid(1));
    const Samples changed = Sounding(Decode(file));
    ASSERT_GT(changed.size(), size_t(kRate)) << file.toStdString();
    const double frequency = MeasureFrequency(changed, kRate, 100, 600);
    EXPECT_LT(std::abs(Cents(frequency, 280.0)), 5.0) << frequency << " Hz in " << file.toStdString();
    // Only the test file stays in the folder: the intermediate WAV is gone.
    EXPECT_EQ(QDir(TSoundTest::TestFolder()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, VoiceTestFormats, testing::Range(0, TSoundTest::kFormatCount),
                         [](const testing::TestParamInfo<int>& info) {
                             return TSoundTest::Extension(info.param).mid(1).toStdString();
                         });

// The hidden player on the private speaker, its states as the hub carries them.
class PlayerOnTheSpeaker : public SoundServerTest
{
protected:
    PlayerOnTheSpeaker()
    {
        events.OnPlayerState = [this](TEventSource&, int state, int) { states.push_back(state); };
    }

    // Starts recording the speaker, with some silence before what plays.
    bool StartHearing()
    {
        const bool started = server.StartRecordingSpeakers(heard);
        WaitUntil([] { return false; }, 500);
        return started;
    }
    // What the speaker played, a little after the end.
    Samples Heard()
    {
        WaitUntil([] { return false; }, 500);
        return server.StopRecordingSpeakers() ? Decode(heard) : Samples{};
    }

    std::vector<int> states;
    TEventSource events{"PlayerOnTheSpeaker", &hub};
    TPlayerForm player{[] { return std::make_unique<TQtAudioOutput>(kRate); }};
    QString heard = folder.filePath("heard.wav");
};

TEST_F(PlayerOnTheSpeaker, RecordingIsHeardAtTheSamePitchAndLength)
{
    const QString recording = folder.filePath("call.ogg");
    WriteWav(folder.filePath("call.wav"), Tone(300.0, 2.0, kRate, 12000.0), kRate, 1);
    ASSERT_EQ(Encode(folder.filePath("call.wav"), recording), QString());

    ASSERT_TRUE(StartHearing());
    player.PlayFile(recording);
    ASSERT_TRUE(WaitUntil([&] { return !states.empty(); }));
    EXPECT_EQ(states.front(), 1);
    EXPECT_TRUE(player.IsPlaying());
    ASSERT_TRUE(WaitUntil([&] { return states.back() == 3; }, 6000));

    const Samples samples = Heard();
    EXPECT_NEAR(SoundingSeconds(samples), 2.0, 0.1);
    const double frequency = MeasureFrequency(Sounding(samples), kRate, 100, 600);
    EXPECT_LT(std::abs(Cents(frequency, 300.0)), 5.0) << frequency;
}

TEST_F(PlayerOnTheSpeaker, PausedPlayerIsSilentAndResumesWhereItStopped)
{
    const QString recording = folder.filePath("long.wav");
    WriteWav(recording, Tone(300.0, 3.0, kRate, 12000.0), kRate, 1);
    ASSERT_TRUE(StartHearing());
    player.PlayFile(recording);
    ASSERT_TRUE(WaitUntil([&] { return player.IsPlaying() && player.Player().PositionMs() > 1000; }));
    player.PausePlayback();
    EXPECT_TRUE(player.IsPaused());
    WaitUntil([] { return false; }, 1000);
    player.ResumePlayback();
    ASSERT_TRUE(WaitUntil([&] { return !states.empty() && states.back() == 3; }, 8000));
    EXPECT_EQ(states, (std::vector<int>{1, 2, 1, 3}));
    const Samples samples = Heard();

    // Three seconds of tone with a pause of about one second inside: the
    // whole file is heard once, nothing twice.
    const double span = SoundingSeconds(samples);
    EXPECT_GT(span, 3.8);
    EXPECT_LT(span, 4.5);
    size_t loud = 0;
    for (std::int16_t value : samples)
        loud += std::abs(int(value)) > 3000;
    EXPECT_NEAR(double(loud) / kRate, 3.0 * 0.8, 0.3);
}

// The whole voice test as a person does it: with a microphone number that no
// longer exists the default one is used and the user is told; the test's
// file is then played on the speaker with the changed voice.
class VoiceTestWindow : public SoundServerTest
{
protected:
    TDataMemoryPool pool;
    TRecordWriter writer{pool};
    TCallRecorder recorder{writer};
    TCallAudioEngine engine;
};

TEST_F(VoiceTestWindow, TestFromAGoneMicrophoneUsesTheDefaultAndPlaysTheChangedVoice)
{
    config->SetInputDeviceNumber(99);
    const std::unique_ptr<TCallServices> services =
        TestCallServices(engine, recorder, QDBusConnection(QStringLiteral("none")));
    TAppMainForm window(*services, false);
    services->Start();
    window.ChangeVoicePage()->SetAudioDevices(QtAudioDevices::SystemDevices());
    window.show();
    ASSERT_TRUE(server.PlayIntoMicrophone(tone));

    window.ChangeVoicePage()->TestButton()->click();
    ASSERT_TRUE(window.ChangeVoicePage()->IsVoiceTestRunning());
    EXPECT_EQ(window.TrayIcon()->BalloonText(), LanguageText(293));
    EXPECT_EQ(window.ChangeVoicePage()->RecorderBar()->StatusText(), LanguageText(96));
    EXPECT_EQ(window.ChangeVoicePage()->TestButton()->text(), LanguageText(46));
    EXPECT_FALSE(window.ChangeVoicePage()->PlayTestButton()->isEnabled());
    EXPECT_EQ(config->InputDeviceNumber(), 99);
    WaitUntil([] { return false; }, 2000);

    window.ChangeVoicePage()->TestButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !window.ChangeVoicePage()->IsVoiceTestRunning(); }));
    EXPECT_EQ(window.ChangeVoicePage()->TestButton()->text(), LanguageText(47));
    EXPECT_EQ(window.ChangeVoicePage()->RecorderBar()->StatusText(), LanguageText(95));
    ASSERT_TRUE(window.ChangeVoicePage()->PlayTestButton()->isEnabled());
    server.StopPlaying();

    const QString heard = folder.filePath("heard.wav");
    ASSERT_TRUE(server.StartRecordingSpeakers(heard));
    WaitUntil([] { return false; }, 500);
    window.ChangeVoicePage()->PlayTestButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return window.ChangeVoicePage()->PlayTestButton()->text() == LanguageText(48); }));
    ASSERT_TRUE(WaitUntil([&] { return window.ChangeVoicePage()->PlayTestButton()->text() == LanguageText(49); }, 8000));
    WaitUntil([] { return false; }, 300);
    ASSERT_TRUE(server.StopRecordingSpeakers());
    const double frequency = MeasureFrequency(Sounding(Decode(heard)), kRate, 100, 600);
    EXPECT_LT(std::abs(Cents(frequency, 280.0)), 5.0) << frequency;

    // Leaving the program removes the last test file.
    const QString testFile = window.ChangeVoicePage()->LastTestFile();
    EXPECT_TRUE(QFileInfo::exists(testFile));
    EXPECT_TRUE(window.RequestExit());
    EXPECT_FALSE(QFileInfo::exists(testFile));
}

} // namespace
