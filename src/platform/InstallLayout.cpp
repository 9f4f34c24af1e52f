/*
 * Picks the read-only data folder: <programFolder>/../share/<kDataFolderName> when that is a
 * folder, otherwise the program folder itself.
 */
#include "InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString TInstallLayout::DataFolder(const QString& programFolder)
{
    const QDir folder(programFolder);
    // cleanPath resolves the "..", so "/usr/bin" gives "/usr/share/" followed by the folder name.
    const QString installed = QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("../share/"))
                                              + QLatin1Char('/') + QLatin1String(kDataFolderName));
    if (QFileInfo(installed).isDir())
        return installed;
    return QDir::cleanPath(folder.absolutePath());
}

QString TInstallLayout::DataFolder()
{
    return DataFolder(QCoreApplication::applicationDirPath());
}
