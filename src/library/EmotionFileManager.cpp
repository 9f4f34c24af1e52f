/*
 * Holds the main thread's list of library entries, together with the file operations on entry
 * files, each made of sound bytes, an optional picture and a trailing record. StartLoading
 * increments a generation counter, clears the list, announces the start and runs ScanFolder on a
 * worker thread. The worker's callback posts the result back to this object's thread, and
 * FinishLoading accepts it only if no newer load has started. LoadFolder does the same
 * synchronously. Writes either append in place and truncate back on failure (WriteEntry) or
 * replace the file atomically (RewriteEntry). GetPlayableCopy extracts the sound into a cache
 * folder through a .part file and a rename.
 */
#include "EmotionFileManager.h"

#include "LibraryConstants.h"
#include "LoadEmotionThread.h"
#include "app/GlobalConfig.h"
#include "app/Utils.h"
#include "hub/EventManager.h"
#include "hub/HubMessages.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <limits>

using namespace Library;

namespace {

// Set by the first manager constructed and cleared only by that same manager's destructor.
TEmotionFileManager* instance = nullptr;

constexpr qint64 kCopyChunk = 256 * 1024;
// Sub-folders deeper than this are not scanned (a loop of bind mounts ends).
constexpr int kMaxScanDepth = 16;

bool IsSoundFileName(const QString& path)
{
    return TEmotionRecord::SoundKindOf(path) != kSoundOther;
}

// Copies count bytes from the current position of one device to another.
bool CopyBytes(QIODevice& from, QIODevice& to, qint64 count)
{
    QByteArray chunk;
    while (count > 0) {
        // Copies in chunks of at most 256 KiB, so 600 KiB takes 256, 256 and 88 KiB. An empty read
        // before count reaches zero means end of file or an error, and the copy fails.
        chunk = from.read(std::min(count, kCopyChunk));
        if (chunk.isEmpty() || to.write(chunk) != chunk.size())
            return false;
        count -= chunk.size();
    }
    return true;
}

std::optional<TEmotionRecord> ReadRecord(QFile& file)
{
    return TEmotionEntryReader::ReadRecord(file);
}

// A picture file's bytes, when it can be read whole and is not too large.
std::optional<QByteArray> ReadPicture(const QString& path)
{
    QFile file(path);
    // An empty path, an unreadable file, an empty file or one over kMaxPictureBytes gives no
    // picture.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() <= 0 || file.size() > kMaxPictureBytes)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // A short read is treated as unreadable, so only whole pictures are ever appended.
    if (bytes.size() != file.size())
        return std::nullopt;
    return bytes;
}

TEmotionRecord NewRecord(const QString& soundFile, const QString& tip, const QString& altTip)
{
    TEmotionRecord record;
    record.FilePath = soundFile;
    record.Tip = tip;
    record.AltTip = altTip;
    record.SoundKind = TEmotionRecord::SoundKindOf(soundFile);
    return record;
}

void ScanInto(const QString& folder, int depth, const std::atomic<bool>* cancel, TEmotionRecordArray& list)
{
    const QDir dir(folder);
    const QFileInfoList items =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& item : items) {
        // The flag is checked before each item, so a cancelled scan returns the entries found so
        // far.
        if (cancel && cancel->load())
            return;
        if (item.isDir()) {
            // Symbolic links to folders are not followed, and recursion stops at depth 16.
            if (!item.isSymLink() && depth < kMaxScanDepth)
                ScanInto(item.absoluteFilePath(), depth + 1, cancel, list);
            continue;
        }
        // Only names with a sound kind are opened. ReadEntry then decides whether the file really
        // carries a record.
        if (!item.isFile() || !IsSoundFileName(item.fileName()))
            continue;
        TEmotionEntry entry;
        if (TEmotionFileManager::ReadEntry(item.absoluteFilePath(), entry))
            list.append(std::move(entry));
    }
}

} // namespace

TEmotionFileManager::TEmotionFileManager(QObject* parent) : QObject(parent)
{
    if (!instance)
        instance = this;
    // Playable copies go under the generic cache location unless SetPlayableCopyFolder changes it.
    copyFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                 QStringLiteral("/quorvix/sounds");
}

TEmotionFileManager::~TEmotionFileManager()
{
    loader.reset();
    if (instance == this)
        instance = nullptr;
}

TEmotionFileManager* TEmotionFileManager::Instance()
{
    return instance;
}

QString TEmotionFileManager::LibraryFolder()
{
    // The settings path is returned as it is; only the default folder gets a trailing separator
    // here.
    if (const TGlobalConfig* settings = TGlobalConfig::Instance())
        return settings->GetEmotionPath();
    QString folder = TUtils::GetDefaultEmotionFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// ---------------------------------------------------------------- the list

void TEmotionFileManager::Announce(int code, int count)
{
    // Without a hub the list still changes; only the announcement is skipped.
    if (TEventManager* hub = TEventManager::Instance())
        hub->Send(HubMessage::LibraryChanged, code, count);
}

void TEmotionFileManager::StartLoading(const QString& folder)
{
    loader.reset();
    // The new generation makes a queued hand-over from any earlier scan stale, so FinishLoading
    // drops it.
    const quint64 thisScan = ++generation;
    entries.clear();
    Announce(kLibraryLoading, 0);
    // The worker's callback holds only a QPointer, so once the manager is gone nothing is posted.
    QPointer<TEmotionFileManager> self(this);
    const QString scanFolder = folder.isEmpty() ? LibraryFolder() : folder;
    // The folder is captured by value, so the worker never touches the manager's members.
    const auto scan = [scanFolder](const std::atomic<bool>* cancel) { return ScanFolder(scanFolder, cancel); };
    // This callback runs on the worker thread. found is copied into the queued call, and the list
    // reaches the manager's thread whole.
    loader = std::make_unique<TLoadEmotionThread>(scan, [self, thisScan](const TEmotionRecordArray& found) {
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, thisScan, found] { self->FinishLoading(thisScan, found); }, Qt::QueuedConnection);
    });
    loader->start();
}

void TEmotionFileManager::FinishLoading(quint64 scan, const TEmotionRecordArray& scanned)
{
    // A result from a superseded scan is dropped, and the list keeps whatever the newer load put
    // there.
    if (scan != generation)
        return;
    if (loader) {
        // The callback has already run, so the wait only lets the thread finish before its object
        // is destroyed.
        loader->wait();
        loader.reset();
    }
    entries = scanned;
    Announce(kLibraryReady, Count());
}

void TEmotionFileManager::WaitForLoading()
{
    if (!loader)
        return;
    // Blocks the calling thread until the scan and its callback are done; the posted hand-over is
    // then delivered below.
    loader->wait();
    // The hand-over is queued to this thread: take it in now.
    QCoreApplication::sendPostedEvents(this);
}

int TEmotionFileManager::LoadFolder(const QString& folder)
{
    // Any background scan is dropped, and the generation bump keeps a hand-over already queued
    // from reaching the list.
    loader.reset();
    ++generation;
    entries.clear();
    Announce(kLibraryLoading, 0);
    // Runs on the calling thread with no cancel flag, so it blocks until the whole tree is read.
    entries = ScanFolder(folder);
    Announce(kLibraryReady, Count());
    return Count();
}

TEmotionRecordArray TEmotionFileManager::ScanFolder(const QString& folder, const std::atomic<bool>* cancel)
{
    TEmotionRecordArray list;
    try {
        // An exception ends the scan quietly with the entries collected so far.
        ScanInto(folder, 0, cancel, list);
    } catch (...) {
    }
    return list;
}

const TEmotionEntry* TEmotionFileManager::EntryAt(int index) const
{
    return index >= 0 && index < entries.size() ? &entries.at(index) : nullptr;
}

int TEmotionFileManager::AddEntry(const TEmotionEntry& entry)
{
    // No check for duplicates: the same path can be added twice and then takes two places.
    entries.append(entry);
    Announce(kLibraryReady, Count());
    return Count();
}

bool TEmotionFileManager::AddEntryFile(const QString& path)
{
    TEmotionEntry entry;
    if (!ReadEntry(path, entry))
        return false;
    AddEntry(entry);
    return true;
}

bool TEmotionFileManager::RemoveEntry(const QString& path, bool deleteFile)
{
    bool found = false;
    // Only the first match is cleared. The list keeps its size, so later entries keep their grid
    // places.
    for (TEmotionEntry& entry : entries)
        if (entry.Record.FilePath == path) {
            entry = TEmotionEntry();
            found = true;
            break;
        }
    // With deleteFile, the result is that of the file removal, whether or not the path was in the
    // list.
    if (deleteFile)
        return QFile::remove(path);
    return found;
}

bool TEmotionFileManager::ReplaceEntry(int index, const TEmotionEntry& entry)
{
    if (index < 0 || index >= entries.size())
        return false;
    entries[index] = entry;
    return true;
}

// ---------------------------------------------------------------- entry files

bool TEmotionFileManager::ReadEntry(const QString& path, TEmotionEntry& entry)
{
    QFile file(path);
    TEmotionEntry read;
    // Reading into a local entry leaves the caller's entry untouched on failure.
    if (!file.open(QIODevice::ReadOnly) || !TEmotionEntryReader::Read(file, read))
        return false;
    entry = read;
    // The stored path is made absolute whatever form the caller passed.
    entry.Record.FilePath = QFileInfo(path).absoluteFilePath();
    return true;
}

bool TEmotionFileManager::IsEntryFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && ReadRecord(file).has_value();
}

bool TEmotionFileManager::WriteEntry(const QString& soundFile, const QString& pictureFile, const QString& tip,
                                     const QString& altTip, TEmotionEntry* written)
{
    TEmotionEntry entry;
    entry.Record = NewRecord(QFileInfo(soundFile).absoluteFilePath(), tip, altTip);
    QFile sound(soundFile);
    // Opened read-write because the picture and record are appended to the sound file itself.
    if (!sound.exists() || !sound.open(QIODevice::ReadWrite))
        return false;
    const qint64 originalSize = sound.size();
    // DataSize and PictureSize are 32-bit, so the sound plus the largest picture and the record
    // must fit in qint32; an empty sound is refused.
    if (originalSize <= 0 || originalSize + kMaxPictureBytes + kRecordSize > std::numeric_limits<qint32>::max())
        return false;
    if (!sound.seek(originalSize))
        return false;
    if (const auto picture = ReadPicture(pictureFile)) {
        if (sound.write(*picture) == picture->size()) {
            entry.Picture = *picture;
            entry.Record.PictureKind = TEmotionRecord::PictureKindOf(pictureFile);
            entry.Record.PictureSize = qint32(picture->size());
        } else {
            // A picture that could not be appended is left out.
            sound.resize(originalSize);
            // After the truncation the position returns to the old end, so the record follows the
            // sound directly.
            sound.seek(originalSize);
        }
    }
    // Sound plus picture, record excluded: 10,000 sound bytes and a 2,000-byte picture give
    // 12,000.
    entry.Record.DataSize = qint32(sound.size());
    const QByteArray record = entry.Record.ToBytes();
    if (sound.write(record) != record.size() || !sound.flush()) {
        // Truncating to the original size removes the picture and any partial record, leaving the
        // file as it was.
        sound.resize(originalSize);
        return false;
    }
    if (written)
        *written = entry;
    return true;
}

bool TEmotionFileManager::RewriteEntry(const QString& entryFile, const QString& pictureFile, const QString& tip,
                                       const QString& altTip, TEmotionEntry* written)
{
    QFile old(entryFile);
    if (!old.open(QIODevice::ReadOnly))
        return false;
    const auto oldRecord = ReadRecord(old);
    // The record is checked first; then the file is rewound so the copy starts at the first sound
    // byte.
    if (!oldRecord || !old.seek(0))
        return false;
    const QString absolute = QFileInfo(entryFile).absoluteFilePath();
    TEmotionEntry entry;
    entry.Record = NewRecord(absolute, tip, altTip);
    // Text1 and Text2 carry over, while tip, alternate tip and picture are replaced.
    entry.Record.Text1 = oldRecord->Text1;
    entry.Record.Text2 = oldRecord->Text2;

    // The new file is written in full beside the old one, then takes its name.
    QSaveFile replacement(entryFile);
    if (!replacement.open(QIODevice::WriteOnly))
        return false;
    // Only the sound part is copied, which drops the old picture and record.
    if (!CopyBytes(old, replacement, oldRecord->SoundSize()))
        return false;
    // A picture that cannot be read is left out, but one that cannot be written fails the whole
    // rewrite, and the uncommitted file is discarded.
    if (const auto picture = ReadPicture(pictureFile)) {
        if (replacement.write(*picture) != picture->size())
            return false;
        entry.Picture = *picture;
        entry.Record.PictureKind = TEmotionRecord::PictureKindOf(pictureFile);
        entry.Record.PictureSize = qint32(picture->size());
    }
    // 10,000 sound bytes with a 3,000-byte picture give 13,000.
    entry.Record.DataSize = qint32(oldRecord->SoundSize() + entry.Record.PictureSize);
    const QByteArray record = entry.Record.ToBytes();
    if (replacement.write(record) != record.size())
        return false;
    // The old file is closed before commit renames the new one over it.
    old.close();
    if (!replacement.commit())
        return false;
    if (written)
        *written = entry;
    return true;
}

bool TEmotionFileManager::ExtractSound(const QString& entryFile, const QString& newFile)
{
    QFile entry(entryFile);
    // An existing target is refused, and NewOnly below also refuses one created after this check.
    if (QFileInfo::exists(newFile) || !entry.open(QIODevice::ReadOnly))
        return false;
    const auto record = ReadRecord(entry);
    if (!record || !entry.seek(0))
        return false;
    QFile target(newFile);
    if (!target.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        return false;
    if (!CopyBytes(entry, target, record->SoundSize()) || !target.flush()) {
        // A partly written target is deleted, so a failed extraction leaves no file.
        target.remove();
        return false;
    }
    return true;
}

bool TEmotionFileManager::ReadEntryForEdit(const QString& entryFile, const QString& pictureName, QString& tip,
                                           QString& altTip, QString& picturePath)
{
    // Cleared first, so it is empty on every path that saves no picture.
    picturePath.clear();
    TEmotionEntry entry;
    if (!ReadEntry(entryFile, entry))
        return false;
    tip = entry.Record.Tip;
    altTip = entry.Record.AltTip;
    const QString extension = TEmotionRecord::PictureExtension(entry.Record.PictureKind);
    // An entry without a picture, or with a kind that has no extension, still counts as read.
    if (entry.Picture.isEmpty() || extension.isEmpty())
        return true;
    const QFileInfo name(pictureName);
    // Only the folder and complete base name of pictureName are kept: "/tmp/edit.tmp" contributes
    // /tmp and "edit", joined with the kind's extension.
    const QString path = name.dir().filePath(name.completeBaseName() + extension);
    QFile picture(path);
    // An existing file is overwritten. A failed write leaves picturePath empty but still returns
    // true.
    if (picture.open(QIODevice::WriteOnly | QIODevice::Truncate) && picture.write(entry.Picture) == entry.Picture.size())
        picturePath = path;
    return true;
}

QString TEmotionFileManager::GetPlayableCopy(const QString& entryFile) const
{
    QFile entry(entryFile);
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    const auto record = ReadRecord(entry);
    if (!record || !entry.seek(0))
        return {};
    QCryptographicHash digest(QCryptographicHash::Md5);
    // The digest covers the whole file from its start, picture and record included, so any edit
    // gives a new name.
    if (!digest.addData(&entry))
        return {};
    entry.close();
    if (!QDir().mkpath(copyFolder))
        return {};
    // The folder is limited to its owner.
    QFile::setPermissions(copyFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString suffix = QFileInfo(entryFile).suffix();
    const QString name = QString::fromLatin1(digest.result().toHex()) + (suffix.isEmpty() ? QString() : "." + suffix);
    const QString path = QDir(copyFolder).filePath(name);
    // A copy is only ever put in place whole, so one that exists is good.
    if (QFileInfo(path).isFile() && QFileInfo(path).size() == record->SoundSize())
        return path;
    // A file at that name with the wrong size is removed before extracting again.
    QFile::remove(path);
    // Extraction goes to a unique .part name, so a half-written copy never has the final name.
    const QString partial = TUtils::MakeUniqueFileName(path + QStringLiteral(".part"));
    if (!ExtractSound(entryFile, partial))
        return {};
    // If the rename fails, for instance because a copy appeared there meanwhile, that file is
    // returned when it exists.
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        return QFileInfo(path).isFile() ? path : QString();
    }
    return path;
}
