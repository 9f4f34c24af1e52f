// The entry record's byte layout against a record built byte by byte, and the
// reader's refusal of every kind of damaged entry file.

#include "LibraryTestSupport.h"
#include "library/EmotionFileManager.h"
#include "library/LibraryConstants.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>

using namespace LibraryTest;

namespace {

void PutWide(QByteArray& bytes, int offset, const char16_t* text)
{
    for (int i = 0; text[i]; ++i)
        qToLittleEndian<quint16>(quint16(text[i]), bytes.data() + offset + 2 * i);
}

// The record the format describes, laid out by hand, offset by offset.
QByteArray HandBuiltRecord()
{
    QByteArray bytes(1122, '\0');
    std::memcpy(bytes.data(), "QRX0", 4);
    PutWide(bytes, 4, u"Gelächter");
    PutWide(bytes, 260, u"Laugh");
    std::memcpy(bytes.data() + 516, "one", 3);
    std::memcpy(bytes.data() + 580, "two", 3);
    PutWide(bytes, 596, u"/home/user/qrxeffects/laugh.mp3");
    bytes[1108] = 3;
    bytes[1109] = 4;
    qToLittleEndian<qint32>(300, bytes.data() + 1110);
    qToLittleEndian<qint32>(0, bytes.data() + 1114);
    qToLittleEndian<qint32>(5300, bytes.data() + 1118);
    return bytes;
}

TEmotionRecord FixtureRecord()
{
    TEmotionRecord record;
    record.AltTip = QString::fromUtf16(u"Gelächter");
    record.Tip = QStringLiteral("Laugh");
    record.Text1 = "one";
    record.Text2 = "two";
    record.FilePath = QStringLiteral("/home/user/qrxeffects/laugh.mp3");
    record.SoundKind = 3;
    record.PictureKind = 4;
    record.PictureSize = 300;
    record.DataSize = 5300;
    return record;
}

} // namespace

TEST(EmotionRecordTest, LayoutMatchesTheHandBuiltRecordBothWays)
{
    const QByteArray fixture = HandBuiltRecord();
    EXPECT_EQ(FixtureRecord().ToBytes(), fixture);
    const auto read = TEmotionRecord::FromBytes(fixture);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, FixtureRecord());
    // The in-memory picture reference never reaches the file.
    TEmotionRecord withReference = FixtureRecord();
    withReference.PictureRef = 0xdeadbeef;
    EXPECT_EQ(withReference.ToBytes(), fixture);
}

TEST(EmotionRecordTest, LongTextsAreCutToLeaveTheirZero)
{
    TEmotionRecord record = FixtureRecord();
    record.Tip = QString(300, QLatin1Char('t'));
    record.AltTip = QString(127, QLatin1Char('a'));
    record.FilePath = QString(400, QLatin1Char('p'));
    record.Text1 = QByteArray(100, 'x');
    const auto read = TEmotionRecord::FromBytes(record.ToBytes());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Tip, QString(127, QLatin1Char('t')));
    EXPECT_EQ(read->AltTip, QString(127, QLatin1Char('a')));
    EXPECT_EQ(read->FilePath, QString(255, QLatin1Char('p')));
    EXPECT_EQ(read->Text1, QByteArray(63, 'x'));
}

TEST(EmotionRecordTest, KindsFollowTheExtensionWithoutRegardToCase)
{
    const std::pair<const char*, int> sounds[] = {{"a.OGG", 1}, {"a.wav", 2}, {"a.Mp3", 3},
                                                  {"a.flac", 4}, {"a.WMA", 5}, {"a.aac", 0}};
    for (const auto& [name, kind] : sounds)
        EXPECT_EQ(TEmotionRecord::SoundKindOf(name), kind) << name;
    const std::pair<const char*, int> pictures[] = {{"p.ICO", 1}, {"p.jpg", 2}, {"p.JPEG", 2},
                                                    {"p.bmp", 3}, {"p.png", 4}, {"p.gif", 0}, {"", 0}};
    for (const auto& [name, kind] : pictures)
        EXPECT_EQ(TEmotionRecord::PictureKindOf(name), kind) << name;
}

// Every field out of range, every way a file can be cut short: the reader
// says "not an entry" and reads nothing outside the file.
TEST(EmotionRecordTest, DamagedEntriesAreRefused)
{
    QTemporaryDir folder;
    const QByteArray sound = ToneWav(440, 0.3);
    const QByteArray picture = PngPicture();
    const QByteArray good = EntryBytes(sound, picture, FixtureRecord());
    const int record = good.size() - Library::kRecordSize;

    struct TCase
    {
        const char* Name;
        std::function<QByteArray(QByteArray)> Damage;
        bool Accepted;
    };
    const auto setInt = [record](int offset, qint64 value) {
        return [record, offset, value](QByteArray bytes) {
            qToLittleEndian<qint32>(qint32(quint32(value)), bytes.data() + record + offset);
            return bytes;
        };
    };
    const auto fill = [record](int offset, int size) {
        return [record, offset, size](QByteArray bytes) {
            std::memset(bytes.data() + record + offset, 'A', size_t(size));
            return bytes;
        };
    };
    const TCase cases[] = {
        {"intact", [](QByteArray b) { return b; }, true},
        {"magic in small letters", [record](QByteArray b) { std::memcpy(b.data() + record, "qrx0", 4); return b; }, true},
        {"other magic", [record](QByteArray b) { std::memcpy(b.data() + record, "QRX1", 4); return b; }, false},
        {"AltTip without its zero", fill(4, 256), false},
        {"Tip without its zero", fill(260, 256), false},
        {"Text1 without its zero", fill(516, 64), false},
        {"Text2 without its zero", fill(580, 16), false},
        {"FilePath without its zero", fill(596, 512), false},
        {"negative picture size", setInt(1110, -1), false},
        {"picture of 4 GB", setInt(1110, 0xffffffffLL), false},
        {"picture larger than the data", setInt(1110, sound.size() + picture.size() + 1), false},
        {"picture filling the whole data", setInt(1110, sound.size() + picture.size()), false},
        {"huge picture", setInt(1110, 0x7fffffff), false},
        {"negative data size", setInt(1118, -5), false},
        {"data of 4 GB", setInt(1118, 0xfffffffeLL), false},
        {"data longer than the file", setInt(1118, sound.size() + picture.size() + 1), false},
        {"data shorter than the file", setInt(1118, sound.size() + picture.size() - 1), false},
        {"last byte cut", [](QByteArray b) { b.chop(1); return b; }, false},
        {"record only", [record](QByteArray b) { return b.mid(record); }, false},
        {"half a record", [](QByteArray b) { return b.right(600); }, false},
        {"empty file", [](QByteArray) { return QByteArray(); }, false},
        {"sound without record", [&sound](QByteArray) { return sound; }, false},
    };
    for (const TCase& test : cases) {
        const QString path = folder.filePath(QStringLiteral("entry.mp3"));
        ASSERT_TRUE(WriteFile(path, test.Damage(good)));
        TEmotionEntry entry;
        EXPECT_EQ(TEmotionFileManager::ReadEntry(path, entry), test.Accepted) << test.Name;
        EXPECT_EQ(TEmotionFileManager::IsEntryFile(path), test.Accepted) << test.Name;
        const QString extracted = folder.filePath(QStringLiteral("sound.mp3"));
        QFile::remove(extracted);
        EXPECT_EQ(TEmotionFileManager::ExtractSound(path, extracted), test.Accepted) << test.Name;
        if (test.Accepted) {
            EXPECT_EQ(entry.Picture, picture) << test.Name;
            EXPECT_EQ(ReadFile(extracted), sound) << test.Name;
        }
    }
}
