/*
 * Turns TRecordInfo into the fixed trailer bytes and back, and reads the trailer from the last
 * bytes of a file. ToBytes starts from a zero-filled buffer and writes each field at its offset,
 * so gaps and text ends stay zero; FromBytes checks the size and the magic before it reads the
 * same offsets. Times are days from a UTC origin, counted as if the local wall-clock reading were
 * UTC.
 */
#include "RecordInfo.h"

#include "RecordConstants.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

using namespace RecordFormat::Trailer;

// Some 270000 years either side of the origin: far beyond any recording, well
// inside what milliseconds in 64 bits hold.
constexpr double kMaxTimeDays = 1e8;

const QDateTime& timeOrigin()
{
    static const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return origin;
}

void putText16(QByteArray& bytes, int offset, int fieldBytes, const QString& text)
{
    // One unit is left for the zero the buffer already holds: the 128-byte user field takes at
    // most 63 units, the 514-byte partner field 256.
    const qsizetype units = std::min<qsizetype>(text.size(), fieldBytes / 2 - 1);
    for (qsizetype i = 0; i < units; ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), bytes.data() + offset + 2 * i);
}

QString getText16(const QByteArray& bytes, int offset, int fieldBytes)
{
    QString text;
    // Reads two bytes a step until a zero unit or the end of the field.
    for (int i = 0; i + 1 < fieldBytes; i += 2) {
        const quint16 unit = qFromLittleEndian<quint16>(bytes.constData() + offset + i);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

} // namespace

QByteArray TRecordInfo::ToBytes() const
{
    QByteArray bytes(kSize, '\0');
    // The 4 magic bytes are followed by zeros in their 264-byte field; FromBytes checks the magic
    // and the first zero after it.
    std::memcpy(bytes.data() + kMagicOffset, kMagic, std::strlen(kMagic));
    qToLittleEndian<qint32>(CallType, bytes.data() + kCallTypeOffset);
    std::memcpy(bytes.data() + kFlagsOffset, kFlags, sizeof kFlags);
    putText16(bytes, kUserHandleOffset, kUserHandleBytes, UserHandle);
    putText16(bytes, kPartnerHandleOffset, kPartnerHandleBytes, PartnerHandle);
    qToLittleEndian<qint32>(Duration, bytes.data() + kDurationOffset);
    qToLittleEndian<quint32>(AudioSize, bytes.data() + kAudioSizeOffset);
    qToLittleEndian<double>(Time, bytes.data() + kTimeOffset);
    putText16(bytes, kFileNameOffset, kFileNameBytes, FileName);
    // Characters outside Latin-1 become '?'; at most 255 bytes are kept, so the field's last byte
    // stays zero.
    const QByteArray note = Note.toLatin1().left(kReservedTextBytes - 1);
    std::memcpy(bytes.data() + kReservedTextOffset, note.constData(), size_t(note.size()));
    return bytes;
}

std::optional<TRecordInfo> TRecordInfo::FromBytes(const QByteArray& bytes)
{
    if (bytes.size() != kSize)
        return std::nullopt;
    const QByteArray magic(kMagic);
    if (bytes.left(magic.size() + 1) != magic + '\0')
        return std::nullopt;
    TRecordInfo info;
    info.CallType = qFromLittleEndian<qint32>(bytes.constData() + kCallTypeOffset);
    info.UserHandle = getText16(bytes, kUserHandleOffset, kUserHandleBytes);
    info.PartnerHandle = getText16(bytes, kPartnerHandleOffset, kPartnerHandleBytes);
    info.Duration = qFromLittleEndian<qint32>(bytes.constData() + kDurationOffset);
    info.AudioSize = qFromLittleEndian<quint32>(bytes.constData() + kAudioSizeOffset);
    info.Time = qFromLittleEndian<double>(bytes.constData() + kTimeOffset);
    info.FileName = getText16(bytes, kFileNameOffset, kFileNameBytes);
    const char* note = bytes.constData() + kReservedTextOffset;
    // strnlen stops at the end of the field, so a note filling all 256 bytes is read without a
    // terminator.
    info.Note = QString::fromLatin1(note, qsizetype(::strnlen(note, kReservedTextBytes)));
    return info;
}

std::optional<TRecordInfo> TRecordInfo::ReadFromFile(const QString& path)
{
    QFile file(path);
    // A file shorter than the trailer has none; a short read fails FromBytes' size check.
    if (!file.open(QIODevice::ReadOnly) || file.size() < kSize || !file.seek(file.size() - kSize))
        return std::nullopt;
    return FromBytes(file.read(kSize));
}

double TRecordInfo::ToTime(const QDateTime& localTime)
{
    // The wall-clock reading, taken as if it were UTC, counts from the origin.
    const QDateTime wall(localTime.date(), localTime.time(), Qt::UTC);
    // For example, 06:00 one day after the origin gives 1.25.
    return double(timeOrigin().msecsTo(wall)) / 86400000.0;
}

QDateTime TRecordInfo::FromTime(double days)
{
    // A time read from a damaged trailer may be no number or beyond any date.
    if (!std::isfinite(days) || std::abs(days) > kMaxTimeDays)
        return {};
    // Rounds half away from zero to the nearest millisecond; 1e8 days is 8.64e15 ms, far inside 64
    // bits. The result keeps the same wall-clock reading as local time, which undoes ToTime.
    const QDateTime wall = timeOrigin().addMSecs(qint64(days * 86400000.0 + (days >= 0 ? 0.5 : -0.5)));
    return QDateTime(wall.date(), wall.time(), Qt::LocalTime);
}
