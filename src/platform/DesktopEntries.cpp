/*
 * Writes the XDG desktop entries that tie the program to the session and to its URL scheme: an
 * autostart entry under the config home, a handler entry under the data home, and the
 * x-scheme-handler default in mimeapps.list. Each file is written whole through QSaveFile, so a
 * failed write leaves the previous file in place. RegisterUrlScheme writes the handler entry first
 * and then points the mimeapps.list default at that entry's file name. UnregisterUrlScheme undoes
 * both. Both entry writers pass the program path through QuoteExecArgument before it goes into the
 * Exec line.
 */
#include "DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <stdexcept>

namespace {

// Compared with a trimmed line exactly, so a header spelled any other way is treated as a
// different group.
const char* const kDefaultApplicationsGroup = "[Default Applications]";

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString mimeAppsPath()
{
    return configHome() + "/mimeapps.list";
}

bool writeWholeFile(const QString& path, const QByteArray& content)
{
    // Creates any missing parent folders first, because QSaveFile cannot create them.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes beside the target and replaces it only on commit; commit reports a failed
    // write, so the result of write is not checked here.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

// Rewrites mimeapps.list with the default for the scheme set to entryName, or
// removed when entryName is empty. Other lines are kept as they are.
bool setSchemeDefault(const QString& scheme, const QString& entryName)
{
    const QString key = "x-scheme-handler/" + scheme;
    QStringList lines;
    QFile existing(mimeAppsPath());
    if (existing.exists()) {
        // A file that exists but cannot be read fails the call rather than be replaced, which
        // would lose its other entries.
        if (!existing.open(QIODevice::ReadOnly))
            return false;
        lines = QString::fromUtf8(existing.readAll()).split('\n');
        existing.close();
        // Trailing blank lines are dropped because one final newline is added back on writing;
        // without this, each rewrite would add a blank line.
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }

    QStringList result;
    bool inDefaults = false;
    bool written = false;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        // Reaching the next group header while still inside the defaults group and with nothing
        // written yet puts the key at the end of that group, just before the header.
        if (trimmed.startsWith('[')) {
            if (inDefaults && !written && !entryName.isEmpty()) {
                result << key + "=" + entryName;
                written = true;
            }
            inDefaults = trimmed == kDefaultApplicationsGroup;
        } else if (inDefaults && trimmed.section('=', 0, 0).trimmed() == key) {
            continue;
        }
        result << line;
    }
    // A defaults group that is the last group gets the key at the end of the file. No defaults
    // group at all gets a new group appended. An empty entryName adds nothing, so the call only
    // removes the key.
    if (!written && !entryName.isEmpty()) {
        if (!inDefaults)
            result << kDefaultApplicationsGroup;
        result << key + "=" + entryName;
    }
    return writeWholeFile(mimeAppsPath(), (result.join('\n') + '\n').toUtf8());
}

} // namespace

QString TDesktopEntries::QuoteExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString escaped = argument;
    escaped.replace('%', "%%");
    const bool needsQuotes = std::any_of(escaped.cbegin(), escaped.cend(), [](QChar c) { return reserved.contains(c); });
    if (!needsQuotes)
        return escaped;
    QString quoted;
    for (QChar c : escaped) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return '"' + quoted + '"';
}

QString TDesktopEntries::AutostartPath(const QString& appName)
{
    return configHome() + "/autostart/" + appName + ".desktop";
}

bool TDesktopEntries::WriteAutostart(const QString& appName, const QString& programPath)
{
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 /auto\n"
                                         "Terminal=false\nX-GNOME-Autostart-enabled=true\n")
                              .arg(appName, QuoteExecArgument(programPath));
    return writeWholeFile(AutostartPath(appName), entry.toUtf8());
}

bool TDesktopEntries::RemoveAutostart(const QString& appName)
{
    QFile file(AutostartPath(appName));
    // A missing file counts as removed.
    return !file.exists() || file.remove();
}

QString TDesktopEntries::SchemeHandlerPath(const QString& appName)
{
    // The name is lowercased, so "App" gives "app-url.desktop".
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications/"
         + appName.toLower() + "-url.desktop";
}

void TDesktopEntries::RegisterUrlScheme(const QString& appName, const QString& scheme, const QString& programPath)
{
    // The desktop replaces %u with the URL being opened, and NoDisplay keeps the entry out of
    // menus.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %u\n"
                                         "NoDisplay=true\nTerminal=false\nMimeType=x-scheme-handler/%3;\n")
                              .arg(appName, QuoteExecArgument(programPath), scheme);
    if (!writeWholeFile(SchemeHandlerPath(appName), entry.toUtf8()))
        throw std::runtime_error("cannot write the URL handler entry");
    // mimeapps.list names the handler by its file name, not by its full path.
    if (!setSchemeDefault(scheme, QFileInfo(SchemeHandlerPath(appName)).fileName()))
        throw std::runtime_error("cannot write mimeapps.list");
}

void TDesktopEntries::UnregisterUrlScheme(const QString& appName, const QString& scheme)
{
    QFile entry(SchemeHandlerPath(appName));
    if (entry.exists() && !entry.remove())
        throw std::runtime_error("cannot remove the URL handler entry");
    // Without a mimeapps.list there is no default to remove; an empty entry name makes
    // setSchemeDefault only delete the key.
    if (QFile::exists(mimeAppsPath()) && !setSchemeDefault(scheme, QString()))
        throw std::runtime_error("cannot rewrite mimeapps.list");
}
