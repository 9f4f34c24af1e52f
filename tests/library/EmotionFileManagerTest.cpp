// The library list and its entry files on real folders: writing and reading
// back, the scan of a folder tree on the worker thread with its hub messages,
// the playable copies, rewriting, deleting, moving the library and the starter
// sounds.

#include "LibraryTestSupport.h"
#include "TempHome.h"
#include "EventLoop.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "library/EmotionFileManager.h"
#include "library/LibraryConstants.h"
#include "library/StarterLibrary.h"
#include "library/TransferThread.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace LibraryTest;

namespace {

// Every test gets its own home, a scratch folder and a library whose playable copies go under the
// home's cache/sounds. Each OnLibraryChanged call is kept as a (code, count) pair.
class EmotionFileManagerTest : public testing::Test
{
protected:
    EmotionFileManagerTest()
    {
        library.SetPlayableCopyFolder(home.path() + "/cache/sounds");
        events.OnLibraryChanged = [this](TEventSource&, int code, int count) { messages.append({code, count}); };
    }

    QString Folder() const { return folder.path(); }
    // A sound file made into an entry, in the test folder (or a path given).
    QString MakeEntry(const QString& name, double frequency, const QByteArray& picture = {}, const QString& tip = "tip")
    {
        // The sound is a 0.2-second tone, and missing subfolders are made first. A given picture
        // goes through a picture.png that is deleted afterwards, so only the entry file is left in
        // the folder.
        const QString path = QDir(Folder()).filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(WriteFile(path, ToneWav(frequency, 0.2)));
        QString pictureFile;
        if (!picture.isEmpty()) {
            pictureFile = QDir(Folder()).filePath("picture.png");
            WriteFile(pictureFile, picture);
        }
        EXPECT_TRUE(TEmotionFileManager::WriteEntry(path, pictureFile, tip, tip + " alt"));
        if (!pictureFile.isEmpty())
            QFile::remove(pictureFile);
        return path;
    }

    TempHome home;
    QTemporaryDir folder;
    TEventManager hub;
    TEmotionFileManager library;
    // Members are built in declaration order, so the hub exists before events subscribes to it.
    // events is destroyed first and leaves the hub before the hub goes.
    TEventSource events{"test", &hub};
    QList<QPair<int, int>> messages;
};

} // namespace

TEST_F(EmotionFileManagerTest, WrittenEntryReadsBackFieldForField)
{
    const QByteArray sound = ToneWav(500, 0.25);
    const QByteArray picture = PngPicture();
    const QString path = QDir(Folder()).filePath("laugh.MP3");
    const QString pictureFile = QDir(Folder()).filePath("face.PNG");
    ASSERT_TRUE(WriteFile(path, sound));
    ASSERT_TRUE(WriteFile(pictureFile, picture));
    TEmotionEntry written;
    // The alternative tip holds non-Latin characters, to show that the record keeps them
    // unchanged.
    ASSERT_TRUE(TEmotionFileManager::WriteEntry(path, pictureFile, "Laugh", QString::fromUtf16(u"笑声"), &written));

    // Sound as supplied, the picture unchanged, the record last.
    const QByteArray file = ReadFile(path);
    // The record at the end is 1122 bytes. With a sound of S bytes and a picture of P bytes, the
    // file is S + P + 1122 bytes long.
    ASSERT_EQ(file.size(), sound.size() + picture.size() + 1122);
    EXPECT_EQ(file.left(sound.size()), sound);
    EXPECT_EQ(file.mid(sound.size(), picture.size()), picture);

    TEmotionEntry read;
    ASSERT_TRUE(TEmotionFileManager::ReadEntry(path, read));
    EXPECT_EQ(read.Record, written.Record);
    EXPECT_EQ(read.Picture, picture);
    EXPECT_EQ(read.Record.Tip, "Laugh");
    EXPECT_EQ(read.Record.AltTip, QString::fromUtf16(u"笑声"));
    EXPECT_EQ(read.Record.FilePath, QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(read.Record.SoundKind, Library::kSoundMp3);
    EXPECT_EQ(read.Record.PictureKind, Library::kPicturePng);
    EXPECT_EQ(read.Record.PictureSize, picture.size());
    EXPECT_EQ(read.Record.DataSize, sound.size() + picture.size());
    EXPECT_TRUE(read.Record.Text1.isEmpty());

    // Without a picture (or with one that cannot be read) the kinds and sizes say so.
    const QString plain = QDir(Folder()).filePath("plain.wav");
    ASSERT_TRUE(WriteFile(plain, sound));
    // A picture path that does not exist is written as no picture: kind 0, size 0, and the file is
    // just the sound plus the record.
    ASSERT_TRUE(TEmotionFileManager::WriteEntry(plain, QDir(Folder()).filePath("missing.png"), "a", "b", &written));
    EXPECT_EQ(written.Record.PictureKind, 0);
    EXPECT_EQ(written.Record.PictureSize, 0);
    EXPECT_EQ(written.Record.DataSize, sound.size());
    EXPECT_EQ(QFileInfo(plain).size(), sound.size() + 1122);

    // A sound file that does not exist is not made.
    EXPECT_FALSE(TEmotionFileManager::WriteEntry(QDir(Folder()).filePath("none.wav"), {}, "a", "b"));
    EXPECT_FALSE(QFileInfo::exists(QDir(Folder()).filePath("none.wav")));
}

TEST_F(EmotionFileManagerTest, ScanFindsEntriesOfEveryLevelOnTheWorkerThread)
{
    const QString top = MakeEntry("top.wav", 300);
    const QString nested = MakeEntry("sub/deeper/nested.ogg", 400, PngPicture());
    const QString upper = MakeEntry("UPPER.MP3", 500);
    WriteFile(QDir(Folder()).filePath("plain.mp3"), ToneWav(600, 0.2)); // no record
    // plain.mp3 has no record, and notes.txt ends with the bytes of an empty record. Neither is
    // among the three entries expected.
    WriteFile(QDir(Folder()).filePath("notes.txt"), EntryBytes(ToneWav(700, 0.1), {}, TEmotionRecord()));
    // A record whose magic is in small letters counts.
    QByteArray small = ReadFile(upper);
    // The record starts 1122 bytes before the end. Its first four bytes, the magic, are replaced
    // with the lower-case form.
    std::memcpy(small.data() + small.size() - 1122, "qrx0", 4);
    WriteFile(upper, small);

    // Entries in sub/deeper count just like those at the top. FilePath is absolute and the order
    // is not fixed, hence the sorting.
    const TEmotionRecordArray scanned = TEmotionFileManager::ScanFolder(Folder());
    QStringList paths;
    for (const TEmotionEntry& entry : scanned)
        paths << entry.Record.FilePath;
    paths.sort();
    QStringList expected{QFileInfo(top).absoluteFilePath(), QFileInfo(nested).absoluteFilePath(),
                         QFileInfo(upper).absoluteFilePath()};
    expected.sort();
    EXPECT_EQ(paths, expected);

    // The program's scan: emptied and announced, then filled on this thread.
    library.LoadFolder(Folder());
    // LoadFolder announces code 0 with count 0 when it empties the list, then code 1 with the
    // count once the list is filled.
    EXPECT_EQ(messages, (QList<QPair<int, int>>{{0, 0}, {1, 3}}));
    EXPECT_EQ(library.Count(), 3);
}

TEST_F(EmotionFileManagerTest, StartLoadingScansOffTheMainThreadAndAnnouncesTheCount)
{
    // The library folder of a program without settings: the default one.
    const QString libraryFolder = TEmotionFileManager::LibraryFolder();
    ASSERT_TRUE(libraryFolder.startsWith(home.path()));
    for (int i = 0; i < 13; ++i) {
        // The file name is appended without a separator, so the folder string is expected to end
        // in one.
        const QString path = libraryFolder + QStringLiteral("s%1.wav").arg(i);
        ASSERT_TRUE(WriteFile(path, ToneWav(200 + 10 * i, 0.05)));
        ASSERT_TRUE(TEmotionFileManager::WriteEntry(path, {}, "t", "a"));
    }
    library.StartLoading();
    // Right after StartLoading the list is empty and only the clearing message has arrived. The
    // code 1 with 13 comes later, through the events that WaitUntil processes.
    EXPECT_TRUE(library.IsLoading());
    EXPECT_EQ(library.Count(), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), qMakePair(0, 0));
    ASSERT_TRUE(TestSupport::WaitUntil([this] { return messages.size() == 2; }));
    EXPECT_EQ(messages.last(), qMakePair(1, 13));
    EXPECT_EQ(library.Count(), 13);
    EXPECT_FALSE(library.IsLoading());

    // A second scan started before the first ends replaces it: one result.
    messages.clear();
    // Each start sends its own 0, 0. The replaced scan's result never arrives, so a single 1, 13
    // follows. WaitForLoading waits for the scan, and WaitUntil then lets its message through.
    library.StartLoading();
    library.StartLoading();
    library.WaitForLoading();
    ASSERT_TRUE(TestSupport::WaitUntil([this] { return !library.IsLoading(); }));
    EXPECT_EQ(messages, (QList<QPair<int, int>>{{0, 0}, {0, 0}, {1, 13}}));
}

TEST_F(EmotionFileManagerTest, PlayableCopyIsThePlainSoundNamedByTheDigestAndMadeOnce)
{
    const QString entry = MakeEntry("bell.wav", 880, PngPicture());
    const QString copy = library.GetPlayableCopy(entry);
    ASSERT_FALSE(copy.isEmpty());
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(ReadFile(entry), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(QFileInfo(copy).fileName(), digest + ".wav");
    EXPECT_EQ(QFileInfo(copy).path(), library.PlayableCopyFolder());
    EXPECT_EQ(ReadFile(copy), ToneWav(880, 0.2));
    // Only the user may look into the folder of copies.
    EXPECT_EQ(QFileInfo(library.PlayableCopyFolder()).permissions() & 0x0077, 0);

    // Made once: the second call finds it (its old time stays).
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The modification time is set three days back. If the second call wrote the file again,
        // that time would change.
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(library.GetPlayableCopy(entry), copy);
    EXPECT_EQ(QFileInfo(copy).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    // A copy cut short (a crash while writing) is made again.
    QFile::resize(copy, 100);
    // Once cut to 100 bytes, the copy is written again under the same name with the full sound,
    // and the folder still holds a single file.
    EXPECT_EQ(library.GetPlayableCopy(entry), copy);
    EXPECT_EQ(ReadFile(copy), ToneWav(880, 0.2));
    EXPECT_EQ(QDir(library.PlayableCopyFolder()).entryList(QDir::Files).size(), 1);

    // No copy of a file that is not an entry.
    const QString plain = QDir(Folder()).filePath("plain.wav");
    WriteFile(plain, ToneWav(100, 0.1));
    // plain.wav has no record, so no copy is made and the result is an empty string.
    EXPECT_TRUE(library.GetPlayableCopy(plain).isEmpty());
}

TEST_F(EmotionFileManagerTest, RewriteReplacesPictureAndTextsAndKeepsTheSound)
{
    const QString entry = MakeEntry("drum.wav", 220, PngPicture(8), "Drum");
    const QByteArray sound = ToneWav(220, 0.2);
    const QString newPicture = QDir(Folder()).filePath("new.jpg");
    // These are PNG bytes under a .jpg name, and the recorded kind follows the name, JPEG here.
    WriteFile(newPicture, PngPicture(20));
    TEmotionEntry written;
    ASSERT_TRUE(TEmotionFileManager::RewriteEntry(entry, newPicture, "Drum roll", "Trommel", &written));
    TEmotionEntry read;
    ASSERT_TRUE(TEmotionFileManager::ReadEntry(entry, read));
    EXPECT_EQ(read.Record, written.Record);
    EXPECT_EQ(read.Record.Tip, "Drum roll");
    EXPECT_EQ(read.Record.AltTip, "Trommel");
    EXPECT_EQ(read.Record.PictureKind, Library::kPictureJpeg);
    EXPECT_EQ(read.Picture, PngPicture(20));
    EXPECT_EQ(ReadFile(entry).left(sound.size()), sound);
    // Nothing left beside it: no numbered copy, no temporary file.
    QStringList left = QDir(Folder()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    // Only the entry and the given picture remain, so rewriting leaves no temporary or numbered
    // file behind.
    EXPECT_EQ(left, (QStringList{"drum.wav", "new.jpg"}));

    // Without a picture the entry loses it; the texts change alone.
    ASSERT_TRUE(TEmotionFileManager::RewriteEntry(entry, {}, "Drum", "Trommel"));
    ASSERT_TRUE(TEmotionFileManager::ReadEntry(entry, read));
    EXPECT_EQ(read.Record.PictureSize, 0);
    // Without a picture, the file shrinks back to the sound plus the 1122-byte record.
    EXPECT_EQ(QFileInfo(entry).size(), sound.size() + 1122);

    // A damaged entry is not rewritten, and stays as it was.
    QByteArray damaged = ReadFile(entry);
    // Cutting three bytes off the end damages the record. RewriteEntry refuses, and the file keeps
    // exactly its damaged bytes.
    damaged.chop(3);
    WriteFile(entry, damaged);
    EXPECT_FALSE(TEmotionFileManager::RewriteEntry(entry, {}, "x", "y"));
    EXPECT_EQ(ReadFile(entry), damaged);
}

TEST_F(EmotionFileManagerTest, EditReadsTextsAndSavesThePictureByItsKind)
{
    const QString entry = MakeEntry("cat.wav", 700, PngPicture(), "Cat");
    QString tip, altTip, picture;
    ASSERT_TRUE(TEmotionFileManager::ReadEntryForEdit(entry, QDir(Folder()).filePath("pic.evcpic"), tip, altTip,
                                                      picture));
    EXPECT_EQ(tip, "Cat");
    EXPECT_EQ(altTip, "Cat alt");
    // The picture is saved under the requested name with its extension replaced by that of its
    // kind, so pic.evcpic becomes pic.png.
    EXPECT_EQ(picture, QDir(Folder()).filePath("pic.png"));
    EXPECT_EQ(ReadFile(picture), PngPicture());
    const QString plain = MakeEntry("dog.wav", 710);
    ASSERT_TRUE(TEmotionFileManager::ReadEntryForEdit(plain, QDir(Folder()).filePath("pic2.evcpic"), tip, altTip,
                                                      picture));
    // An entry without a picture gives an empty picture path.
    EXPECT_TRUE(picture.isEmpty());
}

TEST_F(EmotionFileManagerTest, AddAndRemoveKeepPlacesAndAnnounce)
{
    const QString first = MakeEntry("one.wav", 300);
    const QString second = MakeEntry("two.wav", 310);
    library.LoadFolder(Folder());
    messages.clear();
    const QString third = MakeEntry("three.wav", 320);
    ASSERT_TRUE(library.AddEntryFile(third));
    // Adding announces code 1 with the new count, 3. A file that does not exist is refused and
    // announces nothing.
    EXPECT_EQ(messages, (QList<QPair<int, int>>{{1, 3}}));
    EXPECT_FALSE(library.AddEntryFile(QDir(Folder()).filePath("nothing.wav")));

    // Deleting zeroes the entry in place and removes the file.
    const int place = int(std::find_if(library.Entries().begin(), library.Entries().end(),
                                       [&](const TEmotionEntry& e) {
                                           return e.Record.FilePath == QFileInfo(first).absoluteFilePath();
                                       }) -
                          library.Entries().begin());
    // Passing true also deletes the file. The entry is cleared in place, so the count stays 3 and
    // the other places keep their entries. EntryAt and ReplaceEntry refuse indices past 2.
    EXPECT_TRUE(library.RemoveEntry(QFileInfo(first).absoluteFilePath(), true));
    EXPECT_EQ(library.Count(), 3);
    EXPECT_TRUE(library.EntryAt(place)->Record.IsEmpty());
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(library.EntryAt(3), nullptr);
    EXPECT_FALSE(library.ReplaceEntry(7, TEmotionEntry()));
    Q_UNUSED(second);
}

TEST_F(EmotionFileManagerTest, MovingTheLibraryFlattensSubFoldersAndKeepsTakenNames)
{
    MakeEntry("a.wav", 300);
    MakeEntry("sub/b.mp3", 310);
    MakeEntry("sub/c.ogg", 320);
    WriteFile(QDir(Folder()).filePath("readme.txt"), "text");
    QTemporaryDir target;
    WriteFile(QDir(target.path()).filePath("c.ogg"), "already there");
    // Three entries are counted and readme.txt is not. b and c come out of sub into the target's
    // top level. c.ogg is already taken there, so the existing file is kept, sub/c.ogg stays in
    // the source and two files are moved, while fileDone still reports index 2.
    TTransferThread mover(Folder(), target.path());
    QList<int> seen;
    int total = -1;
    int moved = -1;
    QObject::connect(&mover, &TTransferThread::counted, [&](int count) { total = count; });
    QObject::connect(&mover, &TTransferThread::fileDone, [&](int index) { seen << index; });
    QObject::connect(&mover, &TTransferThread::finishedMoving, [&](int count) { moved = count; });
    mover.start();
    mover.wait();
    EXPECT_EQ(total, 3);
    EXPECT_EQ(seen, (QList<int>{0, 1, 2}));
    EXPECT_EQ(moved, 2);
    QStringList names = QDir(target.path()).entryList(QDir::Files);
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.wav", "b.mp3", "c.ogg"}));
    EXPECT_EQ(ReadFile(QDir(target.path()).filePath("c.ogg")), "already there");
    EXPECT_TRUE(QFileInfo::exists(QDir(Folder()).filePath("sub/c.ogg")));
    EXPECT_TRUE(QFileInfo::exists(QDir(Folder()).filePath("readme.txt")));
    EXPECT_FALSE(QFileInfo::exists(QDir(Folder()).filePath("a.wav")));
}

TEST_F(EmotionFileManagerTest, StarterSoundsFillAnEmptyLibraryOnce)
{
    QTemporaryDir empty;
    // An empty folder gets every starter sound: the returned count equals Count(), and a scan
    // finds each one as a WAV entry with a PNG picture and both tips.
    ASSERT_EQ(TStarterLibrary::InstallIfEmpty(empty.path(), 2), TStarterLibrary::Count());
    const TEmotionRecordArray entries = TEmotionFileManager::ScanFolder(empty.path());
    ASSERT_EQ(entries.size(), TStarterLibrary::Count());
    QStringList tips;
    for (const TEmotionEntry& entry : entries) {
        tips << entry.Record.Tip;
        EXPECT_EQ(entry.Record.PictureKind, Library::kPicturePng);
        EXPECT_FALSE(entry.Picture.isEmpty());
        EXPECT_FALSE(entry.Record.AltTip.isEmpty());
        EXPECT_EQ(entry.Record.SoundKind, Library::kSoundWav);
    }
    EXPECT_TRUE(tips.contains("Glocke")) << tips.join(", ").toStdString();
    // Once only: not again after the user deleted them all, never beside other sounds.
    for (const TEmotionEntry& entry : entries)
        QFile::remove(entry.Record.FilePath);
    EXPECT_EQ(TStarterLibrary::InstallIfEmpty(empty.path(), 0), 0);
    // The used folder holds a single one-byte file that is not an entry, and it still gets no
    // starter sounds.
    QTemporaryDir used;
    WriteFile(QDir(used.path()).filePath("mine.mp3"), "x");
    EXPECT_EQ(TStarterLibrary::InstallIfEmpty(used.path(), 0), 0);
}
