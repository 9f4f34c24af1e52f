/*
 * Runs the rotation clock as a do-while loop, so the first Next goes out at once and every later
 * one follows a sleep. A stop ends the loop.
 */
#include "ServerMessageDispatch.h"

#include "OnlineConstants.h"
#include "hub/HubMessages.h"

TServerMessageDispatch::TServerMessageDispatch(int intervalMs, TEventManager* hub, QObject* parent)
    : TOnlineWorker(hub, parent), intervalMs(intervalMs)
{
}

TServerMessageDispatch::~TServerMessageDispatch()
{
    StopAndWait();
}

void TServerMessageDispatch::run()
{
    try {
        do {
            SendToHub(HubMessage::ServerMessage, ServerMessageCode::Next);
            // Counts loop passes, including a final send that a stop dropped.
            ++ticks;
        } while (Sleep(intervalMs));
    } catch (...) {
        // A worker thread never lets an exception escape.
    }
}
