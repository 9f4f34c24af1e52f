// The Skype manager, the own-status header's texts and the call tracking of the
// main window, against the simulated client on a private bus.
#include "SkypeTestBus.h"
#include "TempHome.h"

#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "skype/CallController.h"
#include "skype/OwnStatusTexts.h"
#include "skype/SkypeManager.h"

#include <gtest/gtest.h>

namespace {

// Records every Skype hub message as "<number> <arguments>".
struct HubLog
{
    explicit HubLog(TEventManager& hub) : source("HubLog", &hub)
    {
        // Each handler turns its hub message into one log line: the hub number, then its integer
        // arguments separated by spaces, so whole sequences can be compared as string lists.
        source.OnSkypeAttachment = [this](TEventSource&, int status) { Add(QStringLiteral("1089 %1").arg(status)); };
        source.OnSkypeUserStatus = [this](TEventSource&, int status) { Add(QStringLiteral("1091 %1").arg(status)); };
        source.OnSkypeConnectionStatus = [this](TEventSource&, int status) {
            Add(QStringLiteral("1092 %1").arg(status));
        };
        source.OnSkypeCallStatus = [this](TEventSource&, int id, int status) {
            Add(QStringLiteral("1093 %1 %2").arg(id).arg(status));
        };
        source.OnSkypeUserMood = [this](TEventSource&) { Add("1094"); };
        source.OnSkypeContactsFocused = [this](TEventSource&) { Add("4027"); };
    }
    void Add(const QString& entry) { entries.append(entry); }

    // Registers with the hub passed in, so the hub must outlive this log.
    TEventSource source;
    QStringList entries;
};

// The program's single instances and a private bus with the simulated client.
struct Program
{
    TempHome home;
    TLanguageManager language;
    TEventManager hub;
    TGlobalConfig config;
    TPrivateBus bus;
    // Declared after hub, so hub is built before the log registers with it and destroyed only
    // after the log.
    HubLog log{hub};
    // Stays null when the arguments contain "--none", so tests of that case must not touch sim
    // until they create it.
    std::unique_ptr<TSimulatedClient> sim;
    std::unique_ptr<TSkypeManager> manager;

    // With startManager false the client already runs but no manager exists yet, so a test can
    // hook signals up before attachment starts.
    explicit Program(const QStringList& simArguments, bool startManager = true)
    {
        if (!simArguments.contains("--none"))
            sim = std::make_unique<TSimulatedClient>(bus, simArguments);
        if (startManager)
            StartManager();
    }
    void StartManager()
    {
        // Each manager gets its own fresh connection to the private bus. The wait returns once the
        // attachment status is one of the settled values, and fails silently after 8000 ms.
        manager = TSkypeManager::CreateSkypeManager(bus.Connect(), hub);
        // Settled: attached, refused or no client.
        WaitUntil([this] { return QList<int>{0, 2, 3}.contains(manager->GetAttachmentStatus()); }, 8000);
    }
    int StartCall(const QString& partner, const QString& status = "INPROGRESS")
    {
        // The simulator answers "call incoming" with a line whose second word is the new call's
        // id, so "CALL 7 ..." yields 7.
        const int id = sim->Control("call incoming " + partner).section(' ', 1).toInt();
        sim->Control(QStringLiteral("status %1 %2").arg(id).arg(status));
        return id;
    }
};

} // namespace

TEST(SkypeManager, AttachmentIsAnnouncedOnTheHub)
{
    struct Case
    {
        const char* answer;
        QStringList expected;
    };
    // With "pending:2500" the manager first announces status 1 and only later 0, followed by the
    // same user and connection messages as "allow".
    const Case cases[] = {
        {"allow", {"1089 0", "1091 2", "1092 3"}},
        {"pending:2500", {"1089 1", "1089 0", "1091 2", "1092 3"}},
        {"refuse", {"1089 2"}},
        {"offline", {"1089 3"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.answer);
        Program program({"--attach", item.answer, "--user-status", "AWAY"});
        // Waits until at least the expected number of entries exist, then pumps 200 ms so that any
        // surplus message also shows up and makes the exact comparison fail.
        ASSERT_TRUE(WaitUntil([&] { return program.log.entries.size() >= item.expected.size(); }));
        Pump(200);
        EXPECT_EQ(program.log.entries, item.expected);
        // IsAttached must agree with the hub: true only in cases whose expected messages include
        // attachment status 0.
        EXPECT_EQ(program.manager->IsAttached(), item.expected.contains("1089 0"));
    }
}

TEST(SkypeManager, ClientEventsBecomeHubMessages)
{
    Program program({"--user", "alice"});
    ASSERT_TRUE(program.manager->IsAttached());
    // Clears the attachment messages so only the messages from the events below are compared.
    program.log.entries.clear();
    const int id = program.StartCall("bob");
    program.sim->Control("userstatus DND");
    program.sim->Control("contact bob AWAY"); // a contact: no message
    program.sim->Control("connstatus CONNECTING");
    program.sim->Control("mood off to lunch");
    program.sim->Control("focus bob");
    // A call gives two status messages (status 4, then 5 after the INPROGRESS update). The
    // contact's status change gives none, so six events produce six entries.
    const QStringList expected = {
        QStringLiteral("1093 %1 4").arg(id), QStringLiteral("1093 %1 5").arg(id), "1091 4", "1092 1", "1094", "4027"};
    ASSERT_TRUE(WaitUntil([&] { return program.log.entries.size() >= expected.size(); }));
    Pump(200);
    EXPECT_EQ(program.log.entries, expected);
}

TEST(SkypeManager, AvailableClientIsAttachedWithoutAMessage)
{
    Program program({"--none"});
    // With no client at start the manager reports 3, and that must be the only message so far.
    ASSERT_TRUE(WaitUntil([&] { return program.log.entries == QStringList{"1089 3"}; }));
    // Starting the simulator later, on the same bus, must make the manager attach without being
    // restarted.
    program.sim = std::make_unique<TSimulatedClient>(program.bus, QStringList{});
    ASSERT_TRUE(WaitUntil([&] { return program.manager->IsAttached(); }));
    Pump(200);
    EXPECT_EQ(program.log.entries, (QStringList{"1089 3", "1089 0", "1091 1", "1092 3"}));
}

TEST(SkypeManager, CallContactsSplitsLargeGroupsIntoAConference)
{
    Program program({"--user", "me"});
    ASSERT_TRUE(program.manager->IsAttached());
    auto placed = [&] {
        QStringList calls;
        for (const QString& command : program.sim->Commands()) {
            if (command.startsWith("CALL ") || command.contains("JOIN_CONFERENCE") || command.endsWith("CONF_ID"))
                calls.append(command);
        }
        return calls;
    };
    // The user's own handle alone leaves nobody to call, so no command is placed.
    program.manager->CallContacts("me");
    EXPECT_TRUE(placed().isEmpty());

    // Repeated spaces are skipped and "me" is dropped, leaving six partners. The expected commands
    // put the first four in one CALL. The conference id of that call is then fetched, and e and f
    // are each called separately and joined to it. That gives three active calls.
    program.manager->CallContacts("a  b me c d e f");
    const QStringList calls = placed();
    ASSERT_EQ(calls.size(), 6) << calls.join('\n').toStdString();
    EXPECT_EQ(calls.at(0), "CALL a, b, c, d");
    const int host = program.manager->GetFirstActiveCallId();
    EXPECT_EQ(calls.at(1), QStringLiteral("GET CALL %1 CONF_ID").arg(host));
    EXPECT_EQ(calls.at(2), "CALL e");
    EXPECT_TRUE(calls.at(3).endsWith(QStringLiteral("JOIN_CONFERENCE %1").arg(host))) << calls.at(3).toStdString();
    EXPECT_EQ(calls.at(4), "CALL f");
    EXPECT_TRUE(calls.at(5).endsWith(QStringLiteral("JOIN_CONFERENCE %1").arg(host)));
    EXPECT_EQ(program.manager->GetActiveCallCount(), 3);

    // With calls running nothing more is placed.
    program.manager->CallContacts("g");
    EXPECT_EQ(placed().size(), 6);
}

TEST(SkypeManager, QueriesGiveTheirDefaultsOnErrors)
{
    Program program(
        {"--user", "me", "--full-name", "Me Myself", "--contact", "+4930123=Office", "--focused", "+4930123"});
    TSkypeManager& manager = *program.manager;
    ASSERT_TRUE(manager.IsAttached());
    // An id the client does not know gives the default 3.
    EXPECT_EQ(manager.GetCallType(987654), 3);
    const int id = program.StartCall("bob");
    EXPECT_EQ(manager.GetCallType(id), 2);
    EXPECT_EQ(manager.GetActiveCallCount(), 1);
    EXPECT_EQ(manager.GetFirstActiveCallId(), id);
    EXPECT_EQ(manager.GetCurrentUserFullName(), "Me Myself");
    // The focused contact is a phone number, which gives an empty string rather than the handle.
    EXPECT_EQ(manager.GetFocusedContact(), ""); // a phone number
    program.sim->Control("focus bob");
    EXPECT_EQ(manager.GetFocusedContact(), "bob");

    // The user is already at status 1, so only the change to 4 sends a SET USERSTATUS command.
    manager.SetUserStatus(1); // already online: nothing sent
    manager.SetUserStatus(4);
    EXPECT_EQ(program.sim->Commands().filter("SET USERSTATUS"), QStringList{"SET USERSTATUS DND"});

    manager.SendChatMessage("bob", "hello there");
    EXPECT_EQ(program.sim->Chats(), QStringList{"bob hello there"});
}

TEST(SkypeManager, GuardedOperationsAreSilentWhenNotAttached)
{
    Program program({"--attach", "refuse"});
    TSkypeManager& manager = *program.manager;
    // Waits for the refused state before probing each query's default.
    ASSERT_TRUE(WaitUntil([&] { return manager.GetAttachmentStatus() == 2; }));
    EXPECT_EQ(manager.GetCurrentUserHandle(), "");
    EXPECT_EQ(manager.GetActiveCallCount(), 0);
    EXPECT_EQ(manager.GetFirstActiveCallDuration(), 0);
    EXPECT_EQ(manager.GetCallType(1), 3);
    EXPECT_EQ(manager.GetCall(1), nullptr);
    manager.CallContacts("a b");
    manager.SendChatMessage("a", "text");
    manager.OpenProfile();
    const QStringList commands = program.sim->Commands();
    // The only command the client ever saw is the NAME sent while attaching, so none of the calls
    // above reached it.
    EXPECT_EQ(commands, QStringList{"NAME Quorvix"}) << commands.join('\n').toStdString();
}

TEST(MySelfHeaderTexts, LinesFollowTheAttachmentAndTheUser)
{
    {
        Program program({"--user", "alice", "--full-name", "Alice Example", "--mood", "sunny"});
        // The header reads its texts from the manager and follows hub messages.
        TOwnStatusTexts header(program.manager.get(), &program.hub);
        header.Refresh();
        // The status line is the full name followed by the handle in parentheses.
        EXPECT_EQ(header.StatusLine(), "Alice Example(alice)");
        EXPECT_EQ(header.MoodLine(), "sunny");
        EXPECT_EQ(header.StatusLinkText(), "Online");
        int changes = 0;
        QObject::connect(&header, &TOwnStatusTexts::Changed, [&] { ++changes; });
        program.sim->Control("contact bob AWAY");
        program.sim->Control("userstatus AWAY");
        ASSERT_TRUE(WaitUntil([&] { return changes == 1; }));
        Pump(200);
        // The contact's status change must not emit Changed; only the user's own change does.
        EXPECT_EQ(changes, 1); // the contact's change left the header alone
        EXPECT_EQ(header.StatusLinkText(), "Away");
        header.SetStatus(4);
        EXPECT_TRUE(WaitUntil([&] { return header.StatusCode() == 4; }));
        program.sim->Control("connstatus OFFLINE");
        // Losing the connection switches the status line to language text 14 and clears the mood
        // line.
        ASSERT_TRUE(WaitUntil([&] { return header.StatusLine() == LanguageText(14); }));
        EXPECT_EQ(header.MoodLine(), "");
    }
    {
        Program program({"--user", "same", "--full-name", "same"});
        TOwnStatusTexts header(program.manager.get(), &program.hub);
        // When the full name equals the handle, it appears once without parentheses.
        EXPECT_EQ(header.StatusLine(), "same");
    }
    {
        Program program({"--none"});
        TOwnStatusTexts header(program.manager.get(), &program.hub);
        // With no client the status line is language text 18.
        EXPECT_EQ(header.StatusLine(), LanguageText(18));
    }
}

TEST(MySelfHeaderTexts, RefusalIsShownOnceAndNotAskedAgain)
{
    Program program({"--attach", "refuse"}, false);
    // The header starts without a manager and must pick up the refusal from the hub alone.
    TOwnStatusTexts header(nullptr, &program.hub);
    QStringList notices;
    QObject::connect(&header, &TOwnStatusTexts::RefusedNotice, [&](const QString& text) { notices << text; });
    program.StartManager();
    ASSERT_TRUE(WaitUntil([&] { return !notices.isEmpty(); }));
    // Pumps 500 ms so that any repeated notice would arrive before the count is checked.
    Pump(500);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.constFirst().startsWith(LanguageText(17)));
    EXPECT_EQ(header.StatusLine(), LanguageText(17));
    // A single NAME command shows the manager made no second attachment request after the refusal.
    EXPECT_EQ(program.sim->Commands().filter("NAME").size(), 1);
}
