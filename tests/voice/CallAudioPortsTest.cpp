// Byte-level behaviour of the call audio ports. The test itself plays the VoIP
// client here, because it must choose where the stream is cut into reads, which
// the simulated client never does; the call object is a small stand-in that
// only remembers the devices it was given.
#include "AudioFixtures.h"
#include "TempHome.h"

#include "app/GlobalConfig.h"
#include "call/CallAudioFormat.h"
#include "hub/EventManager.h"
#include "skype/ClientCallPorts.h"
#include "skype/Skype.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"

#include <QMap>
#include <QSet>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct CallDevices
{
    int status = 5;
    QMap<QString, QString> devices; // "mic/1", "input/0", "input/1", "output/1" -> value
    // Device commands in order, as "mic/1=value".
    QStringList commands;
    // Commands the client answers with an error once the call is attached.
    QSet<QString> refused;
    bool refusing = false;
};

class StandInCall : public ICall
{
public:
    explicit StandInCall(std::shared_ptr<CallDevices> devices) : state(std::move(devices)) {}
    int Id() const override { return 42; }
    QString PartnerHandle() override { return "carol"; }
    int Type() override { return 2; }
    int Status() override { return state->status; }
    int Duration() override { return 0; }
    QStringList Participants() override { return {}; }
    int ConferenceId() override { return 0; }
    void Join(int) override {}
    void SetCaptureMicDevice(int type, const QString& value) override { Set("mic", type, value); }
    void SetInputDevice(int type, const QString& value) override { Set("input", type, value); }
    void SetOutputDevice(int type, const QString& value) override { Set("output", type, value); }

private:
    void Set(const QString& name, int type, const QString& value)
    {
        const QString device = name + "/" + QString::number(type);
        state->commands << device + "=" + value;
        if (state->refusing && state->refused.contains(device))
            throw std::runtime_error("ERROR 559 refused");
        state->devices[device] = value;
    }
    std::shared_ptr<CallDevices> state;
};

// Keeps what the engine hands to the recording capture.
class KeepingRecorder : public ICallAudioRecorder
{
public:
    bool StartRecording(const CallInfo& call) override
    {
        started = call;
        state = RecordState::Recording;
        return true;
    }
    void StopRecording(std::uint32_t) override { state = RecordState::Stopped; }
    bool PushMicData(const void* data, qint64 size) override
    {
        microphone.append(static_cast<const char*>(data), size);
        return true;
    }
    bool PushOutputData(const void* data, qint64 size) override
    {
        output.append(static_cast<const char*>(data), size);
        return true;
    }
    ::RecordState RecordState() const override { return state; }
    QString MixedWavName() const override { return {}; }
    bool IsBacklogged() const override { return backlogged; }

    CallInfo started;
    bool backlogged = false;
    ::RecordState state = ::RecordState::Idle;
    QByteArray microphone;
    QByteArray output;
};

class CallAudioPortsTest : public testing::Test
{
protected:
    CallAudioPortsTest()
    {
        engine.SetSoundEffect(&effect);
        engine.SetRecorder(&recorder);
    }

    // Hands the engine the stand-in call through the client's ports.
    bool Attach(TCallAudioEngine& target)
    {
        callPorts.push_back(std::make_unique<TClientCallPorts>(std::make_unique<StandInCall>(devices)));
        return target.AttachCall(*callPorts.back(), callPorts.back()->Call());
    }

    quint16 Port(const QString& device) const { return quint16(devices->devices.value(device).toUInt()); }

    void Connect(QTcpSocket& socket, const QString& device)
    {
        socket.connectToHost(QHostAddress::LocalHost, Port(device));
        ASSERT_TRUE(socket.waitForConnected(2000));
        AudioFixtures::WaitUntil([] { return false; }, 50);
    }

    void Write(QTcpSocket& socket, const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
        AudioFixtures::WaitUntil([] { return false; }, 30);
    }

    QByteArray ReadAtLeast(QTcpSocket& socket, qsizetype size)
    {
        QByteArray data;
        AudioFixtures::WaitUntil([&] {
            data += socket.readAll();
            return data.size() >= size;
        });
        return data;
    }

    static QByteArray Noise(int bytes, std::uint32_t seed)
    {
        QByteArray data(bytes, '\0');
        for (char& byte : data) {
            seed = seed * 1664525u + 1013904223u;
            byte = char(seed >> 24);
        }
        return data;
    }

    TempHome home;
    TEventManager hub;
    TGlobalConfig config;
    std::shared_ptr<CallDevices> devices = std::make_shared<CallDevices>();
    TSoundEffect effect;
    KeepingRecorder recorder;
    TCallAudioEngine engine;
    std::vector<std::unique_ptr<TClientCallPorts>> callPorts;
};

} // namespace

// Reads cut at odd places, and reads far above the buffer size, reach the
// partner unchanged: whole samples only, never shifted by a byte.
TEST_F(CallAudioPortsTest, OddAndOversizedReadsKeepTheSampleStream)
{
    config.SetPitchLevel(0);
    Attach(engine);
    ASSERT_TRUE(engine.IsCallAttached());
    EXPECT_EQ(devices->devices.value("input/0"), "");
    QTcpSocket input, capture;
    Connect(input, "input/1");
    Connect(capture, "mic/1");

    const QByteArray stream = Noise(100001, 3);
    const int cuts[] = {1, 3, 640, 5, 999, 2, 7};
    qsizetype position = 0;
    for (int cut : cuts) {
        Write(capture, stream.mid(position, cut));
        position += cut;
    }
    Write(capture, stream.mid(position)); // the rest, 98 kB in one go
    const QByteArray heard = ReadAtLeast(input, stream.size() - 1);
    EXPECT_EQ(heard.size(), stream.size() - 1); // the last odd byte waits for its pair
    EXPECT_TRUE(heard == stream.left(stream.size() - 1));
}

// Microphone audio that comes before the client opened the input port has
// nowhere to go and is dropped; what comes after passes.
TEST_F(CallAudioPortsTest, BlocksBeforeTheInputConnectionAreDropped)
{
    Attach(engine);
    QTcpSocket input, capture;
    Connect(capture, "mic/1");
    const QByteArray early = Noise(640, 4), late = Noise(640, 5);
    Write(capture, early);
    Connect(input, "input/1");
    Write(capture, late);
    EXPECT_EQ(ReadAtLeast(input, late.size()), late);
}

// The recording gets the microphone as received or as sent, by "recordchanged",
// and the other party's audio as it arrives on the output port.
TEST_F(CallAudioPortsTest, RecordingHooksGetEachDirection)
{
    for (const bool recordChanged : {false, true}) {
        SCOPED_TRACE(recordChanged ? "changed" : "unchanged");
        TCallAudioEngine fresh;
        fresh.SetSoundEffect(&effect);
        KeepingRecorder keeping;
        fresh.SetRecorder(&keeping);
        config.SetRecordChanged(recordChanged);
        config.SetPitchLevel(6);
        Attach(fresh);
        ASSERT_TRUE(fresh.StartRecording());
        EXPECT_EQ(keeping.started.id, 42);
        EXPECT_EQ(keeping.started.partnerHandle, "carol");
        EXPECT_EQ(keeping.started.type, 2);

        QTcpSocket input, capture, output;
        Connect(input, "input/1");
        Connect(capture, "mic/1");
        Connect(output, "output/1");
        const QByteArray voice = AudioFixtures::ToBytes(AudioFixtures::Tone(200, 0.2, 16000, 8000));
        const QByteArray partner = Noise(3200, 6);
        Write(capture, voice);
        Write(output, partner);
        const QByteArray sent = ReadAtLeast(input, voice.size());
        ASSERT_EQ(sent.size(), voice.size());
        EXPECT_NE(sent, voice); // shifted
        EXPECT_EQ(keeping.microphone, recordChanged ? sent : voice);
        EXPECT_EQ(keeping.output, partner);

        fresh.DetachCall();
        EXPECT_EQ(keeping.state, RecordState::Stopped); // the end of the call ends its recording
    }
}

// Detaching from a call still in progress gives every device back with the
// client's empty value and hands the input back to the sound card; a command
// the client refuses does not keep the others from running.
TEST_F(CallAudioPortsTest, DetachGivesEveryDeviceBackEvenWhenOneIsRefused)
{
    const QStringList expected = {"mic/1=", "input/1=", "input/0=default", "output/1="};
    for (const bool refuseFirst : {false, true}) {
        SCOPED_TRACE(refuseFirst ? "capture device refused" : "all accepted");
        devices->commands.clear();
        devices->refused = refuseFirst ? QSet<QString>{"mic/1"} : QSet<QString>{};
        devices->refusing = false;
        Attach(engine);
        ASSERT_TRUE(engine.IsCallAttached());
        devices->commands.clear();
        devices->refusing = true;
        engine.DetachCall();
        EXPECT_FALSE(engine.IsCallAttached());
        EXPECT_EQ(devices->commands, expected);
        EXPECT_EQ(devices->devices.value("input/0"), "default");
        EXPECT_EQ(devices->devices.value("input/1"), "");
    }
}

// A call that already ended keeps its devices: nothing is sent to it.
TEST_F(CallAudioPortsTest, DetachFromAFinishedCallSendsNothing)
{
    Attach(engine);
    devices->commands.clear();
    devices->status = 7;
    engine.DetachCall();
    EXPECT_FALSE(engine.IsCallAttached());
    EXPECT_TRUE(devices->commands.isEmpty()) << devices->commands.join(", ").toStdString();
}

// While the recording is far behind, the engine stops taking audio from the
// call (the client waits, memory stays bounded) and takes up every byte again
// once it caught up: nothing is dropped.
TEST_F(CallAudioPortsTest, RecordingBacklogHoldsTheCallBackWithoutLosingAudio)
{
    config.SetPitchLevel(0);
    config.SetRecordChanged(false);
    Attach(engine);
    ASSERT_TRUE(engine.StartRecording());
    QTcpSocket input, capture;
    Connect(input, "input/1");
    Connect(capture, "mic/1");

    recorder.backlogged = true;
    const QByteArray stream = Noise(20 * CallAudio::kBytesPerSecond, 9);
    capture.write(stream);
    AudioFixtures::WaitUntil([] { return false; }, 300);
    const QByteArray early = input.readAll();
    EXPECT_LE(early.size(), CallAudio::kSocketBufferBytes) << "read on while the recording was behind";
    EXPECT_LE(recorder.microphone.size(), CallAudio::kSocketBufferBytes);

    recorder.backlogged = false;
    const QByteArray heard = early + ReadAtLeast(input, stream.size() - early.size());
    EXPECT_TRUE(heard == stream);
    EXPECT_TRUE(recorder.microphone == stream) << recorder.microphone.size() << " of " << stream.size();
}
