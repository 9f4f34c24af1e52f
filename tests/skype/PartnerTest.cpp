// The partner channel: the text encoding, the receiving partner thread, and two
// copies of the program exchanging files through two simulated clients.
#include "SkypeTestBus.h"
#include "TempHome.h"

#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "skype/PartnerMgr.h"
#include "skype/SkypeConstants.h"
#include "skype/SkypeManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Records the partner messages of a hub.
struct PartnerLog
{
    // Registers four handlers on its own event source tied to the hub, each appending one line of
    // text, so tests can compare the whole run of partner file events as a list, such as "start
    // bob <path>" or "progress bob 38".
    explicit PartnerLog(TEventManager& hub) : source("PartnerLog", &hub)
    {
        source.OnPartnerFileStart = [this](TEventSource&, const QString& handle, const QString& path) {
            entries << "start " + handle + " " + path;
        };
        source.OnPartnerFileDone = [this](TEventSource&, const QString& handle, const QString& path) {
            entries << "done " + handle + " " + path;
        };
        source.OnPartnerFileProgress = [this](TEventSource&, const QString& handle, int percent) {
            entries << QStringLiteral("progress %1 %2").arg(handle).arg(percent);
        };
        source.OnPartnerFileFailed = [this](TEventSource&, const QString& handle, const QString& path) {
            entries << "failed " + handle + " " + path;
        };
    }
    TEventSource source;
    // Events in arrival order; tests compare this list whole or filter it by its leading word.
    QStringList entries;
};

// The generator is seeded with the size, so two calls with the same size return identical bytes;
// the round-trip check below compares against a second, independent call for this reason.
QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator{quint32(size)};
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Returns "<missing>" rather than an empty array when the file cannot be opened, so an expected
// empty file ("") is told apart from one that was never written or was removed.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A receiving registry with one known partner, fed directly.
struct Receiver
{
    // Members are built in declaration order: home must exist before folder reads its path, and
    // the hub and log come before the registry, so no event it raises is missed.
    TempHome home;
    TEventManager hub;
    TGlobalConfig config;
    PartnerLog log{hub};
    QString folder = home.path() + "/received";
    // With no manager the registry only handles what Feed hands it, as if it came from "bob".
    TPartnerMgr registry{nullptr, hub, folder};

    Receiver() { registry.AddPartner("bob", nullptr); }
    bool Feed(const QList<QByteArray>& texts)
    {
        bool taken = true;
        // QueueReceived is called before taken is read, so every text is offered even after one
        // was refused; the result is true only if all were accepted.
        for (const QByteArray& text : texts)
            taken = registry.QueueReceived(text, 0, "bob") && taken;
        return taken;
    }
    // Waits, with WaitUntil's default timeout, for one exact log line and returns false if it
    // never appears.
    bool WaitFor(const QString& entry)
    {
        return WaitUntil([&] { return log.entries.contains(entry); });
    }
};

} // namespace

// Each symbol carries six bits, so n bytes give ceil(8n / 6) symbols: one byte gives two ("A" to
// "GG"), three bytes give four ("Man" to "JM5k"), and 5120 bytes give ceil(40960 / 6) = 6827, the
// length also checked for the text sent over the wire.
TEST(PartnerCoding, EncodesSixBitsASymbol)
{
    const struct
    {
        QByteArray bytes;
        QByteArray text;
    } cases[] = {
        {"", ""},        {"A", "GG"}, {QByteArray(1, '\0'), "00"}, {"\xff\xff\xff", "////"}, {"\xfb\xef\xbe", "++++"},
        {"Man", "JM5k"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(PartnerCoding::Encode(item.bytes), item.text) << item.text.constData();
        EXPECT_EQ(PartnerCoding::Decode(item.text), item.bytes) << item.text.constData();
    }
    EXPECT_EQ(PartnerCoding::Encode(QByteArray(5120, 'x')).size(), 6827);
    // Sizes 1 to 7 cover every remainder against the three-byte group; 5120 is the size sent as
    // one text in the exchange test.
    for (const int size : {1, 2, 3, 4, 5, 6, 7, 5119, 5120})
        EXPECT_EQ(PartnerCoding::Decode(PartnerCoding::Encode(RandomBytes(size))), RandomBytes(size)) << size;
    // Decoding ends at the first foreign character and keeps what came before.
    EXPECT_EQ(PartnerCoding::Decode("JM5k*JM5k"), "Man");
    // "=" is not treated as padding: it ends the text like any other foreign character.
    EXPECT_EQ(PartnerCoding::Decode("GG=GG"), "A");
}

TEST(PartnerCoding, ReceivedNamesBecomePlainFileNames)
{
    const QPair<QString, QString> cases[] = {
        {"../../evil", "evil"},
        {"/tmp/x", "x"},
        {"a\\b\\c.swf", "c.swf"},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"folder/", ""},
        {"movie one.swf", "movie one.swf"},
        {"..\\..\\x.swf", "x.swf"},
        {QString(300, 'n'), ""},
    };
    for (const auto& [announced, expected] : cases)
        EXPECT_EQ(PartnerCoding::SafeFileName(announced), expected) << announced.toStdString();
}

TEST(Partner, ReceivesAnnouncedFilesAndReportsProgress)
{
    Receiver receiver;
    // ReceivedFolder() already ends in a separator: names are appended to it directly here and
    // below.
    const QString path = receiver.registry.ReceivedFolder() + "clip.swf";
    // Text before any announcement ("early"), TESTDATA and FUNCCLOSED leave no trace: the file
    // holds only the eight announced bytes, and FUNCCLOSED between chunks does not end the file.
    receiver.Feed({PartnerCoding::Encode("early"), "TESTDATA", "SENDINGFILE:clip.swf;SIZE:8",
                   PartnerCoding::Encode("1"), PartnerCoding::Encode("23"), "FUNCCLOSED",
                   PartnerCoding::Encode("45678"), "FINISHEDSENDING"});
    ASSERT_TRUE(receiver.WaitFor("done bob " + path));
    // 1/8 and 3/8 are halves: rounded to the even neighbour.
    EXPECT_EQ(receiver.log.entries, (QStringList{"start bob " + path, "progress bob 12", "progress bob 38",
                                                 "progress bob 100", "done bob " + path}));
    EXPECT_EQ(ReadFile(path), "12345678");
    // Only the finished file is in the folder; nothing partial or temporary remains beside it.
    EXPECT_EQ(QDir(receiver.folder).entryList(QDir::Files), QStringList{"clip.swf"});
}

// Only four of the seven announcements start a file: the oversized one is cut to its three
// announced bytes, the empty one is written empty, and a repeated name is overwritten by the later
// transfer. A name that reduces to nothing, a size that is not a number or one above kMaxFileBytes
// starts nothing, and a FINISHEDSENDING with no open file is ignored.
TEST(Partner, MalformedAndOversizedInputIsContained)
{
    Receiver receiver;
    const QString folder = receiver.registry.ReceivedFolder();
    receiver.Feed({
        "SENDINGFILE:../../evil;SIZE:3",
        PartnerCoding::Encode("abcdef"),
        "FINISHEDSENDING", // too much data
        "SENDINGFILE:/tmp/quorvix-partner-x;SIZE:0",
        "",
        "FINISHEDSENDING", // empty file
        "SENDINGFILE:..;SIZE:2",
        PartnerCoding::Encode("no"),
        "FINISHEDSENDING", // no name left
        "SENDINGFILE:size.swf;SIZE:many",
        PartnerCoding::Encode("no"),
        "FINISHEDSENDING", // no size
        "FINISHEDSENDING", // nothing open
        "SENDINGFILE:huge.swf;SIZE:" + QByteArray::number(PartnerWire::kMaxFileBytes + 1),
        PartnerCoding::Encode("no"),
        "FINISHEDSENDING", // larger than a partner may send
        "SENDINGFILE:twice.swf;SIZE:3",
        PartnerCoding::Encode("old"),
        "FINISHEDSENDING",
        "SENDINGFILE:twice.swf;SIZE:3",
        PartnerCoding::Encode("new"),
        "FINISHEDSENDING",
    });
    // Four "done" entries: evil, the empty file, and twice.swf two times.
    ASSERT_TRUE(WaitUntil([&] { return receiver.log.entries.filter("done").size() == 4; }));
    // The extra pumping lets any late, unexpected event or file show up before the counts are
    // checked.
    Pump(300);
    EXPECT_EQ(ReadFile(folder + "evil"), "abc");
    EXPECT_EQ(ReadFile(folder + "quorvix-partner-x"), "");
    EXPECT_EQ(ReadFile(folder + "twice.swf"), "new");
    EXPECT_FALSE(QFile::exists(receiver.home.path() + "/evil"));
    EXPECT_FALSE(QFile::exists(QDir(receiver.folder).filePath("../evil")));
    EXPECT_EQ(QDir(receiver.folder).entryList(QDir::Files), (QStringList{"evil", "quorvix-partner-x", "twice.swf"}));
    EXPECT_TRUE(receiver.log.entries.contains("progress bob 100"));
    EXPECT_EQ(receiver.log.entries.filter("start").size(), 4);
}

// A file fails when FINISHEDSENDING comes before all announced bytes (3 of 8) or when a new
// announcement cuts it off (2 of 4); its partial file is deleted and the next transfer is
// unaffected.
TEST(Partner, FilesThatDoNotArriveWholeAreFailedAndRemoved)
{
    Receiver receiver;
    const QString folder = receiver.registry.ReceivedFolder();
    receiver.Feed({"SENDINGFILE:short.swf;SIZE:8", PartnerCoding::Encode("123"), "FINISHEDSENDING",
                   // cut off by the next announcement
                   "SENDINGFILE:first.swf;SIZE:4", PartnerCoding::Encode("ab"), "SENDINGFILE:second.swf;SIZE:2",
                   PartnerCoding::Encode("cd"), "FINISHEDSENDING"});
    // Both failures come earlier in the feed than second.swf, so once it is done they have been
    // logged.
    ASSERT_TRUE(receiver.WaitFor("done bob " + folder + "second.swf"));
    EXPECT_EQ(receiver.log.entries.filter("failed"),
              (QStringList{"failed bob " + folder + "short.swf", "failed bob " + folder + "first.swf"}));
    EXPECT_FALSE(receiver.log.entries.contains("done bob " + folder + "short.swf"));
    EXPECT_EQ(QDir(receiver.folder).entryList(QDir::Files), QStringList{"second.swf"});
    EXPECT_EQ(ReadFile(folder + "second.swf"), "cd");
}

// A link already standing at the received name, whether to an existing file or to nothing, is
// replaced by a plain file: the target outside the folder keeps "keep" and the dangling target is
// never created.
TEST(Partner, ReceivedFilesAreNeverWrittenThroughALink)
{
    Receiver receiver;
    const QString folder = receiver.registry.ReceivedFolder();
    const QString outside = receiver.home.path() + "/outside.txt";
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    ASSERT_TRUE(QFile::link(outside, folder + "clip.swf"));
    ASSERT_TRUE(QFile::link(receiver.home.path() + "/planted.txt", folder + "dangling.swf"));
    receiver.Feed({"SENDINGFILE:clip.swf;SIZE:3", PartnerCoding::Encode("new"), "FINISHEDSENDING",
                   "SENDINGFILE:dangling.swf;SIZE:3", PartnerCoding::Encode("new"), "FINISHEDSENDING"});
    ASSERT_TRUE(receiver.WaitFor("done bob " + folder + "dangling.swf"));
    EXPECT_EQ(ReadFile(outside), "keep");
    EXPECT_FALSE(QFile::exists(receiver.home.path() + "/planted.txt"));
    for (const char* name : {"clip.swf", "dangling.swf"}) {
        const QFileInfo received(folder + name);
        EXPECT_TRUE(received.isFile() && !received.isSymLink()) << name;
        EXPECT_EQ(ReadFile(folder + name), "new") << name;
    }
}

TEST(Partner, APeerThatFloodsItsQueueIsRefused)
{
    Receiver receiver;
    const QString path = receiver.registry.ReceivedFolder() + "big.swf";
    ASSERT_TRUE(receiver.Feed(
        {"SENDINGFILE:big.swf;SIZE:" + QByteArray::number(PartnerWire::kMaxFileBytes), PartnerCoding::Encode("abc")}));
    // The largest allowed size keeps the file open; three bytes of it round to 0 percent, which
    // shows the transfer has started.
    ASSERT_TRUE(receiver.WaitFor("progress bob 0"));
    // More than the queue holds: refused, and so is all that follows.
    EXPECT_FALSE(receiver.Feed({QByteArray(PartnerWire::kMaxQueuedBytes + 1, 'A')}));
    EXPECT_FALSE(receiver.Feed({PartnerCoding::Encode("def")}));
    // Once a text exceeds kMaxQueuedBytes the partner stays flooded, which is why the small text
    // after it was refused too.
    EXPECT_TRUE(receiver.registry.FindPartner("bob")->Flooded());
    ASSERT_TRUE(receiver.WaitFor("failed bob " + path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Partner, FilesAreRefusedWhileTheFeatureIsOff)
{
    Receiver receiver;
    // With this setting off the announcement raises no event at all, not even a start, and nothing
    // is written.
    receiver.config.SetEnableAppFlash(false);
    receiver.Feed({"SENDINGFILE:clip.swf;SIZE:3", PartnerCoding::Encode("abc"), "FINISHEDSENDING"});
    // Nothing can be awaited since no event should come; the fixed pump gives the receiving thread
    // time to act if it wrongly did.
    Pump(500);
    EXPECT_TRUE(receiver.log.entries.isEmpty());
    EXPECT_TRUE(QDir(receiver.folder).entryList(QDir::Files).isEmpty());
}

TEST(PartnerMgr, RegistryStatesAndDroppingJoinsThreads)
{
    TempHome home;
    TEventManager hub;
    // A null manager is enough to drive the states by hand, without any client.
    auto registry = std::make_unique<TPartnerMgr>(nullptr, hub, home.path() + "/in");
    // States go Connecting, then StreamReady, then NotConnected, each set directly by name.
    registry->SetConnecting("amy");
    ASSERT_NE(registry->FindPartner("amy"), nullptr);
    EXPECT_EQ(registry->FindPartner("amy")->State(), TPartner::Connecting);
    registry->StreamReady("amy", nullptr);
    EXPECT_EQ(registry->FindPartner("amy")->State(), TPartner::StreamReady);
    registry->SetDisconnected("amy");
    EXPECT_EQ(registry->FindPartner("amy")->State(), TPartner::NotConnected);
    registry->SetDisconnected("ben"); // unknown: nothing
    EXPECT_EQ(registry->FindPartner("ben"), nullptr);
    registry->QueueReceived("text", 0, "ben"); // dropped
    // An empty handle is refused.
    EXPECT_FALSE(registry->EnsureConnected(""));
    // SendFile refuses a path that does not exist.
    EXPECT_FALSE(registry->SendFile(registry->FindPartner("amy"), home.path() + "/none"));

    // The partner is a QThread; QPointer clears when that object is deleted, so a null pointer
    // after the reset shows the registry deleted the running partner it owned.
    QPointer<QThread> thread = registry->FindPartner("amy");
    EXPECT_TRUE(thread->isRunning());
    registry.reset();
    EXPECT_TRUE(thread.isNull());
}

// Two copies of the program, each with its own bus, hub, simulated client, manager and registry;
// the two simulated clients are linked by a loopback relay so app-to-app texts cross between them.
TEST(PartnerMgr, TwoProgramsExchangeFiles)
{
    TempHome home;
    TLanguageManager language;
    TGlobalConfig config;
    struct Copy
    {
        TPrivateBus bus;
        TEventManager hub;
        PartnerLog log{hub};
        std::unique_ptr<TSimulatedClient> sim;
        std::unique_ptr<TSkypeManager> manager;
        std::unique_ptr<TPartnerMgr> partners;
    };
    Copy alice;
    Copy bob;
    // Relay port 0 lets alice's client take a free port, read back with RelayPort.
    alice.sim = std::make_unique<TSimulatedClient>(alice.bus, QStringList{"--user", "alice", "--relay-port", "0"});
    ASSERT_NE(alice.sim->RelayPort(), 0);
    bob.sim = std::make_unique<TSimulatedClient>(
        bob.bus,
        QStringList{"--user", "bob", "--peer", QStringLiteral("alice=127.0.0.1:%1").arg(alice.sim->RelayPort())});
    // bob's client must report the link before either manager is created.
    ASSERT_TRUE(WaitUntil([&] { return bob.sim->Control("linked alice") == "YES"; }));
    for (Copy* copy : {&alice, &bob}) {
        copy->manager = TSkypeManager::CreateSkypeManager(copy->bus.Connect(), copy->hub);
        // Each copy receives into its own folder under the shared home, and the registry is handed
        // to its manager with SetPartnerMgr.
        copy->partners = std::make_unique<TPartnerMgr>(copy->manager.get(), copy->hub,
                                                       home.path() + (copy == &alice ? "/alice-in" : "/bob-in"));
        copy->manager->SetPartnerMgr(copy->partners.get());
    }
    ASSERT_TRUE(WaitUntil([&] { return alice.manager->IsAttached() && bob.manager->IsAttached(); }));
    alice.manager->CreateApplication();
    bob.manager->CreateApplication();

    // The first call only starts connecting and returns false; repeated calls return true once the
    // stream is up, by which time bob's registry knows alice.
    EXPECT_FALSE(alice.partners->EnsureConnected("bob"));
    ASSERT_TRUE(
        WaitUntil([&] { return alice.partners->EnsureConnected("bob") && bob.partners->FindPartner("alice"); }));
    TPartner* toBob = alice.partners->FindPartner("bob");

    const QString bobFolder = bob.partners->ReceivedFolder();
    // 5120 bytes and 1 MiB; the larger file is the reason for the 60-second wait.
    for (const qsizetype size : {qsizetype(5120), qsizetype(1024 * 1024)}) {
        SCOPED_TRACE(size);
        const QString name = QStringLiteral("file-%1.swf").arg(size);
        const QString source = home.path() + "/" + name;
        const QByteArray content = RandomBytes(size);
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        ASSERT_TRUE(alice.partners->SendFile(toBob, source));
        ASSERT_TRUE(WaitUntil([&] { return bob.log.entries.contains("done alice " + bobFolder + name); }, 60000));
        EXPECT_EQ(ReadFile(bobFolder + name), content);
        EXPECT_TRUE(bob.log.entries.contains("progress alice 100"));
        // Sending also posts a chat to bob made of LanguageText(335) and the file name.
        EXPECT_TRUE(alice.sim->Chats().contains("bob " + LanguageText(335) + ":" + name));
    }

    // What went over the wire for the 5120-byte file.
    const QString writePrefix = "ALTER APPLICATION " + PartnerWire::kApplicationName + " WRITE bob:1 ";
    // Collects the texts alice's client was told to write on stream bob:1; a command carrying the
    // empty text has no trailing blank, so it equals the trimmed prefix.
    QStringList written;
    for (const QString& command : alice.sim->Commands()) {
        if (command.startsWith(writePrefix))
            written.append(command.mid(writePrefix.size()));
        else if (command == writePrefix.trimmed())
            written.append(QString()); // the empty text
    }
    // The first file's texts are the earliest writes in the command log, so indexes 0 to 4 belong
    // to file-5120.swf.
    ASSERT_GE(written.size(), 5);
    EXPECT_EQ(written.at(0), "TESTDATA");
    EXPECT_EQ(written.at(1), "SENDINGFILE:file-5120.swf;SIZE:5120");
    EXPECT_EQ(written.at(2).size(), 6827);
    EXPECT_EQ(written.at(3), "");
    EXPECT_EQ(written.at(4), "FINISHEDSENDING");

    // Announced names that try to leave the folder stay inside it.
    for (const QByteArray& evil : {QByteArray("../../evil"), QByteArray("/tmp/x")}) {
        // Written straight on the stream, past SendFile, so the announcement can carry any name.
        toBob->Stream()->Write("SENDINGFILE:" + evil + ";SIZE:3");
        toBob->Stream()->Write(PartnerCoding::Encode("bad"));
        toBob->Stream()->Write("FINISHEDSENDING");
        // The expected place uses the same SafeFileName the receiver applies, giving "evil" and
        // "x".
        const QString landed = bobFolder + PartnerCoding::SafeFileName(evil);
        ASSERT_TRUE(WaitUntil([&] { return bob.log.entries.contains("done alice " + landed); }));
        EXPECT_EQ(ReadFile(landed), "bad");
    }
    EXPECT_FALSE(QFile::exists(home.path() + "/evil"));
    EXPECT_FALSE(QFile::exists(bobFolder + "../evil"));
    EXPECT_EQ(QDir(bobFolder).entryList(QDir::Files), (QStringList{"evil", "file-1048576.swf", "file-5120.swf", "x"}));

    // A text larger than the receiver's queue: bob's copy cuts alice off and
    // removes the file she had started.
    toBob->Stream()->Write("SENDINGFILE:flood.swf;SIZE:" + QByteArray::number(PartnerWire::kMaxFileBytes));
    toBob->Stream()->Write(PartnerCoding::Encode("abc"));
    // As in the single-registry flood test, 0 percent shows the file is open before the oversized
    // text is sent.
    ASSERT_TRUE(WaitUntil([&] { return bob.log.entries.contains("progress alice 0"); }));
    toBob->Stream()->Write(QByteArray(PartnerWire::kMaxQueuedBytes + 1, 'A'));
    ASSERT_TRUE(WaitUntil([&] { return bob.log.entries.contains("failed alice " + bobFolder + "flood.swf"); }, 30000));
    // bob's client is told to DISCONNECT alice, and her partner entry drops to NotConnected.
    EXPECT_TRUE(WaitUntil([&] { return !bob.sim->Commands().filter(" DISCONNECT alice").isEmpty(); }));
    EXPECT_EQ(bob.partners->FindPartner("alice")->State(), TPartner::NotConnected);
    EXPECT_FALSE(QFile::exists(bobFolder + "flood.swf"));

    // Partners are dropped before their hubs and managers.
    alice.partners.reset();
    bob.partners.reset();
}
