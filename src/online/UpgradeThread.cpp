/*
 * Downloads one installer on a worker thread. run calls Download, which streams the response into
 * a freshly created temporary file and reports each stage to the hub through the HTTP client's
 * callbacks. It then either deletes the file or renames it into the download folder. total and
 * received are atomics written on the worker thread and read from any thread through Total and
 * Received, while savedFile is guarded by lock. Cancellation is read from the worker's stop flag,
 * which is also handed to the HTTP client so the transfer itself can stop.
 */
#include "UpgradeThread.h"

#include "OnlineConstants.h"
#include "app/Utils.h"
#include "hub/HubMessages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

namespace {

constexpr int kTempNameDigits = 22;
// SafeFileName truncates longer names to this length, extension included.
constexpr int kMaxNameLength = 120;
const char* const kFallbackName = "quorvix-installer";
const char* const kTempExtension = ".part";

} // namespace

TUpgradeThread::TUpgradeThread(TSettings settings, TEventManager* hub, QObject* parent)
    : TOnlineWorker(hub, parent), settings(std::move(settings))
{
}

TUpgradeThread::~TUpgradeThread()
{
    StopAndWait();
}

QString TUpgradeThread::SavedFile() const
{
    QMutexLocker locker(&lock);
    return savedFile;
}

// Each character is drawn from the global generator out of 16 choices; MakeUniqueFileName settles
// the rare collision with an existing file.
QString TUpgradeThread::NewTempFileName()
{
    static const char digits[] = "0123456789abcdef";
    QString name;
    for (int i = 0; i < kTempNameDigits; ++i)
        name.append(QLatin1Char(digits[QRandomGenerator::global()->bounded(16)]));
    return TUtils::MakeUniqueFileName(TUtils::GetTempFolder() + name + QLatin1String(kTempExtension));
}

QString TUpgradeThread::SafeFileName(const QString& url)
{
    const QString last = QUrl(url).fileName(QUrl::FullyDecoded);
    QString name;
    for (const QChar c : last) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        // Only one underscore is added for a run of other characters, so runs never produce
        // doubled underscores.
        if (plain)
            name.append(c);
        else if (!name.endsWith('_'))
            name.append('_');
    }
    // Leading underscores are stripped as well, so a name made only of such characters ends up
    // empty and takes the fallback.
    while (!name.isEmpty() && (name.front() == '.' || name.front() == '-' || name.front() == '_'))
        name.remove(0, 1);
    // Keeps an extension of up to 10 characters, dot included. A 130-character name ending ".exe"
    // becomes its first 116 characters plus ".exe", which is 120.
    if (name.size() > kMaxNameLength) {
        const qsizetype dot = name.lastIndexOf('.');
        const QString extension = dot > 0 && name.size() - dot <= 10 ? name.mid(dot) : QString();
        name = name.left(kMaxNameLength - extension.size()) + extension;
    }
    return name.isEmpty() ? QString::fromLatin1(kFallbackName) : name;
}

QString TUpgradeThread::DefaultDownloadFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

// Any exception becomes a GetFailed failure, but a cancelled download posts nothing, even here.
void TUpgradeThread::run()
{
    try {
        Download();
    } catch (...) {
        if (!IsCancelled())
            PostToHub(HubMessage::UpgradeProgress, UpgradeProgress::Failed, UpgradeProgress::GetFailed);
    }
}

void TUpgradeThread::Download()
{
    using namespace UpgradeProgress;
    QFile file(settings.TempFile);
    // NewOnly makes the open fail when the file already exists, so nothing present is overwritten.
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
        PostToHub(HubMessage::UpgradeProgress, Failed, FileNotOpened);
        return;
    }
    QElapsedTimer sinceReport;
    sinceReport.start();
    THttpClient::TEvents events;
    events.Connecting = [this] { PostToHub(HubMessage::UpgradeProgress, Connecting, 0); };
    // A negative announced size means the size is unknown: total keeps it, but the hub is sent 0.
    events.Started = [this](qint64 announced) {
        total = announced;
        PostToHub(HubMessage::UpgradeProgress, Connecting, 0);
        PostToHub(HubMessage::UpgradeProgress, Started, std::max<qint64>(announced, 0));
    };
    // received is updated on every callback, but the hub hears of it at most once per
    // ProgressIntervalMs.
    events.Progress = [this, &sinceReport](qint64 bytes) {
        received = bytes;
        if (sinceReport.elapsed() >= OnlineConstant::ProgressIntervalMs) {
            sinceReport.restart();
            PostToHub(HubMessage::UpgradeProgress, Step, bytes);
        }
    };
    // Blocks until the transfer ends or the cancel flag is seen.
    const THttpClient::TResult result = THttpClient(settings.Http).Get(settings.Url, file, events, CancelFlag());
    // Flushing before close lets a failed write show up as a failed download.
    const bool flushed = file.flush();
    file.close();
    received = result.Received;
    // A cancelled download returns here and leaves its partial temporary file in place.
    if (IsCancelled())
        return;
    // A final Step with the exact count follows the throttled ones, then Closed.
    PostToHub(HubMessage::UpgradeProgress, Step, result.Received);
    PostToHub(HubMessage::UpgradeProgress, Closed, 0);
    using TOutcome = THttpClient::TOutcome;
    // A download that is not kept leaves nothing behind in the temporary folder.
    if ((result.Outcome != TOutcome::Complete && result.Outcome != TOutcome::Incomplete) || !flushed) {
        QFile::remove(settings.TempFile);
        PostToHub(HubMessage::UpgradeProgress, Failed, GetFailed);
        return;
    }
    // Kept only when complete, of announced size, exactly that long and larger than
    // MinInstallerBytes; a short or oversize body posts Ended with 1 and leaves no file.
    const bool whole = result.Outcome == TOutcome::Complete && result.Expected >= 0 &&
                       result.Received == result.Expected && result.Received > OnlineConstant::MinInstallerBytes;
    if (!whole) {
        QFile::remove(settings.TempFile);
        PostToHub(HubMessage::UpgradeProgress, Ended, 1);
        return;
    }
    QDir().mkpath(settings.DownloadFolder);
    const QString target =
        TUtils::MakeUniqueFileName(QDir(settings.DownloadFolder).filePath(SafeFileName(settings.Url)));
    // On a failed rename the temporary file is left where it is.
    if (!QFile::rename(settings.TempFile, target)) {
        PostToHub(HubMessage::UpgradeProgress, Failed, FileNotOpened);
        return;
    }
    // Readable and writable by the user only, never executable.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        QMutexLocker locker(&lock);
        // savedFile is set before Ended with 0 is posted, so whoever handles that message can read
        // it.
        savedFile = target;
    }
    PostToHub(HubMessage::UpgradeProgress, Ended, 0);
}
