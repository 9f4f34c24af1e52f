#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// The 1704-byte information trailer appended to every recording file: who
// talked to whom, how long, and which file it belongs to. Integers are
// little-endian, the handles and the file name UTF-16 with a terminating zero.
struct TRecordInfo
{
    qint32 CallType = 0;
    QString UserHandle;
    QString PartnerHandle;
    qint32 Duration = 0;   // seconds
    quint32 AudioSize = 0; // file size before the trailer was appended
    double Time = 0;       // local time, days since 1899-12-30
    QString FileName;
    // The trailer's free text field (Latin-1, empty unless something is to be
    // said of the file, such as "interrupted").
    QString Note;

    // Texts longer than their field are cut to leave room for the zero.
    QByteArray ToBytes() const;
    // Empty when the bytes are not a trailer (wrong size or magic).
    static std::optional<TRecordInfo> FromBytes(const QByteArray& bytes);
    // The trailer at the end of a file, when it has one.
    static std::optional<TRecordInfo> ReadFromFile(const QString& path);

    static double ToTime(const QDateTime& localTime);
    // Invalid for a value that is no number or lies beyond some 270000 years.
    static QDateTime FromTime(double days);
};
