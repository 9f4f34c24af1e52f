#pragma once

#include "Skype.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTimer>
#include <memory>

class QDBusServiceWatcher;
class TSkypeDBusClient;

// The object the VoIP client calls for every notification. Calls from anyone but
// the current owner of the client's service name are ignored.
class TSkypeNotifyReceiver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.Skype.API.Client")
public:
    explicit TSkypeNotifyReceiver(TSkypeDBusClient& client);

public slots:
    Q_NOREPLY void Notify(const QString& notification);

private:
    TSkypeDBusClient& client;
};

// ISkype over the client's Desktop API text protocol on a D-Bus connection
// (normally the session bus).
class TSkypeDBusClient : public ISkype
{
    Q_OBJECT
public:
    // applicationName: the name the program announces with NAME.
    explicit TSkypeDBusClient(const QDBusConnection& connection, const QString& applicationName,
                              QObject* parent = nullptr);
    ~TSkypeDBusClient() override;

    // True when the bus answered; false means no session bus can be reached.
    bool IsBusConnected() const { return connection.isConnected(); }

    // Sends one command and returns the client's reply. Throws ESkypeError on
    // a transport failure or an "ERROR <n> <text>" reply.
    QString Invoke(const QString& command);
    // Sends "GET <what>" and returns the value after the echoed "<what>" part.
    QString GetValue(const QString& what, const QString& echoed);

    void SetTimeout(int milliseconds) override { timeoutMs = milliseconds; }
    void Attach(int protocol, bool wait) override;
    int AttachmentStatus() const override { return attachmentStatus; }
    int ConnectionStatus() override;
    QString CurrentUserHandle() override;
    QString Version() override;
    int CurrentUserStatus() override;
    void SetCurrentUserStatus(int status) override;
    std::unique_ptr<IUser> CurrentUser() override;
    std::unique_ptr<IUser> User(const QString& handle) override;
    QString UserStatusToText(int status) override;
    QList<int> ActiveCalls() override;
    std::unique_ptr<ICall> Call(int id) override;
    std::unique_ptr<ICall> PlaceCall(const QStringList& targets) override;
    void SendMessage(const QString& handle, const QString& text) override;
    std::unique_ptr<IApplication> Application(const QString& name) override;
    IClient& Client() override;
    QStringList FocusedContacts() override;
    bool SilentMode() override;
    void SetSilentMode(bool on) override;
    void ClearChatHistory() override;
    void ClearVoicemailHistory() override;

protected:
    // One command to the client and its reply text; throws ESkypeError when the
    // bus fails. The replies and notifications can be driven without a bus
    // through this, AssumeAttached and HandleNotification (the parser fuzzer does).
    virtual QString Exchange(const QString& command);
    // As if attached to the client owning busName.
    void AssumeAttached(const QString& busName);
    // A notification from sender; dropped unless sender is the attached client.
    void HandleNotification(const QString& sender, const QString& notification);

private:
    friend class TSkypeNotifyReceiver;
    friend class TDBusSkypeClientControl;

    void HandleNameReply(const QDBusMessage& reply);
    void OnServiceOwnerChanged(const QString& newOwner);
    void SetAttachmentStatus(int status);
    QDBusMessage MakeInvoke(const QString& command) const;
    QString ServiceOwner() const;

    QDBusConnection connection;
    QString applicationName;
    TSkypeNotifyReceiver receiver;
    QDBusServiceWatcher* serviceWatcher = nullptr;
    std::unique_ptr<IClient> client;
    QTimer pendingTimer;
    int timeoutMs = 25000;
    int protocolVersion = 8;
    int attachmentStatus = -1;
    bool attaching = false;
    // Unique bus name of the client we are attached to.
    QString clientBusName;
};
