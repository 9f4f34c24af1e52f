#pragma once

#include <QThread>

class TBaseHyperlink;

// Frees a detached chain of links away from the main thread.
class TLinkFreeThread : public QThread
{
    Q_OBJECT
public:
    explicit TLinkFreeThread(TBaseHyperlink* chain);
    ~TLinkFreeThread() override;

signals:
    // The whole chain is freed; emitted on this thread, last.
    void ChainFreed(TLinkFreeThread* thread);

protected:
    void run() override;

private:
    TBaseHyperlink* chain;
};
