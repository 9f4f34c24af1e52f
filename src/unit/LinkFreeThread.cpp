#include "LinkFreeThread.h"

#include "BaseHyperlink.h"
#include "HyperlinkControl.h"

TLinkFreeThread::TLinkFreeThread(THyperlinkControl* control, TBaseHyperlink* chain) : control(control), chain(chain) {}

TLinkFreeThread::~TLinkFreeThread()
{
    wait();
}

void TLinkFreeThread::run()
{
    while (chain) {
        TBaseHyperlink* next = chain->NextSibling;
        chain->NextSibling = chain->PrevSibling = nullptr;
        delete chain;
        chain = next;
    }
    // The control's destructor waits for us, so the pointer is good while we post.
    if (THyperlinkControl* owner = control.data()) {
        TLinkFreeThread* self = this;
        QMetaObject::invokeMethod(
            owner, [owner, self] { owner->FreeThreadDone(self); }, Qt::QueuedConnection);
    }
}
