/*
 * Runs one HTTP GET into a newly created temporary file on the worker thread and turns the
 * client's events into install-window progress codes, throttling byte counts. After the transfer
 * it flushes and closes the file, emits 2, deletes the file unless the outcome is Complete, and
 * then emits the ending code for the outcome. Cancel sets an atomic flag that the client reads
 * through the pointer passed to Get. The destructor cancels and then waits, so the thread never
 * runs on after its members are gone.
 */
#include "DownloadEmotionThread.h"

#include "LibraryConstants.h"
#include "app/Utils.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

namespace {
// Progress is reported at most this often, and at the end.
constexpr qint64 kProgressIntervalMs = 100;
} // namespace

TDownloadEmotionThread::TDownloadEmotionThread(const QString& url, const QString& tempFile,
                                               THttpClient::TOptions options, QObject* parent)
    : QThread(parent), url(url), tempFile(tempFile), options(std::move(options))
{
}

TDownloadEmotionThread::~TDownloadEmotionThread()
{
    // Cancelling first lets wait return as soon as the client notices, instead of after the whole
    // download.
    Cancel();
    wait();
}

THttpClient::TOptions TDownloadEmotionThread::DefaultOptions()
{
    THttpClient::TOptions options;
    options.MaxBytes = Library::kMaxDownloadBytes;
    options.MaxRedirects = Library::kMaxRedirects;
    options.ConnectTimeoutSeconds = Library::kConnectTimeoutSeconds;
    options.StallTimeoutSeconds = Library::kStallTimeoutSeconds;
    return options;
}

QString TDownloadEmotionThread::NewTempFileName()
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    return TUtils::MakeUniqueFileName(TUtils::GetTempFolder() + QStringLiteral("quorvix-") + stamp +
                                      QLatin1String(Library::kDownloadExtension));
}

void TDownloadEmotionThread::run()
{
    QFile file(tempFile);
    // A new file only: a name someone else made (or linked) is not written.
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
        result.Outcome = THttpClient::TOutcome::Failed;
        result.Error = file.errorString();
        // Nothing is removed here, because the file that blocked the open was not made by this
        // thread.
        emit progress(kFailed, 0);
        return;
    }
    QElapsedTimer sinceReport;
    sinceReport.start();
    THttpClient::TEvents events;
    events.Connecting = [this] { emit progress(kConnecting, 0); };
    // Started emits code 1 again before code 3. A negative announced length, meaning none, is
    // clamped to 0.
    events.Started = [this](qint64 total) {
        emit progress(kConnecting, 0);
        emit progress(kStarted, std::max<qint64>(total, 0));
    };
    events.Progress = [this, &sinceReport](qint64 received) {
        // With the 100 ms interval, a fast transfer reports about ten counts a second; the exact
        // total is sent unthrottled once the transfer is complete.
        if (sinceReport.elapsed() >= kProgressIntervalMs) {
            sinceReport.restart();
            emit progress(kProgress, received);
        }
    };
    try {
        result = THttpClient(options).Get(url, file, events, &cancelled);
    } catch (...) {
        // Any exception from the client ends as Failed, so the file is removed and code 6 is
        // reported.
        result.Outcome = THttpClient::TOutcome::Failed;
    }
    // Flushing before close exposes a write error, and a download that is otherwise complete but
    // fails to flush is then treated as Failed.
    const bool flushed = file.flush();
    file.close();
    emit progress(kClosed, 0);
    using TOutcome = THttpClient::TOutcome;
    if (result.Outcome == TOutcome::Complete && !flushed)
        result.Outcome = TOutcome::Failed;
    // Every outcome except Complete deletes the partial file.
    if (result.Outcome != TOutcome::Complete)
        QFile::remove(tempFile);
    switch (result.Outcome) {
    case TOutcome::Complete:
        // The final count bypasses the throttle, so the window ends on the exact number of bytes.
        emit progress(kProgress, result.Received);
        emit progress(kEnded, 0);
        break;
    case TOutcome::Incomplete:
    case TOutcome::Cancelled:
    case TOutcome::TooLarge:
    case TOutcome::Stalled:
        emit progress(kEnded, 1);
        break;
    case TOutcome::Refused:
    case TOutcome::Failed:
        emit progress(kFailed, 0);
        break;
    }
}
