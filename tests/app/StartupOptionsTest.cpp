#include "app/StartupOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupOptionsTest, FirstArgumentSelectsTheSwitch)
{
    const struct {
        QStringList arguments;
        bool clear, reg, unreg, exceptions, autoStart;
        QByteArray payload;
    } cases[] = {
        {{"q"}, false, false, false, false, false, ""},
        {{"q", "/clear"}, true, false, false, false, false, ""},
        {{"q", "/Clear"}, true, false, false, false, false, ""},
        {{"q", "/CLEAR more"}, false, false, false, false, false, ""},
        {{"q", "/x", "/CLEAR"}, false, false, false, false, false, ""},
        {{"q", "/regprotocol"}, false, true, false, false, false, ""},
        {{"q", "/UNREGPROTOCOL"}, false, false, true, false, false, ""},
        {{"q", "/ShowException"}, false, false, false, true, false, ""},
        {{"q", "/auto"}, false, false, false, false, true, ""},
        {{"q", "/AUTO"}, false, false, false, false, false, ""},
        {{"q", "quorvix:P1:http://127.0.0.1/x.qrx"}, false, false, false, false, false, "http://127.0.0.1/x.qrx"},
        {{"q", "QUORVIX:p1:Mixed/Case"}, false, false, false, false, false, "Mixed/Case"},
        {{"q", "quorvix:P1:"}, false, false, false, false, false, ""},
        {{"q", "quorvix:P2:x"}, false, false, false, false, false, ""},
    };
    for (const auto& c : cases) {
        const StartupOptions options = StartupOptions::ParseCommandLine(c.arguments);
        const std::string label = c.arguments.join(' ').toStdString();
        EXPECT_EQ(options.ClearSettings, c.clear) << label;
        EXPECT_EQ(options.RegisterProtocol, c.reg) << label;
        EXPECT_EQ(options.UnregisterProtocol, c.unreg) << label;
        EXPECT_EQ(options.ShowExceptions, c.exceptions) << label;
        EXPECT_EQ(options.AutoStart, c.autoStart) << label;
        EXPECT_EQ(options.LinkPayload, c.payload) << label;
    }
}

TEST(StartupOptionsTest, HandOverDataIsP1PayloadAndZero)
{
    const StartupOptions options = StartupOptions::ParseCommandLine({"q", "quorvix:P1:abc"});
    EXPECT_EQ(options.HandOverData(), QByteArray("P1abc\0", 6));
}

} // namespace
