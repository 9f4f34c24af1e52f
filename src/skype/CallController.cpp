/*
 * Decides when the audio engine takes over a VoIP client call and when it gives it back. Hub
 * events (attachment, call status, voice-change switch) and the poll ticks of TCallEndMonitor feed
 * the same rules. A call is held through a TClientCallPorts the controller owns. A successful
 * attachment starts the poll, picks up a running call and may start the flash feature. A call id
 * the engine refused is remembered and skipped by events and poll alike. StopTracking ends all of
 * this for good.
 */
#include "CallController.h"

#include "ClientCallPorts.h"
#include "Skype.h"
#include "SkypeConstants.h"
#include "SkypeManager.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "hub/WindowCommands.h"

#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"

using namespace SkypeApi;

namespace {

// Handed to Setting as function pointers, so a missing global config reads as false for each of
// them.
bool EnableFunc(const TGlobalConfig& config)
{
    return config.EnableFunc();
}
bool AutoRecord(const TGlobalConfig& config)
{
    return config.AutoRecord();
}
bool EnableAppFlash(const TGlobalConfig& config)
{
    return config.EnableAppFlash();
}

// Joins the language texts of the given numbers, one per line; {76, 77} gives text 76, a line
// break, then text 77.
QString Lines(std::initializer_list<quint16> numbers)
{
    QStringList texts;
    for (const quint16 number : numbers)
        texts.append(LanguageText(number));
    return texts.join(QLatin1Char('\n'));
}

} // namespace

TCallEndMonitor::TCallEndMonitor(int intervalMs, QObject* parent) : QObject(parent)
{
    // The timer is a member, so ticks stop only when the monitor itself is destroyed.
    connect(&timer, &QTimer::timeout, this, &TCallEndMonitor::Tick);
    timer.start(intervalMs);
}

TCallController::TCallController(ICallAudioEngine& engine, ICallTrackingView& view, TEventManager& eventManager,
                                 QObject* parent)
    : QObject(parent), engine(engine), view(view), hub(&eventManager),
      events(std::make_unique<TEventSource>(QStringLiteral("TCallController"), hub))
{
    // After each handled status the tray tip is rebuilt, so it follows every attachment or call
    // change.
    events->OnSkypeAttachment = [this](TEventSource&, int status) {
        OnAttachmentStatus(status);
        this->view.UpdateTrayTip();
    };
    events->OnSkypeCallStatus = [this](TEventSource&, int callId, int status) {
        OnCallStatus(callId, status);
        this->view.UpdateTrayTip();
    };
    // The hub carries the switch as an int; only 1 counts as on, any other value as off.
    events->OnVoiceChangeSwitched = [this](TEventSource&, int on) { OnVoiceChangeSwitched(on == 1); };
}

TCallController::~TCallController()
{
    // Teardown order: the poll stops, the engine lets go of our ports, then the ports close, and
    // the manager that supplied the call goes last.
    monitor.reset();
    // The engine must not keep ports that go with us.
    if (HoldsCall()) {
        // Exceptions are swallowed because a destructor must not throw.
        try {
            engine.DetachCall();
        } catch (...) {
        }
    }
    callPorts.reset();
    manager.reset();
}

bool TCallController::StartRecording()
{
    try {
        return engine.StartRecording();
    } catch (...) {
        // The capture files could not be created: the record folder is not
        // writable. The call goes on unrecorded, and the user is told so.
        view.ShowTrayError(Lines({328, 329}), 3);
        return false;
    }
}

bool TCallController::HoldsCall() const
{
    // All three must hold. Ports that exist but are closed, or an engine holding a
    // virtual-microphone call, both give false.
    return callPorts && callPorts->IsOpen() && engine.IsClientCallAttached();
}

CallSource TCallController::AttachedCall() const
{
    return HoldsCall() ? CallSource::Client : CallSource::None;
}

QString TCallController::CallPartner() const
{
    return HoldsCall() ? callPorts->Call().partnerHandle : QString();
}

bool TCallController::RecordCall()
{
    if (!HoldsCall())
        return false;
    // True only when the start did not throw and the engine then reports Recording.
    return StartRecording() && engine.RecordState() == RecordState::Recording;
}

void TCallController::NotifyCallChanged()
{
    if (callChanged)
        callChanged();
}

void TCallController::AttachEngine(int callId)
{
    // Skipped when the engine is busy, there is no manager, the id is 0, or the id was refused
    // before.
    if (engine.IsCallAttached() || !manager || callId == 0 || callId == refusedCallId)
        return;
    std::unique_ptr<ICall> call;
    // A failure to look the call up is treated the same as no call.
    try {
        call = manager->GetCall(callId);
    } catch (...) {
        call.reset();
    }
    if (!call)
        return;
    auto ports = std::make_unique<TClientCallPorts>(std::move(call));
    // On refusal the new ports are dropped at scope end and the id is stored. The guard above then
    // skips it until its Finished status arrives or the poll sees no active calls.
    if (!engine.AttachCall(*ports, ports->Call())) {
        refusedCallId = callId;
        return;
    }
    // The ports of an earlier call, long given back, go now.
    callPorts = std::move(ports);
    // The handler runs only after callPorts is set, so AttachedCall already reports Client.
    NotifyCallChanged();
}

void TCallController::StopTracking()
{
    tracking = false;
    monitor.reset();
}

// With no config instance every setting-gated feature stays off.
bool TCallController::Setting(bool (*read)(const TGlobalConfig&)) const
{
    const TGlobalConfig* config = TGlobalConfig::Instance();
    return config && read(*config);
}

bool TCallController::CreateSkypeManager(const QDBusConnection& bus)
{
    // Without a hub no manager is made, so the fatal error and close request follow.
    if (hub)
        manager = TSkypeManager::CreateSkypeManager(bus, *hub);
    if (manager)
        return true;
    view.ShowFatalError(LanguageText(322), LanguageText(323));
    if (hub)
        hub->Send(HubMessage::MainWindowCommand, CommandCode(WindowCommand::CloseProgram));
    return false;
}

void TCallController::DetachEngine()
{
    // A call of another program through the virtual microphone is not the
    // client's to end.
    if (!engine.IsClientCallAttached())
        return;
    try {
        engine.DetachCall();
    } catch (...) {
    }
    // The ports go only after the engine has let go of them; the sound effect stops because its
    // call is gone.
    callPorts.reset();
    try {
        view.StopSoundEffect();
    } catch (...) {
    }
    NotifyCallChanged();
}

void TCallController::OnAttachmentStatus(int status)
{
    // Any non-success status first releases a client call and shows text 16. Pending and refused
    // then get their own tray notices below.
    if (status != kAttachSuccess) {
        DetachEngine();
        view.ShowStatus([] { return LanguageText(16); });
    }
    if (status == kAttachSuccess) {
        view.ShowStatus([] { return LanguageText(15); });
        // A tray notice goes out when the window is not in front. In front with the function
        // disabled, the switch balloon shows instead.
        if (!view.IsWindowInFront())
            view.ShowTrayInfo(LanguageText(83), false, 3);
        else if (!Setting(EnableFunc))
            view.ShowSwitchBalloon(LanguageText(164));
        // The poll is made once and keeps running across detach and later reattachment.
        if (!monitor) {
            monitor = std::make_unique<TCallEndMonitor>(pollIntervalMs);
            connect(monitor.get(), &TCallEndMonitor::Tick, this, &TCallController::OnCallPoll);
        }
        if (Setting(EnableFunc))
            AttachToActiveCall();
        if (Setting(EnableAppFlash))
            view.StartFlashFeature();
    } else if (status == kAttachPendingAuthorization) {
        view.ShowTrayInfo(Lines({76, 77}), false, 3);
    } else if (status == kAttachRefused) {
        view.ShowTrayError(Lines({78, 79, 80}), 3);
    }
    view.RefreshControls();
}

void TCallController::OnCallStatus(int callId, int status)
{
    if (!tracking)
        return;
    try {
        // Both Unplaced and In progress attach. Auto-record starts only for a client call not
        // already recording.
        if ((status == kCallUnplaced || status == kCallInProgress) && Setting(EnableFunc)) {
            if (!engine.IsCallAttached()) {
                AttachEngine(callId);
                view.SetLevelIndicator(true);
            }
            if (engine.IsClientCallAttached() && Setting(AutoRecord) && engine.RecordState() != RecordState::Recording)
                StartRecording();
        } else if (status == kCallFinished && callId == refusedCallId) {
            // The call whose audio could not be taken over ends as one we held.
            refusedCallId = 0;
            view.SetLevelIndicator(false);
        } else if (status == kCallFinished && engine.IsClientCallAttached() && engine.AttachedCallId() == callId) {
            // Only the end of the call we hold ends the redirection; another call of
            // a conference may end while ours goes on.
            DetachEngine();
            view.SetLevelIndicator(false);
        }
    } catch (...) {
        // Engine errors are its own to report.
    }
    view.RefreshControls();
}

// The poll acts on an active call only once its duration is nonzero.
void TCallController::OnCallPoll()
{
    if (!tracking)
        return;
    try {
        if (!manager)
            return;
        if (manager->GetActiveCallCount() > 0) {
            firstCallDuration = manager->GetFirstActiveCallDuration();
            if (Setting(EnableFunc) && firstCallDuration != 0) {
                view.SetLevelIndicator(true);
                if (!engine.IsCallAttached()) {
                    const int callId = manager->GetFirstActiveCallId();
                    if (callId != 0)
                        AttachEngine(callId);
                }
                if (engine.IsClientCallAttached() && Setting(AutoRecord) &&
                    engine.RecordState() != RecordState::Recording)
                    StartRecording();
            }
            return;
        }
        // With no active call, both the duration and the refused id are cleared, so a later call
        // with the same id is tried again.
        firstCallDuration = 0;
        refusedCallId = 0;
        // A call of another program (virtual microphone) goes on without the client.
        if (engine.IsCallAttached() && !engine.IsClientCallAttached())
            return;
        if (engine.IsCallAttached()) {
            DetachEngine();
            view.SetLevelIndicator(false);
        }
        // Recording is stopped even when no call was attached.
        if (engine.RecordState() == RecordState::Recording)
            engine.StopRecording();
    } catch (...) {
    }
}

void TCallController::OnVoiceChangeSwitched(bool on)
{
    if (!tracking)
        return;
    try {
        if (on) {
            AttachToActiveCall();
            return;
        }
        // Switching off clears the voice change, stops recording and stops the sound effect.
        // Switching on is a pick-up.
        engine.SetVoiceChange(false);
        engine.StopRecording();
        view.StopSoundEffect();
    } catch (...) {
    }
}

bool TCallController::AttachToActiveCall()
{
    if (!tracking)
        return false;
    try {
        // Only exactly one active call qualifies. A conference with two calls returns false here.
        if (!manager || !manager->IsAttached() || manager->GetActiveCallCount() != 1)
            return false;
        const int callId = manager->GetFirstActiveCallId();
        if (manager->GetCallStatus(callId) != kCallInProgress)
            return false;
        if (!engine.IsCallAttached())
            AttachEngine(callId);
        // The result is the engine's answer to switching the voice change on; a failed automatic
        // recording start does not change it.
        const bool result = engine.SetVoiceChange(true);
        if (Setting(AutoRecord))
            StartRecording();
        return result;
    } catch (...) {
        return false;
    }
}
