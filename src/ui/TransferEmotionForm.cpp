/*
 * Runs the library move on a TTransferThread and shows its progress. The bar starts busy (range 0
 * to 0), gets its range when the thread has counted the files, and advances as each file is done.
 * The dialog accepts itself with the moved count when the thread finishes. MoveLibrary builds the
 * form on the stack, starts the thread and runs a local event loop until the dialog finishes.
 */
#include "TransferEmotionForm.h"

#include "app/LanguageManager.h"
#include "library/TransferThread.h"

#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 360;
constexpr int kHeight = 90;
} // namespace

TTransferEmotionForm::TTransferEmotionForm(const QString& fromFolder, const QString& toFolder, QWidget* owner)
    : QDialog(owner)
{
    setObjectName("TTransferEmotionForm");
    setWindowTitle(LanguageText(307));
    setFixedSize(kWidth, kHeight);
    label = new QLabel(LanguageText(308), this);
    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(progressBar);
    thread = std::make_unique<TTransferThread>(fromFolder, toFolder);
    // Queued connections deliver the thread's signals on the dialog's thread, so the widgets are
    // touched only there.
    connect(thread.get(), &TTransferThread::counted, this, [this](int count) { progressBar->setRange(0, count); },
            Qt::QueuedConnection);
    // The index counts from zero, so when file 0 is done the bar shows 1.
    connect(thread.get(), &TTransferThread::fileDone, this, [this](int index) { progressBar->setValue(index + 1); },
            Qt::QueuedConnection);
    connect(
        thread.get(), &TTransferThread::finishedMoving, this,
        [this](int count) {
            moved = count;
            accept();
        },
        Qt::QueuedConnection);
}

TTransferEmotionForm::~TTransferEmotionForm()
{
    // Waiting keeps the thread object from being destroyed while it still runs.
    if (thread)
        thread->wait();
}

int TTransferEmotionForm::MoveLibrary(QWidget* owner, const QString& fromFolder, const QString& toFolder)
{
    TTransferEmotionForm form(fromFolder, toFolder, owner);
    form.thread->start();
    // Shown without holding the caller's other windows, waited for like a dialog.
    QEventLoop loop;
    // Accepting in finishedMoving ends the loop, and so does closing the window; the wait below
    // then blocks until the thread is done either way.
    connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
    form.show();
    loop.exec();
    form.thread->wait();
    // The count comes from the thread rather than the form, so it holds even when the window was
    // closed before finishedMoving arrived.
    return form.thread->Moved();
}
