// The D-Bus client against the simulated client, each test on its own bus.
#include "SkypeTestBus.h"

#include "skype/SkypeConstants.h"
#include "skype/SkypeDBusClient.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Starts a simulated client on a private bus and a TSkypeDBusClient named "Quorvix" on a second
// connection to it, recording every AttachmentStatusChanged value; by default it attaches with
// protocol 8 and waits for success, but that wait's result is not checked, so tests assert the
// status themselves.
struct Attached
{
    TPrivateBus bus;
    std::unique_ptr<TSimulatedClient> sim;
    std::unique_ptr<TSkypeDBusClient> client;
    QList<int> statuses;

    explicit Attached(const QStringList& arguments, bool attach = true)
    {
        sim = std::make_unique<TSimulatedClient>(bus, arguments);
        client = std::make_unique<TSkypeDBusClient>(bus.Connect(), QStringLiteral("Quorvix"));
        // Connected before any Attach, so the first status change is not missed.
        QObject::connect(client.get(), &ISkype::AttachmentStatusChanged,
                         [this](int status) { statuses.append(status); });
        if (attach) {
            client->Attach(8, false);
            WaitUntil([this] { return client->AttachmentStatus() == SkypeApi::kAttachSuccess; });
        }
    }
};

// Polls readAll until at least size bytes have come or 20 seconds pass and returns everything
// read, which is short on a timeout or longer if more arrived. When reads is given it counts
// non-empty reads, and firstRead gets the size of the first; the paced audio check uses these to
// see the data came in pieces.
QByteArray ReadExactly(QTcpSocket& socket, qsizetype size, int* reads = nullptr, qsizetype* firstRead = nullptr)
{
    QByteArray data;
    WaitUntil(
        [&] {
            const QByteArray chunk = socket.readAll();
            if (!chunk.isEmpty()) {
                // The post-increment sees zero only on the first non-empty read, so firstRead is
                // set once.
                if (reads && (*reads)++ == 0 && firstRead)
                    *firstRead = chunk.size();
                data += chunk;
            }
            return data.size() >= size;
        },
        20000);
    return data;
}

} // namespace

TEST(SkypeDBusClient, AttachFollowsTheUsersAnswer)
{
    struct Case
    {
        const char* answer;
        QList<int> expected;
    };
    // Each answer gives a status sequence: "pending:2500" reports 1 first and then 0 once the
    // answer comes; the other answers report a single status.
    const Case cases[] = {
        {"allow", {0}},
        {"pending:2500", {1, 0}},
        {"refuse", {2}},
        {"offline", {3}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.answer);
        // attach = false, so the statuses counted are those of the test's own Attach.
        Attached link({"--attach", item.answer}, false);
        ASSERT_TRUE(link.sim->IsReady());
        link.client->Attach(8, false);
        ASSERT_TRUE(WaitUntil([&] { return link.statuses.size() == item.expected.size(); }));
        // Extra pumping shows no further status comes after the expected ones.
        Pump(200);
        EXPECT_EQ(link.statuses, item.expected);
        EXPECT_EQ(link.client->AttachmentStatus(), item.expected.last());
        const QStringList commands = link.sim->Commands();
        // Only an accepted attach is checked for the protocol command.
        if (item.expected.last() == 0) {
            EXPECT_TRUE(commands.contains("PROTOCOL 8")) << commands.join('\n').toStdString();
        }
    }
}

TEST(SkypeDBusClient, ClientComingAndGoingIsReported)
{
    TPrivateBus bus;
    TSkypeDBusClient client(bus.Connect(), QStringLiteral("Quorvix"));
    QList<int> statuses;
    QObject::connect(&client, &ISkype::AttachmentStatusChanged, [&](int status) { statuses.append(status); });
    client.Attach(8, false);
    // With no client on the bus, Attach reports 3 before returning, so it is checked without
    // waiting.
    EXPECT_EQ(statuses, QList<int>{3});
    // Queries throw ESkypeError while not attached.
    EXPECT_THROW(client.CurrentUserHandle(), ESkypeError);

    auto sim = std::make_unique<TSimulatedClient>(bus, QStringList{});
    ASSERT_TRUE(WaitUntil([&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses.last(), 4);
    // The client appearing (status 4) does not attach by itself; Attach must be called again.
    client.Attach(8, false);
    ASSERT_TRUE(WaitUntil([&] { return client.AttachmentStatus() == 0; }));
    sim->Stop();
    ASSERT_TRUE(WaitUntil([&] { return client.AttachmentStatus() == 3; }));
    EXPECT_EQ(statuses, (QList<int>{3, 4, 0, 3}));
}

TEST(SkypeDBusClient, QueriesAndCommandsReachTheClient)
{
    Attached link({"--user", "alice", "--full-name", "Alice Example", "--contact", "bob=Bob Builder", "--focused",
                   "bob", "--mood", "happy days"});
    ASSERT_EQ(link.client->AttachmentStatus(), 0);
    ISkype& skype = *link.client;
    EXPECT_EQ(skype.CurrentUserHandle(), "alice");
    EXPECT_EQ(skype.CurrentUser()->FullName(), "Alice Example");
    EXPECT_EQ(skype.CurrentUser()->MoodText(), "happy days");
    EXPECT_EQ(skype.User("bob")->FullName(), "Bob Builder");
    // A handle made of "+", digits and blanks counts as a SkypeOut number; an ordinary contact
    // does not.
    EXPECT_TRUE(skype.User("+49 30 1234")->IsSkypeOut());
    EXPECT_FALSE(skype.User("bob")->IsSkypeOut());
    EXPECT_EQ(skype.ConnectionStatus(), 3);
    EXPECT_EQ(skype.CurrentUserStatus(), 1);
    // Each setter is followed by its getter, so the value went to the simulated client and came
    // back.
    skype.SetCurrentUserStatus(2);
    EXPECT_EQ(skype.CurrentUserStatus(), 2);
    EXPECT_EQ(skype.FocusedContacts(), QStringList{"bob"});
    EXPECT_FALSE(skype.SilentMode());
    skype.SetSilentMode(true);
    EXPECT_TRUE(skype.SilentMode());

    EXPECT_TRUE(skype.ActiveCalls().isEmpty());
    // The second blank-separated word of the control reply is the new call's id.
    const int id = link.sim->Control("call incoming bob").section(' ', 1).toInt();
    ASSERT_GT(id, 0);
    link.sim->Control(QStringLiteral("status %1 INPROGRESS").arg(id));
    EXPECT_EQ(skype.ActiveCalls(), QList<int>{id});
    std::unique_ptr<ICall> call = skype.Call(id);
    EXPECT_EQ(call->PartnerHandle(), "bob");
    EXPECT_EQ(call->Type(), 2);
    EXPECT_EQ(call->Status(), 5);
    EXPECT_EQ(call->ConferenceId(), 0);
    // An unknown id throws rather than returning null.
    EXPECT_THROW(skype.Call(id + 1000), ESkypeError);

    // Two handles make a conference: its id is nonzero and the client gets "CALL carol, dave".
    const std::unique_ptr<ICall> placed = skype.PlaceCall({"carol", "dave"});
    EXPECT_EQ(placed->Participants(), (QStringList{"carol", "dave"}));
    EXPECT_NE(placed->ConferenceId(), 0);
    // Five handles and a handle with a blank are both refused with ESkypeError.
    EXPECT_THROW(skype.PlaceCall({"a", "b", "c", "d", "e"}), ESkypeError);
    EXPECT_THROW(skype.PlaceCall({"bad handle"}), ESkypeError);

    skype.SendMessage("bob", "thanks for the laugh");
    skype.Client().OpenProfile();
    // OpenProfile adds no chat; chats are recorded as "handle text".
    EXPECT_EQ(link.sim->Chats(), QStringList{"bob thanks for the laugh"});
    const QStringList commands = link.sim->Commands();
    EXPECT_TRUE(commands.contains("CALL carol, dave"));
    EXPECT_TRUE(commands.contains("OPEN PROFILE"));
}

TEST(SkypeDBusClient, NotificationsBecomeEvents)
{
    Attached link({"--user", "alice"});
    ASSERT_EQ(link.client->AttachmentStatus(), 0);
    QStringList events;
    ISkype* skype = link.client.get();
    QObject::connect(skype, &ISkype::CallStatusChanged,
                     [&](int id, int status) { events << QStringLiteral("call %1 %2").arg(id).arg(status); });
    QObject::connect(skype, &ISkype::ConnectionStatusChanged,
                     [&](int status) { events << QStringLiteral("conn %1").arg(status); });
    QObject::connect(skype, &ISkype::OnlineStatusChanged, [&](const QString& user, int status) {
        events << QStringLiteral("online %1 %2").arg(user).arg(status);
    });
    QObject::connect(skype, &ISkype::UserMoodChanged,
                     [&](const QString& user, const QString& mood) { events << "mood " + user + " " + mood; });
    QObject::connect(skype, &ISkype::ContactsFocused, [&](const QString& user) { events << "focus " + user; });

    const int id = link.sim->Control("call incoming bob").section(' ', 1).toInt();
    link.sim->Control(QStringLiteral("status %1 INPROGRESS").arg(id));
    // Four changes to the call but three call events are expected: the silent ONHOLD change raises
    // none.
    link.sim->Control(QStringLiteral("silent-status %1 ONHOLD").arg(id));
    link.sim->Control(QStringLiteral("status %1 FINISHED").arg(id));
    link.sim->Control("connstatus CONNECTING");
    // DND for the current user arrives as OnlineStatusChanged for alice, and the mood change is
    // reported for alice as well.
    link.sim->Control("userstatus DND");
    link.sim->Control("contact bob AWAY");
    link.sim->Control("mood gone fishing");
    link.sim->Control("focus bob");
    const QStringList expected = {QStringLiteral("call %1 4").arg(id),
                                  QStringLiteral("call %1 5").arg(id),
                                  QStringLiteral("call %1 7").arg(id),
                                  "conn 1",
                                  "online alice 4",
                                  "online bob 2",
                                  "mood alice gone fishing",
                                  "focus bob"};
    // Waits for at least as many events, then exact equality catches extra or reordered ones.
    ASSERT_TRUE(WaitUntil([&] { return events.size() >= expected.size(); })) << events.join('\n').toStdString();
    EXPECT_EQ(events, expected);
}

TEST(SkypeDBusClient, NotificationsFromOthersThanTheClientAreIgnored)
{
    Attached link({});
    ASSERT_EQ(link.client->AttachmentStatus(), 0);
    QList<int> calls;
    QObject::connect(link.client.get(), &ISkype::CallStatusChanged, [&](int id, int) { calls.append(id); });

    // Another program on the bus pretends to be the client.
    QDBusConnection intruder = link.bus.Connect();
    // The simulated client's unique name, skipped below together with the intruder's own so only
    // other connections get the fake.
    const QString target = intruder.interface()->serviceOwner(SkypeApi::kServiceName).value();
    QDBusConnection program = link.bus.Connect(); // to find the program's own name
    Q_UNUSED(program);
    for (const QString& name : intruder.interface()->registeredServiceNames().value()) {
        // Well-known names do not start with ':'; only unique connection names are targeted,
        // whichever of them the client uses.
        if (!name.startsWith(':') || name == target || name == intruder.baseService())
            continue;
        QDBusMessage fake =
            QDBusMessage::createMethodCall(name, SkypeApi::kNotifyPath, SkypeApi::kNotifyInterface, "Notify");
        fake << QStringLiteral("CALL 4242 STATUS INPROGRESS");
        // NoBlock, so the intruder does not wait for a reply from each target.
        intruder.call(fake, QDBus::NoBlock);
    }
    // A real notification after the fakes; once it has arrived the fakes have had time to arrive
    // too.
    link.sim->Control("notify CALL 77 STATUS RINGING");
    ASSERT_TRUE(WaitUntil([&] { return calls.contains(77); }));
    Pump(100);
    EXPECT_FALSE(calls.contains(4242));
}

// Two buses with one simulated client each, linked by the relay; each D-Bus client attaches to its
// own side.
TEST(SkypeDBusClient, AppToAppTextsArriveWholeAndInOrder)
{
    TPrivateBus busA;
    TPrivateBus busB;
    TSimulatedClient simA(busA, {"--user", "alice", "--relay-port", "0"});
    ASSERT_NE(simA.RelayPort(), 0);
    TSimulatedClient simB(busB,
                          {"--user", "bob", "--peer", QStringLiteral("alice=127.0.0.1:%1").arg(simA.RelayPort())});
    ASSERT_TRUE(WaitUntil([&] { return simB.Control("linked alice") == "YES"; }));
    TSkypeDBusClient alice(busA.Connect(), "Quorvix");
    TSkypeDBusClient bob(busB.Connect(), "Quorvix");
    alice.Attach(8, false);
    bob.Attach(8, false);
    ASSERT_TRUE(WaitUntil([&] { return alice.AttachmentStatus() == 0 && bob.AttachmentStatus() == 0; }));

    const QString name = "TESTAPP";
    alice.Application(name)->Create();
    bob.Application(name)->Create();
    QStringList aliceStreams;
    QObject::connect(&alice, &ISkype::ApplicationStreams,
                     [&](const QString&, const QStringList& streams) { aliceStreams = streams; });
    QList<QByteArray> received;
    QObject::connect(&bob, &ISkype::ApplicationReceiving, [&](const QString& app, const QStringList& streams) {
        // Every stream listed in the signal that holds data is read once, and each read is one
        // received text.
        for (const auto& stream : bob.Application(app)->Streams()) {
            if (streams.contains(stream->Handle()) && stream->DataLength() >= 1)
                received.append(stream->Read());
        }
    });
    alice.Application(name)->Connect("bob", false);
    // alice's stream to bob gets the handle "bob:1".
    ASSERT_TRUE(WaitUntil([&] { return aliceStreams == QStringList{"bob:1"}; }));
    const auto stream = alice.Application(name)->Streams().value(0);
    ASSERT_TRUE(stream);
    // An empty text, repeated and trailing blanks and 7000 bytes must all arrive unchanged and in
    // order.
    const QList<QByteArray> texts = {"first text", "", "with  two  blanks ", QByteArray(7000, 'x'), "last"};
    for (const QByteArray& text : texts)
        stream->Write(text);
    ASSERT_TRUE(WaitUntil([&] { return received.size() == texts.size(); }));
    EXPECT_EQ(received, texts);
    // A text with a zero byte is refused with ESkypeError.
    EXPECT_THROW(stream->Write(QByteArray("zero\0byte", 9)), ESkypeError);
}

TEST(SkypeDBusClient, CallAudioFlowsThroughTheRedirectedPorts)
{
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "paced");
        QTemporaryDir folder;
        const QByteArray mic = TestSamples(16000, 1);    // one second
        const QByteArray speaker = TestSamples(8000, 2); // half a second
        ASSERT_TRUE(WriteTestWav(folder.filePath("mic.wav"), mic));
        ASSERT_TRUE(WriteTestWav(folder.filePath("speaker.wav"), speaker));
        QStringList arguments = {"--mic-file",     folder.filePath("mic.wav"),
                                 "--speaker-file", folder.filePath("speaker.wav"),
                                 "--heard-file",   folder.filePath("heard.wav")};
        if (fast)
            arguments << "--fast-audio";
        Attached link(arguments);
        ASSERT_EQ(link.client->AttachmentStatus(), 0);
        const int id = link.sim->Control("call incoming bob").section(' ', 1).toInt();
        link.sim->Control(QStringLiteral("status %1 INPROGRESS").arg(id));

        // Three loopback servers on free ports stand in for the engine; the devices are set in the
        // order the ClientCallPorts test expects: capture, input soundcard cleared, input port,
        // output port.
        QTcpServer capture, input, output;
        for (QTcpServer* server : {&capture, &input, &output})
            ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        std::unique_ptr<ICall> call = link.client->Call(id);
        call->SetCaptureMicDevice(1, QString::number(capture.serverPort()));
        call->SetInputDevice(0, "");
        call->SetInputDevice(1, QString::number(input.serverPort()));
        call->SetOutputDevice(1, QString::number(output.serverPort()));
        // The client connects to each port once its device is set.
        for (QTcpServer* server : {&capture, &input, &output})
            ASSERT_TRUE(WaitUntil([&] { return server->hasPendingConnections(); }));
        std::unique_ptr<QTcpSocket> micSide(capture.nextPendingConnection());
        std::unique_ptr<QTcpSocket> inputSide(input.nextPendingConnection());
        std::unique_ptr<QTcpSocket> outputSide(output.nextPendingConnection());

        int reads = 0;
        qsizetype firstRead = 0;
        EXPECT_EQ(ReadExactly(*micSide, mic.size(), &reads, &firstRead), mic);
        if (!fast) {
            // Real time: the second of sound comes block by block, not at once.
            EXPECT_GT(reads, 5);
            EXPECT_LT(firstRead, mic.size() / 2);
        }
        EXPECT_EQ(ReadExactly(*outputSide, speaker.size()), speaker);

        const QByteArray sent = TestSamples(3000, 3);
        // Split at byte 1001, an odd offset, so the heard file must join pieces that end
        // mid-sample.
        inputSide->write(sent.left(1001));
        inputSide->write(sent.mid(1001));
        // waitForBytesWritten returns false when nothing was left to write, so an empty buffer
        // also passes.
        ASSERT_TRUE(inputSide->waitForBytesWritten(5000) || inputSide->bytesToWrite() == 0);
        Pump(300);
        // Taking the device away ends the connection; the file holds all of it.
        call->SetInputDevice(1, "");
        ASSERT_TRUE(WaitUntil([&] {
            return inputSide->state() == QAbstractSocket::UnconnectedState || inputSide->waitForDisconnected(50);
        }));
        QFile heard(folder.filePath("heard.wav"));
        ASSERT_TRUE(heard.open(QIODevice::ReadOnly));
        const QByteArray wav = heard.readAll();
        // The heard file is a 44-byte WAV header followed by exactly the bytes sent.
        ASSERT_EQ(wav.size(), 44 + sent.size());
        EXPECT_EQ(wav.mid(44), sent);
        // Header fields are little-endian: offset 40 holds the data size and offset 4 the RIFF
        // size, which counts the 36 remaining header bytes too, so n data bytes give n and n + 36.
        EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(sent.size()));
        EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(36 + sent.size()));
    }
}

TEST(SkypeSimulator, HelpAndBadOptions)
{
    QProcess help;
    // QUORVIX_SKYPE_SIM is the simulator's path; --help exits 0 and must name every option and the
    // silent-end control.
    help.start(QStringLiteral(QUORVIX_SKYPE_SIM), {"--help"});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    for (const char* option : {"--user", "--contact", "--focused", "--attach", "--call", "--mic-file", "--speaker-file",
                               "--heard-file", "--fast-audio", "--log", "--scenario", "--peer", "silent-end"})
        EXPECT_TRUE(text.contains(option)) << option;

    // One of each kind: an unknown attach answer, an unknown call direction, a non-numeric ring, a
    // missing mic file and a missing scenario file; each must exit 2 and write to standard error.
    const QStringList bad[] = {{"--attach", "maybe"},
                               {"--call", "sideways bob"},
                               {"--call", "incoming bob ring=x"},
                               {"--mic-file", "/nonexistent/file.wav"},
                               {"--scenario", "/nonexistent/scenario"}};
    for (const QStringList& arguments : bad) {
        QProcess process;
        process.start(QStringLiteral(QUORVIX_SKYPE_SIM), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_FALSE(process.readAllStandardError().isEmpty());
    }
}

TEST(SkypeSimulator, ScenarioFileSetsTheUserAndScriptsCalls)
{
    QTemporaryDir folder;
    QFile scenario(folder.filePath("scenario.txt"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    // The line starting with # is skipped; user and full-name set the current user, and the
    // scripted call runs through its three statuses with no control command from the test.
    scenario.write(
        "# a short call\nuser carol\nfull-name Carol Sample\ncall incoming dave after=300 ring=100 talk=200\n");
    scenario.close();
    Attached link({"--scenario", scenario.fileName()});
    ASSERT_EQ(link.client->AttachmentStatus(), 0);
    QList<int> statuses;
    QObject::connect(link.client.get(), &ISkype::CallStatusChanged, [&](int, int status) { statuses.append(status); });
    EXPECT_EQ(link.client->CurrentUserHandle(), "carol");
    EXPECT_EQ(link.client->CurrentUser()->FullName(), "Carol Sample");
    ASSERT_TRUE(WaitUntil([&] { return statuses.size() == 3; }));
    EXPECT_EQ(statuses, (QList<int>{4, 5, 7}));
}
