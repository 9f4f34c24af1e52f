#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class QIODevice;

// The 1122-byte description record at the end of a sound library entry file:
// the sound's two descriptions, the path it was written at, the kinds of its
// sound and picture and the sizes that locate them in the file.
struct TEmotionRecord
{
    QString AltTip;    // shown when the language setting is 1
    QString Tip;       // shown for every other language
    QByteArray Text1;  // 8-bit text nobody fills; carried along unchanged
    QByteArray Text2;
    QString FilePath;
    quint8 SoundKind = 0;
    quint8 PictureKind = 0;
    qint32 PictureSize = 0;
    quint32 PictureRef = 0; // has no meaning in a file
    qint32 DataSize = 0;    // length of sound plus picture

    // A deleted entry keeps its place in the list with an empty record.
    bool IsEmpty() const { return FilePath.isEmpty(); }

    // The record as it is stored: texts longer than their field are cut so the
    // terminating zero fits; PictureRef is written as 0.
    QByteArray ToBytes() const;
    // Empty unless the bytes are a record: 1122 bytes, "QRX0" in any case,
    // every text terminated inside its field, no negative size, the picture
    // inside the data.
    static std::optional<TEmotionRecord> FromBytes(const QByteArray& bytes);
    // Whether the record fits a file of that length: the data is everything
    // before the record and holds the picture and at least one sound byte.
    bool FitsFileOfSize(qint64 fileSize) const;
    qint64 SoundSize() const { return qint64(DataSize) - PictureSize; }

    // Kinds by a file's extension, without regard to case.
    static quint8 SoundKindOf(const QString& path);
    static quint8 PictureKindOf(const QString& path);
    // ".ico", ".jpg", ".bmp" or ".png" for a picture kind, empty for none.
    static QString PictureExtension(quint8 kind);

    bool operator==(const TEmotionRecord&) const = default;
};

// One entry of the library list: its record and the picture bytes it owns.
struct TEmotionEntry
{
    TEmotionRecord Record;
    QByteArray Picture;
};

using TEmotionRecordArray = QList<TEmotionEntry>;

// Reads an entry from an open device holding a whole entry file: the record at
// its end, checked against the device's size, and the picture before it.
class TEmotionEntryReader
{
public:
    TEmotionEntryReader() = delete;

    // The record at the end of the device, when it is one that fits.
    static std::optional<TEmotionRecord> ReadRecord(QIODevice& device);
    // The record and the picture; FilePath as stored. False for anything that
    // is not a whole entry; nothing outside the device is read.
    static bool Read(QIODevice& device, TEmotionEntry& entry);
};
