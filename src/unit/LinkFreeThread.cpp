/*
 * Deletes each link of the sibling chain on its own thread, then emits ChainFreed; the destructor
 * waits until run ends.
 */
#include "LinkFreeThread.h"

#include "BaseHyperlink.h"

TLinkFreeThread::TLinkFreeThread(TBaseHyperlink* chain) : chain(chain) {}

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
    emit ChainFreed(this);
}
