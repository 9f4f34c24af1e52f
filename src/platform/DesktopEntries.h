#pragma once

#include <QString>

// The desktop's own registries on Linux: the XDG autostart entry that starts the
// program with the session, and the x-scheme-handler entry that makes the desktop
// hand links of the program's URL scheme to it.
class TDesktopEntries
{
public:
    // $XDG_CONFIG_HOME/autostart/<appName>.desktop
    static QString AutostartPath(const QString& appName);
    // Writes the entry whose command is the program followed by " /auto".
    static bool WriteAutostart(const QString& appName, const QString& programPath);
    static bool RemoveAutostart(const QString& appName);

    // $XDG_DATA_HOME/applications/<appName>-url.desktop
    static QString SchemeHandlerPath(const QString& appName);
    // Writes the handler entry and makes it the default in mimeapps.list.
    // Throws std::runtime_error when a file cannot be written.
    static void RegisterUrlScheme(const QString& appName, const QString& scheme, const QString& programPath);
    // Removes the handler entry and its default. Throws when a file cannot be changed.
    static void UnregisterUrlScheme(const QString& appName, const QString& scheme);

    // One argument of an Exec line, quoted as the desktop entry format asks.
    static QString QuoteExecArgument(const QString& argument);
};
