#include "AudioFixtures.h"
#include "SkypeTestBus.h"
#include "TempHome.h"

#include "app/GlobalConfig.h"
#include "call/CallAudioFormat.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "record/CallRecorder.h"
#include "record/DataMemoryPool.h"
#include "record/RecordWriter.h"
#include "record/SkypeRecordLink.h"
#include "skype/CallController.h"
#include "skype/ClientCallPorts.h"
#include "skype/SkypeConstants.h"
#include "skype/SkypeDBusClient.h"
#include "skype/SkypeManager.h"
#include "voice/AudioFileDecoder.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using AudioFixtures::Samples;

namespace {

constexpr int kBlockBytes = 640; // the simulated client's 20 ms blocks
// What may come before the client opened the input port and so be dropped.
constexpr int kDropAllowance = 10 * kBlockBytes;

// One call on the simulated client over a private bus, with the engine attached
// to it through the real D-Bus client and real TCP on loopback.
class CallRig
{
public:
    explicit CallRig(const Samples& microphone, bool fast = false, const Samples& speaker = {})
    {
        listener.OnVoiceEngineState = [this](TEventSource&, int state) { engineStates.push_back(state); };
        hub.SetMainWindowHandler([this](qintptr wParam, qintptr) { mainWindowCodes.push_back(int(wParam)); });
        AudioFixtures::WriteWav(Path("mic.wav"), microphone, CallAudio::kSampleRate, 1);
        QStringList arguments = {"--user", "alice", "--mic-file", Path("mic.wav"), "--heard-file", Path("heard.wav")};
        if (fast)
            arguments << "--fast-audio";
        if (!speaker.empty()) {
            AudioFixtures::WriteWav(Path("speaker.wav"), speaker, CallAudio::kSampleRate, 1);
            arguments << "--speaker-file" << Path("speaker.wav");
        }
        sim = std::make_unique<TSimulatedClient>(bus, arguments);
        client = std::make_unique<TSkypeDBusClient>(bus.Connect(), QStringLiteral("Quorvix"));
        client->Attach(SkypeApi::kProtocolVersion, false);
        ::WaitUntil([this] { return client->AttachmentStatus() == SkypeApi::kAttachSuccess; });
        engine.SetSoundEffect(&effect);
    }

    // Hands the engine the client's call of this id through its ports, as the
    // call tracking does; the ports of an attached call stay with the rig.
    bool Attach(int id)
    {
        auto candidate = std::make_unique<TClientCallPorts>(client->Call(id));
        if (!engine.AttachCall(*candidate, candidate->Call()))
            return false;
        ports = std::move(candidate);
        return true;
    }

    QString Path(const QString& name) const { return folder.filePath(name); }

    int PlaceCall()
    {
        const int id = sim->Control("call incoming bob").section(' ', 1).toInt();
        sim->Control(QStringLiteral("status %1 INPROGRESS").arg(id));
        return id;
    }

    // What the partner heard, once at least minimum bytes came and the stream
    // has been still for a moment.
    QByteArray Heard(qsizetype minimum)
    {
        QByteArray data;
        qsizetype lastSize = -1;
        QElapsedTimer still;
        still.start();
        AudioFixtures::WaitUntil(
            [&] {
                QFile file(Path("heard.wav"));
                data = file.open(QIODevice::ReadOnly) ? file.readAll().mid(44) : QByteArray();
                if (data.size() != lastSize) {
                    lastSize = data.size();
                    still.restart();
                }
                return data.size() >= minimum && still.elapsed() > 400;
            },
            60000);
        return data;
    }

    QStringList DeviceCommands() const
    {
        QStringList alters;
        for (const QString& command : sim->Commands()) {
            if (command.startsWith("ALTER CALL"))
                alters << command;
        }
        return alters;
    }

    TempHome home;
    TEventManager hub;
    TGlobalConfig config;
    TEventSource listener{"CallAudioTest", &hub};
    std::vector<int> engineStates;
    std::vector<int> mainWindowCodes;
    QTemporaryDir folder;
    TPrivateBus bus;
    std::unique_ptr<TSimulatedClient> sim;
    std::unique_ptr<TSkypeDBusClient> client;
    TSoundEffect effect;
    TCallAudioEngine engine;
    // After the engine: they close (and give the devices back) first.
    std::unique_ptr<TClientCallPorts> ports;
};

// The part of the microphone stream the partner heard: the blocks sent before
// the client opened the input port are dropped, whole, at the start.
QByteArray DroppedPrefix(const QByteArray& microphone, const QByteArray& heard)
{
    return microphone.left(microphone.size() - heard.size());
}

Samples Constant(std::int16_t value, double seconds)
{
    return Samples(size_t(seconds * CallAudio::kSampleRate), value);
}

double Rms(const Samples& samples, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

} // namespace

// Level 0 without an effect: the partner hears exactly what the microphone sent.
TEST(CallAudioTest, LevelZeroPassesTheMicrophoneThrough)
{
    Samples microphone(size_t(1.5 * CallAudio::kSampleRate));
    std::uint32_t seed = 11;
    for (auto& sample : microphone) {
        seed = seed * 1664525u + 1013904223u;
        sample = std::int16_t(seed >> 16);
    }
    CallRig rig(microphone);
    rig.config.SetPitchLevel(0);
    const int id = rig.PlaceCall();
    rig.Attach(id);
    ASSERT_TRUE(rig.engine.IsCallAttached());
    EXPECT_EQ(rig.engine.PartnerHandle(), "bob");
    EXPECT_TRUE(rig.engine.VoiceChangeOn());
    EXPECT_EQ(rig.engineStates, (std::vector<int>{1}));

    const QByteArray sent = AudioFixtures::ToBytes(microphone);
    const QByteArray heard = rig.Heard(sent.size() - kDropAllowance);
    ASSERT_GE(heard.size(), sent.size() - kDropAllowance);
    EXPECT_EQ(DroppedPrefix(sent, heard).size() % 2, 0);
    EXPECT_TRUE(heard == sent.right(heard.size()));
}

namespace {

struct PitchCase
{
    int level;
    double expected;
};

class CallPitchTest : public testing::TestWithParam<PitchCase>
{
};

} // namespace

// A level shifts the pitch by (level + 15) / 15, after the shifter's latency.
// Each level runs in a process of its own, so the shared shifter starts afresh.
TEST_P(CallPitchTest, PartnerHearsTheShiftedPitch)
{
    const PitchCase c = GetParam();
    CallRig rig(AudioFixtures::Tone(200, 2.0, CallAudio::kSampleRate, 8000));
    rig.config.SetPitchLevel(c.level);
    rig.Attach(rig.PlaceCall());
    const Samples heard = AudioFixtures::FromBytes(rig.Heard(2 * CallAudio::kBytesPerSecond - kDropAllowance));
    ASSERT_GT(heard.size(), size_t(CallAudio::kSampleRate));
    const Samples steady(heard.begin() + 2000, heard.end() - 400);
    const double frequency = AudioFixtures::MeasureFrequency(steady, CallAudio::kSampleRate, 60, 500);
    EXPECT_NEAR(AudioFixtures::Cents(frequency, c.expected), 0.0, 5.0) << frequency << " Hz";
    // The shifter's latency: its first frames carry almost nothing of the tone.
    EXPECT_LT(Rms(heard, 0, 384), Rms(heard, 2000, heard.size() - 400) / 10);
}

INSTANTIATE_TEST_SUITE_P(Levels, CallPitchTest, testing::Values(PitchCase{6, 280.0}, PitchCase{-6, 120.0}),
                         [](const testing::TestParamInfo<PitchCase>& info) {
                             return info.param.level < 0 ? "minus" + std::to_string(-info.param.level)
                                                         : "plus" + std::to_string(info.param.level);
                         });

// A loud tone shifted up saturates instead of wrapping round to the opposite sign.
TEST(CallAudioTest, LoudShiftedVoiceNeverWraps)
{
    CallRig rig(AudioFixtures::Tone(1000, 1.0, CallAudio::kSampleRate, 32000));
    rig.config.SetPitchLevel(15);
    rig.Attach(rig.PlaceCall());
    const Samples heard = AudioFixtures::FromBytes(rig.Heard(CallAudio::kBytesPerSecond - kDropAllowance));
    ASSERT_GT(heard.size(), size_t(8000));
    int peak = 0;
    int largestStep = 0;
    for (size_t i = 1; i < heard.size(); ++i) {
        peak = std::max(peak, std::abs(int(heard[i])));
        largestStep = std::max(largestStep, std::abs(int(heard[i]) - int(heard[i - 1])));
    }
    EXPECT_GT(peak, 20000);
    // A 2 kHz tone moves at most about 0.8 of its amplitude a sample; a wrap jumps by more than 32768.
    EXPECT_LT(largestStep, 32768);
}

namespace {

struct EffectFormat
{
    const char* extension;
};

class CallEffectTest : public testing::TestWithParam<EffectFormat>
{
};

} // namespace

// An effect in any library format is mixed into the call: voice plus effect
// for the effect's length, then the voice alone, down to the last sample.
TEST_P(CallEffectTest, PartnerHearsVoicePlusEffect)
{
    const Samples voice = AudioFixtures::Tone(200, 1.5, CallAudio::kSampleRate, 6000);
    CallRig rig(voice);
    rig.config.SetPitchLevel(0);
    const QString wav = rig.Path("effect-source.wav");
    ASSERT_TRUE(AudioFixtures::WriteWav(wav, AudioFixtures::Tone(1000, 0.51, 44100, 9000, 2), 44100, 2));
    const QString file = rig.Path(QString("effect.") + GetParam().extension);
    ASSERT_EQ(AudioFixtures::Encode(wav, file), "");
    const auto expected = TAudioFileDecoder::DecodeFile(file);
    ASSERT_TRUE(expected.ok);

    rig.effect.Start(file, false);
    ASSERT_TRUE(AudioFixtures::WaitUntil([&] { return rig.effect.Ready(); }));
    rig.Attach(rig.PlaceCall());
    const QByteArray sentBytes = AudioFixtures::ToBytes(voice);
    const QByteArray heardBytes = rig.Heard(sentBytes.size() - kDropAllowance);
    ASSERT_GT(heardBytes.size(), expected.pcm.size());
    const size_t dropped = size_t(sentBytes.size() - heardBytes.size()) / 2;
    const Samples heard = AudioFixtures::FromBytes(heardBytes);
    const Samples effect = AudioFixtures::FromBytes(expected.pcm);
    size_t mismatches = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        int want = voice[dropped + i];
        if (i < effect.size())
            want = std::clamp(want + effect[i], -32768, 32767);
        mismatches += heard[i] != want;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_FALSE(rig.effect.Ready());
    EXPECT_EQ(rig.effect.PlayState(), TSoundEffect::StateStopped);
}

INSTANTIATE_TEST_SUITE_P(Formats, CallEffectTest,
                         testing::Values(EffectFormat{"wav"}, EffectFormat{"mp3"}, EffectFormat{"wma"},
                                         EffectFormat{"flac"}, EffectFormat{"ogg"}),
                         [](const testing::TestParamInfo<EffectFormat>& info) { return info.param.extension; });

// The sum saturates; with "ShareingMuteMic" the partner hears the effect alone;
// either way the block in which the effect ends holds no stale samples.
TEST(CallAudioTest, EffectMixSaturatesOrReplacesTheVoice)
{
    for (const bool muteMic : {false, true}) {
        SCOPED_TRACE(muteMic ? "microphone muted" : "mixed");
        CallRig rig(Constant(10000, 1.0));
        rig.config.SetPitchLevel(0);
        rig.config.SetShareingMuteMic(muteMic);
        // 4100 samples: the effect ends inside a block.
        const QString file = rig.Path("effect.wav");
        ASSERT_TRUE(AudioFixtures::WriteWav(file, Samples(4100, 30000), CallAudio::kSampleRate, 1));
        rig.effect.Start(file, false);
        ASSERT_TRUE(AudioFixtures::WaitUntil([&] { return rig.effect.Ready(); }));
        rig.Attach(rig.PlaceCall());
        const Samples heard = AudioFixtures::FromBytes(rig.Heard(CallAudio::kBytesPerSecond - kDropAllowance));
        ASSERT_GT(heard.size(), size_t(8000));
        const std::int16_t duringEffect = muteMic ? 30000 : 32767;
        for (size_t i = 0; i < 4100; ++i)
            ASSERT_EQ(heard[i], duringEffect) << "sample " << i;
        // The rest of the read in which the effect ended: the voice alone, or
        // silence when the microphone is left out; then the voice.
        size_t voiceFrom = 4100;
        if (muteMic) {
            while (voiceFrom < heard.size() && heard[voiceFrom] == 0)
                ++voiceFrom;
            EXPECT_LT(voiceFrom - 4100, size_t(CallAudio::kBlockSamples));
        }
        for (size_t i = voiceFrom; i < heard.size(); ++i)
            ASSERT_EQ(heard[i], 10000) << "sample " << i;
    }
}

// Attaching twice changes nothing; detaching a live call gives every device
// back and closes every server; detaching a finished call touches no device.
TEST(CallAudioTest, AttachAndDetachHandleDevicesOnce)
{
    CallRig rig(Constant(100, 0.5));
    const int id = rig.PlaceCall();
    rig.Attach(id);
    const quint16 ports[] = {rig.ports->CapturePort(), rig.ports->InputPort(), rig.ports->OutputPort()};
    const QStringList afterAttach = rig.DeviceCommands();
    EXPECT_EQ(afterAttach.size(), 4);
    EXPECT_TRUE(afterAttach.value(0).contains(QString("SET_CAPTURE_MIC PORT=\"%1\"").arg(ports[0])));
    EXPECT_TRUE(afterAttach.value(2).contains(QString("SET_INPUT PORT=\"%1\"").arg(ports[1])));
    EXPECT_TRUE(afterAttach.value(3).contains(QString("SET_OUTPUT PORT=\"%1\"").arg(ports[2])));

    EXPECT_FALSE(rig.Attach(id));
    EXPECT_EQ(rig.DeviceCommands(), afterAttach);
    EXPECT_EQ(rig.ports->CapturePort(), ports[0]);

    rig.engine.DetachCall();
    EXPECT_FALSE(rig.engine.IsCallAttached());
    const QStringList given = rig.DeviceCommands().mid(afterAttach.size());
    ASSERT_EQ(given.size(), 4) << given.join('\n').toStdString();
    EXPECT_TRUE(given[0].endsWith("SET_CAPTURE_MIC PORT=\"\"")) << given[0].toStdString();
    EXPECT_TRUE(given[1].endsWith("SET_INPUT PORT=\"\"")) << given[1].toStdString();
    EXPECT_TRUE(given[2].endsWith("SET_INPUT SOUNDCARD=\"default\"")) << given[2].toStdString();
    EXPECT_TRUE(given[3].endsWith("SET_OUTPUT PORT=\"\"")) << given[3].toStdString();
    EXPECT_EQ(rig.engineStates, (std::vector<int>{1, 2, 2}));
    ::Pump(100);
    for (const quint16 port : ports) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_FALSE(probe.waitForConnected(1000)) << "port " << port << " still listens";
    }

    // The next call ends before the engine lets go of it.
    const int second = rig.PlaceCall();
    rig.Attach(second);
    ASSERT_TRUE(rig.engine.IsCallAttached());
    rig.sim->Control(QStringLiteral("status %1 FINISHED").arg(second));
    const qsizetype before = rig.DeviceCommands().size();
    rig.engine.DetachCall();
    EXPECT_EQ(rig.DeviceCommands().size(), before);
    EXPECT_EQ(rig.ports->OutputPort(), 0);
    EXPECT_TRUE(rig.mainWindowCodes.empty());
}

// Letting go of a call that goes on hands the partner the user's own voice:
// changed while attached, unchanged after, with no gap longer than a moment.
TEST(CallAudioTest, PartnerHearsTheUnchangedVoiceAfterADetachDuringTheCall)
{
    CallRig rig(AudioFixtures::Tone(200, 4.0, CallAudio::kSampleRate, 8000));
    rig.config.SetPitchLevel(6);
    const int id = rig.PlaceCall();
    rig.Attach(id);
    ASSERT_TRUE(rig.engine.IsCallAttached());
    const auto heardBytes = [&] { return QFileInfo(rig.Path("heard.wav")).size() - 44; };
    ASSERT_TRUE(AudioFixtures::WaitUntil([&] { return heardBytes() >= CallAudio::kBytesPerSecond; }, 20000));
    const qint64 changedBytes = heardBytes();
    rig.engine.DetachCall();
    const Samples heard = AudioFixtures::FromBytes(rig.Heard(3 * CallAudio::kBytesPerSecond));

    const size_t split = size_t(changedBytes / 2);
    ASSERT_GT(heard.size(), split + CallAudio::kSampleRate);
    const Samples changed(heard.begin() + 2000, heard.begin() + std::ptrdiff_t(split) - 400);
    const Samples after(heard.begin() + std::ptrdiff_t(split) + 1600, heard.end() - 400);
    EXPECT_NEAR(AudioFixtures::MeasureFrequency(changed, CallAudio::kSampleRate, 60, 500), 280.0, 1.0);
    EXPECT_NEAR(AudioFixtures::MeasureFrequency(after, CallAudio::kSampleRate, 60, 500), 200.0, 1.0);
}

// The ports listen on loopback only and take one connection each per call.
TEST(CallAudioTest, PortsAreLoopbackOnlyAndTakeOneConnection)
{
    CallRig rig(Constant(100, 3.0));
    rig.Attach(rig.PlaceCall());
    ASSERT_TRUE(rig.engine.IsCallAttached());
    ::Pump(300);

    QTcpSocket intruder;
    intruder.connectToHost(QHostAddress::LocalHost, rig.ports->CapturePort());
    ASSERT_TRUE(intruder.waitForConnected(2000));
    EXPECT_TRUE(AudioFixtures::WaitUntil([&] { return intruder.state() == QAbstractSocket::UnconnectedState; }, 3000));

    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        QTcpSocket remote;
        remote.connectToHost(address, rig.ports->CapturePort());
        EXPECT_FALSE(remote.waitForConnected(1000)) << address.toString().toStdString();
    }
}

// Recording a changed call: the microphone side holds exactly what the partner
// heard, the other side what the partner said, and the end of the call ends
// the recording.
TEST(CallAudioTest, RecordingHoldsBothSidesOfTheCall)
{
    const Samples voice = AudioFixtures::Tone(200, 1.5, CallAudio::kSampleRate, 8000);
    const Samples partner = AudioFixtures::Tone(330, 1.0, CallAudio::kSampleRate, 5000);
    CallRig rig(voice, false, partner);
    rig.config.SetRecordPath(rig.home.path() + "/recordings");
    rig.config.SetRecordChanged(true);
    rig.config.SetRecordNotMixed(true);
    rig.config.SetRecordCompressed(false);
    rig.config.SetNotifyContact(true);
    TSkypeRecordLink link(*rig.client);
    TDataMemoryPool pool;
    TRecordWriter writer(pool);
    TCallRecorder recorder(writer, &link);
    rig.engine.SetRecorder(&recorder);
    rig.config.SetPitchLevel(6);
    std::vector<std::pair<int, int>> recordStates;
    QStringList saved;
    rig.listener.OnRecordState = [&](TEventSource&, int code, int callId) { recordStates.push_back({code, callId}); };
    rig.listener.OnRecordFileSaved = [&](TEventSource&, int, const QString& path) { saved << path; };

    const int id = rig.PlaceCall();
    rig.Attach(id);
    ASSERT_TRUE(rig.engine.StartRecording());
    EXPECT_EQ(rig.engine.RecordState(), RecordState::Recording);
    const QByteArray heard = rig.Heard(AudioFixtures::ToBytes(voice).size() - kDropAllowance);
    rig.engine.DetachCall();
    ASSERT_TRUE(AudioFixtures::WaitUntil([&] { return rig.engine.RecordState() == RecordState::Finalised; }, 30000))
        << int(rig.engine.RecordState());
    EXPECT_EQ(recordStates.front(), std::make_pair(1, id));
    ASSERT_EQ(saved.size(), 2) << saved.join(", ").toStdString();
    const auto microphoneSide = TAudioFileDecoder::DecodeFile(saved[0]);
    const auto otherSide = TAudioFileDecoder::DecodeFile(saved[1]);
    ASSERT_TRUE(microphoneSide.ok && otherSide.ok);
    EXPECT_TRUE(microphoneSide.pcm == heard) << microphoneSide.pcm.size() << " vs " << heard.size();
    EXPECT_TRUE(otherSide.pcm == AudioFixtures::ToBytes(partner)) << otherSide.pcm.size();
    // The partner was told the call is being recorded.
    EXPECT_TRUE(rig.sim->Chats().join('\n').startsWith("bob ")) << rig.sim->Chats().join('\n').toStdString();
}

namespace {

// The main window's part in call tracking, which these tests do not need.
class QuietView : public ICallTrackingView
{
public:
    bool IsWindowInFront() override { return true; }
    void ShowStatus(const TStatusText&) override {}
    void ShowTrayInfo(const QString&, bool, int) override {}
    void ShowTrayError(const QString&, int) override {}
    void ShowSwitchBalloon(const QString&) override {}
    void ShowFatalError(const QString&, const QString&) override {}
    void SetLevelIndicator(bool on) override { indicator = on; }
    void StopSoundEffect() override {}
    void StartFlashFeature() override {}
    void RefreshControls() override {}
    void UpdateTrayTip() override {}
    bool indicator = false;
};

} // namespace

// The call tracking takes the engine to a call the client reports in progress
// and lets go when it is finished: the partner hears the changed voice.
TEST(CallAudioTest, CallTrackingDrivesTheEngine)
{
    CallRig rig(AudioFixtures::Tone(200, 2.0, CallAudio::kSampleRate, 8000));
    rig.config.SetPitchLevel(6);
    rig.config.SetAutoRecord(false);
    QuietView view;
    TCallController controller(rig.engine, view, rig.hub);
    ASSERT_TRUE(controller.CreateSkypeManager(rig.bus.Connect()));
    ASSERT_TRUE(AudioFixtures::WaitUntil([&] { return controller.SkypeManager()->IsAttached(); }));

    const int id = rig.PlaceCall();
    ASSERT_TRUE(AudioFixtures::WaitUntil([&] { return rig.engine.IsCallAttached(); }));
    EXPECT_EQ(rig.engine.AttachedCallId(), id);
    EXPECT_TRUE(view.indicator);
    const Samples heard = AudioFixtures::FromBytes(rig.Heard(2 * CallAudio::kBytesPerSecond - kDropAllowance));
    ASSERT_GT(heard.size(), size_t(CallAudio::kSampleRate));
    const Samples steady(heard.begin() + 2000, heard.end() - 400);
    EXPECT_NEAR(AudioFixtures::MeasureFrequency(steady, CallAudio::kSampleRate, 60, 500), 280.0, 1.0);

    rig.sim->Control(QStringLiteral("status %1 FINISHED").arg(id));
    EXPECT_TRUE(AudioFixtures::WaitUntil([&] { return !rig.engine.IsCallAttached(); }));
    EXPECT_FALSE(view.indicator);
}
