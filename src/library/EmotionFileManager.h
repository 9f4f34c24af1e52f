#pragma once

#include "EmotionRecord.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class TLoadEmotionThread;

// The sound library: the entry files of the library folder, read into a list
// in scan order (the list index is the entry's place in the grid), and the
// operations that read, write, rewrite and delete entry files and make the
// plain sound of an entry playable.
//
// The list belongs to the main thread. A scan runs on a worker thread that
// builds a list of its own and hands it over whole; hub message 1129 tells
// the start (0) and the end (1, with the count) of a scan, and every change.
class TEmotionFileManager : public QObject
{
    Q_OBJECT
public:
    explicit TEmotionFileManager(QObject* parent = nullptr);
    ~TEmotionFileManager() override;
    TEmotionFileManager(const TEmotionFileManager&) = delete;
    TEmotionFileManager& operator=(const TEmotionFileManager&) = delete;

    // The process's library: the first one created and still alive.
    static TEmotionFileManager* Instance();

    // The library folder of the settings (the default one without settings),
    // ending in a separator.
    static QString LibraryFolder();

    // Empties the list, announces 1129/0 and scans the library folder (or the
    // folder given) on a worker thread; the result arrives on this object's
    // thread with 1129/1.
    void StartLoading(const QString& folder = {});
    // Scans a folder here and now, announcing it the same way; the count.
    int LoadFolder(const QString& folder);
    bool IsLoading() const { return loader != nullptr; }
    // Lets a running scan finish and its result be taken in.
    void WaitForLoading();

    // The entries of a folder and its sub-folders, depth first, in the order
    // the file system lists them. cancel may end it early.
    static TEmotionRecordArray ScanFolder(const QString& folder, const std::atomic<bool>* cancel = nullptr);

    // Reads an entry's record and picture; false when the file is not a sound
    // file with a sound record that fits it.
    static bool ReadEntry(const QString& path, TEmotionEntry& entry);
    // Whether the file ends with a record that fits it (reads only the end).
    static bool IsEntryFile(const QString& path);
    // Appends the picture (when one is given and readable) and a record with
    // the descriptions to the sound file S. On failure S is left as it was.
    static bool WriteEntry(const QString& soundFile, const QString& pictureFile, const QString& tip,
                           const QString& altTip, TEmotionEntry* written = nullptr);
    // Gives an entry a new picture and new descriptions. The new file is
    // written beside the old one and renamed over it, so a failure half-way
    // leaves the old entry whole.
    static bool RewriteEntry(const QString& entryFile, const QString& pictureFile, const QString& tip,
                             const QString& altTip, TEmotionEntry* written = nullptr);
    // Writes the sound part of an entry to a new file (which must not exist).
    static bool ExtractSound(const QString& entryFile, const QString& newFile);
    // Reads the descriptions and saves the picture, if any, as pictureName
    // with the extension of its kind (picturePath stays empty without one).
    static bool ReadEntryForEdit(const QString& entryFile, const QString& pictureName, QString& tip, QString& altTip,
                                 QString& picturePath);

    // The plain sound of an entry in the program's private folder, named by the
    // MD5 digest of the whole entry file; made once, reused while it exists.
    // Empty when it cannot be made.
    QString GetPlayableCopy(const QString& entryFile) const;
    QString PlayableCopyFolder() const { return copyFolder; }
    void SetPlayableCopyFolder(const QString& folder) { copyFolder = folder; }

    const TEmotionRecordArray& Entries() const { return entries; }
    int Count() const { return int(entries.size()); }
    // The entry at a place of the grid; null outside the list.
    const TEmotionEntry* EntryAt(int index) const;

    // Appends to the list and announces 1129/1 with the new count.
    int AddEntry(const TEmotionEntry& entry);
    // ReadEntry, then AddEntry.
    bool AddEntryFile(const QString& path);
    // Zeroes the first entry of that path in place (its place stays until the
    // next scan); with deleteFile also deletes the file and gives the result.
    bool RemoveEntry(const QString& path, bool deleteFile);
    // Puts an edited entry at its place; false outside the list.
    bool ReplaceEntry(int index, const TEmotionEntry& entry);

private:
    void FinishLoading(quint64 generation, const TEmotionRecordArray& scanned);
    void Announce(int code, int count);

    TEmotionRecordArray entries;
    std::unique_ptr<TLoadEmotionThread> loader;
    quint64 generation = 0;
    QString copyFolder;
};
