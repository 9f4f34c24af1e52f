#include "EventSource.h"

TEventSource::TEventSource(const QString& ownerClassName, TEventManager* eventManager)
    : name("EventSource_" + ownerClassName), hub(eventManager ? eventManager : TEventManager::Instance())
{
    if (hub)
        hub->Subscribe(this);
}

TEventSource::~TEventSource()
{
    if (hub && hub->IsSubscribed(this)) {
        TEventSource* self = this;
        hub->Unsubscribe(self);
    }
}
