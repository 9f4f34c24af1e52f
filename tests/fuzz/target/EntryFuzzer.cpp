// libFuzzer target for the sound library's entry reader: any bytes as a whole
// entry file. A file the reader takes must hold what its record says, and its
// record must survive being written and read again unchanged.

#include "library/EmotionRecord.h"
#include "library/LibraryConstants.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>

namespace {

// A few whole entries to start from, written where the runner asks.
void WriteSeeds(const QString& folder)
{
    const QByteArray sounds[] = {QByteArray(40, 'S'), QByteArray(3000, 's')};
    const QByteArray pictures[] = {QByteArray(), QByteArray(64, 'P')};
    int number = 0;
    for (const QByteArray& sound : sounds)
        for (const QByteArray& picture : pictures) {
            TEmotionRecord record;
            record.Tip = QStringLiteral("tip");
            record.AltTip = QStringLiteral("alt");
            record.FilePath = QStringLiteral("/library/sound.mp3");
            record.SoundKind = Library::kSoundMp3;
            record.PictureKind = picture.isEmpty() ? Library::kPictureNone : Library::kPicturePng;
            record.PictureSize = qint32(picture.size());
            record.DataSize = qint32(sound.size() + picture.size());
            QFile file(QDir(folder).filePath(QStringLiteral("entry%1").arg(number++)));
            if (file.open(QIODevice::WriteOnly))
                file.write(sound + picture + record.ToBytes());
        }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QByteArray folder = qgetenv("QUORVIX_FUZZ_SEED_DIR");
    if (!folder.isEmpty())
        WriteSeeds(QString::fromLocal8Bit(folder));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    TEmotionEntry entry;
    if (TEmotionEntryReader::Read(device, entry)) {
        const TEmotionRecord& record = entry.Record;
        if (entry.Picture.size() != record.PictureSize || !record.FitsFileOfSize(qint64(size)) ||
            record.SoundSize() <= 0)
            std::abort();
        TEmotionRecord expected = record;
        expected.PictureRef = 0;
        const auto again = TEmotionRecord::FromBytes(record.ToBytes());
        if (!again || !(*again == expected))
            std::abort();
    }
    // The record reader alone, on the first bytes whatever they are.
    if (size >= std::size_t(Library::kRecordSize))
        (void)TEmotionRecord::FromBytes(bytes.left(Library::kRecordSize));
    return 0;
}
