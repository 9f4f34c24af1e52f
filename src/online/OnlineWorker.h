#pragma once

#include <QPointer>
#include <QThread>
#include <atomic>
#include <memory>

class TEventManager;

// A worker thread of the online services. It reaches the main thread only
// through the event hub, and can be stopped at any point: a stop wakes its
// sleeps, cancels its transfer and releases a send still waiting for the main
// thread, so the main thread may stop it and wait for it without a deadlock.
class TOnlineWorker : public QThread
{
    Q_OBJECT
public:
    explicit TOnlineWorker(TEventManager* hub, QObject* parent = nullptr);
    ~TOnlineWorker() override;

    // Asks the thread to end soon; returns at once.
    void Stop();
    // Stops the thread and waits until it has ended.
    void StopAndWait();
    bool StopRequested() const { return stopFlag.load(); }

protected:
    // Sleeps up to the time; false when the thread was stopped meanwhile.
    bool Sleep(int milliseconds);
    // Delivers a hub message on the main thread and waits for its handlers,
    // unless the thread is stopped first; then the message is dropped.
    void SendToHub(int message, qintptr wParam, qintptr lParam = 0);
    // Queues a hub message without waiting.
    void PostToHub(int message, qintptr wParam, qintptr lParam = 0);
    // Polled by the HTTP transfer: set by Stop().
    const std::atomic<bool>* CancelFlag() const { return &stopFlag; }

private:
    struct TSync;
    std::shared_ptr<TSync> sync;
    std::atomic<bool> stopFlag{false};
    QPointer<TEventManager> hub;
};
