/*
 * Moves the sound files of one library folder into another on a worker thread. Collect walks the
 * source depth first, skipping folders that are symbolic links and stopping 16 levels down. It
 * keeps only files whose extension names a known sound kind. run then copies each file into the
 * top of the target folder, deletes the source and emits a progress signal for each file.
 */
#include "TransferThread.h"

#include "EmotionRecord.h"
#include "LibraryConstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kMaxDepth = 16;

void Collect(const QString& folder, int depth, QStringList& files)
{
    const QFileInfoList items = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& item : items) {
        if (item.isDir()) {
            // Skipping linked folders keeps a link that points back up the tree from being walked
            // again. The depth bound limits recursion in any other deep tree.
            if (!item.isSymLink() && depth < kMaxDepth)
                Collect(item.absoluteFilePath(), depth + 1, files);
        } else if (item.isFile() && TEmotionRecord::SoundKindOf(item.fileName()) != Library::kSoundOther) {
            files.append(item.absoluteFilePath());
        }
    }
}

} // namespace

TTransferThread::TTransferThread(const QString& fromFolder, const QString& toFolder, QObject* parent)
    : QThread(parent), fromFolder(fromFolder), toFolder(toFolder)
{
}

QStringList TTransferThread::CollectSoundFiles(const QString& folder)
{
    QStringList files;
    Collect(folder, 0, files);
    return files;
}

void TTransferThread::run()
{
    moved = 0;
    QStringList files;
    const QDir from(fromFolder);
    const QDir to(toFolder);
    // Moving a folder into itself (or the same folder) would find the moved
    // files again: nothing to do then.
    const QString fromPath = from.canonicalPath();
    const QString toPath = to.canonicalPath();
    // canonicalPath is empty for a folder that does not exist. In that case no file is collected
    // and the thread emits counted(0) and then finishedMoving(0).
    if (!fromPath.isEmpty() && !toPath.isEmpty() && fromPath != toPath)
        files = CollectSoundFiles(fromPath);
    emit counted(int(files.size()));
    for (int index = 0; index < files.size(); ++index) {
        const QString& source = files.at(index);
        // Files from sub-folders land directly in the target folder. Of two files with the same
        // name, the second finds the first's copy in place and stays where it is.
        const QString target = to.filePath(QFileInfo(source).fileName());
        if (!QFileInfo::exists(target) && QFile::copy(source, target)) {
            if (QFile::remove(source))
                ++moved;
            else
                QFile::remove(target);
        }
        emit fileDone(index);
    }
    emit finishedMoving(moved);
}
