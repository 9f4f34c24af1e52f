// Calls of any program through the virtual microphone, on a real PulseAudio
// server of the test's own: pacat plays the user's voice into the test
// microphone and the far end into the speakers, parec stands for the call
// program recording from "Quorvix Microphone".
#include "AudioFixtures.h"
#include "PrivatePulseServer.h"
#include "RecordTestSupport.h"
#include "TempHome.h"

#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "call/CallAudioFormat.h"
#include "hub/EventManager.h"
#include "hub/HubMessages.h"
#include "record/CallRecorder.h"
#include "record/DataMemoryPool.h"
#include "record/RecordInfo.h"
#include "record/RecordWriter.h"
#include "skype/CallController.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"
#include "voice/VirtualCallController.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <numbers>

using AudioFixtures::Cents;
using AudioFixtures::MeasureFrequency;
using AudioFixtures::Samples;
using TestSupport::WaitUntil;

namespace {

constexpr int kRate = 16000;
// The changed voice (280 Hz) is there when its tone has at least this amplitude.
constexpr double kVoiceLevel = 1500;
const QString kCallProgram = QStringLiteral("Test Meeting");

// What the main window would show.
class TRecordingView : public ICallTrackingView
{
public:
    QStringList statuses;
    QStringList trayNotices;
    int indicatorOn = 0;
    bool IsWindowInFront() override { return true; }
    void ShowStatus(const TStatusText& text) override { statuses.append(text()); }
    void ShowTrayInfo(const QString& text, bool, int) override { trayNotices.append(text); }
    void ShowTrayError(const QString& text, int) override { trayNotices.append(text); }
    void ShowSwitchBalloon(const QString&) override {}
    void ShowFatalError(const QString&, const QString&) override {}
    void SetLevelIndicator(bool on) override { indicatorOn += on ? 1 : -1; }
    void StopSoundEffect() override {}
    void StartFlashFeature() override {}
    void RefreshControls() override {}
    void UpdateTrayTip() override {}
};

// The amplitude of the tone at this frequency in the samples.
double ToneLevel(const Samples& samples, double frequency)
{
    double real = 0, imaginary = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double phase = 2 * std::numbers::pi * frequency * double(i) / kRate;
        real += samples[i] * std::cos(phase);
        imaginary += samples[i] * std::sin(phase);
    }
    return 2 * std::hypot(real, imaginary) / double(samples.size());
}

// A call program: parec recording from the virtual microphone, read as it comes.
class TCallProgram
{
public:
    TCallProgram(const PrivatePulseServer& server, const QString& name)
        : process(server.StartClient("parec", {"--device=quorvix_microphone", "--client-name=" + name, "--format=s16le",
                                               "--rate=16000", "--channels=1", "--raw", "--latency-msec=20"}))
    {
        QObject::connect(process.get(), &QProcess::readyReadStandardOutput,
                         [this] { heard.append(process->readAllStandardOutput()); });
    }
    ~TCallProgram() { Stop(); }
    void Stop()
    {
        if (process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        process->waitForFinished(5000);
        heard.append(process->readAllStandardOutput());
    }
    // Waits until this much more was heard; returns it.
    Samples Hear(double seconds)
    {
        const qsizetype from = heard.size() & ~1;
        const qsizetype wanted = from + qsizetype(seconds * kRate) * 2;
        WaitUntil([&] { return heard.size() >= wanted; }, int(seconds * 1000) + 10000);
        return AudioFixtures::FromBytes(heard.mid(from, wanted - from));
    }
    QByteArray heard;

private:
    std::unique_ptr<QProcess> process;
};

// pacat playing a tone into a sink for as long as the test needs.
std::unique_ptr<QProcess> PlayTone(const PrivatePulseServer& server, const QString& sink, double frequency,
                                   const QString& file)
{
    QFile raw(file);
    if (!raw.open(QIODevice::WriteOnly))
        return nullptr;
    raw.write(AudioFixtures::ToBytes(AudioFixtures::Tone(frequency, 60, kRate, 8000)));
    raw.close();
    return server.StartClient("pacat", {"--playback", "--device=" + sink, "--format=s16le", "--rate=16000",
                                        "--channels=1", "--raw", "--latency-msec=20", file});
}

// Indexes of the modules of ours on the server.
QStringList OurModules(const PrivatePulseServer& server)
{
    QStringList indexes;
    for (const QString& line : server.Pactl({"list", "short", "modules"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        if (fields.size() >= 3 && TVirtualMicrophone::IsOurModule(fields[1], fields[2]))
            indexes.append(fields[0]);
    }
    return indexes;
}

class VirtualMicrophoneTest : public ::testing::TestWithParam<PrivatePulseServer::Kind>
{
protected:
    void SetUp() override
    {
        if (!server.Start())
            GTEST_SKIP() << "no " << (GetParam() == PrivatePulseServer::Kind::PipeWire ? "PipeWire" : "PulseAudio")
                         << " server can run here: " << server.Error().toStdString();
        QDir().mkpath(home.path() + "/recordings");
        config.SetRecordPath(home.path() + "/recordings");
        config.SetCallAudioMode(TGlobalConfig::kCallAudioVirtualMicrophone);
        config.SetPitchLevel(6);
        config.SetAutoRecord(false);
        config.SetRecordChanged(true);
        config.SetRecordNotMixed(true);
        config.SetRecordCompressed(false);
        config.SetRecordDeleteWav(false);
        engine.SetSoundEffect(&effect);
        engine.SetRecorder(&recorder);
        // Room for a machine busy with builds: these tests hold the sound, not the delay.
        constexpr int kMs = CallAudio::kBytesPerSecond / 1000;
        TPulseCallPorts::Buffers buffers = TPulseCallPorts::DefaultBuffers();
        buffers.playbackTargetBytes = 100 * kMs;
        buffers.playbackStartBytes = 60 * kMs;
        buffers.playbackLevelBytes = 60 * kMs;
        buffers.playbackSlackBytes = 20 * kMs;
        controller.Ports().SetBuffers(buffers);
        voice = PlayTone(server, PrivatePulseServer::kMicrophone, 200, audio.filePath("voice.raw"));
        ASSERT_TRUE(voice && voice->state() == QProcess::Running);
    }

    void TearDown() override
    {
        for (QProcess* player : {voice.get(), farEnd.get()})
            if (player) {
                player->kill();
                player->waitForFinished(2000);
            }
    }

    // Starts the controller and waits for the microphone.
    void StartMicrophone()
    {
        int ready = 0;
        const auto connection =
            QObject::connect(&controller, &TVirtualCallController::MicrophoneReady, [&] { ++ready; });
        controller.ApplyMode();
        const bool made = WaitUntil([&] { return ready > 0; });
        QObject::disconnect(connection);
        ASSERT_TRUE(made);
    }

    // A call program starts recording; waits until the call began.
    std::unique_ptr<TCallProgram> JoinCall()
    {
        auto program = std::make_unique<TCallProgram>(server, kCallProgram);
        WaitUntil([&] { return !controller.CallProgram().isEmpty(); });
        return program;
    }

    TempHome home;
    TEventManager hub;
    TGlobalConfig config;
    TLanguageManager languages;
    PrivatePulseServer server{GetParam()};
    QTemporaryDir audio;
    RecordTest::THubLog log;
    TDataMemoryPool pool;
    TRecordWriter writer{pool};
    TCallRecorder recorder{writer};
    TSoundEffect effect;
    TCallAudioEngine engine;
    TRecordingView view;
    TVirtualCallController controller{engine, &view, &hub};
    std::unique_ptr<QProcess> voice;
    std::unique_ptr<QProcess> farEnd;
};

} // namespace

TEST(VirtualMicrophoneModules, OursAreKnownByTheirNames)
{
    struct Case
    {
        const char* name;
        QString argument;
        bool ours;
    };
    const Case cases[] = {
        {"module-null-sink", TVirtualMicrophone::SinkArguments(), true},
        {"module-remap-source", TVirtualMicrophone::SourceArguments(), true},
        {"module-null-sink", "sink_name=\"quorvix_microphone_feed\"", true},
        {"module-null-sink", "sink_name=quorvix_microphone_feed_2 rate=16000", false},
        {"module-null-sink", "sink_name=speakers", false},
        {"module-remap-source", "source_name=quorvix_microphone_other master=x", false},
        {"module-remap-source", "master=quorvix_microphone_feed.monitor source_name=mine", false},
        {"module-loopback", "source_name=quorvix_microphone", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TVirtualMicrophone::IsOurModule(c.name, c.argument), c.ours)
            << c.name << " " << c.argument.toStdString();
}

TEST(VirtualMicrophoneModes, RunsAsTheModeAndTheClientSay)
{
    TempHome home;
    TEventManager hub;
    TGlobalConfig config;
    TCallAudioEngine engine;
    TVirtualCallController controller(engine, nullptr, &hub);
    struct Case
    {
        int mode;
        bool clientAttached;
        bool running;
    };
    const Case cases[] = {
        {TGlobalConfig::kCallAudioAutomatic, false, true},
        {TGlobalConfig::kCallAudioAutomatic, true, false},
        {TGlobalConfig::kCallAudioClient, false, false},
        {TGlobalConfig::kCallAudioVirtualMicrophone, true, true},
        {TGlobalConfig::kCallAudioVirtualMicrophone, false, true},
    };
    for (const Case& c : cases) {
        config.SetCallAudioMode(c.mode);
        controller.SetClientAttached(c.clientAttached);
        EXPECT_EQ(controller.IsRunning(), c.running) << "mode " << c.mode << ", client " << c.clientAttached;
    }
    // The client's attachment reaches it through the hub.
    config.SetCallAudioMode(TGlobalConfig::kCallAudioAutomatic);
    hub.Send(HubMessage::SkypeAttachment, 0, 0);
    EXPECT_FALSE(controller.IsRunning());
    hub.Send(HubMessage::SkypeAttachment, 3, 0);
    EXPECT_TRUE(controller.IsRunning());
    // A client asking its user to allow the program answers too; a refusal does not.
    hub.Send(HubMessage::SkypeAttachment, 1, 0);
    EXPECT_FALSE(controller.IsRunning());
    hub.Send(HubMessage::SkypeAttachment, 2, 0);
    EXPECT_TRUE(controller.IsRunning());
}

TEST_P(VirtualMicrophoneTest, CallProgramHearsTheVoiceChangedOrNot)
{
    struct Case
    {
        bool enabled;
        double expected;
    };
    // Level +6: factor 21/15 takes 200 Hz to 280 Hz; with the function off the
    // call still hears the user, unchanged.
    for (const Case c : {Case{true, 280.0}, Case{false, 200.0}}) {
        config.SetEnableFunc(c.enabled);
        StartMicrophone();
        auto program = JoinCall();
        ASSERT_EQ(controller.CallProgram(), kCallProgram);
        EXPECT_EQ(engine.PartnerHandle(), kCallProgram);
        EXPECT_TRUE(engine.IsCallAttached());
        EXPECT_FALSE(engine.IsClientCallAttached());
        EXPECT_TRUE(view.statuses.last().contains(kCallProgram)) << view.statuses.last().toStdString();

        program->Hear(0.5); // the shifter and the buffers settle
        const Samples heard = program->Hear(1.5);
        const double frequency = MeasureFrequency(heard, kRate, 100, 400);
        EXPECT_NEAR(Cents(frequency, c.expected), 0, 5)
            << frequency << " Hz, function " << c.enabled << "; underruns " << controller.Ports().Underruns();

        program->Stop();
        EXPECT_TRUE(WaitUntil([&] { return controller.CallProgram().isEmpty(); }));
        EXPECT_FALSE(engine.IsCallAttached());
        controller.Stop();
    }
}

TEST_P(VirtualMicrophoneTest, GridSoundIsMixedIntoTheCall)
{
    StartMicrophone();
    auto program = JoinCall();
    ASSERT_FALSE(controller.CallProgram().isEmpty());
    program->Hear(0.5);
    const Samples before = program->Hear(0.5);

    ASSERT_TRUE(
        AudioFixtures::WriteWav(audio.filePath("effect.wav"), AudioFixtures::Tone(1000, 3, kRate, 8000), kRate, 1));
    effect.Start(audio.filePath("effect.wav"), false);
    ASSERT_TRUE(WaitUntil([&] { return effect.Ready(); }));
    program->Hear(0.3);
    const Samples during = program->Hear(1.0);

    EXPECT_LT(ToneLevel(before, 1000), 300);
    EXPECT_GT(ToneLevel(during, 1000), 4000);
    // The changed voice goes on under the effect.
    EXPECT_GT(ToneLevel(during, 280), kVoiceLevel)
        << "underruns " << controller.Ports().Underruns() << ", dropped " << controller.Ports().DroppedBlocks();
    EXPECT_NEAR(Cents(MeasureFrequency(during, kRate, 100, 400), 280), 0, 5);
}

TEST_P(VirtualMicrophoneTest, RecordingHoldsBothSidesAndNamesTheProgram)
{
    config.SetAutoRecord(true);
    farEnd = PlayTone(server, PrivatePulseServer::kSpeakers, 500, audio.filePath("far.raw"));
    StartMicrophone();
    auto program = JoinCall();
    ASSERT_EQ(engine.RecordState(), RecordState::Recording);
    const int callId = engine.AttachedCallId();
    EXPECT_GE(callId, TVirtualCallController::kFirstCallId);
    program->Hear(2.0);
    program->Stop();
    ASSERT_TRUE(RecordTest::WaitForFinalisation(log, callId));
    EXPECT_EQ(log.StatesOf(callId).last(), int(RecordState::Finalised));

    const QStringList files = log.FilesOf(callId);
    ASSERT_EQ(files.size(), 2) << files.join(", ").toStdString();
    for (const QString& file : files) {
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith(kCallProgram)) << file.toStdString();
        const auto info = TRecordInfo::ReadFromFile(file);
        ASSERT_TRUE(info) << file.toStdString();
        EXPECT_EQ(info->PartnerHandle, kCallProgram);
    }
    // The user's side as the call heard it, the far end as the user heard it.
    const auto mine = RecordTest::Decode(files[0]);
    const auto theirs = RecordTest::Decode(files[1]);
    ASSERT_TRUE(mine && theirs);
    ASSERT_GT(mine->size(), size_t(kRate));
    ASSERT_GT(theirs->size(), size_t(kRate));
    const Samples mineTail(mine->end() - kRate, mine->end());
    const Samples theirsTail(theirs->end() - kRate, theirs->end());
    EXPECT_NEAR(Cents(MeasureFrequency(mineTail, kRate, 100, 800), 280), 0, 5);
    EXPECT_NEAR(Cents(MeasureFrequency(theirsTail, kRate, 100, 800), 500), 0, 5);
}

TEST_P(VirtualMicrophoneTest, ServerRestartEndsTheCallCleanlyAndTheNextCallWorks)
{
    config.SetAutoRecord(true);
    StartMicrophone();
    auto program = JoinCall();
    ASSERT_EQ(engine.RecordState(), RecordState::Recording);
    const int callId = engine.AttachedCallId();
    // The call hears the changed voice for a while before the server goes, so
    // the recording has it too. A set length of heard audio is not enough: on a
    // busy machine the voice may reach the call well after the call began.
    bool voiceHeard = false;
    for (int attempt = 0; attempt < 20 && !voiceHeard; ++attempt)
        voiceHeard = ToneLevel(program->Hear(0.25), 280) > kVoiceLevel;
    ASSERT_TRUE(voiceHeard) << "underruns " << controller.Ports().Underruns();
    program->Hear(0.75);

    int ended = 0;
    QObject::connect(&controller, &TVirtualCallController::CallEnded, [&] { ++ended; });
    server.Kill();
    ASSERT_TRUE(WaitUntil([&] { return ended > 0; }));
    EXPECT_FALSE(engine.IsCallAttached());
    EXPECT_FALSE(view.trayNotices.isEmpty());
    ASSERT_TRUE(RecordTest::WaitForFinalisation(log, callId));
    EXPECT_EQ(log.StatesOf(callId).last(), int(RecordState::Finalised));
    const QStringList files = log.FilesOf(callId);
    ASSERT_FALSE(files.isEmpty());
    const auto recorded = RecordTest::Decode(files[0]);
    ASSERT_TRUE(recorded);
    // At least half a second of it holds the changed voice. (Its pitch is
    // measured in the other tests; the dying server may leave gaps here.)
    int voicedQuarters = 0;
    for (auto quarter = recorded->begin(); recorded->end() - quarter >= kRate / 4; quarter += kRate / 4)
        voicedQuarters += ToneLevel(Samples(quarter, quarter + kRate / 4), 280) > kVoiceLevel ? 1 : 0;
    EXPECT_GE(voicedQuarters, 2) << recorded->size() << " samples recorded";
    program.reset();

    // Back: the microphone is made again and takes the next call.
    int ready = 0;
    QObject::connect(&controller, &TVirtualCallController::MicrophoneReady, [&] { ++ready; });
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return ready > 0; }, 15000));
    voice->kill();
    voice->waitForFinished(2000);
    voice = PlayTone(server, PrivatePulseServer::kMicrophone, 200, audio.filePath("voice.raw"));
    program = JoinCall();
    ASSERT_EQ(controller.CallProgram(), kCallProgram);
    EXPECT_NE(engine.AttachedCallId(), callId);
    // A new server's sink starts with a long latency: what it queued meanwhile
    // is left out before the voice is measured.
    program->Hear(1.5);
    EXPECT_NEAR(Cents(MeasureFrequency(program->Hear(1.0), kRate, 100, 400), 280), 0, 5)
        << "underruns " << controller.Ports().Underruns() << ", skipped " << controller.Ports().SkippedBytes()
        << " bytes, silence added " << controller.Ports().SilenceBytes() << " bytes";
}

TEST_P(VirtualMicrophoneTest, NothingOfOursIsLeftAndLeftoversOfACrashAreRemoved)
{
    StartMicrophone();
    EXPECT_EQ(OurModules(server).size(), 2);
    EXPECT_TRUE(server.Pactl({"list", "sources"}).contains("Quorvix Microphone"));
    controller.Stop();
    EXPECT_TRUE(OurModules(server).isEmpty());

    // A run killed outright leaves its modules on the server.
    auto crashed = server.StartClient(QStringLiteral(VIRTUAL_MICROPHONE_PROBE), {});
    ASSERT_TRUE(crashed->waitForReadyRead(10000)) << crashed->readAllStandardError().toStdString();
    ASSERT_EQ(crashed->readAllStandardOutput().trimmed(), "ready");
    ::kill(pid_t(crashed->processId()), SIGKILL);
    crashed->waitForFinished(5000);
    const QStringList stale = OurModules(server);
    ASSERT_EQ(stale.size(), 2);

    // The next start removes them before making its own: two of ours, not
    // four (a second sink of the same name would be renamed, and counted).
    StartMicrophone();
    const QStringList now = OurModules(server);
    EXPECT_EQ(now.size(), 2);
    // PulseAudio never gives a module's index again (PipeWire may).
    if (GetParam() == PrivatePulseServer::Kind::PulseAudio) {
        for (const QString& index : stale)
            EXPECT_FALSE(now.contains(index)) << "stale module " << index.toStdString() << " is still there";
    }
    auto program = JoinCall();
    EXPECT_EQ(controller.CallProgram(), kCallProgram);
}

// The same on PulseAudio and on PipeWire's PulseAudio service.
INSTANTIATE_TEST_SUITE_P(Servers, VirtualMicrophoneTest,
                         ::testing::Values(PrivatePulseServer::Kind::PulseAudio, PrivatePulseServer::Kind::PipeWire),
                         [](const ::testing::TestParamInfo<PrivatePulseServer::Kind>& info) {
                             return info.param == PrivatePulseServer::Kind::PipeWire ? "PipeWire" : "PulseAudio";
                         });
