#pragma once

#include "Skype.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <memory>

class TEventManager;
class IPartnerStreams;

// The program's single link to the VoIP client. It owns the automation
// interface, attaches, turns the client's events into hub messages and offers
// the operations the rest of the program uses. Guarded operations do nothing
// (or give their default) unless attached; no client error escapes them.
class TSkypeManager : public QObject
{
    Q_OBJECT
public:
    // hub: where the events go. Requests attachment at once.
    TSkypeManager(std::unique_ptr<ISkype> skype, TEventManager& hub, QObject* parent = nullptr);
    ~TSkypeManager() override;

    // The process's manager: the first one created and still alive.
    static TSkypeManager* Instance();
    // A manager on the bus (the session bus in the program); null when the bus
    // cannot be reached.
    static std::unique_ptr<TSkypeManager> CreateSkypeManager(const QDBusConnection& bus, TEventManager& hub);

    // The registry that gets the app-to-app events (the partner feature's);
    // while none is set the standing registry gets them, and with neither
    // they are dropped.
    void SetPartnerMgr(IPartnerStreams* partners);
    void SetStandingPartnerMgr(IPartnerStreams* partners) { standingPartners = partners; }
    ISkype& Skype() { return *skype; }

    void RequestAttach();
    bool IsAttached() const;
    int GetAttachmentStatus() const;
    int GetConnectionStatus();
    QString GetCurrentUserHandle();
    QString GetCurrentUserFullName();
    QString GetCurrentUserMood();
    int GetCurrentUserStatus();
    QString UserStatusToText(int status);
    void SetUserStatus(int status);
    int GetActiveCallCount();
    // Id of active call number 1, 0 when none.
    int GetFirstActiveCallId();
    int GetFirstActiveCallDuration();
    int GetCallType(int callId);
    int GetCallStatus(int callId);
    // The call object, or null when not attached or the client knows no such call.
    std::unique_ptr<ICall> GetCall(int callId);
    void CallContacts(const QString& handles);
    void SendChatMessage(const QString& handle, const QString& text);
    QString GetFocusedContact();

    bool IsClientRunning();
    // Starts the client when it does not run; errors reach the caller.
    void StartSkype();
    void MinimizeSkype();
    void OpenProfile();
    void OpenConference();
    void OpenFindContact();
    void OpenBlockContact();
    void OpenImportContacts();
    void OpenVideoTest();
    void ToggleSilentMode();
    void ClearChatHistory();
    void ClearVoicemailHistory();

    void CreateApplication();
    void DeleteApplication();
    void ConnectPartner(const QString& handle);
    void DisconnectStreams();

private:
    void OnAttachmentStatus(int status);
    void OnOnlineStatus(const QString& userHandle, int status);
    void OnApplicationConnecting(const QString& name, const QStringList& users);
    void OnApplicationStreams(const QString& name, const QStringList& streams);
    void OnApplicationReceiving(const QString& name, const QStringList& streams);
    IPartnerStreams* Partners() const;
    qintptr Send(int message, qintptr wParam = 0, qintptr lParam = 0);
    // Runs a client call when attached; any client error gives the fallback.
    template <typename Result, typename Call> Result Guarded(Result fallback, Call call);

    std::unique_ptr<ISkype> skype;
    QPointer<TEventManager> hub;
    IPartnerStreams* partners = nullptr;
    IPartnerStreams* standingPartners = nullptr;
};
