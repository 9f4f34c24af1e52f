#pragma once

#include "app/LinkTrust.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// Carries out the program's internal links, "kelvo?" + command + ":" + argument.
// What a link may do depends on where its text came from (TLinkTrust): outside
// texts may only open web addresses.
class TUrlHandler
{
public:
    // The VoIP client operations the links reach; the Skype manager fills them in
    // when it exists. An empty hook means the operation is not available.
    struct TSkypeHooks
    {
        std::function<bool()> IsAttachedAndOnline;
        std::function<void(const QStringList& handles)> CallContacts;
        std::function<bool()> IsClientRunning;
        std::function<void()> StartSkype;
        std::function<void()> ShutdownSkype;
    };

    // Opens an address or a local file with the desktop; runs on a worker thread.
    using TUrlOpener = std::function<bool(const QUrl& url)>;

    // What a link did, for the caller's log and for tests.
    enum class TOutcome {
        Ignored,     // not a link of the scheme, unknown command or missing argument
        Refused,     // not allowed for the text's trust or argument
        Unavailable, // the Skype manager or the hub is missing
        Done,
    };

    // opener: null uses xdg-open through QProcess (the desktop's own opener).
    explicit TUrlHandler(TUrlOpener opener = {});
    ~TUrlHandler();
    TUrlHandler(const TUrlHandler&) = delete;
    TUrlHandler& operator=(const TUrlHandler&) = delete;

    static TUrlHandler* Instance();

    TOutcome HandleLink(const QString& target, TLinkTrust trust);

    void SetSkypeHooks(const TSkypeHooks& hooks);
    // Files the program created itself (recordings, test files); only these may be
    // opened by a "run" link.
    void AddCreatedFile(const QString& path);
    void RemoveCreatedFile(const QString& path);
    bool IsCreatedFile(const QString& path) const;

    // Waits until the worker threads started so far have finished.
    void WaitForWorkers();

    // The protocol entry of the desktop: registration and removal.
    static void RegisterProtocol(const QString& appName, const QString& programPath);
    static void UnregisterProtocol(const QString& appName);

private:
    TOutcome OpenWebAddress(const QString& address, TLinkTrust trust);
    TOutcome Run(const QString& argument);
    TOutcome Mail(const QString& address);
    TOutcome Action(const QString& word);
    TOutcome SkypeCommand(const QString& command, const QString& argument);
    // Runs the opener on a short-lived worker thread.
    void OpenAsync(const QUrl& url);

    TUrlOpener opener;
    TSkypeHooks skype;
    mutable QMutex lock;
    QSet<QString> createdFiles;
};
