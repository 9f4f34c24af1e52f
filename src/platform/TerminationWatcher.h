#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into an orderly quit of the event loop, so that a
// session logout still writes the values saved at exit.
class TTerminationWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TTerminationWatcher(QObject* parent = nullptr);
    ~TTerminationWatcher() override;

private:
    static void OnSignal(int signalNumber);
    void OnActivated();

    QSocketNotifier* notifier = nullptr;
};
