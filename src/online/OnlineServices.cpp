/*
 * Builds the request addresses for the vendor's server and starts, owns and stops the
 * version-check, message-fetch and rotation threads. Each start copies the current timings and
 * HTTP options into that worker's settings, so later changes reach only later starts. Check
 * threads and the fetch thread hand back the download address and the message list through
 * callbacks that store them under the mutex. Readers such as CreateDownload and PickMessage read
 * them under the same mutex. StopAll asks every thread to stop before any is freed.
 */
#include "OnlineServices.h"

#include "CheckVersionThread.h"
#include "OnlineConstants.h"
#include "ServerMessageDispatch.h"
#include "ServerMessageThread.h"
#include "UpgradeThread.h"
#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "hub/EventManager.h"

#include <QUrl>

namespace {

// The first instance created; a later one does not replace it while the first is alive.
TOnlineServices* processServices = nullptr;

} // namespace

TOnlineServices::TTimings TOnlineServices::DefaultTimings()
{
    using namespace OnlineConstant;
    // Aggregate order must follow the fields of TTimings, from CheckMinDelayMs through
    // RotationIntervalMs.
    return {AutomaticCheckMinDelayMs, AutomaticCheckMaxDelayMs, CheckRetryMinMs,   CheckRetryMaxMs,
            MessageFirstDelayMs,      MessageRetryMinMs,        MessageRetryMaxMs, RotationIntervalMs};
}

TOnlineServices::TOnlineServices(TEventManager* hub, QObject* parent)
    : QObject(parent), hub(hub), timings(DefaultTimings())
{
    // MaxBytes is left unset here; ReplyHttpOptions and InstallerHttpOptions set it per use.
    // SetHttpOptions later replaces these three values too.
    http.MaxRedirects = OnlineConstant::MaxRedirects;
    http.ConnectTimeoutSeconds = OnlineConstant::ConnectTimeoutSeconds;
    http.StallTimeoutSeconds = OnlineConstant::StallTimeoutSeconds;
    if (!processServices)
        processServices = this;
}

TOnlineServices::~TOnlineServices()
{
    StopAll();
    // Only the registered instance clears the pointer, so freeing a second instance leaves the
    // first registered.
    if (processServices == this)
        processServices = nullptr;
}

TOnlineServices* TOnlineServices::Instance()
{
    return processServices;
}

THttpClient::TOptions TOnlineServices::ReplyHttpOptions() const
{
    THttpClient::TOptions options = http;
    // 64 KiB is enough for a check reply or a message list.
    options.MaxBytes = OnlineConstant::MaxReplyBytes;
    return options;
}

THttpClient::TOptions TOnlineServices::InstallerHttpOptions() const
{
    THttpClient::TOptions options = http;
    options.MaxBytes = OnlineConstant::MaxInstallerBytes;
    return options;
}

QString TOnlineServices::DownloadFolder() const
{
    // An empty folder means none was set, so the upgrade thread's default is used.
    return downloadFolder.isEmpty() ? TUpgradeThread::DefaultDownloadFolder() : downloadFolder;
}

QString TOnlineServices::ServerOrigin() const
{
    return TGlobalConfig::CurrentWebOrigin();
}

QString TOnlineServices::LanguageParameter(int languageIndex)
{
    if (languageIndex == 0)
        return QStringLiteral("en");
    if (languageIndex == 1)
        return QStringLiteral("cz");
    // Any other index gives an empty value, which Request still sends as "l=".
    return {};
}

TOnlineServices::TQueryPairs TOnlineServices::CommonPairs()
{
    const TGlobalConfig* config = TGlobalConfig::Instance();
    // Without a config the language index is taken as 0, so "l" is "en".
    return {{QStringLiteral("v"), QLatin1String(OnlineConstant::ProgramVersion)},
            {QStringLiteral("l"), LanguageParameter(config ? config->Language() : 0)},
            {QStringLiteral("os"), QLatin1String(OnlineConstant::OsName)},
            {QStringLiteral("osl"), QString::fromLatin1(TLanguageManager::GetWindowsLanguageCode())}};
}

QString TOnlineServices::Request(const QString& path, const TQueryPairs& pairs) const
{
    // Every key is sent with its "=", an empty value too.
    QStringList items;
    for (const auto& [key, value] : pairs)
        items.append(key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return ServerOrigin() + path + QLatin1Char('?') + items.join(QLatin1Char('&'));
}

QString TOnlineServices::CheckUrl(bool manual) const
{
    TQueryPairs pairs = CommonPairs();
    // ct tells the server whether the user asked for the check.
    pairs.append({QStringLiteral("ct"), manual ? QStringLiteral("1") : QStringLiteral("0")});
    pairs.append({QStringLiteral("FT"), QStringLiteral("0")});
    pairs.append({QStringLiteral("pc"), QStringLiteral("0")});
    return Request(QLatin1String(OnlineConstant::CheckPath), pairs);
}

QString TOnlineServices::MessageUrl() const
{
    TQueryPairs pairs = CommonPairs();
    pairs.append({QStringLiteral("aid"), QStringLiteral("0")});
    return Request(QLatin1String(OnlineConstant::MessagePath), pairs);
}

bool TOnlineServices::AutomaticCheckAllowed()
{
    const TGlobalConfig* config = TGlobalConfig::Instance();
    // With a config, both the check setting and the auto-upgrade setting must be on.
    return !config || (config->CheckVersion() && config->AutoUpgrade());
}

bool TOnlineServices::ServerMessagesAllowed()
{
    const TGlobalConfig* config = TGlobalConfig::Instance();
    // A missing setting counts as on.
    return !config || config->ReadBool(TGlobalConfig::kServerMessagesSetting, true);
}

void TOnlineServices::StartAtLaunch()
{
    if (AutomaticCheckAllowed())
        StartCheck(false, TUtils::RandomBetween(timings.CheckMinDelayMs, timings.CheckMaxDelayMs));
    if (ServerMessagesAllowed())
        StartMessageFetch();
}

void TOnlineServices::PruneChecks()
{
    // Only ended threads are freed, so a waiting automatic check stays beside a new manual one,
    // and repeated checks do not pile up.
    std::erase_if(checks, [](const std::unique_ptr<TCheckVersionThread>& check) { return check->isFinished(); });
}

TCheckVersionThread* TOnlineServices::StartCheck(bool manual, int delayMs)
{
    PruneChecks();
    TCheckVersionThread::TSettings settings;
    settings.CheckUrl = CheckUrl(manual);
    settings.StartDelayMs = delayMs;
    settings.Manual = manual;
    settings.RetryMinMs = timings.CheckRetryMinMs;
    settings.RetryMaxMs = timings.CheckRetryMaxMs;
    settings.Http = ReplyHttpOptions();
    auto check = std::make_unique<TCheckVersionThread>(
        settings, [this](const QString& url) { SetDownloadUrl(url); }, hub.data());
    check->start();
    checks.push_back(std::move(check));
    // The pointer stays owned here and is valid until the thread has ended and a later StartCheck
    // prunes it, or until StopAll.
    return checks.back().get();
}

void TOnlineServices::StartMessageFetch()
{
    // A fetch still running is not doubled. An ended one is replaced by a new fetch.
    if (messageThread && !messageThread->isFinished())
        return;
    TServerMessageThread::TSettings settings;
    settings.MessageUrl = MessageUrl();
    settings.FirstDelayMs = timings.MessageFirstDelayMs;
    settings.RetryMinMs = timings.MessageRetryMinMs;
    settings.RetryMaxMs = timings.MessageRetryMaxMs;
    settings.Http = ReplyHttpOptions();
    messageThread = std::make_unique<TServerMessageThread>(
        settings, [this](const TServerMessageGroups& groups) { SetMessages(groups); }, hub.data());
    messageThread->start();
}

void TOnlineServices::StartRotation()
{
    // A clock that was asked to stop counts as not running. Assigning a new one frees the old
    // clock, whose destructor waits for it to end.
    if (RotationRunning())
        return;
    rotation = std::make_unique<TServerMessageDispatch>(timings.RotationIntervalMs, hub.data());
    rotation->start();
}

bool TOnlineServices::RotationRunning() const
{
    return rotation && !rotation->isFinished() && !rotation->StopRequested();
}

QString TOnlineServices::DownloadUrl() const
{
    QMutexLocker locker(&lock);
    // The copy is taken under the mutex because a check thread may write it.
    return downloadUrl;
}

void TOnlineServices::SetDownloadUrl(const QString& url)
{
    QMutexLocker locker(&lock);
    downloadUrl = url;
}

std::unique_ptr<TUpgradeThread> TOnlineServices::CreateDownload() const
{
    TUpgradeThread::TSettings settings;
    // The address is read once here, so a later check that stores a new one does not change this
    // download. It is empty when no check has stored one.
    settings.Url = DownloadUrl();
    settings.TempFile = TUpgradeThread::NewTempFileName();
    settings.DownloadFolder = DownloadFolder();
    settings.Http = InstallerHttpOptions();
    // The caller owns the thread and must start it.
    return std::make_unique<TUpgradeThread>(settings, hub.data());
}

TServerMessageGroups TOnlineServices::Messages() const
{
    QMutexLocker locker(&lock);
    return messages;
}

void TOnlineServices::SetMessages(const TServerMessageGroups& groups)
{
    QMutexLocker locker(&lock);
    messages = groups;
}

TServerMessageChoice TOnlineServices::PickMessage(int index) const
{
    return PickMessage(index, QDateTime::currentDateTime());
}

TServerMessageChoice TOnlineServices::PickMessage(int index, const QDateTime& now) const
{
    // The mutex is held through the whole pick, date parsing included, so a fetch storing a new
    // list waits for it.
    QMutexLocker locker(&lock);
    return TServerMessages::Pick(messages, index, now);
}

void TOnlineServices::StopAll()
{
    // Everything is asked to stop first, so the waits overlap.
    for (const auto& check : checks)
        check->Stop();
    if (messageThread)
        messageThread->Stop();
    if (rotation)
        rotation->Stop();
    // Freeing the workers is where the waits happen. The dispatch and message threads stop and
    // wait for themselves in their destructors.
    checks.clear();
    messageThread.reset();
    rotation.reset();
}
