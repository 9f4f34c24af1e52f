#pragma once

#include <QRect>
#include <QSize>
#include <memory>

// Finds the VoIP client's chat entry box, where the send-flash button would be
// glued. Desktops that expose no client window to other programs have a
// finder that finds nothing; the send-flash panel then stays in the main window.
class IChatEntryFinder
{
public:
    virtual ~IChatEntryFinder() = default;
    // False when this desktop can never find an entry: no monitor is started.
    virtual bool CanFind() const = 0;
    // The entry's rectangle on the screen; empty when none is on screen, or
    // the client's main window is neither in front nor visible.
    virtual QRect FindChatEntry() = 0;
};

// The finder of desktops without a reachable client window.
class TNoChatEntryFinder : public IChatEntryFinder
{
public:
    bool CanFind() const override { return false; }
    QRect FindChatEntry() override { return {}; }
};

std::unique_ptr<IChatEntryFinder> CreateChatEntryFinder();

// Where the button window of the given size goes for an entry: flush with the
// entry's bottom-right corner when the entry is at most 700 pixels wide, else
// 30 pixels in from the right and from the bottom.
QRect PlaceSendButton(const QRect& entry, const QSize& button);
