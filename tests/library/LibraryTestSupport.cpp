#include "LibraryTestSupport.h"

#include "record/RecordConstants.h"
#include "record/WavHeader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace LibraryTest {

QByteArray ToneWav(double frequency, double seconds, double level)
{
    const int rate = 16000;
    const int count = int(seconds * rate);
    QByteArray data(count * 2, '\0');
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint16>(qint16(level * 32767 * std::sin(2 * M_PI * frequency * i / rate)), data.data() + 2 * i);
    return TWavHeader::MakeWavHeader(RecordFormat::kWavHeaderBytes + data.size(), 1, rate, 16) + data;
}

QByteArray PngPicture(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray EntryBytes(const QByteArray& sound, const QByteArray& picture, const TEmotionRecord& record)
{
    TEmotionRecord stored = record;
    stored.PictureSize = qint32(picture.size());
    stored.DataSize = qint32(sound.size() + picture.size());
    return sound + picture + stored.ToBytes();
}

} // namespace LibraryTest
