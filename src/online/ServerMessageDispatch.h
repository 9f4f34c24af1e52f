#pragma once

#include "OnlineWorker.h"

// The rotation clock of the server messages: hub message 1132 with 4 at once,
// then again after every interval, until stopped.
class TServerMessageDispatch : public TOnlineWorker
{
    Q_OBJECT
public:
    TServerMessageDispatch(int intervalMs, TEventManager* hub, QObject* parent = nullptr);
    ~TServerMessageDispatch() override;

    int Ticks() const { return ticks.load(); }

protected:
    void run() override;

private:
    int intervalMs;
    std::atomic<int> ticks{0};
};
