/*
 * Checks the single global link handler: CallGlobalLinkHandler returns false while none is set,
 * passes each target and trust to the handler set last, and stops reaching a handler once it is
 * replaced. A handler may also clear itself during its own call.
 */
#include "unit/LinkCallback.h"

#include "QtPrinters.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using TCall = std::pair<QString, TLinkTrust>;

TEST(GlobalLinkHandler, CallsTheHandlerSetLastUntilItIsCleared)
{
    // With no handler set, the call returns false and nothing runs.
    EXPECT_FALSE(CallGlobalLinkHandler("kelvo?url:https://example.org/", TLinkTrust::Outside)) << "none set";

    std::vector<TCall> first, second;
    SetGlobalLinkHandler([&](const QString& target, TLinkTrust trust) { first.emplace_back(target, trust); });
    EXPECT_TRUE(CallGlobalLinkHandler("kelvo?url:https://example.org/", TLinkTrust::Outside));
    EXPECT_TRUE(CallGlobalLinkHandler("kelvo?action:upgrade_check", TLinkTrust::Program));
    EXPECT_EQ(first, (std::vector<TCall>{{"kelvo?url:https://example.org/", TLinkTrust::Outside},
                                         {"kelvo?action:upgrade_check", TLinkTrust::Program}}));

    // Setting a handler again replaces the first one rather than adding a second.
    SetGlobalLinkHandler([&](const QString& target, TLinkTrust trust) { second.emplace_back(target, trust); });
    EXPECT_TRUE(CallGlobalLinkHandler("kelvo?run:skype", TLinkTrust::Program));
    EXPECT_EQ(first.size(), 2u) << "the replaced handler is not called";
    EXPECT_EQ(second, (std::vector<TCall>{{"kelvo?run:skype", TLinkTrust::Program}}));

    // Passing nullptr clears the handler, so later calls return false and reach neither vector.
    SetGlobalLinkHandler(nullptr);
    EXPECT_FALSE(CallGlobalLinkHandler("kelvo?run:skype", TLinkTrust::Program));
    EXPECT_EQ(second.size(), 1u);
}

TEST(GlobalLinkHandler, AHandlerThatClearsItselfFinishesWithItsOwnState)
{
    // The handler owns heap state; clearing the global handler while it runs must
    // not free that state under it.
    std::vector<QString> seen;
    // tag is captured by value, so the handler's own copy is what must outlive the
    // SetGlobalLinkHandler(nullptr) inside it.
    const QString tag = QString("handled by a handler with state of its own").repeated(4);
    SetGlobalLinkHandler([&seen, tag](const QString& target, TLinkTrust) {
        SetGlobalLinkHandler(nullptr);
        seen.push_back(tag + ' ' + target);
    });
    EXPECT_TRUE(CallGlobalLinkHandler("kelvo?x:y", TLinkTrust::Outside));
    EXPECT_EQ(seen, std::vector<QString>{tag + " kelvo?x:y"});
    // The handler removed itself during the first call, so the second call finds none.
    EXPECT_FALSE(CallGlobalLinkHandler("kelvo?x:y", TLinkTrust::Outside));
}

} // namespace
