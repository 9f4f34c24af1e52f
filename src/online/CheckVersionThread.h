#pragma once

#include "OnlineWorker.h"
#include "ReplyScrambler.h"
#include "net/HttpClient.h"

#include <QString>
#include <functional>

// One version check: after its start delay it asks the vendor's server, and an
// automatic check that gets no answer asks again after a random pause. It
// reports through hub message 1098: (1, manual flag) as each attempt begins,
// (result, manual flag) at the end.
class TCheckVersionThread : public TOnlineWorker
{
    Q_OBJECT
public:
    struct TSettings
    {
        QString CheckUrl;
        int StartDelayMs = 0;
        bool Manual = false;
        int RetryMinMs = 0;
        int RetryMaxMs = 0;
        THttpClient::TOptions Http;
    };

    // storeUrl receives the download address of a newer version (on this thread).
    TCheckVersionThread(TSettings settings, std::function<void(const QString&)> storeUrl, TEventManager* hub,
                        QObject* parent = nullptr);
    ~TCheckVersionThread() override;

    bool Manual() const { return settings.Manual; }
    // The result of the last attempt (a VersionCheck code).
    int LastResult() const { return lastResult.load(); }
    int Attempts() const { return attempts.load(); }

    // One request to the server and what its reply says.
    static TCheckReply Ask(const QString& checkUrl, const THttpClient::TOptions& http,
                           const std::atomic<bool>* cancel = nullptr);

protected:
    void run() override;

private:
    TSettings settings;
    std::function<void(const QString&)> storeUrl;
    std::atomic<int> lastResult{0};
    std::atomic<int> attempts{0};
};
