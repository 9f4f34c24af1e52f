#pragma once

#include <QDateTime>
#include <QString>

// Names of the capture and recording files. Every name that comes from
// outside (the partner's handle) or from the locale (the date text) is reduced
// to plain file-name characters first, so a name never leaves its folder.
class TRecordFileNames
{
public:
    TRecordFileNames() = delete;

    // Letters, digits and " .,-_()+@" are kept, anything else becomes "_";
    // the result is never empty and never longer than kMaxPartLength.
    static QString SafeFileNamePart(const QString& text);
    static constexpr int kMaxPartLength = 80;

    // The long date of the current locale (the short one when that is empty),
    // a blank and "HH.nn.ss", reduced to safe characters.
    static QString DateTimeText(const QDateTime& localTime);

    // "<record folder>/record_tempfile/".
    static QString TempFolder(const QString& recordFolder);
    // "<seconds>_<call id><extension>" in the temporary folder, made unique;
    // seconds count the local wall-clock time since 1970 as if it were UTC.
    static QString TempFileName(const QString& tempFolder, const QDateTime& localTime, int callId,
                                const QString& extension);
    // "<record folder><partner>_<date time><suffix><extension>", made unique.
    static QString RecordingFileName(const QString& recordFolder, const QString& partner, const QDateTime& localTime,
                                     const QString& suffix, const QString& extension);

    // Creates an empty file at the first free name of the unique-name rule, so
    // two finalisations at once never pick the same name. Empty on failure.
    static QString ReserveFileName(const QString& path);
};
