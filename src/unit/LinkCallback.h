#pragma once

#include "app/LinkTrust.h"

#include <QString>
#include <functional>

// Opens a clicked link whose text had the given trust.
using TLinkHandler = std::function<void(const QString& target, TLinkTrust trust)>;

// The process-wide handler of clicked rich-text links that have no handler of their
// own; the program sets it at start-up and clears it with null.
void SetGlobalLinkHandler(TLinkHandler handler);
// Calls the handler when one is set; returns whether one was.
bool CallGlobalLinkHandler(const QString& target, TLinkTrust trust);
