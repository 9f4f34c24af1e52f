#include "ChatEntryFinder.h"

#include "FlashConstants.h"

std::unique_ptr<IChatEntryFinder> CreateChatEntryFinder()
{
    // The client on this desktop talks over the session bus only; its windows
    // are not open to other programs.
    return std::make_unique<TNoChatEntryFinder>();
}

QRect PlaceSendButton(const QRect& entry, const QSize& button)
{
    const int inset = entry.width() > FlashConstant::kWideEntryWidth ? FlashConstant::kWideEntryInset : 0;
    const int right = entry.x() + entry.width() - inset;
    const int bottom = entry.y() + entry.height() - inset;
    return QRect(QPoint(right - button.width(), bottom - button.height()), button);
}
