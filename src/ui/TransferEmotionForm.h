#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class TTransferThread;

// The window shown while the sound library moves to a new folder: a label and
// a progress bar that follows the mover thread. It closes by itself when the
// last file was handled.
class TTransferEmotionForm : public QDialog
{
    Q_OBJECT
public:
    TTransferEmotionForm(const QString& fromFolder, const QString& toFolder, QWidget* owner = nullptr);
    ~TTransferEmotionForm() override;

    // Moves the library with the window shown; the number of files moved.
    static int MoveLibrary(QWidget* owner, const QString& fromFolder, const QString& toFolder);

    int Moved() const { return moved; }
    QProgressBar* ProgressBar() const { return progressBar; }

private:
    QLabel* label = nullptr;
    QProgressBar* progressBar = nullptr;
    std::unique_ptr<TTransferThread> thread;
    int moved = 0;
};
