#pragma once

#include "../unit/QtPrinters.h"
#include "LocalHttpServer.h"
#include "TempHome.h"
#include "app/GlobalConfig.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "online/OnlineServices.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <utility>

namespace OnlineTest {

using TRoute = TLocalHttpServer::TRoute;

// The vendor's two request paths.
QString CheckPath();
QString MessagePath();

// A check reply as the server scrambles it, e.g. "0005 http://...".
QByteArray CheckReply(const QByteArray& text);
TRoute Answer(const QByteArray& body, TRoute::TMode mode = TRoute::Whole, qint64 announced = -1);
TRoute Stalled();
TRoute NotFound();
// Bytes that would write the marker file if a shell ran them, padded to size.
QByteArray MarkerInstaller(const QString& marker, int size);
// A message of the server's list, valid for a long time unless told otherwise.
QString Message(const QString& text, const QString& link, const QString& id = "m01",
                const QString& start = "2000-01-01 00:00:00", const QString& end = "2099-12-31 23:59:59");
// A reply of the message list with one group per entry.
QByteArray MessageReply(const QStringList& groups);

// Every hub message of the online services, in order of arrival.
class THubLog
{
public:
    explicit THubLog(TEventManager& hub);
    QList<std::pair<int, int>> VersionChecks; // (code, manual flag)
    QList<std::pair<int, qint64>> Upgrades;   // (code, value)
    QList<int> ServerMessages;
    int Count(const QList<std::pair<int, int>>& list, std::pair<int, int> item) const;

private:
    TEventSource source;
};

// Points the services at a test server's settings: short time-outs, quick
// timings and the given download folder.
void PrepareServices(TOnlineServices& services, const QString& downloadFolder);
TOnlineServices::TTimings QuickTimings();

// A private home with its settings, the hub, a loopback server and the online
// services pointed at it with short time-outs and quick timings.
class TOnlineFixture
{
public:
    TOnlineFixture();
    ~TOnlineFixture();

    QString DownloadFolder() const { return home.path() + "/Downloads"; }

    TempHome home;
    std::unique_ptr<TGlobalConfig> config;
    TEventManager hub;
    TLocalHttpServer server;
    THubLog log{hub};
    std::unique_ptr<TOnlineServices> services;
};

} // namespace OnlineTest
