/*
 * Builds the shared pieces of the online-service tests: canned routes and reply bodies for the
 * loopback server, a recorder of hub events, and a fixture that wires settings, hub, server and
 * services together. The fixture writes the server's address into the settings before it creates
 * the services. It then applies short HTTP limits, quick timings and a download folder through
 * PrepareServices. On teardown it destroys the services before the settings.
 */
#include "OnlineTestSupport.h"

#include "online/OnlineConstants.h"
#include "online/ReplyScrambler.h"

namespace OnlineTest {

QString CheckPath()
{
    return QLatin1String(OnlineConstant::CheckPath);
}

QString MessagePath()
{
    return QLatin1String(OnlineConstant::MessagePath);
}

QByteArray CheckReply(const QByteArray& text)
{
    // A fixed seed makes the body the same bytes on every run; the trailing CR LF is surrounding
    // whitespace, which TCheckReply::Read skips, as the scrambler tests show.
    return TReplyScrambler::Vendor().Scramble(text, 0x3C) + "\r\n";
}

TRoute Answer(const QByteArray& body, TRoute::TMode mode, qint64 announced)
{
    TRoute route;
    route.Body = body;
    route.Mode = mode;
    route.AnnouncedLength = announced;
    return route;
}

TRoute Stalled()
{
    // Announces a length of 100 while the body is empty, so the announced and delivered sizes
    // differ.
    return Answer("", TRoute::Stalled, 100);
}

TRoute NotFound()
{
    // Default mode Whole and announced length -1; only the status is changed.
    TRoute route = Answer("gone");
    route.Status = 404;
    return route;
}

QByteArray MarkerInstaller(const QString& marker, int size)
{
    QByteArray script = "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n";
    while (script.size() < size)
        script += "# installer payload line\n";
    // Example: marker "/m" gives a 21-byte header, and each padding line is 25 bytes; for size 50
    // two lines make 71 bytes, cut to 50. A size below the header length cuts into the touch line
    // itself.
    return script.left(size);
}

QString Message(const QString& text, const QString& link, const QString& id, const QString& start, const QString& end)
{
    // Field order is text, link, an empty third field, start, end, id, although the parameters
    // take id before start.
    return QStringList{text, link, QString(), start, end, id}.join("$$$$$");
}

QByteArray MessageReply(const QStringList& groups)
{
    // Three "@@@@@" parts with the tab-joined groups in the third, which is the part the message
    // parser reads.
    return ("\n welcome@@@@@1@@@@@" + groups.join('\t') + "@@@@@end \n").toUtf8();
}

THubLog::THubLog(TEventManager& hub) : source("THubLog", &hub)
{
    // Each lambda captures this, so the log must outlive any hub delivery to this source.
    source.OnVersionCheck = [this](TEventSource&, int code, int flag) { VersionChecks.append({code, flag}); };
    source.OnUpgradeProgress = [this](TEventSource&, int code, int value) { Upgrades.append({code, value}); };
    source.OnServerMessage = [this](TEventSource&, int code) { ServerMessages.append(code); };
}

int THubLog::Count(const QList<std::pair<int, int>>& list, std::pair<int, int> item) const
{
    return int(list.count(item));
}

TOnlineFixture::TOnlineFixture() : config(std::make_unique<TGlobalConfig>())
{
    // The web-host setting is written before the services exist, so it is already in place
    // whenever they read it.
    config->WriteText(TGlobalConfig::kWebHostSetting, server.Url(QString()));
    services = std::make_unique<TOnlineServices>(&hub);
    PrepareServices(*services, DownloadFolder());
}

void PrepareServices(TOnlineServices& services, const QString& downloadFolder)
{
    THttpClient::TOptions http;
    http.ConnectTimeoutSeconds = 2;
    http.StallTimeoutSeconds = 1;
    http.MaxRedirects = 5;
    services.SetHttpOptions(http);
    services.SetTimings(QuickTimings());
    services.SetDownloadFolder(downloadFolder);
}

TOnlineFixture::~TOnlineFixture()
{
    // Explicit resets destroy config before hub, server and home; plain member order would destroy
    // it after them.
    services.reset();
    config.reset();
}

TOnlineServices::TTimings QuickTimings()
{
    TOnlineServices::TTimings timings = TOnlineServices::DefaultTimings();
    timings.CheckMinDelayMs = 0;
    // Minimums stay at or below maximums; a check retry, for example, falls between 20 and 40 ms
    // instead of the default delays.
    timings.CheckMaxDelayMs = 10;
    timings.CheckRetryMinMs = 20;
    timings.CheckRetryMaxMs = 40;
    timings.MessageFirstDelayMs = 0;
    timings.MessageRetryMinMs = 20;
    timings.MessageRetryMaxMs = 40;
    timings.RotationIntervalMs = 30;
    return timings;
}

} // namespace OnlineTest
