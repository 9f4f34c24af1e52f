/*
 * Gives a test its own home. The constructor creates the folders and points HOME and the XDG
 * variables at them through set(), and the destructor puts back every variable that set() touched.
 * environment() reads the live process environment, so it carries these values only while the
 * object exists.
 */
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

TempHome::TempHome()
{
    QDir root(path());
    for (const char* folder : {".config", ".local/share", ".cache", "run", "Documents"})
        root.mkpath(folder);
    // XDG base directory rules expect the runtime folder to be accessible to its owner alone.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    set("HOME", path());
    set("XDG_CONFIG_HOME", configHome());
    set("XDG_DATA_HOME", dataHome());
    set("XDG_CACHE_HOME", path() + "/.cache");
    set("XDG_RUNTIME_DIR", runtimeDir());
    // QStandardPaths reads the documents folder from user-dirs.dirs; point it here.
    QFile userDirs(configHome() + "/user-dirs.dirs");
    if (userDirs.open(QIODevice::WriteOnly))
        userDirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
}

TempHome::~TempHome()
{
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        if (wasSet.value(it.key()))
            qputenv(it.key().constData(), it.value());
        else
            qunsetenv(it.key().constData());
    }
}

void TempHome::set(const char* name, const QString& value)
{
    // Only the first set() of a name records the earlier value, so setting the same name twice
    // still restores what was there before the object.
    if (!saved.contains(name)) {
        wasSet.insert(name, qEnvironmentVariableIsSet(name));
        saved.insert(name, qgetenv(name));
    }
    qputenv(name, value.toUtf8());
}

QStringList TempHome::environment() const
{
    return QProcessEnvironment::systemEnvironment().toStringList();
}
