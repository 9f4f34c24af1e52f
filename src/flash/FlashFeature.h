#pragma once

#include "AnimationList.h"
#include "ChatEntryFinder.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class TEventManager;
class TEventSource;
class TPartnerMgr;
class TSkypeManager;

// The animations feature without its windows: switching it on and off on the
// VoIP client, the partner registry it receives with, sending a file to the
// focused contact, the invitation, and the list of animations received. The
// windows ask it and are told through OnFileReceived.
class TFlashFeature
{
public:
    enum class TSendResult {
        Sent,
        NotAnimation, // the file is no animation a player plays
        TooLarge,     // larger than a partner accepts
        NoContact,    // no focused contact, or the test contact
        NotConnected, // the partner's stream is not ready; a connection is under way
        ProbeFailed,  // the stream refused the probe; the partner is marked disconnected
        Failed,       // the file could not be read or sent after the probe
    };

    using SkypeLookup = std::function<TSkypeManager*()>;
    // skype: the client link at the time of each use (it may come and go).
    // hub: the process's one when null. receivedFolder: the partner channel's
    // own when empty.
    explicit TFlashFeature(SkypeLookup skype, TEventManager* hub = nullptr, const QString& receivedFolder = QString());
    ~TFlashFeature();
    TFlashFeature(const TFlashFeature&) = delete;
    TFlashFeature& operator=(const TFlashFeature&) = delete;

    // A fresh partner registry for the client's application events, the
    // application created on the client, the focused contact connected.
    void Start();
    // The application deleted on the client. The registry stays until the next start.
    void Stop();
    bool IsStarted() const { return started; }
    TPartnerMgr* Partners() const { return partners.get(); }
    IChatEntryFinder& ChatEntryFinder() const { return *finder; }

    // Sends a file to the focused contact.
    TSendResult Send(const QString& path);
    // The focused contact gets the invitation text in a chat message, unless
    // there is none or it is the test contact.
    void InviteFocusedContact();

    // Received animations: appended by the window that shows them.
    TAnimationList& Animations() { return animations; }

    // A file a partner sent arrived whole, while the feature is on (main thread).
    std::function<void(const QString& handle, const QString& path)> OnFileReceived;

private:
    TSkypeManager* Skype() const { return skype ? skype() : nullptr; }
    QString FocusedContact() const;

    SkypeLookup skype;
    QPointer<TEventManager> hub;
    QString receivedFolder;
    std::unique_ptr<TPartnerMgr> partners;
    std::unique_ptr<IChatEntryFinder> finder;
    std::unique_ptr<TEventSource> events;
    TAnimationList animations;
    bool started = false;
};
