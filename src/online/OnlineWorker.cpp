/*
 * Base of the online worker threads, with two stop signals. An atomic flag is polled by HTTP
 * transfers. A mutex-guarded flag with a condition variable wakes Sleep and a blocked SendToHub.
 * The guarded state sits in a shared TSync so a send queued to the main thread can still touch it
 * after the worker is gone. SendToHub hands the call to the hub's thread and then waits on three
 * per-send flags that settle whether the worker waits or the send is dropped.
 */
#include "OnlineWorker.h"

#include "hub/EventManager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

struct TOnlineWorker::TSync
{
    std::mutex mutex;
    std::condition_variable wake;
    // Set together with stopFlag but read under the mutex, so a waiter cannot check it just before
    // a notify and miss the notify.
    bool stopped = false;
};

namespace {

// One send waiting for the main thread.
struct TPendingSend
{
    bool running = false;
    bool done = false;
    bool abandoned = false;
};

} // namespace

TOnlineWorker::TOnlineWorker(TEventManager* hub, QObject* parent)
    : QThread(parent), sync(std::make_shared<TSync>()), hub(hub)
{
}

TOnlineWorker::~TOnlineWorker()
{
    StopAndWait();
}

void TOnlineWorker::Stop()
{
    // Set first so a transfer polling CancelFlag sees the stop without taking the mutex.
    stopFlag.store(true);
    std::lock_guard<std::mutex> guard(sync->mutex);
    sync->stopped = true;
    sync->wake.notify_all();
}

void TOnlineWorker::StopAndWait()
{
    Stop();
    wait();
}

bool TOnlineWorker::Sleep(int milliseconds)
{
    std::unique_lock<std::mutex> guard(sync->mutex);
    // Negative times count as 0. The predicate keeps spurious wake-ups from ending the sleep
    // early. Stopping wins even when the full time has passed.
    sync->wake.wait_for(guard, std::chrono::milliseconds(std::max(0, milliseconds)), [this] { return sync->stopped; });
    return !sync->stopped;
}

void TOnlineWorker::SendToHub(int message, qintptr wParam, qintptr lParam)
{
    TEventManager* target = hub.data();
    // Without a hub, or once stopped, the message is dropped.
    if (!target || StopRequested())
        return;
    // On the hub's own thread the send runs directly; queuing it and waiting would block the very
    // thread that has to run it.
    if (QThread::currentThread() == target->thread()) {
        target->Send(message, wParam, lParam);
        return;
    }
    // The lambda holds copies of both shared pointers, so the flags outlive this call when the
    // send is abandoned.
    const auto pending = std::make_shared<TPendingSend>();
    const std::shared_ptr<TSync> shared = sync;
    QMetaObject::invokeMethod(
        target,
        [target, shared, pending, message, wParam, lParam] {
            {
                std::lock_guard<std::mutex> guard(shared->mutex);
                // The worker has stopped and given up, so the handlers are not run.
                if (pending->abandoned)
                    return;
                // Set under the mutex so that a stopping worker that sees it keeps waiting for
                // done.
                pending->running = true;
            }
            try {
                target->Send(message, wParam, lParam);
            } catch (...) {
                // The hub guards its handlers; nothing may stop the worker's wait.
            }
            std::lock_guard<std::mutex> guard(shared->mutex);
            pending->done = true;
            shared->wake.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> guard(sync->mutex);
    // A send the main thread has begun is seen through; it ends without this thread.
    sync->wake.wait(guard, [&] { return pending->done || (sync->stopped && !pending->running); });
    // Still under the lock, so a lambda that runs later sees abandoned and skips Send.
    if (!pending->done)
        pending->abandoned = true;
}

void TOnlineWorker::PostToHub(int message, qintptr wParam, qintptr lParam)
{
    // Unlike SendToHub, this neither checks the stop flag nor waits.
    if (TEventManager* target = hub.data())
        target->Post(message, wParam, lParam);
}
