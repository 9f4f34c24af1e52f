/*
 * Converts the fixed 1122-byte description record of a library entry file to and from bytes, and
 * reads a whole entry from a device. ToBytes starts from a zero-filled buffer and writes each
 * field at its offset, so every text keeps a terminating zero. FromBytes checks the magic,
 * requires each text field to be terminated inside its field and checks that the sizes agree with
 * each other. The entry file holds the sound, then the picture, then the record. ReadRecord takes
 * the last 1122 bytes and FitsFileOfSize ties DataSize to the bytes before them, after which Read
 * finds the picture just before the record.
 */
#include "EmotionRecord.h"

#include "LibraryConstants.h"

#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>
#include <cstring>

using namespace Library;

namespace {

void PutWide(QByteArray& bytes, int offset, int size, const QString& text)
{
    // At most half the field minus one unit is written: for the 256-byte tip field that is 127
    // characters, and the last two bytes keep the zero they got from the buffer's fill as the
    // terminator. Characters beyond that are dropped.
    const int characters = std::min<int>(text.size(), size / 2 - 1);
    for (int i = 0; i < characters; ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), bytes.data() + offset + 2 * i);
}

void PutNarrow(QByteArray& bytes, int offset, int size, const QByteArray& text)
{
    // Up to the first zero, and short enough for one.
    const qsizetype end = text.indexOf('\0');
    // Example: a 20-byte text with no zero in the 16-byte Text2 field copies 15 bytes, and the
    // sixteenth byte stays zero from the buffer.
    const qsizetype length = std::min<qsizetype>(end < 0 ? text.size() : end, size - 1);
    std::memcpy(bytes.data() + offset, text.constData(), size_t(length));
}

// The text up to its zero; empty when the field holds none.
std::optional<QString> GetWide(const QByteArray& bytes, int offset, int size)
{
    QString text;
    for (int i = 0; i < size / 2; ++i) {
        const quint16 unit = qFromLittleEndian<quint16>(bytes.constData() + offset + 2 * i);
        if (unit == 0)
            return text;
        text.append(QChar(unit));
    }
    // Every one of the size/2 units was non-zero, so the field has no terminator and FromBytes
    // rejects the whole record.
    return std::nullopt;
}

std::optional<QByteArray> GetNarrow(const QByteArray& bytes, int offset, int size)
{
    // Only the field itself is searched, so a zero must lie inside it; a zero in the next field
    // does not count.
    const QByteArray field = bytes.mid(offset, size);
    const qsizetype end = field.indexOf('\0');
    if (end < 0)
        return std::nullopt;
    return field.left(end);
}

} // namespace

QByteArray TEmotionRecord::ToBytes() const
{
    // The zero fill supplies each text's terminator and the padding after it, and leaves the bytes
    // of any unwritten field zero.
    QByteArray bytes(kRecordSize, '\0');
    std::memcpy(bytes.data() + kMagicOffset, kMagic, kMagicSize);
    PutWide(bytes, kAltTipOffset, kAltTipSize, AltTip);
    PutWide(bytes, kTipOffset, kTipSize, Tip);
    PutNarrow(bytes, kText1Offset, kText1Size, Text1);
    PutNarrow(bytes, kText2Offset, kText2Size, Text2);
    PutWide(bytes, kFilePathOffset, kFilePathSize, FilePath);
    bytes[kSoundKindOffset] = char(SoundKind);
    bytes[kPictureKindOffset] = char(PictureKind);
    qToLittleEndian<qint32>(PictureSize, bytes.data() + kPictureSizeOffset);
    // On disk PictureRef is always 0, whatever the member holds.
    qToLittleEndian<quint32>(0, bytes.data() + kPictureRefOffset);
    qToLittleEndian<qint32>(DataSize, bytes.data() + kDataSizeOffset);
    return bytes;
}

std::optional<TEmotionRecord> TEmotionRecord::FromBytes(const QByteArray& bytes)
{
    if (bytes.size() != kRecordSize)
        return std::nullopt;
    // The comparison ignores case, so "qrx0" is accepted too, while ToBytes always writes kMagic
    // as it is.
    if (qstrnicmp(bytes.constData() + kMagicOffset, kMagic, kMagicSize) != 0)
        return std::nullopt;
    TEmotionRecord record;
    const auto altTip = GetWide(bytes, kAltTipOffset, kAltTipSize);
    const auto tip = GetWide(bytes, kTipOffset, kTipSize);
    const auto text1 = GetNarrow(bytes, kText1Offset, kText1Size);
    const auto text2 = GetNarrow(bytes, kText2Offset, kText2Size);
    const auto filePath = GetWide(bytes, kFilePathOffset, kFilePathSize);
    if (!altTip || !tip || !text1 || !text2 || !filePath)
        return std::nullopt;
    record.AltTip = *altTip;
    record.Tip = *tip;
    record.Text1 = *text1;
    record.Text2 = *text2;
    record.FilePath = *filePath;
    record.SoundKind = quint8(bytes.at(kSoundKindOffset));
    record.PictureKind = quint8(bytes.at(kPictureKindOffset));
    record.PictureSize = qFromLittleEndian<qint32>(bytes.constData() + kPictureSizeOffset);
    record.PictureRef = qFromLittleEndian<quint32>(bytes.constData() + kPictureRefOffset);
    record.DataSize = qFromLittleEndian<qint32>(bytes.constData() + kDataSizeOffset);
    // Example: DataSize 5000 with PictureSize 5000 gives SoundSize 0 and is rejected, as is any
    // picture above 16 MiB, before anything is read from it.
    if (record.PictureSize < 0 || record.DataSize < 0 || record.PictureSize > kMaxPictureBytes ||
        record.SoundSize() <= 0)
        return std::nullopt;
    return record;
}

bool TEmotionRecord::FitsFileOfSize(qint64 fileSize) const
{
    // Example: a file of 11122 bytes needs DataSize exactly 10000, the bytes before the record.
    return PictureSize >= 0 && DataSize >= 0 && SoundSize() > 0 && fileSize - kRecordSize == qint64(DataSize);
}

quint8 TEmotionRecord::SoundKindOf(const QString& path)
{
    // The suffix is taken after the last dot and compared in lower case: "Song.Live.WAV" gives
    // "wav" and kSoundWav, while a name without a dot gives an empty suffix and kSoundOther.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("ogg"))
        return kSoundOgg;
    if (extension == QLatin1String("wav"))
        return kSoundWav;
    if (extension == QLatin1String("mp3"))
        return kSoundMp3;
    if (extension == QLatin1String("flac"))
        return kSoundFlac;
    if (extension == QLatin1String("wma"))
        return kSoundWma;
    return kSoundOther;
}

quint8 TEmotionRecord::PictureKindOf(const QString& path)
{
    // Both "jpg" and "jpeg" map to kPictureJpeg, so PictureExtension gives ".jpg" back for either.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("ico"))
        return kPictureIcon;
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return kPictureJpeg;
    if (extension == QLatin1String("bmp"))
        return kPictureBitmap;
    if (extension == QLatin1String("png"))
        return kPicturePng;
    return kPictureNone;
}

QString TEmotionRecord::PictureExtension(quint8 kind)
{
    switch (kind) {
    case kPictureIcon:
        return QStringLiteral(".ico");
    case kPictureJpeg:
        return QStringLiteral(".jpg");
    case kPictureBitmap:
        return QStringLiteral(".bmp");
    case kPicturePng:
        return QStringLiteral(".png");
    default:
        return {};
    }
}

std::optional<TEmotionRecord> TEmotionEntryReader::ReadRecord(QIODevice& device)
{
    const qint64 size = device.size();
    // A device shorter than a record, or one that cannot seek, has no record. A short read is
    // caught by FromBytes through its size check.
    if (size < kRecordSize || !device.seek(size - kRecordSize))
        return std::nullopt;
    auto record = TEmotionRecord::FromBytes(device.read(kRecordSize));
    if (!record || !record->FitsFileOfSize(size))
        return std::nullopt;
    return record;
}

bool TEmotionEntryReader::Read(QIODevice& device, TEmotionEntry& entry)
{
    const auto record = ReadRecord(device);
    if (!record)
        return false;
    QByteArray picture;
    if (record->PictureSize > 0) {
        // The picture sits at the end of the data. Example: DataSize 10000 and PictureSize 2000
        // place it at bytes 8000 to 9999, with the sound at bytes 0 to 7999.
        if (!device.seek(qint64(record->DataSize) - record->PictureSize))
            return false;
        picture = device.read(record->PictureSize);
        // A short read fails the whole entry. entry is assigned only after every check has passed,
        // so on false it is left as it was.
        if (picture.size() != record->PictureSize)
            return false;
    }
    entry.Record = *record;
    entry.Picture = picture;
    return true;
}
