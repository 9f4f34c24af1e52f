#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

// A private home for one test: HOME and the XDG folders point into a temporary
// directory for the fixture's lifetime and are restored afterwards, so settings,
// autostart entries, lock files and documents never touch the real account.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return directory.path(); }
    QString configHome() const { return path() + "/.config"; }
    QString dataHome() const { return path() + "/.local/share"; }
    QString runtimeDir() const { return path() + "/run"; }
    QString documents() const { return path() + "/Documents"; }

    // The environment a child process needs to share this home.
    QStringList environment() const;

private:
    void set(const char* name, const QString& value);

    QTemporaryDir directory;
    QMap<QByteArray, QByteArray> saved;
    QMap<QByteArray, bool> wasSet;
};
