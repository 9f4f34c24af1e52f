#pragma once

#include "ServerMessages.h"
#include "net/HttpClient.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class TEventManager;
class TCheckVersionThread;
class TServerMessageDispatch;
class TServerMessageThread;
class TUpgradeThread;

// The program's online services: the requests to the vendor's web server (the
// "webhost" setting), the version checks, the message fetch and its rotation
// clock, the download address a check stored and the message list. One per
// process; it stops every thread it started when it goes.
class TOnlineServices : public QObject
{
    Q_OBJECT
public:
    struct TTimings
    {
        int CheckMinDelayMs;
        int CheckMaxDelayMs;
        int CheckRetryMinMs;
        int CheckRetryMaxMs;
        int MessageFirstDelayMs;
        int MessageRetryMinMs;
        int MessageRetryMaxMs;
        int RotationIntervalMs;
    };
    static TTimings DefaultTimings();

    // hub: where the workers' messages go; none reach anyone without it.
    explicit TOnlineServices(TEventManager* hub, QObject* parent = nullptr);
    ~TOnlineServices() override;

    // The process's services: the first created and still alive.
    static TOnlineServices* Instance();

    void SetTimings(const TTimings& timings) { this->timings = timings; }
    const TTimings& Timings() const { return timings; }
    // Time-outs and the CA bundle of every request; the size bounds are set per use.
    void SetHttpOptions(const THttpClient::TOptions& options) { http = options; }
    THttpClient::TOptions ReplyHttpOptions() const;
    THttpClient::TOptions InstallerHttpOptions() const;
    void SetDownloadFolder(const QString& folder) { downloadFolder = folder; }
    QString DownloadFolder() const;

    // "scheme://host[:port]" of the vendor's server, from the "webhost" setting.
    QString ServerOrigin() const;
    // The "l" value: "en" for language index 0, "cz" for 1, empty otherwise.
    static QString LanguageParameter(int languageIndex);
    QString CheckUrl(bool manual) const;
    QString MessageUrl() const;

    // Whether the settings let the automatic check and the messages run.
    static bool AutomaticCheckAllowed();
    static bool ServerMessagesAllowed();
    // At start-up: the automatic check after a random delay, and the message
    // fetch, each when its settings allow it.
    void StartAtLaunch();
    // A check thread of its own (a manual check may run beside a waiting
    // automatic one).
    TCheckVersionThread* StartCheck(bool manual, int delayMs);
    void StartMessageFetch();
    // Starts the rotation clock unless it runs.
    void StartRotation();
    bool RotationRunning() const;
    TServerMessageThread* MessageThread() const { return messageThread.get(); }
    TServerMessageDispatch* Rotation() const { return rotation.get(); }

    QString DownloadUrl() const;
    void SetDownloadUrl(const QString& url);
    // A download of the stored address into a new temporary file; not started.
    std::unique_ptr<TUpgradeThread> CreateDownload() const;

    TServerMessageGroups Messages() const;
    void SetMessages(const TServerMessageGroups& groups);
    // The message a display with this rotation index shows now.
    TServerMessageChoice PickMessage(int index) const;
    TServerMessageChoice PickMessage(int index, const QDateTime& now) const;

    // Stops and frees every thread; the services can be started again.
    void StopAll();

private:
    using TQueryPairs = QList<std::pair<QString, QString>>;
    // v, l, os and osl: what every request tells the server.
    static TQueryPairs CommonPairs();
    QString Request(const QString& path, const TQueryPairs& pairs) const;
    void PruneChecks();

    QPointer<TEventManager> hub;
    TTimings timings;
    THttpClient::TOptions http;
    QString downloadFolder;
    mutable QMutex lock;
    QString downloadUrl;
    TServerMessageGroups messages;
    std::vector<std::unique_ptr<TCheckVersionThread>> checks;
    std::unique_ptr<TServerMessageThread> messageThread;
    std::unique_ptr<TServerMessageDispatch> rotation;
};
