/*
 * Drives a window that downloads and installs a sound. StartDownload resets the state, names a
 * temporary file and starts a TDownloadEmotionThread, whose progress signals reach OnProgress
 * queued on the GUI thread. A serial number tags each start, so signals from an earlier, stopped
 * thread are dropped. On kEnded, Ended either discards a short or incomplete file and shows the
 * cause, or calls Install. Install checks that the file is a library entry, copies it into the
 * library folder under a unique name and registers it. Hub commands retry or close the window, and
 * Escape cancels a running transfer.
 */
#include "FormDownloadEmotion.h"

#include "ConfirmDialog.h"
#include "DownloadEmotionControl.h"
#include "UiConstants.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "hub/EventSource.h"
#include "library/DownloadEmotionThread.h"
#include "library/EmotionFileManager.h"
#include "library/LibraryConstants.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProgressBar>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

using namespace UiConstant;

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 90;
constexpr int kMaxNameLength = 120;

// Status texts of the window.
constexpr quint16 kConnectingText = 259;
constexpr quint16 kFailedText = 260;
constexpr quint16 kDownloadingText = 261;
constexpr quint16 kInstallingText = 262;
constexpr quint16 kCaptionText = 263;
constexpr quint16 kNotEntryText = 264;
constexpr quint16 kNotEntryDetail = 265;
constexpr quint16 kCancelledText = 339;
constexpr quint16 kIncompleteText = 340;
constexpr quint16 kStalledText = 341;
constexpr quint16 kTooLargeText = 342;
constexpr quint16 kTooSmallText = 343;
constexpr quint16 kRefusedText = 344;
constexpr quint16 kInstallFailedText = 345;

// Shared by every window in the file: SetClientOptions sets it and each StartDownload reads it.
// When it is empty, the thread's default options apply.
std::function<THttpClient::TOptions()> clientOptions;

// Any kind not listed, unknown ones included, gets ".mp3".
QString SoundExtension(quint8 kind)
{
    switch (kind) {
    case Library::kSoundOgg:
        return QStringLiteral(".ogg");
    case Library::kSoundWav:
        return QStringLiteral(".wav");
    case Library::kSoundFlac:
        return QStringLiteral(".flac");
    case Library::kSoundWma:
        return QStringLiteral(".wma");
    default:
        return QStringLiteral(".mp3");
    }
}

} // namespace

TFormDownloadEmotion::TFormDownloadEmotion(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(kWindowClassName);
    // The window deletes itself when closed; the destructor then stops the thread and removes any
    // temporary file left behind.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    statusControl = new TDownloadEmotionControl(this);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName("TntProgressBar1");
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 0, 5, 10);
    layout->addWidget(statusControl);
    layout->addWidget(progressBar);
    layout->addStretch(1);

    events = std::make_unique<TEventSource>("TFormDownloadEmotion");
    events->OnLanguageChanged = [this](TEventSource&) { ApplyTexts(); };
    // Only the low byte of the command is compared. Retry restarts with the stored url, close
    // closes the window, and other values are ignored.
    events->OnSoundDownloadCommand = [this](TEventSource&, int command) {
        if ((command & 0xff) == Library::kDownloadRetry)
            StartDownload(url);
        else if ((command & 0xff) == Library::kDownloadClose)
            close();
    };
    ApplyTexts();
}

TFormDownloadEmotion::~TFormDownloadEmotion()
{
    // The event source goes first so no hub event reaches the window while the thread is stopped.
    events.reset();
    StopThread();
    if (!tempFile.isEmpty())
        QFile::remove(tempFile);
}

void TFormDownloadEmotion::SetClientOptions(std::function<THttpClient::TOptions()> options)
{
    clientOptions = std::move(options);
}

TFormDownloadEmotion* TFormDownloadEmotion::OpenDownload(const QString& url)
{
    auto* form = new TFormDownloadEmotion;
    form->show();
    form->StartDownload(url);
    return form;
}

void TFormDownloadEmotion::ApplyTexts()
{
    setWindowTitle(TUtils::GetTitle(false) + QStringLiteral("---") + LanguageText(kCaptionText));
}

void TFormDownloadEmotion::SetStatus(quint16 text)
{
    statusControl->SetStatus(LanguageText(text));
}

void TFormDownloadEmotion::StopThread()
{
    // With no thread there is nothing to stop. Otherwise Cancel then wait blocks until the worker
    // returns, so the thread object is never destroyed while it runs.
    if (!thread)
        return;
    thread->Cancel();
    thread->wait();
    thread.reset();
    downloading = false;
}

void TFormDownloadEmotion::StartDownload(const QString& address)
{
    // A running transfer is stopped and its temporary file deleted before a new start, so a retry
    // never reuses a partial file.
    StopThread();
    if (!tempFile.isEmpty())
        QFile::remove(tempFile);
    url = address.trimmed();
    totalSize = 0;
    received = 0;
    highestProgress = 0;
    cancelRequested = false;
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    tempFile = TDownloadEmotionThread::NewTempFileName();
    // The progress lambda captures each start's new number; OnProgress ignores signals that carry
    // an older one.
    const quint64 number = ++downloadNumber;
    qInfo().noquote() << "sound download:" << url;
    thread = std::make_unique<TDownloadEmotionThread>(
        url, tempFile, clientOptions ? clientOptions() : TDownloadEmotionThread::DefaultOptions());
    // QueuedConnection runs OnProgress on this window's thread, where it may touch widgets.
    connect(
        thread.get(), &TDownloadEmotionThread::progress, this,
        [this, number](int code, qint64 value) { OnProgress(number, code, value); }, Qt::QueuedConnection);
    downloading = true;
    SetStatus(kConnectingText);
    thread->start();
}

void TFormDownloadEmotion::CancelDownload()
{
    // Only a running download can be cancelled. cancelRequested lets Ended report a cancel even
    // when the thread's outcome names another cause.
    if (!thread || !downloading)
        return;
    cancelRequested = true;
    thread->Cancel();
}

void TFormDownloadEmotion::OnProgress(quint64 download, int code, qint64 value)
{
    if (download != downloadNumber)
        return;
    switch (code) {
    case TDownloadEmotionThread::kConnecting:
        SetStatus(kConnectingText);
        break;
    case TDownloadEmotionThread::kStarted:
        // kStarted carries the announced length; zero or less means none was announced.
        totalSize = value;
        SetStatus(kConnectingText);
        break;
    case TDownloadEmotionThread::kProgress:
        // With 500 of 2000 bytes received the bar shows 25. With no announced length
        // kMaxDownloadBytes is the divisor, and received is capped at it, so the bar never passes
        // 100.
        received = value;
        // Without an announced length the bar measures against the size bound.
        progressBar->setValue(
            int(100 * std::min<qint64>(received, totalSize > 0 ? totalSize : Library::kMaxDownloadBytes) /
                std::max<qint64>(1, totalSize > 0 ? totalSize : Library::kMaxDownloadBytes)));
        // highestProgress only rises, so the peak is kept after a failure resets the bar to 0.
        highestProgress = std::max(highestProgress, progressBar->value());
        SetStatus(kDownloadingText);
        break;
    case TDownloadEmotionThread::kEnded:
        // A non-zero value marks the transfer as incomplete.
        Ended(value != 0);
        break;
    case TDownloadEmotionThread::kFailed:
        Failed();
        break;
    default:
        break;
    }
}

void TFormDownloadEmotion::Ended(bool incomplete)
{
    downloading = false;
    // The result comes from the thread, which is still held here; without a thread a default
    // result is logged.
    const THttpClient::TResult result = thread ? thread->Result() : THttpClient::TResult();
    qInfo().noquote() << "sound download ended:" << THttpClient::OutcomeName(result.Outcome) << result.Received
                      << "of" << result.Expected << "bytes" << result.Error;
    const qint64 size = QFileInfo(tempFile).size();
    // Files under kMinDownloadBytes are removed even when complete. A complete file reports too
    // small; an incomplete one reports a cancel (by outcome or by Escape) before too large,
    // stalled and plain incomplete. The thread object stays until the next start or the close.
    if (incomplete || size < Library::kMinDownloadBytes) {
        QFile::remove(tempFile);
        progressBar->setValue(0);
        using TOutcome = THttpClient::TOutcome;
        if (!incomplete)
            SetStatus(kTooSmallText);
        else if (result.Outcome == TOutcome::Cancelled || cancelRequested)
            SetStatus(kCancelledText);
        else if (result.Outcome == TOutcome::TooLarge)
            SetStatus(kTooLargeText);
        else if (result.Outcome == TOutcome::Stalled)
            SetStatus(kStalledText);
        else
            SetStatus(kIncompleteText);
        return;
    }
    Install();
}

void TFormDownloadEmotion::Failed()
{
    downloading = false;
    const THttpClient::TResult result = thread ? thread->Result() : THttpClient::TResult();
    qInfo().noquote() << "sound download failed:" << THttpClient::OutcomeName(result.Outcome) << result.Error;
    // The name stays in tempFile after removal; a retry removes it again and picks a new one.
    QFile::remove(tempFile);
    progressBar->setValue(0);
    // Only a refused outcome has its own text; every other failure shows the general one.
    SetStatus(result.Outcome == THttpClient::TOutcome::Refused ? kRefusedText : kFailedText);
}

QString TFormDownloadEmotion::TargetNameFor(const QString& address, quint8 soundKind)
{
    const QUrl parsed(address);
    // An invalid URL, or one without a file name, falls back to the text after the last slash or
    // backslash, cut at the first '?' or '#'.
    QString name = parsed.isValid() ? parsed.fileName(QUrl::FullyDecoded) : QString();
    if (name.isEmpty()) {
        name = address.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
        name = name.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    }
    // Letters, digits and a few marks only: no separators, no leading dot.
    name.replace(QRegularExpression(QStringLiteral("[^\\w.()\\-]"), QRegularExpression::UseUnicodePropertiesOption),
                 QStringLiteral("_"));
    // Leading dots are stripped after the replacement, so ".." ends up empty and becomes "sound".
    // The replacement turns "my song!.mp3" into "my_song_.mp3".
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // Long names keep their last kMaxNameLength characters, so the extension survives.
    if (name.size() > kMaxNameLength)
        name = name.right(kMaxNameLength);
    if (name.isEmpty())
        name = QStringLiteral("sound");
    // A name that SoundKindOf rates as other gets the extension for the entry's kind: "sound" with
    // kSoundWav becomes "sound.wav".
    if (TEmotionRecord::SoundKindOf(name) == Library::kSoundOther)
        name += SoundExtension(soundKind);
    return name;
}

void TFormDownloadEmotion::Install()
{
    SetStatus(kInstallingText);
    TEmotionEntry entry;
    // A file that is not a library entry is deleted, and the window closes before the error
    // dialog, which has no parent.
    if (!TEmotionFileManager::ReadEntry(tempFile, entry)) {
        QFile::remove(tempFile);
        qInfo().noquote() << "sound download: not a library entry";
        close();
        ConfirmDialog(nullptr, ErrorIcon, ButtonsOk, TUtils::GetTitle(true), 60, AgainNone, false,
                      LanguageText(kNotEntryDetail), LanguageText(kNotEntryText));
        return;
    }
    // MakeUniqueFileName picks a free name; NewOnly then refuses to overwrite a file that appears
    // in between.
    targetFile = TUtils::MakeUniqueFileName(TEmotionFileManager::LibraryFolder() +
                                            TargetNameFor(url, entry.Record.SoundKind));
    QFile target(targetFile);
    QFile source(tempFile);
    bool copied = false;
    if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
        copied = true;
        // The copy runs in 256 KiB chunks. An empty read before the end or a short write stops it,
        // and the partial target is removed.
        while (copied && !source.atEnd()) {
            const QByteArray chunk = source.read(256 * 1024);
            copied = !chunk.isEmpty() && target.write(chunk) == chunk.size();
        }
        copied = copied && target.flush();
        target.close();
        if (!copied)
            target.remove();
    }
    source.close();
    // On failure the temporary file is kept and the window stays open with the install error.
    if (!copied) {
        qInfo().noquote() << "sound download: could not write" << targetFile;
        SetStatus(kInstallFailedText);
        return;
    }
    QFile::remove(tempFile);
    // Clearing tempFile keeps the destructor from removing the name again.
    tempFile.clear();
    qInfo().noquote() << "sound installed:" << targetFile;
    if (TEmotionFileManager* library = TEmotionFileManager::Instance())
        library->AddEntryFile(targetFile);
    close();
}

void TFormDownloadEmotion::closeEvent(QCloseEvent* event)
{
    // Closing stops and joins the worker before the base close handling; WA_DeleteOnClose then
    // deletes the window.
    StopThread();
    QWidget::closeEvent(event);
}

void TFormDownloadEmotion::keyPressEvent(QKeyEvent* event)
{
    // Escape cancels only while downloading; otherwise it goes to QWidget's handling.
    if (event->key() == Qt::Key_Escape && downloading) {
        CancelDownload();
        return;
    }
    QWidget::keyPressEvent(event);
}
