/*
 * Routes numbered messages and copy-data payloads to subscribed receivers on the hub's own thread.
 * Send and SendCopyData go through Deliver, which runs the dispatch directly on that thread and
 * otherwise blocks the caller on a queued call; Post always queues. Dispatch hands two message
 * numbers to the main-window handler and all others to ForEachSubscriber, which walks the
 * receivers by an index that Remove adjusts, so a receiver may unsubscribe, even itself, during a
 * dispatch.
 */
#include "EventManager.h"

#include "HubMessages.h"

#include <QMutexLocker>
#include <QThread>

namespace {

// Set by the first hub constructed and cleared only by that hub's destructor, so a later hub never
// takes over, even after the first is gone.
TEventManager* processHub = nullptr;

} // namespace

TEventManager::TEventManager(QObject* parent) : QObject(parent)
{
    if (!processHub)
        processHub = this;
}

TEventManager::~TEventManager()
{
    if (processHub == this)
        processHub = nullptr;
}

TEventManager* TEventManager::Instance()
{
    return processHub;
}

void TEventManager::Subscribe(IEventReceiver* receiver)
{
    QMutexLocker guard(&lock);
    // Null receivers and second subscriptions of the same receiver are ignored.
    if (receiver && !receivers.contains(receiver))
        receivers.append(receiver);
}

void TEventManager::Remove(IEventReceiver* receiver)
{
    QMutexLocker guard(&lock);
    const qsizetype index = receivers.indexOf(receiver);
    if (index >= 0) {
        // Every running dispatch keeps serving the receiver that follows, whether
        // the removed one stood before it or was the one being served.
        for (qsizetype* position : dispatchPositions) {
            // A dispatch at position 2 that loses index 2, the receiver being served, drops to 1,
            // and its next step lands on the former index 3, now at 2; losing index 5 leaves it
            // untouched.
            if (index <= *position)
                --*position;
        }
        receivers.removeAt(index);
    }
}

bool TEventManager::IsSubscribed(const IEventReceiver* receiver) const
{
    QMutexLocker guard(&lock);
    return receivers.contains(const_cast<IEventReceiver*>(receiver));
}

void TEventManager::SetMainWindowHandler(MainWindowHandler handler)
{
    mainWindowHandler = std::move(handler);
}

qintptr TEventManager::Send(int message, qintptr wParam, qintptr lParam)
{
    return Deliver(message, wParam, lParam, {});
}

void TEventManager::Post(int message, qintptr wParam, qintptr lParam)
{
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { Dispatch(message, wParam, lParam); }, Qt::QueuedConnection);
}

qintptr TEventManager::SendCopyData(int kind, const QByteArray& bytes)
{
    return Deliver(HubMessage::CopyData, kind, 0, bytes);
}

qintptr TEventManager::SendCopyDataText(int kind, const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // The zero is appended because DispatchCopyData takes the last byte as the terminator and
    // strips it.
    bytes.append('\0');
    return SendCopyData(kind, bytes);
}

qintptr TEventManager::Deliver(int message, qintptr wParam, qintptr lParam, const QByteArray& copyData)
{
    auto run = [&]() -> qintptr {
        return message == HubMessage::CopyData ? DispatchCopyData(int(wParam), copyData)
                                               : Dispatch(message, wParam, lParam);
    };
    // On the hub's thread the dispatch is a direct call; from any other thread the caller blocks
    // until it ran, which is why the lambda may capture result by reference.
    if (QThread::currentThread() == thread())
        return run();
    qintptr result = 0;
    QMetaObject::invokeMethod(
        this, [&] { result = run(); }, Qt::BlockingQueuedConnection);
    return result;
}

void TEventManager::ForEachSubscriber(const std::function<void(IEventReceiver&)>& invoke)
{
    qsizetype position = 0;
    dispatchPositions.push_back(&position);
    // The size is read on every step, so receivers subscribed during a dispatch are reached in the
    // same pass.
    while (position < receivers.size()) {
        IEventReceiver* receiver = receivers.at(position);
        try {
            invoke(*receiver);
        } catch (...) {
            // A failing subscriber must not keep the message from the others.
        }
        ++position;
    }
    dispatchPositions.pop_back();
}

qintptr TEventManager::Dispatch(int message, qintptr wParam, qintptr lParam)
{
    // Both message numbers go only to the main-window handler; with none set they are dropped, and
    // the result is always 0.
    if (message == HubMessage::MainWindowCommand || message == HubMessage::ForwardToMainWindowAlias) {
        if (mainWindowHandler)
            mainWindowHandler(wParam, lParam);
        return 0;
    }
    ForEachSubscriber([&](IEventReceiver& receiver) { receiver.Receive(message, wParam, lParam); });
    return 0;
}

qintptr TEventManager::DispatchCopyData(int kind, const QByteArray& bytes)
{
    // A payload outside the bounds returns 0 and reaches no receiver.
    if (bytes.size() < HubMessage::MinCopyDataBytes || bytes.size() > HubMessage::MaxCopyDataBytes)
        return 0;
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size() - 1);
    const qsizetype blank = text.indexOf(' ');
    const QString first = blank < 0 ? QString() : text.left(blank);
    // "open file.swf" gives first "open" and second "file.swf"; "hello" with no blank gives an
    // empty first and second "hello".
    const QString second = blank < 0 ? text : text.mid(blank + 1);
    ForEachSubscriber([&](IEventReceiver& receiver) { receiver.ReceiveCopyData(kind, first, second); });
    // 1 marks a payload accepted, however many receivers there were.
    return 1;
}
