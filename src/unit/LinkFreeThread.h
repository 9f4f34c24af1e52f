#pragma once

#include <QPointer>
#include <QThread>

class TBaseHyperlink;
class THyperlinkControl;

// Frees a detached chain of links away from the main thread.
class TLinkFreeThread : public QThread
{
    Q_OBJECT
public:
    TLinkFreeThread(THyperlinkControl* control, TBaseHyperlink* chain);
    ~TLinkFreeThread() override;

protected:
    void run() override;

private:
    QPointer<THyperlinkControl> control;
    TBaseHyperlink* chain;
};
