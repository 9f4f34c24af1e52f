#include "LinkCallback.h"

namespace {

TLinkHandler& GlobalHandler()
{
    static TLinkHandler handler;
    return handler;
}

} // namespace

void SetGlobalLinkHandler(TLinkHandler handler)
{
    GlobalHandler() = std::move(handler);
}

bool CallGlobalLinkHandler(const QString& target, TLinkTrust trust)
{
    // A copy, so a handler that replaces itself keeps running safely.
    const TLinkHandler handler = GlobalHandler();
    if (!handler)
        return false;
    handler(target, trust);
    return true;
}
