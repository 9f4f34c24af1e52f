/*
 * Runs a version check on a worker thread. After the start delay it asks the check URL, hands the
 * download address of a newer version to the callback and reports to the hub. A manual check makes
 * one attempt; an automatic one asks again after a random pause only while the result is Failed. A
 * stop request ends the loop without the final message.
 */
#include "CheckVersionThread.h"

#include "OnlineConstants.h"
#include "app/Utils.h"
#include "hub/HubMessages.h"

TCheckVersionThread::TCheckVersionThread(TSettings settings, std::function<void(const QString&)> storeUrl,
                                         TEventManager* hub, QObject* parent)
    : TOnlineWorker(hub, parent), settings(std::move(settings)), storeUrl(std::move(storeUrl))
{
}

TCheckVersionThread::~TCheckVersionThread()
{
    StopAndWait();
}

TCheckReply TCheckVersionThread::Ask(const QString& checkUrl, const THttpClient::TOptions& http,
                                     const std::atomic<bool>* cancel)
{
    QByteArray body;
    const THttpClient::TResult result = THttpClient(http).GetText(checkUrl, body, cancel);
    // Any outcome other than Complete gives a default-constructed reply.
    if (result.Outcome != THttpClient::TOutcome::Complete)
        return {};
    return TCheckReply::Read(body);
}

void TCheckVersionThread::run()
{
    try {
        const int manual = settings.Manual ? 1 : 0;
        if (!Sleep(settings.StartDelayMs))
            return;
        for (;;) {
            SendToHub(HubMessage::VersionCheck, VersionCheck::Begins, manual);
            ++attempts;
            const TCheckReply reply = Ask(settings.CheckUrl, settings.Http, CancelFlag());
            // A reply that arrives after a stop request is neither stored nor reported.
            if (StopRequested())
                return;
            if (reply.Result == VersionCheck::Available || reply.Result == VersionCheck::Required) {
                if (storeUrl)
                    storeUrl(reply.DownloadUrl);
            }
            lastResult = reply.Result;
            // Only an automatic check whose result is Failed goes round the loop again.
            if (settings.Manual || reply.Result != VersionCheck::Failed)
                break;
            // The pause before the next attempt is random, between RetryMinMs and RetryMaxMs; a
            // stop during it ends the thread.
            if (!Sleep(TUtils::RandomBetween(settings.RetryMinMs, settings.RetryMaxMs)))
                return;
        }
        SendToHub(HubMessage::VersionCheck, lastResult.load(), manual);
    } catch (...) {
        // A worker thread never lets an exception escape.
    }
}
