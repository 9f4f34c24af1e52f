/*
 * Hands addresses and files to the desktop in three ways: an opener for the link handler that
 * calls the desktop services directly, a fire-and-forget opener that runs the same call on its own
 * thread, and a reveal in the file manager over the session D-Bus. When the reveal's call fails,
 * it falls back to opening the containing folder.
 */
#include "DesktopOpener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QThread>

namespace {

constexpr int kFileManagerTimeoutMs = 3000;

} // namespace

TUrlHandler::TUrlOpener DesktopUrlOpener()
{
    // On this platform the services start the desktop's opener as a detached
    // process, which is safe from the handler's worker thread.
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void OpenWithDesktop(const QUrl& url)
{
    // The url is captured by value, so it outlives the caller's reference; the thread deletes
    // itself when it finishes, so the caller keeps no handle.
    QThread* worker = QThread::create([url] { QDesktopServices::openUrl(url); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void ShowFileInDesktopFolder(const QString& path)
{
    const QFileInfo file(path);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id; an empty string is passed for the id.
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kFileManagerTimeoutMs));
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* done) {
        // Any error, including no service on the bus or no reply within kFileManagerTimeoutMs,
        // opens the folder instead of selecting the file.
        if (done->isError())
            OpenWithDesktop(folder);
        done->deleteLater();
    });
}
