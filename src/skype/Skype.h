#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

// The program's view of its VoIP client: the operations and events it uses, and
// the objects those operations hand out. Every call runs on the main thread and
// every event is delivered there. A failing call throws ESkypeError.

class ESkypeError : public std::runtime_error
{
public:
    ESkypeError(int code, const QString& text) : std::runtime_error(text.toStdString()), errorCode(code) {}
    int Code() const { return errorCode; }

private:
    int errorCode;
};

class ICall
{
public:
    virtual ~ICall() = default;
    virtual int Id() const = 0;
    virtual QString PartnerHandle() = 0;
    virtual int Type() = 0;
    virtual int Status() = 0;
    virtual int Duration() = 0;
    // Handles of the conference's other participants.
    virtual QStringList Participants() = 0;
    virtual int ConferenceId() = 0;
    virtual void Join(int conferenceId) = 0;
    // deviceType: 0 sound card, 1 port; an empty value removes the device.
    virtual void SetCaptureMicDevice(int deviceType, const QString& value) = 0;
    virtual void SetInputDevice(int deviceType, const QString& value) = 0;
    virtual void SetOutputDevice(int deviceType, const QString& value) = 0;
};

class IUser
{
public:
    virtual ~IUser() = default;
    virtual QString Handle() const = 0;
    virtual QString FullName() = 0;
    virtual QString MoodText() = 0;
    virtual bool IsSkypeOut() = 0;
};

class IClient
{
public:
    virtual ~IClient() = default;
    virtual bool IsRunning() = 0;
    virtual void Start(bool minimized, bool noSplash) = 0;
    virtual void Minimize() = 0;
    virtual void OpenProfile() = 0;
    virtual void OpenConference() = 0;
    virtual void OpenSearch() = 0;
    virtual void OpenBlockedUsers() = 0;
    virtual void OpenImportContacts() = 0;
    virtual void OpenVideoTest() = 0;
};

class IApplicationStream
{
public:
    virtual ~IApplicationStream() = default;
    // "<partner>:<n>"
    virtual QString Handle() const = 0;
    virtual QString PartnerHandle() const = 0;
    // Bytes waiting to be read (each waiting text counts one more for its end).
    virtual int DataLength() = 0;
    // The next text written by the partner.
    virtual QByteArray Read() = 0;
    virtual void Write(const QByteArray& text) = 0;
    virtual void Disconnect() = 0;
};

using ApplicationStreamList = QList<std::shared_ptr<IApplicationStream>>;

class IApplication
{
public:
    virtual ~IApplication() = default;
    virtual QString Name() const = 0;
    virtual void Create() = 0;
    virtual void Delete() = 0;
    virtual void Connect(const QString& userHandle, bool waitConnected) = 0;
    virtual ApplicationStreamList Streams() = 0;
};

class ISkype : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void SetTimeout(int milliseconds) = 0;
    // Requests attachment; the outcome comes as AttachmentStatus events.
    virtual void Attach(int protocol, bool wait) = 0;
    virtual int AttachmentStatus() const = 0;
    virtual int ConnectionStatus() = 0;
    virtual QString CurrentUserHandle() = 0;
    virtual QString Version() = 0;
    virtual int CurrentUserStatus() = 0;
    virtual void SetCurrentUserStatus(int status) = 0;
    virtual std::unique_ptr<IUser> CurrentUser() = 0;
    virtual std::unique_ptr<IUser> User(const QString& handle) = 0;
    virtual QString UserStatusToText(int status) = 0;
    virtual QList<int> ActiveCalls() = 0;
    // Throws when the client knows no call of that id.
    virtual std::unique_ptr<ICall> Call(int id) = 0;
    // One to four target handles.
    virtual std::unique_ptr<ICall> PlaceCall(const QStringList& targets) = 0;
    virtual void SendMessage(const QString& handle, const QString& text) = 0;
    virtual std::unique_ptr<IApplication> Application(const QString& name) = 0;
    virtual IClient& Client() = 0;
    virtual QStringList FocusedContacts() = 0;
    virtual bool SilentMode() = 0;
    virtual void SetSilentMode(bool on) = 0;
    virtual void ClearChatHistory() = 0;
    virtual void ClearVoicemailHistory() = 0;

signals:
    void AttachmentStatusChanged(int status);
    void ConnectionStatusChanged(int status);
    void OnlineStatusChanged(const QString& userHandle, int status);
    void CallStatusChanged(int callId, int status);
    void UserMoodChanged(const QString& userHandle, const QString& moodText);
    void ContactsFocused(const QString& userHandle);
    void ApplicationConnecting(const QString& applicationName, const QStringList& userHandles);
    // Stream handles ("<partner>:<n>") of the application's current streams.
    void ApplicationStreams(const QString& applicationName, const QStringList& streamHandles);
    // Streams that hold data to read.
    void ApplicationReceiving(const QString& applicationName, const QStringList& streamHandles);
};
