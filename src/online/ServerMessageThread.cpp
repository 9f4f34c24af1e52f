/*
 * Waits FirstDelayMs, then fetches the message list, retrying after a random pause between the
 * retry bounds. It ends when a fetch gets a non-empty reply or a stop arrives. The list is handed
 * to storeList before the Received message goes out, so handlers that read the services see the
 * new list.
 */
#include "ServerMessageThread.h"

#include "OnlineConstants.h"
#include "app/Utils.h"
#include "hub/HubMessages.h"

TServerMessageThread::TServerMessageThread(TSettings settings,
                                           std::function<void(const TServerMessageGroups&)> storeList,
                                           TEventManager* hub, QObject* parent)
    : TOnlineWorker(hub, parent), settings(std::move(settings)), storeList(std::move(storeList))
{
}

TServerMessageThread::~TServerMessageThread()
{
    StopAndWait();
}

void TServerMessageThread::run()
{
    try {
        // A stop during the first delay ends the thread without a fetch.
        if (!Sleep(settings.FirstDelayMs))
            return;
        while (!StopRequested()) {
            if (Fetch())
                return;
            if (!Sleep(TUtils::RandomBetween(settings.RetryMinMs, settings.RetryMaxMs)))
                return;
        }
    } catch (...) {
        // A worker thread never lets an exception escape.
    }
}

bool TServerMessageThread::Fetch()
{
    ++fetches;
    QByteArray body;
    // The transfer polls the stop flag, so Stop cancels a request in flight.
    const THttpClient::TResult result = THttpClient(settings.Http).GetText(settings.MessageUrl, body, CancelFlag());
    // A stopped fetch reports nothing; true ends run.
    if (StopRequested())
        return true;
    const QString reply =
        result.Outcome == THttpClient::TOutcome::Complete ? QString::fromUtf8(body).trimmed() : QString();
    if (reply.isEmpty()) {
        SendToHub(HubMessage::ServerMessage, ServerMessageCode::Failed);
        return false;
    }
    TServerMessageGroups groups;
    switch (TServerMessages::Parse(reply, groups)) {
    case TServerMessages::TParse::Messages:
        if (storeList)
            storeList(groups);
        SendToHub(HubMessage::ServerMessage, ServerMessageCode::Received);
        break;
    case TServerMessages::TParse::Malformed:
        SendToHub(HubMessage::ServerMessage, ServerMessageCode::Failed);
        break;
    case TServerMessages::TParse::NoMessages:
        // A readable reply without messages sends nothing, stores nothing and still ends the
        // thread.
        break;
    }
    return true;
}
