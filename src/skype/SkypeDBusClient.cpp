/*
 * Drives the VoIP client's Desktop API over D-Bus: each command is one text passed to the client's
 * Invoke method, and the answer is one text that the helpers here check for "ERROR" and for the
 * echoed request before the value is read. The call, user, application and stream classes each
 * hold a reference to TSkypeDBusClient and turn each of their methods into one or more such
 * commands, reading nothing ahead. Attachment runs in stages: Attach sends NAME, HandleNameReply
 * then sends PROTOCOL, and only a success status lets HandleNotification turn the client's Notify
 * calls, which reach the exported TSkypeNotifyReceiver, into signals. A change of the service
 * name's owner resets attachment and reports whether a client is there to attach to.
 */
#include "SkypeDBusClient.h"

#include "SkypeConstants.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QRegularExpression>

using namespace SkypeApi;

namespace {

// "ERROR <n> <text>" -> thrown error.
void ThrowIfError(const QString& reply)
{
    // Both "ERROR <rest>" and a bare "ERROR" count as errors; any other reply returns untouched
    // and is left for the caller to read.
    if (!reply.startsWith(QLatin1String("ERROR ")) && reply != QLatin1String("ERROR"))
        return;
    // Skips "ERROR "; a bare "ERROR" leaves an empty rest.
    const QString rest = reply.mid(6);
    const qsizetype blank = rest.indexOf(' ');
    bool isNumber = false;
    // The code is the first word of the rest, so "ERROR 68 denied" throws code 68; an empty or
    // non-numeric first word throws -1. The whole reply becomes the message.
    const int code = rest.left(blank < 0 ? rest.size() : blank).toInt(&isNumber);
    throw ESkypeError(isNumber ? code : -1, reply);
}

// The part of a reply after "<echoed> "; throws when the reply does not echo.
QString ValueAfter(const QString& reply, const QString& echoed)
{
    // A reply equal to the echo holds an empty value; "CURRENTUSERHANDLE alice" read against
    // "CURRENTUSERHANDLE" gives "alice".
    if (reply == echoed)
        return {};
    if (!reply.startsWith(echoed + ' '))
        throw ESkypeError(-1, QStringLiteral("unexpected reply to %1: %2").arg(echoed, reply));
    return reply.mid(echoed.size() + 1);
}

int ToInt(const QString& text)
{
    bool isNumber = false;
    // Surrounding blanks are allowed, so " 12" gives 12; an empty or non-numeric text throws
    // instead of yielding 0.
    const int value = text.trimmed().toInt(&isNumber);
    if (!isNumber)
        throw ESkypeError(-1, QStringLiteral("not a number: %1").arg(text));
    return value;
}

int ToCode(const QStringList& table, const QString& word)
{
    // CodeOf trims and upper-cases, so "online" gives 1 in the user status table; a word absent
    // from the table throws instead of returning -1.
    const int code = CodeOf(table, word);
    if (code < 0)
        throw ESkypeError(-1, QStringLiteral("unknown word: %1").arg(word));
    return code;
}

// Values inside PORT="..." and SOUNDCARD="..." cannot hold quotes.
QString QuotedDeviceValue(const QString& value)
{
    // An empty value passes and becomes "", which is how ICall's device setters remove a device.
    if (value.contains('"') || value.contains('\n'))
        throw ESkypeError(-1, QStringLiteral("invalid device value"));
    return '"' + value + '"';
}

// Every getter sends a fresh "GET CALL <id> <property>", so nothing is cached and any getter
// throws once the client no longer knows the call.
class TDBusCall : public ICall
{
public:
    // object, "CALL <id>", is the prefix shared by the GET, SET and ALTER commands.
    TDBusCall(TSkypeDBusClient& client, int id) : client(client), id(id), object(QStringLiteral("CALL %1").arg(id)) {}

    int Id() const override { return id; }
    QString PartnerHandle() override { return Get("PARTNER_HANDLE"); }
    int Type() override { return ToCode(kCallTypeWords, Get("TYPE")); }
    int Status() override { return ToCode(kCallStatusWords, Get("STATUS")); }
    int Duration() override { return ToInt(Get("DURATION")); }
    int ConferenceId() override { return ToInt(Get("CONF_ID")); }
    QStringList Participants() override
    {
        QStringList handles;
        // The count is read first, then each index is asked for in its own command; entries whose
        // first word is empty are skipped, so the list can be shorter than the count.
        const int count = ToInt(Get("CONF_PARTICIPANTS_COUNT"));
        for (int index = 0; index < count; ++index) {
            const QString entry = Get(QStringLiteral("CONF_PARTICIPANT %1").arg(index));
            // Keeps only the text before the first blank of the entry.
            const QString handle = entry.section(' ', 0, 0);
            if (!handle.isEmpty())
                handles.append(handle);
        }
        return handles;
    }
    void Join(int conferenceId) override
    {
        client.Invoke(QStringLiteral("SET %1 JOIN_CONFERENCE %2").arg(object).arg(conferenceId));
    }
    void SetCaptureMicDevice(int deviceType, const QString& value) override
    {
        Alter("SET_CAPTURE_MIC", deviceType, value);
    }
    void SetInputDevice(int deviceType, const QString& value) override { Alter("SET_INPUT", deviceType, value); }
    void SetOutputDevice(int deviceType, const QString& value) override { Alter("SET_OUTPUT", deviceType, value); }

private:
    // The echo expected is the text requested, so the reply must begin "CALL <id> <property> ".
    QString Get(const QString& property) { return client.GetValue(object + ' ' + property, object + ' ' + property); }
    void Alter(const char* action, int deviceType, const QString& value)
    {
        // Any type other than kDevicePort, kDeviceSoundCard or not, selects SOUNDCARD.
        const QString device = deviceType == kDevicePort ? QStringLiteral("PORT") : QStringLiteral("SOUNDCARD");
        // For example an input sound card "default" on call 12 sends ALTER CALL 12 SET_INPUT
        // SOUNDCARD="default".
        client.Invoke(QStringLiteral("ALTER %1 %2 %3=%4").arg(object, action, device, QuotedDeviceValue(value)));
    }

    TSkypeDBusClient& client;
    int id;
    QString object;
};

// Only the handle is kept; full name and mood are fetched anew on each call, and IsSkypeOut is
// decided from the handle's form without asking the client.
class TDBusUser : public IUser
{
public:
    TDBusUser(TSkypeDBusClient& client, const QString& handle) : client(client), handle(handle) {}
    QString Handle() const override { return handle; }
    QString FullName() override { return Get("FULLNAME"); }
    QString MoodText() override { return Get("MOOD_TEXT"); }
    bool IsSkypeOut() override { return IsPhoneNumberHandle(handle); }

private:
    QString Get(const char* property)
    {
        const QString what = QStringLiteral("USER %1 %2").arg(handle, property);
        return client.GetValue(what, what);
    }
    TSkypeDBusClient& client;
    QString handle;
};

class TDBusApplicationStream : public IApplicationStream
{
public:
    // The stream is named by its handle "<partner>:<n>" within the named application.
    TDBusApplicationStream(TSkypeDBusClient& client, const QString& application, const QString& handle)
        : client(client), application(application), handle(handle)
    {
    }
    QString Handle() const override { return handle; }
    // The partner is the text before the first colon, so "alice:2" gives "alice".
    QString PartnerHandle() const override { return handle.section(':', 0, 0); }
    int DataLength() override
    {
        // The RECEIVED value lists "<stream>=<bytes>" entries separated by blanks; the number for
        // this stream is returned, or 0 when it is not listed. For "alice:1=12 bob:2=40", stream
        // "bob:2" gives 40.
        const QString what = QStringLiteral("APPLICATION %1 RECEIVED").arg(application);
        const QString value = client.GetValue(what, what);
        for (const QString& entry : value.split(' ', Qt::SkipEmptyParts)) {
            // The count is everything after the first '=', and ToInt throws when it is not a
            // number.
            if (entry.section('=', 0, 0) == handle)
                return ToInt(entry.section('=', 1));
        }
        return 0;
    }
    QByteArray Read() override
    {
        const QString command = QStringLiteral("ALTER APPLICATION %1 READ %2").arg(application, handle);
        // The reply echoes the READ command and then the text; ValueAfter strips the echo, and an
        // exact echo means an empty text.
        const QString reply = client.Invoke(command);
        return ValueAfter(reply, command).toUtf8();
    }
    void Write(const QByteArray& text) override
    {
        // The text goes out as UTF-8 after the handle and one blank, so an empty text still sends
        // a command ending in that blank.
        if (text.contains('\0'))
            throw ESkypeError(-1, QStringLiteral("a stream text cannot hold a zero byte"));
        client.Invoke(QStringLiteral("ALTER APPLICATION %1 WRITE %2 ").arg(application, handle) +
                      QString::fromUtf8(text));
    }
    void Disconnect() override
    {
        // Only the error check is applied to the reply.
        client.Invoke(QStringLiteral("ALTER APPLICATION %1 DISCONNECT %2").arg(application, handle));
    }

private:
    TSkypeDBusClient& client;
    QString application;
    QString handle;
};

class TDBusApplication : public IApplication
{
public:
    TDBusApplication(TSkypeDBusClient& client, const QString& name) : client(client), name(name) {}
    QString Name() const override { return name; }
    // Create and Delete send one command each; the reply is only checked for ERROR.
    void Create() override { client.Invoke(QStringLiteral("CREATE APPLICATION %1").arg(name)); }
    void Delete() override { client.Invoke(QStringLiteral("DELETE APPLICATION %1").arg(name)); }
    void Connect(const QString& userHandle, bool) override
    {
        // The handle must be one word, since a blank would end it within the command.
        if (userHandle.isEmpty() || userHandle.contains(' '))
            throw ESkypeError(-1, QStringLiteral("invalid user handle"));
        client.Invoke(QStringLiteral("ALTER APPLICATION %1 CONNECT %2").arg(name, userHandle));
    }
    ApplicationStreamList Streams() override
    {
        const QString what = QStringLiteral("APPLICATION %1 STREAMS").arg(name);
        ApplicationStreamList streams;
        // The STREAMS value is a blank-separated list of stream handles; an empty value gives an
        // empty list, and each handle gets a new object bound to this application's name.
        for (const QString& handle : client.GetValue(what, what).split(' ', Qt::SkipEmptyParts))
            streams.append(std::make_shared<TDBusApplicationStream>(client, name, handle));
        return streams;
    }

private:
    TSkypeDBusClient& client;
    QString name;
};

} // namespace

// IsRunning is true while any bus name owns the service; every other action is one command.
class TDBusSkypeClientControl : public IClient
{
public:
    explicit TDBusSkypeClientControl(TSkypeDBusClient& client) : client(client) {}
    bool IsRunning() override { return !client.ServiceOwner().isEmpty(); }
    // Starting goes through the bus's service activation.
    void Start(bool, bool) override
    {
        // Starting asks the session bus to activate the service name; a missing bus interface or a
        // failed activation throws.
        QDBusConnectionInterface* bus = client.connection.interface();
        if (!bus)
            throw ESkypeError(-1, QStringLiteral("no session bus"));
        const QDBusReply<void> reply = bus->startService(kServiceName);
        if (!reply.isValid())
            throw ESkypeError(-1, reply.error().message());
    }
    // Each of these sends one fixed command and only checks the reply for ERROR.
    void Minimize() override { client.Invoke(QStringLiteral("MINIMIZE")); }
    void OpenProfile() override { client.Invoke(QStringLiteral("OPEN PROFILE")); }
    void OpenConference() override { client.Invoke(QStringLiteral("OPEN CONFERENCE")); }
    void OpenSearch() override { client.Invoke(QStringLiteral("OPEN SEARCH")); }
    void OpenBlockedUsers() override { client.Invoke(QStringLiteral("OPEN BLOCKEDUSERS")); }
    void OpenImportContacts() override { client.Invoke(QStringLiteral("OPEN IMPORTCONTACTS")); }
    void OpenVideoTest() override { client.Invoke(QStringLiteral("OPEN VIDEOTEST")); }

private:
    TSkypeDBusClient& client;
};

TSkypeNotifyReceiver::TSkypeNotifyReceiver(TSkypeDBusClient& client) : client(client) {}

void TSkypeNotifyReceiver::Notify(const QString& notification)
{
    // The sender is the caller's unique bus name only when the call came over D-Bus; otherwise it
    // is empty, which HandleNotification drops.
    client.HandleNotification(calledFromDBus() ? message().service() : QString(), notification);
}

TSkypeDBusClient::TSkypeDBusClient(const QDBusConnection& connection, const QString& applicationName, QObject* parent)
    : ISkype(parent), connection(connection), applicationName(applicationName), receiver(*this),
      client(std::make_unique<TDBusSkypeClientControl>(*this))
{
    // If NAME is still unanswered when this one-shot timer fires, the status becomes pending
    // authorization; the reply later replaces it.
    pendingTimer.setSingleShot(true);
    connect(&pendingTimer, &QTimer::timeout, this, [this] {
        if (attaching)
            SetAttachmentStatus(kAttachPendingAuthorization);
    });
    // Without a connected bus nothing is exported or watched: Attach then reports not available
    // and every command throws.
    if (!this->connection.isConnected())
        return;
    // ExportAllSlots makes the receiver's Notify slot callable by the client at kNotifyPath.
    this->connection.registerObject(kNotifyPath, kNotifyInterface, &receiver, QDBusConnection::ExportAllSlots);
    // Owner changes of the service name, arrivals and departures, go to OnServiceOwnerChanged.
    serviceWatcher =
        new QDBusServiceWatcher(kServiceName, this->connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { OnServiceOwnerChanged(newOwner); });
}

TSkypeDBusClient::~TSkypeDBusClient()
{
    if (connection.isConnected())
        connection.unregisterObject(kNotifyPath);
}

// The unique name owning the service, or empty with no bus interface, no owner, or a failed query.
QString TSkypeDBusClient::ServiceOwner() const
{
    QDBusConnectionInterface* bus = connection.interface();
    if (!bus)
        return {};
    const QDBusReply<QString> owner = bus->serviceOwner(kServiceName);
    return owner.isValid() ? owner.value() : QString();
}

QDBusMessage TSkypeDBusClient::MakeInvoke(const QString& command) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kCommandPath, kCommandInterface, kInvokeMethod);
    call << command;
    return call;
}

// Blocks for up to timeoutMs; an error reply, or a reply with no arguments, throws with the bus's
// error text or "no reply". Only the first argument is read.
QString TSkypeDBusClient::Exchange(const QString& command)
{
    if (!connection.isConnected())
        throw ESkypeError(-1, QStringLiteral("no session bus"));
    const QDBusMessage reply = connection.call(MakeInvoke(command), QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw ESkypeError(-1, reply.errorMessage().isEmpty() ? QStringLiteral("no reply") : reply.errorMessage());
    return reply.arguments().constFirst().toString();
}

// The full reply, echo included, is returned; callers strip the echo themselves, as GetValue does.
QString TSkypeDBusClient::Invoke(const QString& command)
{
    const QString text = Exchange(command);
    ThrowIfError(text);
    return text;
}

// Marks the client at busName as attached with no NAME or PROTOCOL exchange, ending any attach in
// progress.
void TSkypeDBusClient::AssumeAttached(const QString& busName)
{
    pendingTimer.stop();
    attaching = false;
    clientBusName = busName;
    SetAttachmentStatus(kAttachSuccess);
}

// what and echoed differ only for FocusedContacts, where GET CONTACTS_FOCUSED is answered
// "CONTACTS FOCUSED ...".
QString TSkypeDBusClient::GetValue(const QString& what, const QString& echoed)
{
    return ValueAfter(Invoke(QStringLiteral("GET ") + what), echoed);
}

void TSkypeDBusClient::SetAttachmentStatus(int status)
{
    // Emits only on a change, so a repeated status gives one signal.
    if (status == attachmentStatus)
        return;
    attachmentStatus = status;
    emit AttachmentStatusChanged(status);
}

void TSkypeDBusClient::Attach(int protocol, bool wait)
{
    // A second Attach while one runs, or once attached, does nothing.
    if (attaching || attachmentStatus == kAttachSuccess)
        return;
    protocolVersion = protocol;
    const QString owner = connection.isConnected() ? ServiceOwner() : QString();
    if (owner.isEmpty()) {
        SetAttachmentStatus(kAttachNotAvailable);
        return;
    }
    // Notifications are later accepted only from this unique name.
    clientBusName = owner;
    attaching = true;
    const QDBusMessage nameCommand = MakeInvoke(QStringLiteral("NAME ") + applicationName);
    if (wait) {
        // The blocking path handles the reply at once; the pending timer never starts, so pending
        // authorization is never reported.
        HandleNameReply(connection.call(nameCommand, QDBus::Block, timeoutMs));
        return;
    }
    pendingTimer.start(kAttachPendingAfterMs);
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(nameCommand, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        // The watcher is freed after this handler returns.
        finished->deleteLater();
        HandleNameReply(finished->reply());
    });
}

void TSkypeDBusClient::HandleNameReply(const QDBusMessage& reply)
{
    // Stopping the timer first keeps a late timeout from setting pending after the outcome is
    // known.
    pendingTimer.stop();
    attaching = false;
    const QString text = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                             ? reply.arguments().constFirst().toString()
                             : QString();
    if (text == QLatin1String("OK")) {
        try {
            // After NAME is granted, the protocol must be confirmed with a reply starting
            // "PROTOCOL "; any error or other reply leaves the client not available.
            const QString protocolReply = Invoke(QStringLiteral("PROTOCOL %1").arg(protocolVersion));
            if (!protocolReply.startsWith(QLatin1String("PROTOCOL ")))
                throw ESkypeError(-1, protocolReply);
        } catch (const ESkypeError&) {
            SetAttachmentStatus(kAttachNotAvailable);
            return;
        }
        SetAttachmentStatus(kAttachSuccess);
        return;
    }
    // An access-denied error means the user refused; any other text, including the empty one left
    // by a bus error or timeout, means not available.
    if (text.startsWith(QStringLiteral("ERROR %1").arg(kErrorAccessDenied)))
        SetAttachmentStatus(kAttachRefused);
    else
        SetAttachmentStatus(kAttachNotAvailable); // nobody signed in, or no answer
}

void TSkypeDBusClient::OnServiceOwnerChanged(const QString& newOwner)
{
    pendingTimer.stop();
    attaching = false;
    // Forgetting the bus name drops notifications until Attach succeeds again with the new owner.
    clientBusName.clear();
    // A client that comes (back) can be attached to; one that leaves is gone.
    SetAttachmentStatus(newOwner.isEmpty() ? kAttachNotAvailable : kAttachApiAvailable);
}

void TSkypeDBusClient::HandleNotification(const QString& sender, const QString& notification)
{
    // Notifications count only while attached and only from the client's remembered unique name.
    if (attachmentStatus != kAttachSuccess || sender.isEmpty() || sender != clientBusName)
        return;
    // Split on single blanks; the list always has a first word, empty when the notification is.
    const QStringList words = notification.split(' ');
    const QString& kind = words.constFirst();
    try {
        if (kind == QLatin1String("CONNSTATUS") && words.size() >= 2) {
            emit ConnectionStatusChanged(ToCode(kConnectionStatusWords, words.at(1)));
        } else if (kind == QLatin1String("USERSTATUS") && words.size() >= 2) {
            // USERSTATUS concerns the current user, whose handle costs an extra GET that can throw
            // and drop the notification.
            emit OnlineStatusChanged(CurrentUserHandle(), ToCode(kUserStatusWords, words.at(1)));
        } else if (kind == QLatin1String("CALL") && words.size() >= 4 && words.at(2) == QLatin1String("STATUS")) {
            // "CALL 12 STATUS INPROGRESS" emits CallStatusChanged(12, 5).
            emit CallStatusChanged(ToInt(words.at(1)), ToCode(kCallStatusWords, words.at(3)));
        } else if (kind == QLatin1String("USER") && words.size() >= 3 && words.at(2) == QLatin1String("ONLINESTATUS")) {
            // A missing fourth word gives an empty status, which ToCode rejects, so the
            // notification is dropped.
            emit OnlineStatusChanged(words.at(1), ToCode(kUserStatusWords, words.value(3)));
        } else if (kind == QLatin1String("USER") && words.size() >= 3 && words.at(2) == QLatin1String("MOOD_TEXT")) {
            // The mood is everything after the third blank, inner blanks kept.
            emit UserMoodChanged(words.at(1), notification.section(' ', 3));
        } else if (kind == QLatin1String("CONTACTS") && words.value(1) == QLatin1String("FOCUSED")) {
            emit ContactsFocused(words.value(2));
        } else if (kind == QLatin1String("APPLICATION") && words.size() >= 3) {
            const QString& name = words.at(1);
            const QString& event = words.at(2);
            // Drops empty items that doubled blanks leave.
            const QStringList items = words.mid(3).filter(QRegularExpression(QStringLiteral(".+")));
            if (event == QLatin1String("CONNECTING")) {
                emit ApplicationConnecting(name, items);
            } else if (event == QLatin1String("STREAMS")) {
                emit ApplicationStreams(name, items);
            } else if (event == QLatin1String("RECEIVED")) {
                QStringList streams;
                // "alice:1=12" keeps only "alice:1"; the byte counts are left for DataLength to
                // ask.
                for (const QString& item : items)
                    streams.append(item.section('=', 0, 0));
                emit ApplicationReceiving(name, streams);
            }
        }
    } catch (const ESkypeError&) {
        // A notification we cannot read is dropped; the next one stands alone.
    }
}

// These read a status word and turn it into its table code; a word outside the table throws.
int TSkypeDBusClient::ConnectionStatus()
{
    return ToCode(kConnectionStatusWords, GetValue(QStringLiteral("CONNSTATUS"), QStringLiteral("CONNSTATUS")));
}

QString TSkypeDBusClient::CurrentUserHandle()
{
    return GetValue(QStringLiteral("CURRENTUSERHANDLE"), QStringLiteral("CURRENTUSERHANDLE"));
}

QString TSkypeDBusClient::Version()
{
    return GetValue(QStringLiteral("SKYPEVERSION"), QStringLiteral("SKYPEVERSION"));
}

int TSkypeDBusClient::CurrentUserStatus()
{
    return ToCode(kUserStatusWords, GetValue(QStringLiteral("USERSTATUS"), QStringLiteral("USERSTATUS")));
}

void TSkypeDBusClient::SetCurrentUserStatus(int status)
{
    // The code must index kUserStatusWords; 2 sends SET USERSTATUS AWAY.
    if (status < 0 || status >= kUserStatusWords.size())
        throw ESkypeError(-1, QStringLiteral("invalid user status"));
    Invoke(QStringLiteral("SET USERSTATUS ") + kUserStatusWords.at(status));
}

std::unique_ptr<IUser> TSkypeDBusClient::CurrentUser()
{
    // The handle is read once; the user's other properties are fetched when asked.
    return std::make_unique<TDBusUser>(*this, CurrentUserHandle());
}

std::unique_ptr<IUser> TSkypeDBusClient::User(const QString& handle)
{
    // No command is sent, so an unknown handle fails only on its first property read.
    return std::make_unique<TDBusUser>(*this, handle);
}

QString TSkypeDBusClient::UserStatusToText(int status)
{
    // Answered from the local table; codes outside it give "Unknown".
    return status >= 0 && status < kUserStatusTexts.size() ? kUserStatusTexts.at(status) : QStringLiteral("Unknown");
}

QList<int> TSkypeDBusClient::ActiveCalls()
{
    const QString reply = Invoke(QStringLiteral("SEARCH ACTIVECALLS"));
    QList<int> ids;
    // "CALLS 12, 15" gives 12 and 15; a bare "CALLS" gives an empty list.
    for (const QString& item : ValueAfter(reply.trimmed(), QStringLiteral("CALLS")).split(',', Qt::SkipEmptyParts)) {
        if (!item.trimmed().isEmpty())
            ids.append(ToInt(item));
    }
    return ids;
}

std::unique_ptr<ICall> TSkypeDBusClient::Call(int id)
{
    auto call = std::make_unique<TDBusCall>(*this, id);
    // Reading the status makes an unknown id throw now rather than on later use.
    call->Status(); // an unknown id fails here, as the client reports it
    return call;
}

std::unique_ptr<ICall> TSkypeDBusClient::PlaceCall(const QStringList& targets)
{
    if (targets.isEmpty() || targets.size() > kMaxCallTargets)
        throw ESkypeError(-1, QStringLiteral("a call takes one to four targets"));
    for (const QString& target : targets) {
        // Blanks and commas separate targets in the command, so a target holding either is
        // refused.
        if (target.isEmpty() || target.contains(' ') || target.contains(','))
            throw ESkypeError(-1, QStringLiteral("invalid call target"));
    }
    // Two targets send "CALL alice, bob"; the reply's second word is the new call's id.
    const QString reply = Invoke(QStringLiteral("CALL ") + targets.join(QStringLiteral(", ")));
    const QStringList words = reply.split(' ');
    if (words.size() < 2 || words.at(0) != QLatin1String("CALL"))
        throw ESkypeError(-1, QStringLiteral("unexpected reply: %1").arg(reply));
    return std::make_unique<TDBusCall>(*this, ToInt(words.at(1)));
}

void TSkypeDBusClient::SendMessage(const QString& handle, const QString& text)
{
    if (handle.isEmpty() || handle.contains(' '))
        throw ESkypeError(-1, QStringLiteral("invalid user handle"));
    // The handle is one word; the text may hold blanks, as it ends the command.
    Invoke(QStringLiteral("MESSAGE %1 %2").arg(handle, text));
}

std::unique_ptr<IApplication> TSkypeDBusClient::Application(const QString& name)
{
    // No command is sent; the application exists on the client only after Create.
    return std::make_unique<TDBusApplication>(*this, name);
}

IClient& TSkypeDBusClient::Client()
{
    // The same control object, owned by this client, is returned each time.
    return *client;
}

QStringList TSkypeDBusClient::FocusedContacts()
{
    // The value is a blank-separated list of handles; empty gives an empty list.
    return GetValue(QStringLiteral("CONTACTS_FOCUSED"), QStringLiteral("CONTACTS FOCUSED"))
        .split(' ', Qt::SkipEmptyParts);
}

bool TSkypeDBusClient::SilentMode()
{
    // Any value other than "ON" reads as off.
    return GetValue(QStringLiteral("SILENT_MODE"), QStringLiteral("SILENT_MODE")) == QLatin1String("ON");
}

void TSkypeDBusClient::SetSilentMode(bool on)
{
    // Sends SET SILENT_MODE ON or OFF.
    Invoke(QStringLiteral("SET SILENT_MODE ") + (on ? "ON" : "OFF"));
}

void TSkypeDBusClient::ClearChatHistory()
{
    // Only an ERROR reply makes this throw; the rest of the reply is not read.
    Invoke(QStringLiteral("CLEAR CHATHISTORY"));
}

void TSkypeDBusClient::ClearVoicemailHistory()
{
    // As for chats, only an ERROR reply throws.
    Invoke(QStringLiteral("CLEAR VOICEMAILHISTORY"));
}
