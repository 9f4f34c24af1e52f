#pragma once

#include "OnlineWorker.h"
#include "ServerMessages.h"
#include "net/HttpClient.h"

#include <QString>
#include <functional>

// Fetches the message list of the vendor's server until one fetch gets a
// non-empty reply. Reports through hub message 1132: 2 when messages arrived
// (after storeList has them), 5 when a fetch failed.
class TServerMessageThread : public TOnlineWorker
{
    Q_OBJECT
public:
    struct TSettings
    {
        QString MessageUrl;
        int FirstDelayMs = 0;
        int RetryMinMs = 0;
        int RetryMaxMs = 0;
        THttpClient::TOptions Http;
    };

    TServerMessageThread(TSettings settings, std::function<void(const TServerMessageGroups&)> storeList,
                         TEventManager* hub, QObject* parent = nullptr);
    ~TServerMessageThread() override;

    int Fetches() const { return fetches.load(); }

protected:
    void run() override;

private:
    // One fetch; true when the reply was not empty (the thread then ends).
    bool Fetch();

    TSettings settings;
    std::function<void(const TServerMessageGroups&)> storeList;
    std::atomic<int> fetches{0};
};
