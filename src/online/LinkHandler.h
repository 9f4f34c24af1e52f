#pragma once

#include <QString>
#include <functional>

// Where the text of a link came from, which decides what the link may do.
enum class TLinkTrust {
    // Text from outside the program (server messages, library entries, partner
    // data, download names): only web addresses may be opened.
    Outside,
    // The program's own texts (its language tables): every command.
    Program,
};

// The process-wide handler of clicked rich-text links that have no handler of their own.
using TLinkHandler = std::function<void(const QString& target, TLinkTrust trust)>;

void SetGlobalLinkHandler(TLinkHandler handler);
// Calls the handler when one is set; returns whether one was.
bool CallGlobalLinkHandler(const QString& target, TLinkTrust trust);
