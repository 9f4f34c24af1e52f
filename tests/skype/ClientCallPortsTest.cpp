// The VoIP client's call audio ports on real loopback TCP, with the simulated
// client on a private bus taking and giving its devices. The listener stands
// in for the engine: it sends every microphone block straight back.
#include "SkypeTestBus.h"

#include "call/CallAudioFormat.h"
#include "skype/ClientCallPorts.h"
#include "skype/SkypeConstants.h"
#include "skype/SkypeDBusClient.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kWavHeaderBytes = 44;
// What the client may send before it opened the input port (its 20 ms
// blocks): it has nowhere to go and is dropped.
constexpr int kDropAllowance = 10 * 640;

class EchoListener : public ICallAudioPortsListener
{
public:
    void OnMicrophoneBlock(const char* data, qint64 size) override
    {
        microphone.append(data, size);
        oddBlocks += size % 2;
        largestBlock = std::max(largestBlock, size);
        if (ports)
            ports->SendToCall(data, size);
    }
    void OnFarEndBlock(const char* data, qint64 size) override { farEnd.append(data, size); }
    bool IsBacklogged() const override { return backlogged; }
    void OnPortsLost(const QString& reason) override { lost << reason; }

    TClientCallPorts* ports = nullptr;
    bool backlogged = false;
    QByteArray microphone;
    QByteArray farEnd;
    int oddBlocks = 0;
    qint64 largestBlock = 0;
    QStringList lost;
};

// One call of the simulated client, its microphone and its partner's voice
// given as samples.
class ClientCall
{
public:
    ClientCall(const QByteArray& microphone, const QByteArray& partner, bool fast)
    {
        WriteTestWav(Path("mic.wav"), microphone);
        WriteTestWav(Path("speaker.wav"), partner);
        QStringList arguments = {"--user",        "alice",          "--mic-file",
                                 Path("mic.wav"), "--speaker-file", Path("speaker.wav"),
                                 "--heard-file",  Path("heard.wav")};
        if (fast)
            arguments << "--fast-audio";
        sim = std::make_unique<TSimulatedClient>(bus, arguments);
        client = std::make_unique<TSkypeDBusClient>(bus.Connect(), QStringLiteral("Quorvix"));
        client->Attach(SkypeApi::kProtocolVersion, false);
        WaitUntil([this] { return client->AttachmentStatus() == SkypeApi::kAttachSuccess; });
        id = sim->Control("call incoming bob").section(' ', 1).toInt();
        sim->Control(QStringLiteral("status %1 INPROGRESS").arg(id));
        ports = std::make_unique<TClientCallPorts>(client->Call(id));
        listener.ports = ports.get();
    }

    QString Path(const QString& name) const { return folder.filePath(name); }

    QByteArray Heard() const
    {
        QFile file(Path("heard.wav"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().mid(kWavHeaderBytes) : QByteArray();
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

    QTemporaryDir folder;
    TPrivateBus bus;
    std::unique_ptr<TSimulatedClient> sim;
    std::unique_ptr<TSkypeDBusClient> client;
    int id = 0;
    EchoListener listener;
    std::unique_ptr<TClientCallPorts> ports;
};

bool Listens(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(1000);
}

// No new descriptor can be had while it lives: no server can listen.
class NoFreeDescriptors
{
public:
    NoFreeDescriptors()
    {
        getrlimit(RLIMIT_NOFILE, &saved);
        const int lowestFree = ::open("/dev/null", O_RDONLY);
        ::close(lowestFree);
        rlimit tight = saved;
        tight.rlim_cur = rlim_t(lowestFree);
        setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved); }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

private:
    rlimit saved{};
};

} // namespace

// Opening takes the call's three devices to loopback ports; the microphone
// reaches the listener whole and in order, in blocks of whole samples, what
// it sends back reaches the partner, and the partner's voice reaches the
// listener. Closing gives every device back and stops listening.
TEST(ClientCallPorts, BlocksCrossAndTheDevicesComeBack)
{
    const QByteArray microphone = TestSamples(CallAudio::kSampleRate * 3 / 2, 1);
    const QByteArray partner = TestSamples(CallAudio::kSampleRate, 2);
    ClientCall call(microphone, partner, false);
    EXPECT_EQ(call.ports->Call().id, call.id);
    EXPECT_EQ(call.ports->Call().partnerHandle, "bob");
    EXPECT_TRUE(call.ports->Call().viaClient);

    ASSERT_TRUE(call.ports->OpenPorts(call.listener)) << call.ports->ErrorText().toStdString();
    const quint16 ports[] = {call.ports->CapturePort(), call.ports->InputPort(), call.ports->OutputPort()};
    const QStringList taken = call.DeviceCommands();
    ASSERT_EQ(taken.size(), 4) << taken.join('\n').toStdString();
    EXPECT_TRUE(taken[0].endsWith(QString("SET_CAPTURE_MIC PORT=\"%1\"").arg(ports[0])));
    EXPECT_TRUE(taken[1].endsWith("SET_INPUT SOUNDCARD=\"\""));
    EXPECT_TRUE(taken[2].endsWith(QString("SET_INPUT PORT=\"%1\"").arg(ports[1])));
    EXPECT_TRUE(taken[3].endsWith(QString("SET_OUTPUT PORT=\"%1\"").arg(ports[2])));

    ASSERT_TRUE(WaitUntil(
        [&] {
            return call.listener.microphone.size() >= microphone.size() &&
                   call.listener.farEnd.size() >= partner.size();
        },
        20000));
    EXPECT_TRUE(call.listener.microphone == microphone);
    EXPECT_TRUE(call.listener.farEnd == partner);
    EXPECT_EQ(call.listener.oddBlocks, 0);
    EXPECT_LE(call.listener.largestBlock, CallAudio::kBlockBytes);
    ASSERT_TRUE(WaitUntil([&] { return call.Heard().size() >= microphone.size() - kDropAllowance; }, 10000));
    // The client may still be writing its last piece: what it heard so far is
    // one unbroken run of the microphone, nearly all of it.
    const QByteArray heard = call.Heard();
    EXPECT_TRUE(microphone.contains(heard)) << heard.size() << " bytes heard";

    call.ports->ClosePorts();
    const QStringList given = call.DeviceCommands().mid(taken.size());
    ASSERT_EQ(given.size(), 4) << given.join('\n').toStdString();
    EXPECT_TRUE(given[0].endsWith("SET_CAPTURE_MIC PORT=\"\""));
    EXPECT_TRUE(given[1].endsWith("SET_INPUT PORT=\"\""));
    EXPECT_TRUE(given[2].endsWith("SET_INPUT SOUNDCARD=\"default\""));
    EXPECT_TRUE(given[3].endsWith("SET_OUTPUT PORT=\"\""));
    EXPECT_EQ(call.ports->CapturePort(), 0);
    Pump(100);
    for (const quint16 port : ports)
        EXPECT_FALSE(Listens(port)) << "port " << port << " still listens";
    // The connections the closing cut are not reported as lost.
    EXPECT_TRUE(call.listener.lost.isEmpty()) << call.listener.lost.join('\n').toStdString();
}

// While the listener is backlogged nothing is read from either direction, the
// client waits; once it clears every byte comes, in order.
TEST(ClientCallPorts, BacklogHoldsBothDirectionsAndResumesWithoutLoss)
{
    const QByteArray microphone = TestSamples(10 * CallAudio::kSampleRate, 3);
    const QByteArray partner = TestSamples(10 * CallAudio::kSampleRate, 4);
    ClientCall call(microphone, partner, true);
    call.listener.backlogged = true;
    ASSERT_TRUE(call.ports->OpenPorts(call.listener)) << call.ports->ErrorText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return call.DeviceCommands().size() == 4; }));
    Pump(500);
    EXPECT_EQ(call.listener.microphone.size(), 0);
    EXPECT_EQ(call.listener.farEnd.size(), 0);

    call.listener.backlogged = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return call.listener.microphone.size() >= microphone.size() &&
                   call.listener.farEnd.size() >= partner.size();
        },
        20000))
        << call.listener.microphone.size() << " and " << call.listener.farEnd.size();
    EXPECT_TRUE(call.listener.microphone == microphone);
    EXPECT_TRUE(call.listener.farEnd == partner);
    call.ports->ClosePorts();
}

// A failed opening says why, listens nowhere and leaves the call's devices
// as they were.
TEST(ClientCallPorts, AFailedOpeningIsReported)
{
    struct Case
    {
        const char* name;
        // Brings the failure about, and ends it when the result is dropped.
        std::function<std::shared_ptr<void>(ClientCall&)> fault;
        const char* reason;
        int deviceCommands;
        bool takesEveryDescriptor;
    };
    const Case cases[] = {
        {"the call ended before",
         [](ClientCall& call) {
             call.sim->Control(QStringLiteral("silent-status %1 FINISHED").arg(call.id));
             return std::shared_ptr<void>();
         },
         "refused the redirection", 1, false},
        {"no port can listen", [](ClientCall&) { return std::make_shared<NoFreeDescriptors>(); },
         "capture port could not listen", 0, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer runtime needs free descriptors of its own to check
        // memory: with none left it reports objects that are fine, then hangs.
        if (item.takesEveryDescriptor)
            continue;
#endif
        ClientCall call(TestSamples(1600, 5), TestSamples(1600, 6), true);
        bool opened = true;
        {
            const std::shared_ptr<void> fault = item.fault(call);
            opened = call.ports->OpenPorts(call.listener);
        }
        EXPECT_FALSE(opened);
        EXPECT_TRUE(call.ports->ErrorText().contains(item.reason)) << call.ports->ErrorText().toStdString();
        EXPECT_FALSE(call.ports->IsOpen());
        EXPECT_EQ(call.ports->CapturePort(), 0);
        EXPECT_EQ(call.ports->InputPort(), 0);
        EXPECT_EQ(call.ports->OutputPort(), 0);
        // Only the refused command reached the client.
        EXPECT_EQ(call.DeviceCommands().size(), item.deviceCommands) << call.DeviceCommands().join('\n').toStdString();
    }
}

// The client cutting the call's connections is reported, each of them.
TEST(ClientCallPorts, ACutConnectionIsReported)
{
    ClientCall call(TestSamples(10 * CallAudio::kSampleRate, 7), TestSamples(10 * CallAudio::kSampleRate, 8), false);
    ASSERT_TRUE(call.ports->OpenPorts(call.listener)) << call.ports->ErrorText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !call.listener.microphone.isEmpty() && !call.listener.farEnd.isEmpty(); }));
    call.sim->Control(QStringLiteral("status %1 FINISHED").arg(call.id));
    ASSERT_TRUE(WaitUntil([&] { return call.listener.lost.size() >= 3; }, 5000))
        << call.listener.lost.join('\n').toStdString();
    const QString reasons = call.listener.lost.join('\n');
    for (const char* connection : {"capture", "input", "output"})
        EXPECT_TRUE(reasons.contains(QStringLiteral("the %1 connection ended").arg(connection)))
            << reasons.toStdString();
    // The ports stay open: the call tracking ends the call, not the transport.
    EXPECT_TRUE(call.ports->IsOpen());
    call.ports->ClosePorts();
}
