/*
 * Tests the link handler, which turns "kelvo?kind:argument" targets into hub commands, opens
 * through the desktop, or calls to client hooks, with the link's trust limiting what may run. The
 * fixture gives the handler an opener and hooks that only record, and listens on the hub for the
 * upgrade, download and invite commands. Opens run on worker threads, so Opened() waits for them
 * and sorts the result. The tests cover the dispatch table, the narrower rules for Outside text,
 * running only registered files, missing hooks, the process-wide instance and the scheme handler
 * entry.
 */
#include "online/UrlHandler.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "platform/DesktopEntries.h"

#include "../unit/QtPrinters.h"
#include "TempHome.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Outcome = TUrlHandler::TOutcome;

// Records every address the handler asks the desktop to open.
struct TOpenedUrls
{
    // The opener runs on worker threads, so every access to the list goes through this lock.
    QMutex lock;
    QStringList urls;

    TUrlHandler::TUrlOpener Opener()
    {
        return [this](const QUrl& url) {
            QMutexLocker locker(&lock);
            urls << url.toString(QUrl::FullyEncoded);
            // Reports each open as succeeded.
            return true;
        };
    }
};

// A VoIP client stand-in for the hooks: records what the links asked for.
struct TSkypeRecorder
{
    // Starts not running; the hooks flip it, so a second "run" link finds the client already up.
    bool running = false;
    // Online by default, so call links reach CallContacts unless a test turns this off.
    bool online = true;
    QStringList calls;

    TUrlHandler::TSkypeHooks Hooks()
    {
        TUrlHandler::TSkypeHooks hooks;
        hooks.IsAttachedAndOnline = [this] { return online; };
        hooks.CallContacts = [this](const QStringList& handles) { calls << "call " + handles.join(','); };
        hooks.IsClientRunning = [this] { return running; };
        hooks.StartSkype = [this] {
            calls << "start";
            running = true;
        };
        hooks.ShutdownSkype = [this] {
            calls << "shutdown";
            running = false;
        };
        return hooks;
    }
};

class UrlHandlerTest : public testing::Test
{
protected:
    // Members initialise in declaration order, so opened exists before handler takes its opener
    // and hub exists before events registers on it.
    UrlHandlerTest() : handler(opened.Opener()), events("UrlHandlerTest", &hub)
    {
        handler.SetSkypeHooks(skype.Hooks());
        // The codes follow link order: check 0, download 1, cancel 2; the emotion links give
        // download 0 and close 1.
        events.OnUpgradeCommand = [this](TEventSource&, int code) { messages << QString("upgrade %1").arg(code); };
        events.OnSoundDownloadCommand = [this](TEventSource&, int code) {
            messages << QString("download %1").arg(code);
        };
        events.OnInviteApp = [this](TEventSource&) { messages << "invite"; };
    }

    QStringList Opened()
    {
        // Waits first, so opens still running on workers are included.
        handler.WaitForWorkers();
        QMutexLocker locker(&opened.lock);
        QStringList urls = opened.urls;
        urls.sort(); // the workers finish in any order
        return urls;
    }

    TEventManager hub;
    TOpenedUrls opened;
    TSkypeRecorder skype;
    TUrlHandler handler;
    TEventSource events;
    QStringList messages;
};

TEST_F(UrlHandlerTest, ProgramLinksDispatchEveryCommand)
{
    struct Case
    {
        QString target;
        Outcome outcome;
    } cases[] = {
        {"kelvo?action:upgrade_check", Outcome::Done},
        {"kelvo?action:upgrade_download", Outcome::Done},
        {"KELVO?action:upgrade_cancel", Outcome::Done},
        {"kelvo?action:emotion_download", Outcome::Done},
        {"kelvo?action:emotion_close", Outcome::Done},
        {"kelvo?action:inviteapp", Outcome::Done},
        {"kelvo?action:format_disk", Outcome::Ignored},
        {"kelvo?ACTION:upgrade_check", Outcome::Ignored},
        {"kelvo?action", Outcome::Ignored},
        {"http://example.org/", Outcome::Ignored},
        {"kelvo?url:http://example.org/a:b?c=d", Outcome::Done},
        {"kelvo?url:https://example.org/", Outcome::Done},
        {"kelvo?url:mailto:someone@example.org", Outcome::Done},
        {"kelvo?url:file:///etc/passwd", Outcome::Refused},
        {"kelvo?url:javascript:alert(1)", Outcome::Refused},
        {"kelvo?url:http://example.org/%00x", Outcome::Refused},
        {"kelvo?url:", Outcome::Refused},
        {"kelvo?mail:someone@example.org", Outcome::Done},
        {"kelvo?mail:", Outcome::Ignored},
        {"kelvo?mail:a@b.org?cc=c@d.org", Outcome::Refused},
        {"kelvo?call:alice bob", Outcome::Done},
        {"kelvo?call:", Outcome::Ignored},
        {"kelvo?run:skype", Outcome::Done},
        {"kelvo?run:skype", Outcome::Done},
        {"kelvo?restart:skype", Outcome::Done},
        {"kelvo?shutdown:skype", Outcome::Done},
        {"kelvo?shutdown:other", Outcome::Ignored},
        {"kelvo?run:/no/such/file", Outcome::Ignored},
    };
    // Client hooks record in order: the handles of "alice bob" split on the blank, the first run
    // starts, the second sees it running, restart records shutdown then start, and shutdown
    // records once more.
    for (const Case& c : cases)
        EXPECT_EQ(handler.HandleLink(c.target, TLinkTrust::Program), c.outcome) << c.target.toStdString();

    EXPECT_EQ(messages, (QStringList{"upgrade 0", "upgrade 1", "upgrade 2", "download 0", "download 1", "invite"}));
    // Sorted order, not link order. The mail link adds a subject parameter to its mailto address.
    EXPECT_EQ(Opened(), (QStringList{"http://example.org/a:b?c=d", "https://example.org/", "mailto:someone@example.org",
                                     "mailto:someone@example.org?subject=Quorvix"}))
        << "the address after the first colon, whole";
    // "run:skype" starts the client only when it is not running.
    EXPECT_EQ(skype.calls, (QStringList{"call alice,bob", "start", "shutdown", "start", "shutdown"}));
}

TEST_F(UrlHandlerTest, OutsideTextsMayOnlyOpenWebAddresses)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("recording.wav");
    QFile(file).open(QIODevice::WriteOnly);
    // The file is registered as created, yet running it from Outside text is still Refused, so
    // trust is checked whatever the target.
    handler.AddCreatedFile(file);
    const QString targets[] = {
        "kelvo?action:upgrade_download",
        "kelvo?call:alice",
        "kelvo?run:skype",
        "kelvo?run:" + file,
        "kelvo?shutdown:skype",
        "kelvo?restart:skype",
        "kelvo?mail:someone@example.org",
        "kelvo?url:mailto:x@y.org",
    };
    for (const QString& target : targets)
        EXPECT_EQ(handler.HandleLink(target, TLinkTrust::Outside), Outcome::Refused) << target.toStdString();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(skype.calls.isEmpty());
    EXPECT_TRUE(Opened().isEmpty());

    // Only a web address opens from Outside text.
    EXPECT_EQ(handler.HandleLink("kelvo?url:https://example.org/news", TLinkTrust::Outside), Outcome::Done);
    EXPECT_EQ(Opened(), QStringList{"https://example.org/news"});

    // The same command with each trust: only the program's own text may run it.
    EXPECT_EQ(handler.HandleLink("kelvo?action:upgrade_check", TLinkTrust::Outside), Outcome::Refused);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(handler.HandleLink("kelvo?action:upgrade_check", TLinkTrust::Program), Outcome::Done);
    EXPECT_EQ(messages, QStringList{"upgrade 0"});
}

TEST_F(UrlHandlerTest, RunOpensOnlyFilesTheProgramCreated)
{
    QTemporaryDir folder;
    const QString mine = folder.filePath("call.mp3");
    const QString foreign = folder.filePath("tool.sh");
    for (const QString& path : {mine, foreign}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    handler.AddCreatedFile(mine);
    EXPECT_EQ(handler.HandleLink("kelvo?run:" + mine, TLinkTrust::Program), Outcome::Done);
    // An existing file that was never registered is Refused; a missing one was Ignored in the
    // dispatch test.
    EXPECT_EQ(handler.HandleLink("kelvo?run:" + foreign, TLinkTrust::Program), Outcome::Refused);
    // The path through "..", leading back into the same folder, is accepted, so paths are matched
    // as the same file and not as equal strings.
    EXPECT_EQ(
        handler.HandleLink("kelvo?run:" + folder.path() + "/../" + QFileInfo(folder.path()).fileName() + "/call.mp3",
                           TLinkTrust::Program),
        Outcome::Done)
        << "the same file by another path";
    handler.RemoveCreatedFile(mine);
    EXPECT_EQ(handler.HandleLink("kelvo?run:" + mine, TLinkTrust::Program), Outcome::Refused);
    // Two opens: the registered file by both of its paths.
    EXPECT_EQ(Opened().size(), 2);
    // Files open as file URLs.
    EXPECT_TRUE(Opened().first().startsWith("file://"));
}

TEST_F(UrlHandlerTest, SkypeCommandsNeedTheManagerAndCallsNeedOnline)
{
    skype.online = false;
    // With the client offline a call is Unavailable and no call is recorded.
    EXPECT_EQ(handler.HandleLink("kelvo?call:alice", TLinkTrust::Program), Outcome::Unavailable);
    // Empty hooks make every client command Unavailable.
    handler.SetSkypeHooks({});
    for (const char* target : {"kelvo?run:skype", "kelvo?restart:skype", "kelvo?shutdown:skype"})
        EXPECT_EQ(handler.HandleLink(QString::fromLatin1(target), TLinkTrust::Program), Outcome::Unavailable);
    EXPECT_TRUE(skype.calls.isEmpty());
}

TEST(UrlHandler, IsTheProcessInstanceWhileItLives)
{
    {
        TOpenedUrls opened;
        TUrlHandler handler(opened.Opener());
        // The constructor makes the handler the process instance, and the end of the scope clears
        // it.
        EXPECT_EQ(TUrlHandler::Instance(), &handler);
        EXPECT_EQ(handler.HandleLink("kelvo?url:http://example.org/", TLinkTrust::Outside), Outcome::Done);
        // The open runs on a worker, so it must finish before the count is read.
        handler.WaitForWorkers();
        EXPECT_EQ(opened.urls.size(), 1) << "through the opener it was given";
    }
    EXPECT_EQ(TUrlHandler::Instance(), nullptr);
}

TEST(UrlHandler, ProtocolRegistrationWritesAndRemovesTheSchemeEntry)
{
    TempHome home;
    // TempHome redirects the files, so the entry is written to the temporary home; the MIME type
    // uses the lower-case scheme.
    TUrlHandler::RegisterProtocol("Quorvix", "/opt/quorvix/bin/quorvix");
    QFile entry(TDesktopEntries::SchemeHandlerPath("Quorvix"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    entry.close();
    EXPECT_TRUE(text.contains("x-scheme-handler/quorvix"));
    EXPECT_TRUE(text.contains("/opt/quorvix/bin/quorvix"));
    TUrlHandler::UnregisterProtocol("Quorvix");
    EXPECT_FALSE(QFile::exists(TDesktopEntries::SchemeHandlerPath("Quorvix")));
}

} // namespace
