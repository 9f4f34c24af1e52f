// The online-check line of the About page against a loopback HTTP server:
// the user's checks, the installer download with its progress, cancelling,
// and the failures of a server that stalls or says too much.

#include "OnlineTestSupport.h"
#include "PanelTestSupport.h"

#include "hub/HubMessages.h"
#include "online/OnlineConstants.h"
#include "online/UpgradeThread.h"
#include "online/UrlHandler.h"
#include "ui/AboutControl.h"
#include "ui/MsgBannerControl.h"
#include "ui/OnlineCheckControl.h"
#include "ui/StatusControl.h"
#include "unit/LinkCallback.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

using namespace OnlineTest;

namespace {

// An About page whose online-check line talks to a loopback HTTP server. Links clicked anywhere
// are recorded, not opened.
class OnlineControlsTest : public PanelTest
{
protected:
    OnlineControlsTest()
    {
        // The web host points at the server's base address before PrepareServices, so every check
        // and download goes to the loopback server.
        config->WriteText(TGlobalConfig::kWebHostSetting, server.Url(QString()));
        PrepareServices(services, DownloadFolder());
        // Routes every clicked link to this fixture's handler. The destructor clears it so that no
        // later test calls into a fixture that is gone.
        SetGlobalLinkHandler([this](const QString& target, TLinkTrust trust) { links.HandleLink(target, trust); });
        // Sized and shown so the line gets real geometry. The first test checks that the line sits
        // at the bottom edge.
        about.resize(500, 400);
        about.show();
    }
    ~OnlineControlsTest() override { SetGlobalLinkHandler({}); }

    QString DownloadFolder() const { return home.path() + "/Downloads"; }
    TOnlineCheckControl& Line() { return *about.OnlineCheck(); }

    // Clicks the link of the line whose words contain the text.
    bool ClickLineLink(const QString& words)
    {
        // Walks the line's sibling list and only considers clickable fragments. Returning false
        // lets callers try another word.
        for (TBaseHyperlink* link = Line().Line()->FirstChild; link; link = link->NextSibling) {
            auto* fragment = dynamic_cast<TRTLinkHyperlink*>(link);
            if (fragment && fragment->Fragment.Shown().contains(words)) {
                ClickLink(Line(), fragment);
                return true;
            }
        }
        return false;
    }

    // Allows 15 s, longer than WaitUntil's 10 s default.
    bool WaitForText(int number)
    {
        return WaitUntil([&] { return Line().TextNumber() == number; }, 15000);
    }

    TLocalHttpServer server;
    TOnlineServices services{&hub};
    THubLog log{hub};
    // What the desktop was asked to open.
    QList<QUrl> opened;
    // The handler's callback may run on its worker threads (see WaitForWorkers), so every access
    // to opened takes this lock.
    QMutex openedLock;
    // Records the URL instead of asking the desktop to open it, and reports success.
    TUrlHandler links{[this](const QUrl& url) {
        QMutexLocker locker(&openedLock);
        opened.append(url);
        return true;
    }};
    TAboutControl about;
};

} // namespace

TEST_F(OnlineControlsTest, LineFollowsTheChecksTheUserAsks)
{
    // 225 is the number the line shows before any check. The cancel test expects the same number
    // again after cancelling.
    EXPECT_EQ(Line().TextNumber(), 225);
    EXPECT_EQ(Line().height(), TOnlineCheckControl::kHeight);
    EXPECT_EQ(Line().geometry().bottom(), about.height() - 1) << "at the bottom of the page";
    // For each case: the reply route, the text number the line must reach, and the exact plain
    // text, or nullptr to skip the text check.
    const struct
    {
        const char* name;
        TRoute route;
        int shown;
        const char* plain;
    } cases[] = {
        {"latest", Answer(CheckReply("0000")), 227, "This is the latest version. Check again"},
        {"available", Answer(CheckReply("0005 http://127.0.0.1/q.deb")), 228,
         "A new version is available. Download it now"},
        {"required", Answer(CheckReply("0008 http://127.0.0.1/q.deb")), 228, nullptr},
        {"stalls", Stalled(), 230, "Unable to connect to the server. Retry"},
        {"10 MB reply", Answer(QByteArray(10 * 1024 * 1024, '7')), 230, nullptr},
        {"garbage", Answer("<html>maintenance</html>"), 230, nullptr},
    };
    // A 10 MB body (10 * 1024 * 1024 bytes of '7') and an HTML page both end at 230, the same
    // number as a stalled server.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The route is set before the click, so this case's check hits it.
        server.SetRoute(CheckPath(), c.route);
        // Whatever link the line shows starts a check: "Check for upgrades",
        // "Check again" or "Retry".
        if (!ClickLineLink("Check") && !ClickLineLink("Retry"))
            hub.Send(HubMessage::UpgradeCommand, UpgradeCommand::Check);
        // Waits until the hub log records that the check began, then waits for the text. Clearing
        // the log at the end makes each case wait for its own check.
        ASSERT_TRUE(WaitUntil([&] { return log.VersionChecks.contains({VersionCheck::Begins, 1}); }));
        EXPECT_TRUE(WaitForText(c.shown));
        if (c.plain) {
            EXPECT_EQ(Line().PlainText(), c.plain);
        }
        log.VersionChecks.clear();
    }
    // The words follow the language.
    SelectLanguage(2);
    // After switching to index 2 the number stays 230. The expected words are that table's text
    // for 230 with every "<...>" tag stripped.
    EXPECT_EQ(Line().TextNumber(), 230);
    EXPECT_EQ(Line().PlainText(), LanguageText(230).remove(QRegularExpression("<[^>]*>")));
}

TEST_F(OnlineControlsTest, DownloadShowsItsProgressAndSavesTheInstaller)
{
    const QString marker = home.path() + "/installer-ran";
    // 60000 bytes go out in 3000-byte chunks with 15 ms between them. That is 20 chunks and at
    // least about 300 ms, so several progress notices arrive.
    TRoute slow = Answer(MarkerInstaller(marker, 60000), TRoute::Slow);
    slow.SlowChunk = 3000;
    slow.SlowDelayMs = 15;
    server.SetRoute("/dl/quorvix-2.9.sh", slow);
    // The check reply names the loopback download path, so "Download it now" fetches from this
    // server.
    server.SetRoute(CheckPath(), Answer(CheckReply("0005 " + server.Url("/dl/quorvix-2.9.sh").toUtf8())));
    QString savedPath, notice;
    Line().OnInstallerSaved = [&](const QString& path, const QString& text) {
        savedPath = path;
        notice = text;
    };
    // What the line shows after each progress notice.
    QStringList shown;
    // After each progress notice the line's text is appended, unless it matches the last entry, so
    // shown lists the distinct states in order.
    TEventSource watcher("watcher", &hub);
    watcher.OnUpgradeProgress = [&](TEventSource&, int, int) {
        if (shown.isEmpty() || shown.last() != Line().PlainText())
            shown.append(Line().PlainText());
    };

    ASSERT_TRUE(ClickLineLink("Check for upgrades"));
    ASSERT_TRUE(WaitForText(228));
    ASSERT_TRUE(ClickLineLink("Download it now"));
    // 354 is the number the line shows once the download has finished.
    ASSERT_TRUE(WaitForText(354));
    EXPECT_TRUE(shown.contains("Connecting to the download server... Cancel")) << shown.join('|').toStdString();
    const QStringList progress = shown.filter("Downloading: ");
    EXPECT_GE(progress.size(), 2) << shown.join('|').toStdString();
    // 60000 / 1024 = 58.59, which shows as "58.6 KB": the full size reached during progress.
    EXPECT_TRUE(shown.contains("Downloading: 58.6 KB Cancel")) << shown.join('|').toStdString();

    // The installer is saved in the download folder under the file name taken from the URL.
    const QString expectedPath = QDir(DownloadFolder()).filePath("quorvix-2.9.sh");
    EXPECT_EQ(savedPath, expectedPath);
    EXPECT_EQ(Line().SavedInstaller(), expectedPath);
    EXPECT_TRUE(
        Line().PlainText().startsWith("The download has finished: quorvix-2.9.sh (58.6 KB) is in your download"))
        << Line().PlainText().toStdString();
    EXPECT_EQ(notice, Line().PlainText());
    EXPECT_EQ(QFileInfo(expectedPath).size(), 60000);
    // The saved file is not executable, and the marker file is absent, which the message reads as
    // the installer not having run.
    EXPECT_FALSE(QFileInfo(expectedPath).isExecutable());
    EXPECT_FALSE(QFile::exists(marker)) << "the downloaded installer was run";
    // The finished download no longer counts as running.
    EXPECT_EQ(Line().Download(), nullptr);
}

TEST_F(OnlineControlsTest, CancelShowsTheCheckLinkAgainAndKeepsThePartialFile)
{
    // 400000 bytes at 2000 bytes per 20 ms is 200 chunks, about 4 s, so the cancel lands
    // mid-transfer.
    TRoute slow = Answer(MarkerInstaller(home.path() + "/ran", 400000), TRoute::Slow);
    slow.SlowChunk = 2000;
    slow.SlowDelayMs = 20;
    server.SetRoute("/dl/slow.sh", slow);
    // Setting the URL directly and sending Download skips the check step.
    services.SetDownloadUrl(server.Url("/dl/slow.sh"));
    hub.Send(HubMessage::UpgradeCommand, UpgradeCommand::Download);
    ASSERT_NE(Line().Download(), nullptr);
    // The temp file path is read while the download still exists; after the cancel it is gone.
    const QString partial = Line().Download()->Settings().TempFile;
    // Waits for progress beyond "0.0 KB", so some bytes are already in the temp file when the
    // cancel comes.
    ASSERT_TRUE(
        WaitUntil([&] { return Line().TextNumber() == 231 && Line().PlainText() != "Downloading: 0.0 KB Cancel"; }));
    // A second download command while one runs changes nothing.
    TUpgradeThread* running = Line().Download();
    hub.Send(HubMessage::UpgradeCommand, UpgradeCommand::Download);
    EXPECT_EQ(Line().Download(), running);

    // Cancelling returns the line to 225 at once and drops the running download.
    ASSERT_TRUE(ClickLineLink("Cancel"));
    EXPECT_EQ(Line().TextNumber(), 225);
    EXPECT_EQ(Line().Download(), nullptr);
    // Notices still on their way do not bring the progress back.
    Settle();
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(Line().TextNumber(), 225);
    // The partial file stays where it was: non-empty, shorter than 400000 bytes, and never moved
    // into the download folder.
    const QFileInfo left(partial);
    EXPECT_TRUE(left.exists());
    EXPECT_GT(left.size(), 0);
    EXPECT_LT(left.size(), 400000);
    EXPECT_TRUE(QDir(DownloadFolder()).entryList(QDir::Files).isEmpty());
    QFile::remove(partial);
}

// Each failing case must end at 230 with the download folder empty.
TEST_F(OnlineControlsTest, FailedDownloadsOfferTheRetry)
{
    const struct
    {
        const char* name;
        TRoute route;
    } cases[] = {
        {"missing", NotFound()},
        {"shorter than announced", Answer(QByteArray(15000, 'x'), TRoute::Truncated, 30000)},
        {"too small for an installer", Answer(QByteArray(4000, 'x'))},
        {"stalls", Answer(QByteArray(1000, 'x'), TRoute::Stalled, 30000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetRoute("/dl/bad.sh", c.route);
        services.SetDownloadUrl(server.Url("/dl/bad.sh"));
        hub.Send(HubMessage::UpgradeCommand, UpgradeCommand::Download);
        EXPECT_TRUE(WaitForText(230));
        EXPECT_EQ(Line().PlainText(), "Unable to connect to the server. Retry");
        EXPECT_TRUE(QDir(DownloadFolder()).entryList(QDir::Files).isEmpty());
        // Waits until the download is gone before the next case, since a Download command sent
        // while one runs changes nothing.
        ASSERT_TRUE(WaitUntil([&] { return Line().Download() == nullptr; }));
    }
    // An address that is no web address is not fetched at all.
    services.SetDownloadUrl("file:///etc/passwd");
    // A file URL ends at 230 as well.
    hub.Send(HubMessage::UpgradeCommand, UpgradeCommand::Download);
    EXPECT_TRUE(WaitForText(230));
}

TEST_F(OnlineControlsTest, ServerLinksOpenOnlyWebAddresses)
{
    // The same server message and link are tried in the banner and in the status bar.
    TMsgBannerControl& banner = *about.CreateBanner();
    TStatusControl bar;
    bar.resize(500, 30);
    bar.show();
    const struct
    {
        QString link;
        bool opens;
    } cases[] = {
        {"https://www.example.org/offer?a=1&b=2", true},
        {"http://www.example.org/", true},
        {"javascript:alert(document.cookie)", false},
        {"JavaScript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"file:/home", false},
        {"kelvo?action:upgrade_download", false},
        {"\"><a href=\"kelvo?action:upgrade_download", false},
    };
    for (const auto& c : cases) {
        for (THyperlinkControl* display :
             {static_cast<THyperlinkControl*>(&banner), static_cast<THyperlinkControl*>(&bar)}) {
            SCOPED_TRACE(c.link.toStdString() + (display == &banner ? " in the banner" : " in the status bar"));
            TRichText* line = nullptr;
            if (display == &banner) {
                banner.SetMessage("Offer <b>now</b>", c.link);
                line = banner.Line();
            } else {
                // The status bar asks this callback for its message when the hub sends
                // ServerMessage with Next.
                bar.PickServerMessage = [&](int index) {
                    return TServerMessageChoice{"Offer <b>now</b>", c.link, 1, index};
                };
                hub.Send(HubMessage::ServerMessage, ServerMessageCode::Next);
                line = bar.MessageText();
            }
            // The server's words show as they are, as one link.
            EXPECT_EQ(line->GetPlainText(), "Offer <b>now</b>");
            EXPECT_EQ(LinkFragments(line), 1);
            // Clicking must not add upgrade log entries or start a download, including for the
            // action-link case.
            const int upgradesBefore = int(log.Upgrades.size());
            {
                QMutexLocker locker(&openedLock);
                opened.clear();
            }
            ClickLink(*display, line->FirstChild);
            // Worker threads may still be appending, so they are waited for before opened is read.
            links.WaitForWorkers();
            // The lock is held until the end of the iteration.
            QMutexLocker locker(&openedLock);
            EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
            if (c.opens && !opened.isEmpty()) {
                EXPECT_EQ(opened.first(), QUrl(c.link));
            }
            EXPECT_EQ(int(log.Upgrades.size()), upgradesBefore);
            EXPECT_EQ(Line().Download(), nullptr) << "a server link started a download";
        }
    }
    // Without a link the banner shows the words alone.
    banner.SetMessage("Just <i>words</i>", QString());
    // An empty link leaves plain words with no clickable fragment.
    EXPECT_EQ(banner.Line()->GetPlainText(), "Just <i>words</i>");
    EXPECT_EQ(LinkFragments(banner.Line()), 0);
    // After RemoveBanner the page reports no banner.
    about.RemoveBanner();
    EXPECT_EQ(about.Banner(), nullptr);
}
