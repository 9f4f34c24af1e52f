/*
 * Checks the desktop-entry writer inside a temporary home: how Exec arguments are quoted, the
 * autostart entry and its removal, and URL scheme registration. Registration edits mimeapps.list
 * while keeping unrelated lines, writes a scheme handler entry, and throws when the applications
 * folder cannot be created.
 */
#include "platform/DesktopEntries.h"

#include "TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QString Read(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty string, so the checks fail instead of stopping.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(DesktopEntriesTest, ExecArgumentsAreQuotedWhenNeeded)
{
    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"/usr/bin/quorvix", "/usr/bin/quorvix"},
        {"/opt/My Apps/quorvix", "\"/opt/My Apps/quorvix\""},
        {"/opt/a$b/q", "\"/opt/a\\$b/q\""},
        {"/opt/100%/q", "/opt/100%%/q"},
        {"/opt/\"x\"/q", "\"/opt/\\\"x\\\"/q\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDesktopEntries::QuoteExecArgument(c.argument), c.quoted) << c.argument;
}

TEST(DesktopEntriesTest, AutostartEntryStartsTheProgramWithAuto)
{
    TempHome home;
    ASSERT_TRUE(TDesktopEntries::WriteAutostart("Quorvix", "/opt/My Apps/quorvix"));
    const QString entry = Read(home.configHome() + "/autostart/Quorvix.desktop");
    // The newlines in the expected text pin the whole Exec line, with the quoted path and "/auto"
    // after it.
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/My Apps/quorvix\" /auto\n")) << entry.toStdString();
    EXPECT_TRUE(TDesktopEntries::RemoveAutostart("Quorvix"));
    EXPECT_FALSE(QFile::exists(home.configHome() + "/autostart/Quorvix.desktop"));
    // Removing an entry that is already gone still returns true.
    EXPECT_TRUE(TDesktopEntries::RemoveAutostart("Quorvix")) << "removing an absent entry is no failure";
}

TEST(DesktopEntriesTest, SchemeRegistrationKeepsOtherDefaults)
{
    TempHome home;
    const QString mimeApps = home.configHome() + "/mimeapps.list";
    {
        QFile file(mimeApps);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // An older default for the scheme sits among other associations; registration must replace
        // it and keep the rest.
        file.write("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                   "x-scheme-handler/quorvix=old.desktop\ntext/html=browser.desktop\n");
    }
    TDesktopEntries::RegisterUrlScheme("Quorvix", "quorvix", "/usr/bin/quorvix");
    QString list = Read(mimeApps);
    // A single line for the scheme remains, now pointing at the new handler.
    EXPECT_EQ(list.count("x-scheme-handler/quorvix="), 1);
    EXPECT_TRUE(list.contains("x-scheme-handler/quorvix=quorvix-url.desktop"));
    EXPECT_TRUE(list.contains("text/html=browser.desktop"));
    EXPECT_TRUE(list.contains("text/plain=editor.desktop;"));
    const QString handler = Read(TDesktopEntries::SchemeHandlerPath("Quorvix"));
    EXPECT_TRUE(handler.contains("MimeType=x-scheme-handler/quorvix;"));
    // "%u" passes the opened URL to the program.
    EXPECT_TRUE(handler.contains("Exec=/usr/bin/quorvix %u"));

    TDesktopEntries::UnregisterUrlScheme("Quorvix", "quorvix");
    list = Read(mimeApps);
    // Unregistering removes the scheme's default line and the handler file, but keeps the other
    // defaults.
    EXPECT_FALSE(list.contains("x-scheme-handler/quorvix"));
    EXPECT_TRUE(list.contains("text/html=browser.desktop"));
    EXPECT_FALSE(QFile::exists(TDesktopEntries::SchemeHandlerPath("Quorvix")));
}

TEST(DesktopEntriesTest, RegistrationFailureIsReported)
{
    TempHome home;
    // The applications folder cannot be made where a file already stands.
    QFile blocker(home.dataHome() + "/applications");
    // A plain file at the applications path makes creating that folder fail, and registration
    // reports this with std::runtime_error.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(TDesktopEntries::RegisterUrlScheme("Quorvix", "quorvix", "/usr/bin/quorvix"), std::runtime_error);
}

} // namespace
