// The online services against a loopback HTTP server: the requests, the
// version check and its retries, the installer download, the message fetch
// and the rotation clock, all through the real hub.

#include "EventLoop.h"
#include "OnlineTestSupport.h"

#include "app/LanguageManager.h"
#include "online/CheckVersionThread.h"
#include "online/OnlineConstants.h"
#include "online/ServerMessageDispatch.h"
#include "online/ServerMessageThread.h"
#include "online/UpgradeThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace OnlineTest;

namespace {

bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 15000)
{
    return TestSupport::WaitUntil(condition, milliseconds);
}

// Lets the hub deliver what is queued, for a short while.
void Settle(int milliseconds = 200)
{
    TestSupport::WaitUntil([] { return false; }, milliseconds);
}

class OnlineServicesTest : public testing::Test, public TOnlineFixture
{
};

} // namespace

TEST(OnlineRequestTest, ServerOriginComesFromTheWebhostSetting)
{
    const QString fallback = "https://www.velmora.com";
    const struct
    {
        QString setting, origin;
    } cases[] = {
        {"www.velmora.com", fallback},
        {"mirror.example.org", "https://mirror.example.org"},
        {" mirror.example.org:8443 ", "https://mirror.example.org:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"https://mirror.example.org/", "https://mirror.example.org"},
        {"HTTP://Mirror.Example.org", "http://mirror.example.org"},
        {"ftp://mirror.example.org", fallback},
        {"file:///etc", fallback},
        {"javascript:alert(1)", fallback},
        {"http://user:secret@mirror.example.org", fallback},
        {"http://mirror.example.org/other/path", fallback},
        {"http://mirror.example.org?x=1", fallback},
        {"mirror.example.org/path", fallback},
        {"evil host", fallback},
        {"", fallback},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TGlobalConfig::WebOrigin(c.setting), c.origin) << c.setting.toStdString();
}

TEST_F(OnlineServicesTest, RequestsCarryEveryKeyInOrder)
{
    const QString osl = QString::fromLatin1(TLanguageManager::GetWindowsLanguageCode());
    config->SetLanguage(0);
    EXPECT_EQ(services->CheckUrl(true),
              server.Url(CheckPath()) + "?v=2.8.0.0&l=en&os=linux&osl=" + osl + "&ct=1&FT=0&pc=0");
    config->SetLanguage(1);
    EXPECT_EQ(services->CheckUrl(false),
              server.Url(CheckPath()) + "?v=2.8.0.0&l=cz&os=linux&osl=" + osl + "&ct=0&FT=0&pc=0");
    config->SetLanguage(2);
    EXPECT_EQ(services->MessageUrl(), server.Url(MessagePath()) + "?v=2.8.0.0&l=&os=linux&osl=" + osl + "&aid=0");
}

TEST_F(OnlineServicesTest, ManualCheckReportsWhatTheServerSays)
{
    const QByteArray huge(10 * 1024 * 1024, 'A');
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    const struct
    {
        const char* name;
        TRoute route;
        int result;
        QString url;
        QString host; // another webhost, or the test server
    } cases[] = {
        {"latest", Answer(CheckReply("0000")), VersionCheck::Latest, {}, {}},
        {"available",
         Answer(CheckReply("0005 http://127.0.0.1/new.deb")),
         VersionCheck::Available,
         "http://127.0.0.1/new.deb",
         {}},
        {"required",
         Answer(CheckReply("0008 https://h.example/q.deb")),
         VersionCheck::Required,
         "https://h.example/q.deb",
         {}},
        {"unknown status", Answer(CheckReply("0003")), VersionCheck::Failed, {}, {}},
        {"not scrambled", Answer("0000"), VersionCheck::Failed, {}, {}},
        {"page missing", NotFound(), VersionCheck::Failed, {}, {}},
        {"server stalls", Stalled(), VersionCheck::Failed, {}, {}},
        {"10 MB reply", Answer(huge), VersionCheck::Failed, {}, {}},
        {"nobody listening",
         Answer(CheckReply("0000")),
         VersionCheck::Failed,
         {},
         QStringLiteral("http://127.0.0.1:%1").arg(closedPort)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetRoute(CheckPath(), c.route);
        config->WriteText(TGlobalConfig::kWebHostSetting, c.host.isEmpty() ? server.Url(QString()) : c.host);
        services->SetDownloadUrl(QString());
        log.VersionChecks.clear();
        TCheckVersionThread* check = services->StartCheck(true, 0);
        ASSERT_TRUE(WaitUntil([&] { return log.VersionChecks.size() == 2; }));
        // A manual check asks once and tells the outcome at once.
        EXPECT_EQ(log.VersionChecks, (QList<std::pair<int, int>>{{VersionCheck::Begins, 1}, {c.result, 1}}));
        EXPECT_EQ(check->Attempts(), 1);
        EXPECT_EQ(services->DownloadUrl(), c.url);
    }
    EXPECT_EQ(QUrlQuery(QUrl(server.LastTarget(CheckPath()))).queryItemValue("ct"), "1");
}

TEST_F(OnlineServicesTest, AutomaticCheckRetriesUntilAnswered)
{
    server.SetRoute(CheckPath(), NotFound());
    // The main thread keeps running while the check waits and retries.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    services->StartCheck(false, 0);
    ASSERT_TRUE(WaitUntil([&] { return log.Count(log.VersionChecks, {VersionCheck::Begins, 0}) >= 3; }));
    EXPECT_EQ(log.Count(log.VersionChecks, {VersionCheck::Failed, 0}), 0) << "an automatic failure is not reported";
    EXPECT_GT(ticks, 0);
    server.SetRoute(CheckPath(), Answer(CheckReply("0005 http://127.0.0.1/q.deb")));
    ASSERT_TRUE(WaitUntil([&] { return log.VersionChecks.contains({VersionCheck::Available, 0}); }));
    EXPECT_EQ(services->DownloadUrl(), "http://127.0.0.1/q.deb");
    EXPECT_EQ(QUrlQuery(QUrl(server.LastTarget(CheckPath()))).queryItemValue("ct"), "0");
}

TEST_F(OnlineServicesTest, StartAtLaunchFollowsTheSettings)
{
    server.SetRoute(CheckPath(), Answer(CheckReply("0000")));
    server.SetRoute(MessagePath(), Answer(MessageReply({Message("Hello", "https://h.example/")})));
    const struct
    {
        bool checkVersion, autoUpgrade, messages;
    } cases[] = {{true, true, true}, {true, false, true}, {false, true, false}, {true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.checkVersion << c.autoUpgrade << c.messages);
        config->WriteBool("checkversion", c.checkVersion);
        config.reset();
        config = std::make_unique<TGlobalConfig>();
        config->SetAutoUpgrade(c.autoUpgrade);
        config->WriteBool(TGlobalConfig::kServerMessagesSetting, c.messages);
        services->StopAll();
        log.VersionChecks.clear();
        log.ServerMessages.clear();
        const int checksBefore = server.Requests(CheckPath());
        const int fetchesBefore = server.Requests(MessagePath());
        services->StartAtLaunch();
        const bool checks = c.checkVersion && c.autoUpgrade;
        if (checks) {
            EXPECT_TRUE(WaitUntil([&] { return log.VersionChecks.contains({VersionCheck::Latest, 0}); }));
        }
        if (c.messages) {
            EXPECT_TRUE(WaitUntil([&] { return log.ServerMessages.contains(ServerMessageCode::Received); }));
        }
        Settle();
        EXPECT_EQ(server.Requests(CheckPath()) - checksBefore, checks ? 1 : 0);
        EXPECT_EQ(server.Requests(MessagePath()) - fetchesBefore, c.messages ? 1 : 0);
    }
}

TEST_F(OnlineServicesTest, InstallerIsSavedAndNeverRun)
{
    const QString marker = home.path() + "/installer-ran";
    const QByteArray installer = MarkerInstaller(marker, 20000);
    const struct
    {
        const char* name;
        QString path;
        TRoute route;
        QList<int> lastCodes; // the codes after the transfer ended
        QString savedName;    // empty: nothing is saved
    } cases[] = {
        {"whole",
         "/files/Quorvix%20Setup;2.9.sh",
         Answer(installer),
         {UpgradeProgress::Closed, UpgradeProgress::Ended},
         "Quorvix_Setup_2.9.sh"},
        {"hidden name",
         "/files/..%2F..%2F.profile",
         Answer(installer),
         {UpgradeProgress::Closed, UpgradeProgress::Ended},
         "profile"},
        {"no name", "/", Answer(installer), {UpgradeProgress::Closed, UpgradeProgress::Ended}, "quorvix-installer"},
        {"shorter than announced",
         "/short.sh",
         Answer(installer.left(15000), TRoute::Truncated, 20000),
         {UpgradeProgress::Closed, UpgradeProgress::Ended},
         {}},
        {"too small",
         "/small.sh",
         Answer(installer.left(10240)),
         {UpgradeProgress::Closed, UpgradeProgress::Ended},
         {}},
        {"no length",
         "/nolength.sh",
         Answer(installer, TRoute::NoLength),
         {UpgradeProgress::Closed, UpgradeProgress::Ended},
         {}},
        {"missing", "/missing.sh", NotFound(), {UpgradeProgress::Closed, UpgradeProgress::Failed}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(DownloadFolder()).removeRecursively();
        server.SetRoute(c.path, c.route);
        services->SetDownloadUrl(server.Url(c.path));
        log.Upgrades.clear();
        std::unique_ptr<TUpgradeThread> download = services->CreateDownload();
        download->start();
        ASSERT_TRUE(download->wait(15000));
        ASSERT_TRUE(WaitUntil([&] {
            return !log.Upgrades.isEmpty() && (log.Upgrades.last().first == UpgradeProgress::Ended ||
                                               log.Upgrades.last().first == UpgradeProgress::Failed);
        }));
        EXPECT_EQ(log.Upgrades.first(), (std::pair<int, qint64>{UpgradeProgress::Connecting, 0}));
        const QList<int> last = {log.Upgrades[log.Upgrades.size() - 2].first, log.Upgrades.last().first};
        EXPECT_EQ(last, c.lastCodes);
        const QStringList saved = QDir(DownloadFolder()).entryList(QDir::Files);
        if (c.savedName.isEmpty()) {
            EXPECT_TRUE(saved.isEmpty()) << saved.join(',').toStdString();
            EXPECT_NE(log.Upgrades.last(), (std::pair<int, qint64>{UpgradeProgress::Ended, 0}));
            EXPECT_FALSE(QFile::exists(download->Settings().TempFile)) << "a download not kept is not left behind";
            continue;
        }
        EXPECT_TRUE(log.Upgrades.contains({UpgradeProgress::Started, installer.size()}));
        EXPECT_EQ(log.Upgrades.last(), (std::pair<int, qint64>{UpgradeProgress::Ended, 0}));
        ASSERT_EQ(saved, QStringList{c.savedName});
        const QString path = QDir(DownloadFolder()).filePath(c.savedName);
        EXPECT_EQ(download->SavedFile(), path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), installer);
        EXPECT_FALSE(QFileInfo(path).isExecutable());
        EXPECT_FALSE(QFile::exists(download->Settings().TempFile)) << "moved, not copied";
    }
    // A second download of the same name does not replace the first.
    services->SetDownloadUrl(server.Url("/files/Quorvix%20Setup;2.9.sh"));
    QStringList names;
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<TUpgradeThread> again = services->CreateDownload();
        again->start();
        ASSERT_TRUE(again->wait(15000));
        names.append(QFileInfo(again->SavedFile()).fileName());
    }
    EXPECT_EQ(names, (QStringList{"Quorvix_Setup_2.9.sh", "Quorvix_Setup_2.9(0).sh"}));
    EXPECT_FALSE(QFile::exists(marker)) << "the downloaded installer was run";
}

TEST_F(OnlineServicesTest, CancelledDownloadLeavesItsPartialFile)
{
    TRoute slow = Answer(MarkerInstaller(home.path() + "/ran", 200000), TRoute::Slow);
    slow.SlowChunk = 2000;
    slow.SlowDelayMs = 20;
    server.SetRoute("/slow.sh", slow);
    services->SetDownloadUrl(server.Url("/slow.sh"));
    std::unique_ptr<TUpgradeThread> download = services->CreateDownload();
    download->start();
    ASSERT_TRUE(WaitUntil([&] { return download->Received() > 0; }));
    download->Cancel();
    ASSERT_TRUE(download->wait(5000));
    Settle();
    const QFileInfo partial(download->Settings().TempFile);
    EXPECT_TRUE(partial.exists());
    EXPECT_GT(partial.size(), 0);
    EXPECT_LT(partial.size(), 200000);
    EXPECT_EQ(partial.absolutePath() + "/", QFileInfo(QDir::tempPath() + "/").absolutePath() + "/");
    EXPECT_TRUE(partial.fileName().endsWith(".part"));
    EXPECT_TRUE(QDir(DownloadFolder()).entryList(QDir::Files).isEmpty());
    for (const auto& [code, value] : log.Upgrades)
        EXPECT_TRUE(code != UpgradeProgress::Ended && code != UpgradeProgress::Failed) << code;
    QFile::remove(partial.filePath());
}

TEST_F(OnlineServicesTest, MessageFetchEndsOnTheFirstNonEmptyReply)
{
    const QString good = Message("Hello", "https://h.example/");
    const struct
    {
        const char* name;
        TRoute route;
        QList<int> firstCodes;
        bool retries;
        int messages;
    } cases[] = {
        {"messages", Answer(MessageReply({good, good})), {ServerMessageCode::Received}, false, 2},
        {"no messages", Answer("just text"), {}, false, 0},
        {"a message of four fields",
         Answer(MessageReply({good + "*****a$$$$$b$$$$$c$$$$$d"})),
         {ServerMessageCode::Failed},
         false,
         0},
        {"empty reply", Answer("  \r\n "), {ServerMessageCode::Failed, ServerMessageCode::Failed}, true, 0},
        {"page missing", NotFound(), {ServerMessageCode::Failed, ServerMessageCode::Failed}, true, 0},
        {"server stalls", Stalled(), {ServerMessageCode::Failed, ServerMessageCode::Failed}, true, 0},
        {"10 MB reply",
         Answer(QByteArray(10 * 1024 * 1024, '@')),
         {ServerMessageCode::Failed, ServerMessageCode::Failed},
         true,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services->StopAll();
        services->SetMessages({});
        server.SetRoute(MessagePath(), c.route);
        log.ServerMessages.clear();
        services->StartMessageFetch();
        TServerMessageThread* fetch = services->MessageThread();
        if (c.retries) {
            ASSERT_TRUE(WaitUntil([&] { return fetch->Fetches() >= 2 && log.ServerMessages.size() >= 2; }));
            EXPECT_FALSE(fetch->isFinished());
        } else {
            ASSERT_TRUE(WaitUntil([&] { return fetch->isFinished(); }));
            Settle();
            EXPECT_EQ(fetch->Fetches(), 1);
        }
        const QList<int> first = log.ServerMessages.mid(0, c.firstCodes.size());
        EXPECT_EQ(std::vector<int>(first.begin(), first.end()),
                  std::vector<int>(c.firstCodes.begin(), c.firstCodes.end()));
        int count = 0;
        for (const auto& group : services->Messages())
            count += int(group.size());
        EXPECT_EQ(count, c.messages);
    }
    EXPECT_EQ(server.LastTarget(MessagePath()).section('?', 1).section('&', -1), "aid=0");
}

TEST_F(OnlineServicesTest, RotationClockTicksUntilStopped)
{
    services->StartRotation();
    TServerMessageDispatch* rotation = services->Rotation();
    ASSERT_TRUE(rotation);
    services->StartRotation();
    EXPECT_EQ(services->Rotation(), rotation) << "one clock for both displays";
    ASSERT_TRUE(WaitUntil([&] { return log.ServerMessages.count(ServerMessageCode::Next) >= 4; }));
    services->StopAll();
    EXPECT_FALSE(services->RotationRunning());
    const qsizetype ticks = log.ServerMessages.size();
    Settle();
    EXPECT_EQ(log.ServerMessages.size(), ticks);
}

TEST_F(OnlineServicesTest, StoppingNeverWaitsForTheMainThread)
{
    // The clock's first send waits for this thread, which does not serve the
    // hub until the services are stopped.
    TOnlineServices::TTimings timings = QuickTimings();
    timings.RotationIntervalMs = 0;
    services->SetTimings(timings);
    services->StartRotation();
    server.SetRoute(CheckPath(), Stalled());
    services->StartCheck(true, 0);
    QThread::msleep(50);
    services->StopAll();
    Settle();
    EXPECT_TRUE(log.ServerMessages.size() <= 1);
}
