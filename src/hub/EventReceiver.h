#pragma once

#include <QString>
#include <QtGlobal>

// What the event hub delivers to. The hub knows its subscribers only as this:
// each reads a message's arguments into whatever handlers it has.
class IEventReceiver
{
public:
    // A numbered message and its two arguments, on the hub's thread.
    virtual void Receive(int message, qintptr wParam, qintptr lParam) = 0;
    // A copy-data message: its kind and the payload's text split at the first
    // blank (first is empty when there is none).
    virtual void ReceiveCopyData(int kind, const QString& first, const QString& second) = 0;

protected:
    ~IEventReceiver() = default;
};
