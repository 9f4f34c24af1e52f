#pragma once

#include "EventReceiver.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <functional>
#include <vector>

// The process-wide event hub. Producers on any thread send or post numbered
// messages; the hub hands each to every subscribed receiver, in subscription
// order, always on the thread that created the hub (the main
// thread). A send from another thread waits until every subscriber ran; a send
// on the main thread is a direct call; a post never waits.
class TEventManager : public QObject
{
    Q_OBJECT
public:
    using MainWindowHandler = std::function<void(qintptr wParam, qintptr lParam)>;

    explicit TEventManager(QObject* parent = nullptr);
    ~TEventManager() override;

    // The process's hub: the first one created and still alive.
    static TEventManager* Instance();

    void Subscribe(IEventReceiver* receiver);
    // Removes the receiver and clears the caller's reference.
    template <typename Receiver> void Unsubscribe(Receiver*& receiver)
    {
        Remove(receiver);
        receiver = nullptr;
    }
    bool IsSubscribed(const IEventReceiver* receiver) const;

    // Messages 4024 and 1128 are not dispatched but handed to the main window
    // as 4024 with the same arguments, synchronously.
    void SetMainWindowHandler(MainWindowHandler handler);

    qintptr Send(int message, qintptr wParam = 0, qintptr lParam = 0);
    void Post(int message, qintptr wParam = 0, qintptr lParam = 0);

    // Copy data: bytes holds the payload with its terminating zero, exactly as
    // a producer would hand it over. Returns the message's result.
    qintptr SendCopyData(int kind, const QByteArray& bytes);
    // Builds the payload from a text: UTF-8 with a terminating zero.
    qintptr SendCopyDataText(int kind, const QString& text);

private:
    void Remove(IEventReceiver* receiver);
    qintptr Deliver(int message, qintptr wParam, qintptr lParam, const QByteArray& copyData);
    qintptr Dispatch(int message, qintptr wParam, qintptr lParam);
    qintptr DispatchCopyData(int kind, const QByteArray& bytes);
    // Calls invoke(receiver) for every subscriber under an exception guard.
    void ForEachSubscriber(const std::function<void(IEventReceiver&)>& invoke);

    QList<IEventReceiver*> receivers;
    // One position per running dispatch, innermost last, so a handler that
    // sends another message does not move the outer dispatch.
    std::vector<qsizetype*> dispatchPositions;
    mutable QRecursiveMutex lock;
    MainWindowHandler mainWindowHandler;
};
