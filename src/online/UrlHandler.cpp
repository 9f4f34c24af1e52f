/*
 * Carries out program links by splitting them into a command and an argument and dispatching to
 * one helper per command, each returning a TOutcome. Everything opened on the desktop goes through
 * OpenAsync, which runs the opener on a detached thread. A process-wide counter tracks these
 * threads so that WaitForWorkers can block until they end. Instance returns the first handler
 * constructed, and later ones do not replace it. createdFiles holds canonical paths under lock,
 * and a run link opens only those files.
 */
#include "UrlHandler.h"

#include "OnlineConstants.h"
#include "app/StartupOptions.h"
#include "hub/EventManager.h"
#include "hub/HubMessages.h"
#include "platform/DesktopEntries.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Set by the first handler constructed and cleared only when that handler is destroyed.
TUrlHandler* processUrlHandler = nullptr;

// Counts the worker threads so that a caller can wait for them.
struct TWorkerCount
{
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
};

// Each worker thread holds a copy of this pointer, keeping the counter alive while it runs.
std::shared_ptr<TWorkerCount> Workers()
{
    static const auto workers = std::make_shared<TWorkerCount>();
    return workers;
}

bool OpenWithDesktop(const QUrl& url)
{
    // The whole encoded address is passed as one argument; the result only says whether the
    // process started.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

// Resolves links and "." or ".." parts so that spellings of one file match. A missing file has no
// canonical path and falls back to the absolute path, so Add and Remove of a missing path still
// agree.
QString CanonicalFile(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

TUrlHandler::TUrlHandler(TUrlOpener opener) : opener(opener ? std::move(opener) : TUrlOpener(OpenWithDesktop))
{
    if (!processUrlHandler)
        processUrlHandler = this;
}

TUrlHandler::~TUrlHandler()
{
    if (processUrlHandler == this)
        processUrlHandler = nullptr;
}

TUrlHandler* TUrlHandler::Instance()
{
    return processUrlHandler;
}

void TUrlHandler::SetSkypeHooks(const TSkypeHooks& hooks)
{
    skype = hooks;
}

void TUrlHandler::AddCreatedFile(const QString& path)
{
    QMutexLocker locker(&lock);
    createdFiles.insert(CanonicalFile(path));
}

void TUrlHandler::RemoveCreatedFile(const QString& path)
{
    QMutexLocker locker(&lock);
    createdFiles.remove(CanonicalFile(path));
}

bool TUrlHandler::IsCreatedFile(const QString& path) const
{
    QMutexLocker locker(&lock);
    return createdFiles.contains(CanonicalFile(path));
}

TUrlHandler::TOutcome TUrlHandler::HandleLink(const QString& target, TLinkTrust trust)
{
    const QString prefix = QString::fromLatin1(OnlineConstant::LinkPrefix);
    if (!target.startsWith(prefix, Qt::CaseInsensitive))
        return TOutcome::Ignored;
    const QString rest = target.mid(prefix.size());
    const qsizetype colon = rest.indexOf(':');
    if (colon < 0)
        return TOutcome::Ignored;
    const QString command = rest.left(colon);
    const QString argument = rest.mid(colon + 1);

    // Unknown commands are Ignored before trust is looked at, so they never count as Refused.
    static const QStringList known = {"call", "url", "run", "restart", "shutdown", "mail", "action"};
    if (!known.contains(command))
        return TOutcome::Ignored;
    // A text from outside may only open web addresses.
    if (trust != TLinkTrust::Program && command != "url")
        return TOutcome::Refused;
    if (command == "url")
        return OpenWebAddress(argument, trust);
    if (command == "run")
        return Run(argument);
    if (command == "mail")
        return Mail(argument);
    if (command == "action")
        return Action(argument);
    // Only call, restart and shutdown remain here.
    return SkypeCommand(command, argument);
}

TUrlHandler::TOutcome TUrlHandler::OpenWebAddress(const QString& address, TLinkTrust trust)
{
    const QString trimmed = address.trimmed();
    // A NUL byte in any spelling ends the address in some openers: refuse it.
    if (trimmed.isEmpty() || trimmed.contains("%00") || trimmed.contains(QChar(0)))
        return TOutcome::Refused;
    // StrictMode makes malformed percent-encoding and stray characters invalid instead of
    // corrected.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return TOutcome::Refused;
    const QString scheme = url.scheme().toLower();
    // A web address needs a host; mailto is accepted only from program text, even though outside
    // text may reach this method through "url".
    const bool web = (scheme == "http" || scheme == "https") && !url.host().isEmpty();
    const bool mail = scheme == "mailto" && trust == TLinkTrust::Program;
    if (!web && !mail)
        return TOutcome::Refused;
    OpenAsync(url);
    return TOutcome::Done;
}

TUrlHandler::TOutcome TUrlHandler::Run(const QString& argument)
{
    // The special argument starts the client only when it is not already running; a missing
    // IsClientRunning hook counts as not running.
    if (argument == QLatin1String(OnlineConstant::SkypeArgument)) {
        if (!skype.StartSkype)
            return TOutcome::Unavailable;
        if (!(skype.IsClientRunning && skype.IsClientRunning()))
            skype.StartSkype();
        return TOutcome::Done;
    }
    // Directories and missing paths are Ignored, not Refused.
    const QFileInfo info(argument);
    if (argument.isEmpty() || !info.isFile())
        return TOutcome::Ignored;
    // Only what the program wrote itself: a link must not start other programs.
    if (!IsCreatedFile(argument))
        return TOutcome::Refused;
    // The canonical path is opened, the same form that was checked against createdFiles.
    OpenAsync(QUrl::fromLocalFile(CanonicalFile(argument)));
    return TOutcome::Done;
}

TUrlHandler::TOutcome TUrlHandler::Mail(const QString& address)
{
    if (address.isEmpty())
        return TOutcome::Ignored;
    // One plain address: no further headers or recipients can ride along.
    static const QRegularExpression plainAddress(QStringLiteral(R"(^[^\s@?&<>"',;:/\\]+@[^\s@?&<>"',;:/\\]+$)"));
    if (!plainAddress.match(address).hasMatch())
        return TOutcome::Refused;
    QUrl url;
    url.setScheme("mailto");
    url.setPath(address);
    // Only the fixed subject is added; the address itself passed the plain-address check.
    url.setQuery(QStringLiteral("subject=") + QLatin1String(OnlineConstant::MailSubject));
    OpenAsync(url);
    return TOutcome::Done;
}

// The word must match a table entry exactly, case included; each entry sends its hub message with
// fixed parameters.
TUrlHandler::TOutcome TUrlHandler::Action(const QString& word)
{
    struct TActionMessage
    {
        const char* word;
        int message;
        qintptr wParam;
        qintptr lParam;
    };
    static const TActionMessage actions[] = {
        {"upgrade_check", HubMessage::UpgradeCommand, 0, 0},
        {"upgrade_download", HubMessage::UpgradeCommand, 1, 0},
        {"upgrade_cancel", HubMessage::UpgradeCommand, 2, 0},
        {"emotion_download", HubMessage::SoundDownloadCommand, 0, 0},
        {"emotion_close", HubMessage::SoundDownloadCommand, 1, 0},
        {"inviteapp", HubMessage::InviteApp, 0, 1},
    };
    for (const TActionMessage& action : actions) {
        if (word != QLatin1String(action.word))
            continue;
        TEventManager* hub = TEventManager::Instance();
        // A known word with no hub yields Unavailable, while an unknown word yields Ignored.
        if (!hub)
            return TOutcome::Unavailable;
        hub->Send(action.message, action.wParam, action.lParam);
        return TOutcome::Done;
    }
    return TOutcome::Ignored;
}

TUrlHandler::TOutcome TUrlHandler::SkypeCommand(const QString& command, const QString& argument)
{
    // Both hooks are required before the argument is read; handles are separated by spaces, and
    // online state is checked last, just before calling.
    if (command == "call") {
        if (!skype.CallContacts || !skype.IsAttachedAndOnline)
            return TOutcome::Unavailable;
        const QStringList handles = argument.split(' ', Qt::SkipEmptyParts);
        if (handles.isEmpty())
            return TOutcome::Ignored;
        if (!skype.IsAttachedAndOnline())
            return TOutcome::Unavailable;
        skype.CallContacts(handles);
        return TOutcome::Done;
    }
    // restart and shutdown act only with the special client argument.
    if (argument != QLatin1String(OnlineConstant::SkypeArgument))
        return TOutcome::Ignored;
    if (command == "restart") {
        if (!skype.StartSkype || !skype.ShutdownSkype)
            return TOutcome::Unavailable;
        // The shutdown is skipped when the client is not known to be running; the start always
        // follows.
        if (skype.IsClientRunning && skype.IsClientRunning())
            skype.ShutdownSkype();
        skype.StartSkype();
        return TOutcome::Done;
    }
    if (command == "shutdown") {
        if (!skype.ShutdownSkype)
            return TOutcome::Unavailable;
        skype.ShutdownSkype();
        return TOutcome::Done;
    }
    return TOutcome::Ignored;
}

void TUrlHandler::OpenAsync(const QUrl& url)
{
    // A slow desktop opener must not block the interface: one short thread a call.
    const std::shared_ptr<TWorkerCount> workers = Workers();
    {
        std::lock_guard<std::mutex> guard(workers->mutex);
        ++workers->running;
    }
    // The opener and the address are captured by value, so the thread never touches the handler
    // and may outlive it.
    std::thread([workers, open = opener, url] {
        try {
            open(url);
        } catch (...) {
            // Desktop failures are not reported.
        }
        std::lock_guard<std::mutex> guard(workers->mutex);
        --workers->running;
        // The count drops and waiters are woken under the mutex, so WaitForWorkers cannot miss the
        // last thread.
        workers->done.notify_all();
    }).detach();
}

void TUrlHandler::WaitForWorkers()
{
    const std::shared_ptr<TWorkerCount> workers = Workers();
    std::unique_lock<std::mutex> guard(workers->mutex);
    // Returns once the count reaches zero, so threads started while waiting are waited for too.
    workers->done.wait(guard, [&] { return workers->running == 0; });
}

void TUrlHandler::RegisterProtocol(const QString& appName, const QString& programPath)
{
    TDesktopEntries::RegisterUrlScheme(appName, StartupOptions::kUrlScheme, programPath);
}

void TUrlHandler::UnregisterProtocol(const QString& appName)
{
    TDesktopEntries::UnregisterUrlScheme(appName, StartupOptions::kUrlScheme);
}
