/*
 * Small helpers used across the program: the name, version and translated title, random numbers,
 * and the default document subfolders. Also file-name and extension tests, and probes that create
 * or check folders and files. Folder paths are joined with '/' separators. The default folders are
 * created on first request beneath the documents folder.
 */
#include "Utils.h"

#include "LanguageManager.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace {

QString joinFolder(const QString& folder, const QString& name)
{
    // Avoids a doubled separator when the folder already ends in '/', as the root folder "/" does.
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QString withSeparator(const QString& folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

QString defaultFolder(const char* name)
{
    // Creation is tried once and its result ignored. The path is returned whether or not the
    // folder now exists.
    const QString folder = joinFolder(TUtils::GetDocumentsFolder(), name);
    if (!QFileInfo::exists(folder))
        TUtils::CreateFolder(folder);
    return folder;
}

// Looks only at the last dot of the file name and keeps the dot. "/a.b/archive.tar.gz" gives
// ".gz", and a name without a dot gives an empty string.
QString extensionOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

QString TUtils::GetAppName()
{
    return QStringLiteral("Quorvix");
}
QString TUtils::GetVersion()
{
    return QStringLiteral("2.8.0.0");
}
QString TUtils::GetShortVersion()
{
    return QStringLiteral("V2.8");
}

QString TUtils::GetTitle(bool withVersion)
{
    const QString title = LanguageText(3);
    return withVersion ? title + ' ' + GetShortVersion() : title;
}

int TUtils::RandomFrom(int base, int count)
{
    // bounded(count) yields 0 to count - 1, so RandomFrom(10, 3) returns 10, 11 or 12.
    return count <= 0 ? base : base + int(QRandomGenerator::global()->bounded(count));
}

int TUtils::RandomBetween(int low, int high)
{
    // The range is inclusive and computed in 64 bits, so high - low + 1 cannot overflow even
    // across the full int range.
    return high < low ? low : low + int(QRandomGenerator::global()->bounded(qint64(high) - low + 1));
}

QString TUtils::RandomDigits(int count)
{
    QString digits;
    for (int i = 0; i < count; ++i)
        digits += QChar('0' + RandomFrom(0, 9));
    return digits;
}

QString TUtils::GetDocumentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    // Strips trailing slashes but never shortens "/" to an empty string.
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    return folder;
}

QString TUtils::GetDefaultRecordFolder()
{
    return defaultFolder("qrxrecord");
}
QString TUtils::GetDefaultEmotionFolder()
{
    return defaultFolder("qrxeffects");
}
QString TUtils::GetDefaultTestFolder()
{
    return defaultFolder("qrxtest");
}

QString TUtils::GetTempFolder()
{
    return withSeparator(QDir::tempPath());
}

bool TUtils::CreateFolder(const QString& path)
{
    // Creates only the last path element. A missing parent makes it fail rather than creating the
    // folders in between.
    QDir parent = QFileInfo(path).dir();
    return parent.exists() && parent.mkdir(QFileInfo(path).fileName());
}

// Writes a five-byte probe file named from the MD5 of the current time, made unique so no existing
// file is overwritten. It then reopens the file with ExistingOnly to confirm it persisted, and
// deletes it.
bool TUtils::CanWriteFolder(const QString& folder)
{
    QString name = Md5Hex(QByteArray::number(QDateTime::currentSecsSinceEpoch()));
    if (name.isEmpty())
        name = QStringLiteral("Test.txt");
    const QString path = MakeUniqueFileName(joinFolder(folder, name));
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadWrite | QIODevice::Truncate))
            return false;
        const bool written = probe.write("Test\0", 5) == 5;
        probe.close();
        if (!written) {
            QFile::remove(path);
            return false;
        }
    }
    if (!QFileInfo::exists(path))
        return false;
    QFile again(path);
    const bool reopened = again.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
    again.close();
    QFile::remove(path);
    return reopened;
}

bool TUtils::RestartProgram()
{
    // The new copy must not find this one still holding the lock and the server.
    if (TSingleInstance* instance = TSingleInstance::Instance())
        instance->Release();
    // The new copy starts without arguments, so switches of this run such as /auto are not passed
    // on. This process keeps running.
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}

qint64 TUtils::GetFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// Ignores case, so "Song.MP3" gives 3.
int TUtils::GetAudioType(const QString& path)
{
    const QString extension = extensionOf(path).toLower();
    if (extension == ".ogg")
        return 1;
    if (extension == ".wav")
        return 2;
    if (extension == ".mp3")
        return 3;
    if (extension == ".flac")
        return 4;
    if (extension == ".wma")
        return 5;
    return 0;
}

bool TUtils::IsMp3(const QString& path)
{
    return extensionOf(path).toUpper() == ".MP3";
}
bool TUtils::IsWav(const QString& path)
{
    return extensionOf(path).toUpper() == ".WAV";
}
bool TUtils::IsWma(const QString& path)
{
    return extensionOf(path).toUpper() == ".WMA";
}
bool TUtils::IsOgg(const QString& path)
{
    return extensionOf(path).toUpper() == ".OGG";
}
bool TUtils::IsFlac(const QString& path)
{
    return extensionOf(path).toUpper() == ".FLAC";
}

// The folder part is dropped and only the last extension is removed, so "a.b.c" gives "a.b".
QString TUtils::GetNameWithoutExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.left(dot);
}

QString TUtils::MakeUniqueFileName(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QString extension = extensionOf(path);
    const QString stem = path.left(path.size() - extension.size());
    // Numbers are tried from 0 upward, placed before the extension: "rec.wav" becomes
    // "rec(0).wav", then "rec(1).wav".
    for (int n = 0;; ++n) {
        const QString candidate = QStringLiteral("%1(%2)%3").arg(stem).arg(n).arg(extension);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString TUtils::Md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}
