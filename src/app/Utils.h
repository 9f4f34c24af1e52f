#pragma once

#include <QByteArray>
#include <QString>

// Operations shared across the program: identity texts, random numbers, the
// default folders, a folder write test, the self-restart and file-name checks.
class TUtils
{
public:
    TUtils() = delete;

    static QString GetAppName();
    static QString GetVersion();
    static QString GetShortVersion();
    // Language string 3, followed by a blank and the short version when asked.
    static QString GetTitle(bool withVersion);

    // A whole number in base .. base + count - 1.
    static int RandomFrom(int base, int count);
    // A whole number in low .. high, both included.
    static int RandomBetween(int low, int high);
    // count decimal digits, each 0 .. 8.
    static QString RandomDigits(int count);

    static QString GetDocumentsFolder();
    // Documents folder joined with "qrxrecord", "qrxeffects", "qrxtest"; each is
    // created (one level) when missing.
    static QString GetDefaultRecordFolder();
    static QString GetDefaultEmotionFolder();
    static QString GetDefaultTestFolder();
    // The temporary folder, ending in a separator.
    static QString GetTempFolder();
    // Creates one level (the parent must exist). True when the folder was created.
    static bool CreateFolder(const QString& path);

    static bool CanWriteFolder(const QString& folder);
    // Starts a new copy of the program after giving up this copy's single-instance
    // lock; the caller then closes the program. True when the new copy started.
    static bool RestartProgram();

    static qint64 GetFileSize(const QString& path);
    // By extension: ".ogg" 1, ".wav" 2, ".mp3" 3, ".flac" 4, ".wma" 5, else 0.
    static int GetAudioType(const QString& path);
    static bool IsMp3(const QString& path);
    static bool IsWav(const QString& path);
    static bool IsWma(const QString& path);
    static bool IsOgg(const QString& path);
    static bool IsFlac(const QString& path);
    static QString GetNameWithoutExtension(const QString& path);

    // When the file exists, "<path without extension>(n)<extension>" for the first
    // free n = 0, 1, 2, ...
    static QString MakeUniqueFileName(const QString& path);

    // MD5 of the data as 32 lower-case hexadecimal digits.
    static QString Md5Hex(const QByteArray& data);
};
