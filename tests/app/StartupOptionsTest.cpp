/*
 * Tests StartupOptions::ParseCommandLine on argument lists whose first entry stands for the
 * program, as well as its hand-over bytes and the usage text. Table-driven cases check every
 * resulting flag and the link payload. Each case is labelled with its joined arguments, so a
 * failure names its case.
 */
#include "app/StartupOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupOptionsTest, FirstArgumentSelectsTheSwitch)
{
    // Only the argument after the program counts, and it must equal a switch as a whole. "/clear"
    // matches in any case, "/auto" only in lower case, and "/CLEAR more" or a switch in third
    // place sets nothing. A link needs its prefix and "P1" in any case plus a non-empty rest,
    // which becomes the payload; "P2" is not accepted.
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
    // For the payload "abc", the expected six bytes are 'P', '1', 'a', 'b', 'c' and a terminating
    // zero, so the length must be given explicitly to keep the zero.
    EXPECT_EQ(options.HandOverData(), QByteArray("P1abc\0", 6));
}

TEST(StartupOptionsTest, HelpAndVersionComeFromTheFirstArgumentExactly)
{
    // Help and version need an exact, case-sensitive match in the first argument, so "--HELP",
    // "/help" or "--help" after another switch give neither.
    const struct {
        QStringList arguments;
        bool help, version;
    } cases[] = {
        {{"q", "--help"}, true, false},   {{"q", "-h"}, true, false},         {{"q", "--version"}, false, true},
        {{"q", "--HELP"}, false, false},  {{"q", "--help more"}, false, false}, {{"q", "/auto", "--help"}, false, false},
        {{"q", "/help"}, false, false},   {{"q"}, false, false},
    };
    for (const auto& c : cases) {
        const StartupOptions options = StartupOptions::ParseCommandLine(c.arguments);
        const std::string label = c.arguments.join(' ').toStdString();
        EXPECT_EQ(options.ShowHelp, c.help) << label;
        EXPECT_EQ(options.ShowVersion, c.version) << label;
    }
}

TEST(StartupOptionsTest, UsageNamesEverySwitchTheParserKnows)
{
    const QString usage = StartupOptions::UsageText();
    // The list spells switches as the usage text shows them, not as typed. "-h," includes the
    // comma because a bare "-h" would already be found inside "--help".
    for (const char* item : {"/auto", "/CLEAR", "/REGPROTOCOL", "/UNREGPROTOCOL", "/SHOWEXCEPTION", "quorvix:P1:",
                             "--help", "-h,", "--version"})
        EXPECT_TRUE(usage.contains(QLatin1String(item))) << item;
    // Every line fits a terminal of 100 columns.
    for (const QString& line : usage.split('\n'))
        EXPECT_LE(line.size(), 100) << line.toStdString();
}

} // namespace
