#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into an orderly quit on the event loop, so that a
// session logout still ends a call in order and writes the values saved at
// exit. The handler runs on the main thread; without one the loop just quits.
class TTerminationWatcher : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(int signalNumber)>;

    explicit TTerminationWatcher(Handler handler = {}, QObject* parent = nullptr);
    ~TTerminationWatcher() override;

private:
    static void OnSignal(int signalNumber);
    void OnActivated();

    Handler handler;
    QSocketNotifier* notifier = nullptr;
};
