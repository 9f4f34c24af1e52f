#pragma once

#include <QStringList>
#include <QThread>
#include <functional>

// Moves the sound files of a library folder and all its sub-folders into a new
// folder, each under its own name. A file is copied first and deleted only once
// the copy exists; a file whose name is taken in the new folder, or that cannot
// be copied, stays where it is and is not counted.
class TTransferThread : public QThread
{
    Q_OBJECT
public:
    TTransferThread(const QString& fromFolder, const QString& toFolder, QObject* parent = nullptr);

    // The sound files of a folder, depth first through its sub-folders.
    static QStringList CollectSoundFiles(const QString& folder);
    int Moved() const { return moved; }

signals:
    // Emitted on the moving thread: the number of files, then the index of each
    // file once handled, then the number moved.
    void counted(int fileCount);
    void fileDone(int index);
    void finishedMoving(int movedCount);

protected:
    void run() override;

private:
    QString fromFolder;
    QString toFolder;
    int moved = 0;
};
