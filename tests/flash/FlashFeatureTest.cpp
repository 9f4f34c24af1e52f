// The animations feature on the simulated VoIP client: switching it on and
// off, sending to the focused contact, the invitation, and a file travelling
// between two copies of the feature.

#include "AnimationFixtures.h"
#include "SkypeTestBus.h"
#include "TempHome.h"

#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "flash/FlashConstants.h"
#include "flash/FlashFeature.h"
#include "hub/EventManager.h"
#include "hub/HubMessages.h"
#include "skype/PartnerMgr.h"
#include "skype/SkypeConstants.h"
#include "skype/SkypeManager.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// One copy: its bus, client, hub, client link and feature.
struct Copy
{
    // Builds the parts in dependency order: the simulated client on the bus, then the manager on a
    // fresh bus connection and the hub, then the feature. The feature's lambda captures this and
    // reads the manager at each call, so a Copy must stay where it was built while its feature
    // lives.
    Copy(const QString& user, const QStringList& extra, const QString& folder)
    {
        // The user name is always passed as "--user", followed by each test's extra switches such
        // as "--focused bob" or "--relay-port 0".
        sim = std::make_unique<TSimulatedClient>(bus, QStringList{"--user", user} + extra);
        manager = TSkypeManager::CreateSkypeManager(bus.Connect(), hub);
        feature = std::make_unique<TFlashFeature>([this] { return manager.get(); }, &hub, folder);
    }
    // Members are destroyed in reverse order of declaration, so the feature already goes before
    // the manager its lambda reads; the reset makes that first step explicit.
    ~Copy() { feature.reset(); }
    // True only once the simulated client is ready and a manager exists and reports itself
    // attached; every test waits on this before touching the feature.
    bool Attached() const { return sim->IsReady() && manager && manager->IsAttached(); }

    // The bus and hub are declared before the pointers that use them, so they are built first and
    // destroyed last.
    TPrivateBus bus;
    TEventManager hub;
    std::unique_ptr<TSimulatedClient> sim;
    std::unique_ptr<TSkypeManager> manager;
    std::unique_ptr<TFlashFeature> feature;
};

// Returns the path so a file can be written inline where it is needed; a failed open is reported
// as a test failure, but the path is still returned.
QString Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

const QString kApplication = PartnerWire::kApplicationName;

// A second Start after Stop must send a new CREATE and build a new registry, not reuse the old
// one.
TEST(FlashFeature, SwitchCreatesAndDeletesTheApplicationAndRenewsTheRegistry)
{
    TempHome home;
    TLanguageManager language;
    TGlobalConfig config;
    Copy copy("me.user", {"--focused", "bob"}, home.path() + "/in");
    ASSERT_TRUE(WaitUntil([&] { return copy.Attached(); }));
    // Before the first Start there is no partner registry at all.
    EXPECT_EQ(copy.feature->Partners(), nullptr);
    copy.feature->Start();
    TPartnerMgr* first = copy.feature->Partners();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(copy.feature->IsStarted());
    EXPECT_TRUE(WaitUntil([&] { return copy.sim->Commands().contains("CREATE APPLICATION " + kApplication); }));
    EXPECT_TRUE(
        WaitUntil([&] { return copy.sim->Commands().contains("ALTER APPLICATION " + kApplication + " CONNECT bob"); }));

    copy.feature->Stop();
    EXPECT_FALSE(copy.feature->IsStarted());
    EXPECT_TRUE(WaitUntil([&] { return copy.sim->Commands().contains("DELETE APPLICATION " + kApplication); }));

    copy.feature->Start();
    EXPECT_NE(copy.feature->Partners(), nullptr);
    // filter counts every recorded command containing the text, so two means the restart issued
    // its own CREATE.
    EXPECT_TRUE(WaitUntil([&] { return copy.sim->Commands().filter("CREATE APPLICATION").size() == 2; }));
}

TEST(FlashFeature, SendingNeedsAnAnimationAFocusedContactAndAReadyStream)
{
    TempHome home;
    TLanguageManager language;
    TGlobalConfig config;
    Copy copy("me.user", {}, home.path() + "/in");
    ASSERT_TRUE(WaitUntil([&] { return copy.Attached(); }));
    copy.feature->Start();
    // A real movie, a text file with the .swf name, and an oversized file; each case below must be
    // refused for a different reason.
    const QString movie = Write(home.path() + "/movie.swf", AnimationFixtures::Swf(Qt::blue, Qt::red));
    const QString text = Write(home.path() + "/notes.swf", "not a movie at all, only words");
    const QString huge = home.path() + "/huge.swf";
    {
        // The huge file starts as a real movie and is only grown one byte past kMaxFileBytes, so
        // its size is the only reason to refuse it; the scope closes the file before it is sent.
        QFile file(Write(huge, AnimationFixtures::Swf(Qt::blue, Qt::red)));
        ASSERT_TRUE(file.resize(PartnerWire::kMaxFileBytes + 1));
    }
    using Result = TFlashFeature::TSendResult;
    const struct
    {
        const char* focus; // nullptr: nobody focused
        QString path;
        Result result;
    } cases[] = {
        {nullptr, movie, Result::NoContact},
        {"bob", text, Result::NotAnimation},
        {"bob", huge, Result::TooLarge},
        {FlashConstant::kEchoContact, movie, Result::NoContact},
        // Nobody answers for bob here: the stream never becomes ready.
        {"bob", movie, Result::NotConnected},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.path.toStdString() + " to " + (item.focus ? item.focus : "nobody"));
        if (item.focus) {
            ASSERT_EQ(copy.sim->Control(QStringLiteral("focus ") + item.focus), "OK");
        }
        // With no focus switch and no "--focused" switch at start, the manager must report an
        // empty focused contact.
        ASSERT_TRUE(WaitUntil([&] { return copy.manager->GetFocusedContact() == (item.focus ? item.focus : ""); }));
        EXPECT_EQ(copy.feature->Send(item.path), item.result);
    }
    // The refused attempt to bob started a connection, so a later click can succeed.
    EXPECT_TRUE(WaitUntil([&] { return !copy.sim->Commands().filter("CONNECT bob").isEmpty(); }));
    // bob is left Connecting and no WRITE was ever issued, so no refused case put data on a
    // stream.
    EXPECT_EQ(copy.feature->Partners()->FindPartner("bob")->State(), TPartner::Connecting);
    EXPECT_TRUE(copy.sim->Commands().filter(" WRITE ").isEmpty());
}

// The feature is never started here; the invitation arrives only through the hub message.
TEST(FlashFeature, InvitationGoesToTheFocusedContactOnly)
{
    TempHome home;
    TLanguageManager language;
    TGlobalConfig config;
    Copy copy("me.user", {}, home.path() + "/in");
    ASSERT_TRUE(WaitUntil([&] { return copy.Attached(); }));
    for (const char* focus : {FlashConstant::kEchoContact, "carol"}) {
        ASSERT_EQ(copy.sim->Control(QStringLiteral("focus ") + focus), "OK");
        ASSERT_TRUE(WaitUntil([&] { return copy.manager->GetFocusedContact() == focus; }));
        // The link in the tip reaches the feature through the hub.
        copy.hub.Send(HubMessage::InviteApp);
    }
    EXPECT_TRUE(WaitUntil([&] { return !copy.sim->Chats().isEmpty(); }));
    // Exactly one chat, to carol: the echo contact, focused first, got none.
    EXPECT_EQ(copy.sim->Chats(), QStringList{"carol " + LanguageText(FlashConstant::kInviteText)});
}

TEST(FlashFeature, AnAnimationSentByOneCopyReachesTheOther)
{
    TempHome home;
    TLanguageManager language;
    TGlobalConfig config;
    Copy alice("alice", {"--relay-port", "0", "--focused", "bob"}, home.path() + "/alice-in");
    // Port 0 lets the relay pick a free port; a non-zero port means it is listening, and bob is
    // pointed at it.
    ASSERT_NE(alice.sim->RelayPort(), 0);
    Copy bob("bob", {"--peer", QStringLiteral("alice=127.0.0.1:%1").arg(alice.sim->RelayPort())},
             home.path() + "/bob-in");
    // bob's client must report its link to alice before either feature is used.
    ASSERT_TRUE(WaitUntil([&] { return bob.sim->Control("linked alice") == "YES"; }));
    ASSERT_TRUE(WaitUntil([&] { return alice.Attached() && bob.Attached(); }));
    QStringList received;
    bob.feature->OnFileReceived = [&](const QString& handle, const QString& path) { received << handle + " " + path; };
    alice.feature->Start();
    bob.feature->Start();

    const QByteArray movie = AnimationFixtures::Swf(Qt::blue, Qt::red);
    const QString source = Write(home.path() + "/wave.swf", movie);
    using Result = TFlashFeature::TSendResult;
    // Send is retried until it answers Sent, because an early attempt finds no ready stream and
    // only starts the connection.
    ASSERT_TRUE(WaitUntil([&] { return alice.feature->Send(source) == Result::Sent; }, 20000));
    // The received path is the receiver's folder with the file name appended directly.
    const QString arrived = bob.feature->Partners()->ReceivedFolder() + "wave.swf";
    ASSERT_TRUE(WaitUntil([&] { return received == QStringList{"alice " + arrived}; }, 30000));
    QFile file(arrived);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), movie);
    // alice also tells bob in chat, naming the file after the note text and a colon.
    EXPECT_TRUE(alice.sim->Chats().contains("bob " + LanguageText(PartnerWire::kSentFileNoteText) + ":wave.swf"));

    // Switched off, the application is gone from the client.
    bob.feature->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !bob.sim->Commands().filter("DELETE APPLICATION").isEmpty(); }));
}

} // namespace
