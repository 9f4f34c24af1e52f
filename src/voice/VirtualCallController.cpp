/*
 * Runs the virtual microphone's life cycle and turns programs listening to it into calls on the
 * audio engine. ShouldRun and ApplyMode decide from the settings and the VoIP client's attachment
 * whether it runs. Start opens the sound server connection, and OnConnected then makes the
 * microphone. Changes in the server's source outputs drive BeginCall and EndCall, which attach and
 * detach the engine, handle recording and update the view. While a call lasts a mode change waits,
 * and EndCall queues ApplyMode again.
 */
#include "VirtualCallController.h"

#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "hub/EventSource.h"
#include "skype/CallController.h"
#include "skype/SkypeConstants.h"

#include <QDebug>

namespace {

// "%s is using Quorvix Microphone"
constexpr quint16 kInUseText = 346;
// "Quorvix Microphone could not be made: the sound server refused it."
constexpr quint16 kRefusedText = 347;
// "The sound server went away: the call through Quorvix Microphone ended ..."
constexpr quint16 kServerGoneText = 348;
// "Quorvix Microphone cannot be its own microphone: ..."
constexpr quint16 kLoopText = 353;
// "Your recording's saving path lacks of permissions!", "Please choose another folder ..."
constexpr quint16 kRecordFolderText = 328;
constexpr quint16 kRecordFolderHintText = 329;
constexpr int kNoticeUnits = 3;

// May return null; every use here checks it first.
const TGlobalConfig* Config()
{
    return TGlobalConfig::Instance();
}

} // namespace

TVirtualCallController::TVirtualCallController(ICallAudioEngine& engine, ICallTrackingView* view, TEventManager* hub,
                                               const QString& clientName, QObject* parent)
    : QObject(parent), engine(engine), view(view), connection(clientName), microphone(connection),
      ports(connection, QString::fromLatin1(TVirtualMicrophone::kSinkName)),
      events(std::make_unique<TEventSource>(QStringLiteral("TVirtualCallController"), hub))
{
    // Connecting makes the microphone, disconnecting forgets it, and source output changes begin
    // or end calls.
    connect(&connection, &TPulseConnection::Connected, this, &TVirtualCallController::OnConnected);
    connect(&connection, &TPulseConnection::Disconnected, this, &TVirtualCallController::OnDisconnected);
    connect(&connection, &TPulseConnection::SourceOutputsChanged, this, &TVirtualCallController::OnListenersChanged);
    // A client that asks its user to allow the program still answers: the
    // virtual microphone would only come and go again.
    events->OnSkypeAttachment = [this](TEventSource&, int status) {
        // A client still awaiting its user's authorisation counts as attached.
        SetClientAttached(status == SkypeApi::kAttachSuccess || status == SkypeApi::kAttachPendingAuthorization);
    };
    // Only 1 is on, and the handler ignores off.
    events->OnVoiceChangeSwitched = [this](TEventSource&, int on) { OnVoiceChangeSwitched(on == 1); };
}

TVirtualCallController::~TVirtualCallController()
{
    // The hub callbacks go first, so none of them calls into the controller while Stop runs or
    // after it.
    events.reset();
    Stop();
}

bool TVirtualCallController::ShouldRun() const
{
    // Without settings the mode is automatic.
    const int mode = Config() ? Config()->CallAudioMode() : TGlobalConfig::kCallAudioAutomatic;
    if (mode == TGlobalConfig::kCallAudioVirtualMicrophone)
        return true;
    if (mode == TGlobalConfig::kCallAudioClient)
        return false;
    // Automatic mode runs only while no VoIP client is attached.
    return !clientAttached;
}

void TVirtualCallController::StartTracking()
{
    trackingStopped = false;
    ApplyMode();
}

void TVirtualCallController::StopTracking()
{
    trackingStopped = true;
    Stop();
}

bool TVirtualCallController::RecordCall()
{
    // Outside a call nothing is recorded, and a true from StartRecording counts only if the engine
    // then reports Recording.
    if (callProgram.isEmpty())
        return false;
    return StartRecording() && engine.RecordState() == RecordState::Recording;
}

void TVirtualCallController::NotifyCallChanged()
{
    if (callChanged)
        callChanged();
}

void TVirtualCallController::ApplyMode()
{
    // After StopTracking nothing restarts until StartTracking.
    if (trackingStopped)
        return;
    if (ShouldRun())
        Start();
    else if (callProgram.isEmpty())
        Stop();
    // else: stops when the call in progress ends.
}

void TVirtualCallController::SetClientAttached(bool attached)
{
    clientAttached = attached;
    ApplyMode();
}

void TVirtualCallController::Start()
{
    // Repeated Start calls do nothing; the microphone is made later, in OnConnected.
    if (running)
        return;
    running = true;
    connection.Start();
}

void TVirtualCallController::Stop()
{
    if (!running)
        return;
    // Cleared before EndCall so that EndCall does not queue ApplyMode, and the engine is detached
    // before the microphone is removed.
    running = false;
    EndCall();
    microphone.Remove();
    connection.Stop();
}

void TVirtualCallController::OnConnected()
{
    // On failure the microphone stays uncreated, so OnListenersChanged ignores listeners until the
    // next connection.
    if (!microphone.Create()) {
        qWarning().noquote() << "virtual microphone: the sound server refused its modules";
        if (view)
            view->ShowTrayError(LanguageText(kRefusedText), kNoticeUnits);
        return;
    }
    qInfo().noquote() << "virtual microphone: ready";
    emit MicrophoneReady();
    // Picks up a program that was already listening when the connection came.
    OnListenersChanged();
}

void TVirtualCallController::OnDisconnected()
{
    // Read before EndCall clears callProgram.
    const bool inCall = !callProgram.isEmpty();
    EndCall();
    // The server took the modules with it.
    microphone.Forget();
    qInfo().noquote() << "virtual microphone: the sound server went away";
    if (inCall && view)
        view->ShowTrayInfo(LanguageText(kServerGoneText), true, kNoticeUnits);
}

void TVirtualCallController::OnListenersChanged()
{
    if (!microphone.IsCreated())
        return;
    const QStringList programs = microphone.Listeners();
    // The first listener names the call; later ones change nothing, and the call ends only when no
    // program listens.
    if (!programs.isEmpty() && callProgram.isEmpty())
        BeginCall(programs.first());
    else if (programs.isEmpty() && !callProgram.isEmpty())
        EndCall();
}

void TVirtualCallController::BeginCall(const QString& program)
{
    // A call already on the engine keeps it; callProgram stays empty, so the next listener change
    // tries again.
    if (engine.IsCallAttached())
        return;
    CallInfo call;
    // Ids come from kFirstCallId upward and are used up by failed attaches too.
    call.id = nextCallId++;
    call.partnerHandle = program;
    call.type = kCallType;
    call.viaClient = false;
    if (!engine.AttachCall(ports, call)) {
        qWarning().noquote() << "virtual microphone: the call of" << program << "could not be attached";
        // The loop notice appears only when the engine's microphone is the virtual source itself
        // or a name starting with the virtual sink's.
        if (view && !ports.MicrophoneName().isEmpty() &&
            (ports.MicrophoneName() == QLatin1String(TVirtualMicrophone::kSourceName) ||
             ports.MicrophoneName().startsWith(QLatin1String(TVirtualMicrophone::kSinkName))))
            view->ShowTrayError(LanguageText(kLoopText), kNoticeUnits);
        return;
    }
    // Set only after a successful attach, so a failure leaves no call.
    callProgram = program;
    qInfo().noquote() << "virtual microphone: call of" << program << "from" << ports.MicrophoneName();
    const bool enabled = Config() && Config()->EnableFunc();
    // With the voice function off the call still hears the user, unchanged.
    if (!enabled)
        engine.SetVoiceChange(false);
    if (view)
        view->SetLevelIndicator(true);
    // Automatic recording needs the voice function on as well.
    if (enabled && Config()->AutoRecord())
        StartRecording();
    // The text is built only when the view asks for it, with %s replaced by the program.
    ShowStatus([program] { return LanguageText(kInUseText).replace(QStringLiteral("%s"), program); });
    emit CallStarted(program);
    NotifyCallChanged();
}

void TVirtualCallController::EndCall()
{
    if (callProgram.isEmpty())
        return;
    // Cleared first, so a reentrant EndCall returns at once.
    callProgram.clear();
    // Also finalises the recording.
    if (engine.IsCallAttached() && !engine.IsClientCallAttached())
        engine.DetachCall();
    if (view) {
        view->StopSoundEffect();
        view->SetLevelIndicator(false);
    }
    ShowStatus(nullptr);
    qInfo().noquote() << "virtual microphone: call ended";
    emit CallEnded();
    NotifyCallChanged();
    // A mode change waited for the call to end.
    if (running && !ShouldRun())
        QMetaObject::invokeMethod(this, &TVirtualCallController::ApplyMode, Qt::QueuedConnection);
}

void TVirtualCallController::OnVoiceChangeSwitched(bool on)
{
    // Only switching on during a call does anything.
    if (!on || callProgram.isEmpty())
        return;
    engine.SetVoiceChange(true);
    // A recording already running is not restarted.
    if (Config() && Config()->AutoRecord() && engine.RecordState() != RecordState::Recording)
        StartRecording();
}

bool TVirtualCallController::StartRecording()
{
    // Any exception is treated as an unwritable record folder.
    try {
        return engine.StartRecording();
    } catch (...) {
        // The record folder is not writable: the call goes on unrecorded.
        if (view)
            view->ShowTrayError(LanguageText(kRecordFolderText) + '\n' + LanguageText(kRecordFolderHintText),
                                kNoticeUnits);
        return false;
    }
}

void TVirtualCallController::ShowStatus(const std::function<QString()>& text)
{
    if (!view)
        return;
    // The controls and the tray tip are refreshed even when the text is null.
    if (text)
        view->ShowStatus(text);
    view->RefreshControls();
    view->UpdateTrayTip();
}
