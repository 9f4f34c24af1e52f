/*
 * Builds the paths of the temporary capture files and the finished recordings from a folder, a
 * time, a call id or partner, and a suffix. Text from the partner or the locale is filtered by
 * SafeFileNamePart first, and ReserveFileName claims a name by creating the file exclusively.
 */
#include "RecordFileNames.h"

#include "RecordConstants.h"
#include "app/Utils.h"

#include <QFile>
#include <QLocale>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString withSeparator(const QString& folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

bool isSafe(QChar c)
{
    static const QString allowed = QStringLiteral(" .,-_()+@");
    // isLetterOrNumber accepts letters of any script; slashes, backslashes and colons become "_".
    return c.isLetterOrNumber() || allowed.contains(c);
}

} // namespace

QString TRecordFileNames::SafeFileNamePart(const QString& text)
{
    QString safe;
    // The text is cut before it is filtered; for example "a/b" gives "a_b", an empty text gives
    // "_", and ".." gives "_..".
    for (const QChar c : text.left(kMaxPartLength))
        safe.append(isSafe(c) ? c : QChar('_'));
    // A part made only of dots would read as a folder reference on its own.
    if (safe.trimmed().isEmpty() || safe.count('.') == safe.size())
        safe = QStringLiteral("_") + safe;
    return safe;
}

QString TRecordFileNames::DateTimeText(const QDateTime& localTime)
{
    const QLocale locale;
    QString date = locale.toString(localTime.date(), QLocale::LongFormat);
    if (date.isEmpty())
        date = locale.toString(localTime.date(), QLocale::ShortFormat);
    // The time uses dots, not colons, and the whole text is filtered, so date separators such as
    // "/" become "_".
    return SafeFileNamePart(date + ' ' + localTime.time().toString(RecordFormat::kTimeFormat));
}

QString TRecordFileNames::TempFolder(const QString& recordFolder)
{
    return withSeparator(recordFolder) + RecordFormat::kTempFolderName + '/';
}

QString TRecordFileNames::TempFileName(const QString& tempFolder, const QDateTime& localTime, int callId,
                                       const QString& extension)
{
    // The same date and time read as UTC makes the count equal the local reading; adding 500
    // rounds to the nearest second, so 1500 ms gives 2 and 1499 gives 1.
    const QDateTime wall(localTime.date(), localTime.time(), Qt::UTC);
    const qint64 seconds = (wall.toMSecsSinceEpoch() + 500) / 1000;
    return TUtils::MakeUniqueFileName(withSeparator(tempFolder) + QString::number(seconds) + '_' +
                                      QString::number(callId) + extension);
}

QString TRecordFileNames::RecordingFileName(const QString& recordFolder, const QString& partner,
                                            const QDateTime& localTime, const QString& suffix, const QString& extension)
{
    return TUtils::MakeUniqueFileName(withSeparator(recordFolder) + SafeFileNamePart(partner) + '_' +
                                      DateTimeText(localTime) + suffix + extension);
}

QString TRecordFileNames::ReserveFileName(const QString& path)
{
    QString candidate = TUtils::MakeUniqueFileName(path);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // With O_EXCL the create fails with EEXIST when the name exists, so checking and taking
        // the name happen in one step; the empty file stays behind as the claim.
        const int descriptor =
            ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            ::close(descriptor);
            return candidate;
        }
        // Any other error, such as a missing folder, ends the search at once.
        if (errno != EEXIST)
            return {};
        // Taken between the check and the create: the rule gives the next name.
        candidate = TUtils::MakeUniqueFileName(path);
    }
    return {};
}
