/*
 * Wraps an ISkype automation interface. The constructor wires the interface's signals to handlers
 * that forward them to the hub as messages through Send, then requests attachment. Most operations
 * run through Guarded, which returns a fallback unless the attachment status is success, and which
 * turns any exception from the client into that fallback. App-to-app events go to the registry
 * that Partners picks: the one set with SetPartnerMgr, otherwise the standing one, otherwise they
 * are dropped. The first manager constructed becomes the process instance and stops being it only
 * when that same object is destroyed.
 */
#include "SkypeManager.h"

#include "PartnerStreams.h"
#include "SkypeConstants.h"
#include "SkypeDBusClient.h"
#include "hub/EventManager.h"
#include "hub/HubMessages.h"

#include "app/Utils.h"

using namespace SkypeApi;

namespace {
// Process-wide instance. It is set by the first constructor that finds it null and cleared only by
// that manager's destructor, so a later manager never replaces it.
TSkypeManager* processManager = nullptr;
} // namespace

TSkypeManager::TSkypeManager(std::unique_ptr<ISkype> client, TEventManager& eventManager, QObject* parent)
    : QObject(parent), skype(std::move(client)), hub(&eventManager)
{
    if (!processManager)
        processManager = this;
    // Applies the manager's command timeout before any command is sent, including the attach
    // request further down.
    skype->SetTimeout(kCommandTimeoutMs);
    // Connection changes go straight to the hub, with wParam 0 and the status in lParam.
    connect(skype.get(), &ISkype::ConnectionStatusChanged, this,
            [this](int status) { Send(HubMessage::SkypeConnectionStatus, 0, status); });
    // Attachment changes need more than forwarding (a re-attach when the API becomes available, an
    // initial status push), so they go to a member handler.
    connect(skype.get(), &ISkype::AttachmentStatusChanged, this, &TSkypeManager::OnAttachmentStatus);
    connect(skype.get(), &ISkype::CallStatusChanged, this,
            [this](int callId, int status) { Send(HubMessage::SkypeCallStatus, callId, status); });
    connect(skype.get(), &ISkype::OnlineStatusChanged, this, &TSkypeManager::OnOnlineStatus);
    connect(skype.get(), &ISkype::UserMoodChanged, this, [this] { Send(HubMessage::SkypeUserMood); });
    // Asks for attachment without waiting. A failed request is swallowed, and the result is
    // learned only through AttachmentStatusChanged.
    RequestAttach();
    connect(skype.get(), &ISkype::ContactsFocused, this, [this] { Send(HubMessage::SkypeContactsFocused); });
    connect(skype.get(), &ISkype::ApplicationConnecting, this, &TSkypeManager::OnApplicationConnecting);
    connect(skype.get(), &ISkype::ApplicationStreams, this, &TSkypeManager::OnApplicationStreams);
    connect(skype.get(), &ISkype::ApplicationReceiving, this, &TSkypeManager::OnApplicationReceiving);
}

TSkypeManager::~TSkypeManager()
{
    // Runs through Guarded inside DisconnectStreams, so streams are disconnected only while
    // attached and while the client is still owned.
    DisconnectStreams();
    // Only the registered instance clears the pointer, so destroying a second manager leaves the
    // first one reachable.
    if (processManager == this)
        processManager = nullptr;
}

TSkypeManager* TSkypeManager::Instance()
{
    return processManager;
}

std::unique_ptr<TSkypeManager> TSkypeManager::CreateSkypeManager(const QDBusConnection& bus, TEventManager& hub)
{
    // The bus takes the place of the automation library: without it there is no link.
    if (!bus.isConnected())
        return nullptr;
    // Constructing the D-Bus client or the manager may throw; any exception gives null, the same
    // as an unreachable bus.
    try {
        return std::make_unique<TSkypeManager>(std::make_unique<TSkypeDBusClient>(bus, TUtils::GetAppName()), hub);
    } catch (...) {
        return nullptr;
    }
}

void TSkypeManager::SetPartnerMgr(IPartnerStreams* registry)
{
    partners = registry;
}

IPartnerStreams* TSkypeManager::Partners() const
{
    // Example: with only a standing registry set, it receives the events; after SetPartnerMgr(p),
    // p receives them until it is set back to null.
    return partners ? partners : standingPartners;
}

qintptr TSkypeManager::Send(int message, qintptr wParam, qintptr lParam)
{
    // hub is a QPointer, so once the event manager is destroyed, messages are dropped and 0 is
    // returned.
    return hub ? hub->Send(message, wParam, lParam) : 0;
}

// Attachment is checked before the call, so no command is sent while detached. Every exception
// type, not only ESkypeError, becomes the fallback. The lambda's return value must convert to
// Result.
template <typename Result, typename Call> Result TSkypeManager::Guarded(Result fallback, Call call)
{
    if (!IsAttached())
        return fallback;
    try {
        return call();
    } catch (...) {
        return fallback;
    }
}

void TSkypeManager::RequestAttach()
{
    try {
        // Requests kProtocolVersion with wait set to false, so this returns before the client
        // answers.
        skype->Attach(kProtocolVersion, false);
    } catch (...) {
        // The outcome comes as a status event; a failed request leaves it as it was.
    }
}

bool TSkypeManager::IsAttached() const
{
    return skype && skype->AttachmentStatus() == kAttachSuccess;
}

int TSkypeManager::GetAttachmentStatus() const
{
    return skype ? skype->AttachmentStatus() : kAttachUnknown;
}

void TSkypeManager::OnAttachmentStatus(int status)
{
    // An available API means the client can now be attached. This status is not forwarded; a new
    // request is made instead, and its outcome arrives as another status event.
    if (status == kAttachApiAvailable) {
        RequestAttach();
        return;
    }
    Send(HubMessage::SkypeAttachment, status);
    // Only a successful attach pushes the current user status and connection status, so the hub
    // has values before any change event arrives.
    if (status != kAttachSuccess)
        return;
    try {
        // Both reads share one try: if the first throws, the connection status is not sent either.
        Send(HubMessage::SkypeUserStatus, 0, skype->CurrentUserStatus());
        Send(HubMessage::SkypeConnectionStatus, 0, skype->ConnectionStatus());
    } catch (...) {
        // The header reads the values again when it paints.
    }
}

void TSkypeManager::OnOnlineStatus(const QString& userHandle, int status)
{
    // Contacts' status changes are none of the header's business.
    if (Guarded(QString(), [&] { return skype->CurrentUserHandle(); }) == userHandle && !userHandle.isEmpty())
        Send(HubMessage::SkypeUserStatus, 0, status);
}

void TSkypeManager::OnApplicationConnecting(const QString& name, const QStringList& users)
{
    IPartnerStreams* registry = Partners();
    if (!registry)
        return;
    try {
        // Every stream the application has is reported ready, keyed by its partner handle.
        const ApplicationStreamList streams = skype->Application(name)->Streams();
        for (const auto& stream : streams)
            registry->StreamReady(stream->PartnerHandle(), stream);
        // When the application has no streams, only the first listed user is marked disconnected;
        // the other users are left as they are.
        if (streams.isEmpty() && !users.isEmpty())
            registry->SetDisconnected(users.constFirst());
    } catch (...) {
    }
}

void TSkypeManager::OnApplicationStreams(const QString& name, const QStringList& streamHandles)
{
    IPartnerStreams* registry = Partners();
    if (!registry)
        return;
    try {
        // Only streams whose handle is named in the event are reported; any other streams the
        // application has are skipped.
        for (const auto& stream : skype->Application(name)->Streams()) {
            if (streamHandles.contains(stream->Handle()))
                registry->StreamReady(stream->PartnerHandle(), stream);
        }
    } catch (...) {
    }
}

void TSkypeManager::OnApplicationReceiving(const QString& name, const QStringList& streamHandles)
{
    IPartnerStreams* registry = Partners();
    if (!registry)
        return;
    try {
        for (const auto& stream : skype->Application(name)->Streams()) {
            // Skips streams not named in the event and streams with no pending data, so Read runs
            // only when DataLength is at least 1.
            if (!streamHandles.contains(stream->Handle()) || stream->DataLength() < 1)
                continue;
            // Only read and queue here; the partner's thread does the rest.
            const QByteArray text = stream->Read();
            // A false return from QueueReceived ends that partner's stream both in the registry
            // and on the client side.
            if (!registry->QueueReceived(text, 0, stream->PartnerHandle())) {
                // A partner that sends faster than its files are written is cut off.
                registry->SetDisconnected(stream->PartnerHandle());
                stream->Disconnect();
            }
        }
    } catch (...) {
    }
}

int TSkypeManager::GetConnectionStatus()
{
    // The fallback 0 cannot be told apart from a status of 0 reported by the client.
    return Guarded(0, [&] { return skype->ConnectionStatus(); });
}

QString TSkypeManager::GetCurrentUserHandle()
{
    return Guarded(QString(), [&] { return skype->CurrentUserHandle(); });
}

QString TSkypeManager::GetCurrentUserFullName()
{
    // Fetches the user object and reads its full name in one guarded step; an exception from
    // either gives an empty string.
    return Guarded(QString(), [&] { return skype->CurrentUser()->FullName(); });
}

QString TSkypeManager::GetCurrentUserMood()
{
    return Guarded(QString(), [&] { return skype->CurrentUser()->MoodText(); });
}

int TSkypeManager::GetCurrentUserStatus()
{
    return Guarded(0, [&] { return skype->CurrentUserStatus(); });
}

QString TSkypeManager::UserStatusToText(int status)
{
    // Not guarded by attachment: the status text is looked up even while detached, and only an
    // exception turns it into an empty string.
    try {
        return skype->UserStatusToText(status);
    } catch (...) {
        return {};
    }
}

void TSkypeManager::SetUserStatus(int status)
{
    // Reads the status first, so an unchanged status sends no set command. The lambda returns 0
    // only to give Guarded a Result type.
    Guarded(0, [&] {
        if (skype->CurrentUserStatus() != status)
            skype->SetCurrentUserStatus(status);
        return 0;
    });
}

int TSkypeManager::GetActiveCallCount()
{
    return Guarded(0, [&] { return int(skype->ActiveCalls().size()); });
}

int TSkypeManager::GetFirstActiveCallId()
{
    // value(0, 0) gives 0 for an empty call list, matching the detached fallback.
    return Guarded(0, [&] { return skype->ActiveCalls().value(0, 0); });
}

int TSkypeManager::GetFirstActiveCallDuration()
{
    return Guarded(0, [&] {
        const QList<int> calls = skype->ActiveCalls();
        // An empty list answers 0 without a second command; otherwise the first call's duration is
        // read.
        return calls.isEmpty() ? 0 : skype->Call(calls.constFirst())->Duration();
    });
}

int TSkypeManager::GetCallType(int callId)
{
    // kCallTypeUnknown marks a detached client or a failed lookup.
    return Guarded(kCallTypeUnknown, [&] { return skype->Call(callId)->Type(); });
}

int TSkypeManager::GetCallStatus(int callId)
{
    // -1 marks a detached client or a failed lookup.
    return Guarded(-1, [&] { return skype->Call(callId)->Status(); });
}

std::unique_ptr<ICall> TSkypeManager::GetCall(int callId)
{
    // The fallback is an empty unique_ptr, so callers test for null instead of catching.
    return Guarded(std::unique_ptr<ICall>(), [&] { return skype->Call(callId); });
}

void TSkypeManager::CallContacts(const QString& handles)
{
    Guarded(0, [&] {
        // Nothing is placed unless the client is online and no call is active.
        if (skype->ConnectionStatus() != kConnectionOnline || !skype->ActiveCalls().isEmpty())
            return 0;
        const QString self = skype->CurrentUserHandle();
        QStringList targets;
        // Handles are split on spaces with empty pieces skipped, and the user's own handle is
        // removed. Example: "me a  b me" with self "me" gives targets a and b.
        for (const QString& handle : handles.split(' ', Qt::SkipEmptyParts)) {
            if (handle != self)
                targets.append(handle);
        }
        if (targets.isEmpty())
            return 0;
        // One call takes at most four targets; the others join its conference.
        const std::unique_ptr<ICall> host = skype->PlaceCall(targets.mid(0, kMaxCallTargets));
        // With six targets and a limit of four, one call goes to the first four targets, then two
        // single calls each join the host's conference.
        if (targets.size() <= kMaxCallTargets)
            return 0;
        const int conference = host->ConferenceId();
        // Each extra target gets its own call, joined to the host's conference id. An exception
        // partway stops the rest, and the calls already placed stay placed.
        for (const QString& handle : targets.mid(kMaxCallTargets))
            skype->PlaceCall({handle})->Join(conference);
        return 0;
    });
}

void TSkypeManager::SendChatMessage(const QString& handle, const QString& text)
{
    Guarded(0, [&] {
        skype->SendMessage(handle, text);
        return 0;
    });
}

QString TSkypeManager::GetFocusedContact()
{
    return Guarded(QString(), [&] {
        const QStringList focused = skype->FocusedContacts();
        // Only the first focused contact counts; it gives empty when IsSkypeOut is true for that
        // contact.
        if (focused.isEmpty() || skype->User(focused.constFirst())->IsSkypeOut())
            return QString();
        return focused.constFirst();
    });
}

bool TSkypeManager::IsClientRunning()
{
    try {
        // Not guarded by attachment, so the running state is asked even while detached; an
        // exception reads as not running.
        return skype->Client().IsRunning();
    } catch (...) {
        return false;
    }
}

void TSkypeManager::StartSkype()
{
    // Start(false, false) is issued only when IsRunning reports false.
    if (!skype->Client().IsRunning())
        skype->Client().Start(false, false);
}

// Defines a void member that runs Statement under Guarded, so each generated command is skipped
// while detached and swallows every exception.
#define QUORVIX_GUARDED_COMMAND(Operation, Statement)                                                                  \
    void TSkypeManager::Operation()                                                                                    \
    {                                                                                                                  \
        Guarded(0, [&] {                                                                                               \
            Statement;                                                                                                 \
            return 0;                                                                                                  \
        });                                                                                                            \
    }

QUORVIX_GUARDED_COMMAND(MinimizeSkype, skype->Client().Minimize())
QUORVIX_GUARDED_COMMAND(OpenProfile, skype->Client().OpenProfile())
QUORVIX_GUARDED_COMMAND(OpenConference, skype->Client().OpenConference())
QUORVIX_GUARDED_COMMAND(OpenFindContact, skype->Client().OpenSearch())
QUORVIX_GUARDED_COMMAND(OpenBlockContact, skype->Client().OpenBlockedUsers())
QUORVIX_GUARDED_COMMAND(OpenImportContacts, skype->Client().OpenImportContacts())
QUORVIX_GUARDED_COMMAND(OpenVideoTest, skype->Client().OpenVideoTest())
QUORVIX_GUARDED_COMMAND(ToggleSilentMode, skype->SetSilentMode(!skype->SilentMode()))
QUORVIX_GUARDED_COMMAND(ClearChatHistory, skype->ClearChatHistory())
QUORVIX_GUARDED_COMMAND(ClearVoicemailHistory, skype->ClearVoicemailHistory())

#undef QUORVIX_GUARDED_COMMAND

void TSkypeManager::CreateApplication()
{
    // Only the try protects this: it is attempted whether or not the client is attached.
    try {
        skype->Application(PartnerWire::kApplicationName)->Create();
    } catch (...) {
    }
}

void TSkypeManager::DeleteApplication()
{
    try {
        // Like CreateApplication, this is attempted in any attachment state, and errors are
        // swallowed.
        skype->Application(PartnerWire::kApplicationName)->Delete();
    } catch (...) {
    }
}

void TSkypeManager::ConnectPartner(const QString& handle)
{
    Guarded(0, [&] {
        skype->Application(PartnerWire::kApplicationName)->Connect(handle, false);
        return 0;
    });
}

void TSkypeManager::DisconnectStreams()
{
    Guarded(0, [&] {
        // Each disconnect has its own try, so one failing stream does not keep the others
        // connected.
        for (const auto& stream : skype->Application(PartnerWire::kApplicationName)->Streams()) {
            try {
                stream->Disconnect();
            } catch (...) {
            }
        }
        return 0;
    });
}
