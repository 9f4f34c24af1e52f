/*
 * Connects the program to the VoIP client and to the recorder, and routes what happens during a
 * call to the view or, without one, to the log. ConnectClient builds the call controller, the
 * client manager, the recorder's client link and the URL hooks. Start then applies the call audio
 * mode through the virtual call controller. The recorder's signals drive the status texts, and
 * EndInOrder uses them to pick the exit code. User actions check attachment, active calls and the
 * enabled setting before touching the audio engine. EndInOrder stops tracking and the calls, then
 * polls until every recording finalisation has finished or the quit timeout has passed.
 */
#include "CallServices.h"

#include "app/GlobalConfig.h"
#include "app/LanguageManager.h"
#include "app/Utils.h"
#include "call/RecordingStatus.h"
#include "flash/FlashFeature.h"
#include "hub/EventManager.h"
#include "hub/EventSource.h"
#include "hub/HubMessages.h"
#include "library/EmotionFileManager.h"
#include "online/OnlineServices.h"
#include "online/UrlHandler.h"
#include "record/CallRecorder.h"
#include "record/SaveRecordThread.h"
#include "record/SkypeRecordLink.h"
#include "skype/CallController.h"
#include "skype/PartnerMgr.h"
#include "skype/SkypeConstants.h"
#include "skype/SkypeManager.h"
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"
#include "voice/VirtualCallController.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace {

} // namespace

TCallServices::TCallServices(const TCallServiceParts& parts, QObject* parent)
    : QObject(parent), engine(parts.Engine), recorder(parts.Recorder), settings(parts.Settings), hub(parts.Hub),
      soundEffect(parts.SoundEffect), links(parts.Links), soundLibrary(parts.SoundLibrary), online(parts.Online),
      partners(parts.Partners), bus(parts.Bus)
{
    // The manager is looked up on each call, because the call controller exists only after
    // ConnectClient.
    flashFeature = std::make_unique<TFlashFeature>([this] { return SkypeManager(); }, hub.data());
    SubscribeToHub();
}

TCallServices::~TCallServices()
{
    // With the view cleared, any notice raised during teardown goes to the log. The hooks are
    // cleared first because they hold raw pointers to the manager. The recorder drops its pointer
    // to the link before the link is destroyed.
    view = nullptr;
    if (links)
        links->SetSkypeHooks({});
    recorder.SetClientLink(nullptr);
    recordLink.reset();
    events.reset();
    // Removes the virtual microphone from the sound server.
    virtualCalls.reset();
    // The feature, while the client link exists.
    flashFeature.reset();
    callController.reset();
}

TEventManager* TCallServices::Hub() const
{
    return hub.data();
}

TRecordingStatus& TCallServices::Recording() const
{
    return recorder;
}

void TCallServices::SetView(ICallTrackingView* shownBy)
{
    view = shownBy;
}

void TCallServices::Start()
{
    // The client connection comes first, so the client-running check below can find a manager.
    ConnectClient();
    if (soundLibrary)
        soundLibrary->StartLoading();
    // Runs as the call audio mode says; in automatic mode until the client answers.
    virtualCalls = std::make_unique<TVirtualCallController>(engine, static_cast<ICallTrackingView*>(this), hub.data());
    // A client already on the bus is attaching: automatic mode waits for its
    // answer instead of making the virtual microphone for a moment.
    if (TSkypeManager* skype = SkypeManager(); skype && skype->IsClientRunning())
        virtualCalls->SetClientAttached(true);
    virtualCalls->ApplyMode();
    if (hub)
        hub->Send(HubMessage::Started);
    if (online)
        online->StartAtLaunch();
}

void TCallServices::ConnectClient()
{
    // The client's events reach the program through the hub.
    if (!hub)
        return;
    callController = std::make_unique<TCallController>(engine, static_cast<ICallTrackingView&>(*this), *hub);
    if (!callController->CreateSkypeManager(bus))
        return;
    TSkypeManager* manager = callController->SkypeManager();
    if (partners)
        manager->SetStandingPartnerMgr(partners);
    recordLink = std::make_unique<TSkypeRecordLink>(manager->Skype());
    recorder.SetClientLink(recordLink.get());
    if (links) {
        TUrlHandler::TSkypeHooks hooks;
        // The hooks capture a raw manager pointer that stays valid while callController lives. The
        // destructor clears them before the controller goes.
        hooks.IsAttachedAndOnline = [manager] {
            return manager->IsAttached() && manager->GetConnectionStatus() == SkypeApi::kConnectionOnline;
        };
        hooks.CallContacts = [manager](const QStringList& handles) { manager->CallContacts(handles.join(' ')); };
        hooks.IsClientRunning = [manager] { return manager->IsClientRunning(); };
        hooks.StartSkype = [manager] { manager->StartSkype(); };
        // The client's interface has no command that ends it: "shutdown" and
        // "restart" stay unavailable.
        links->SetSkypeHooks(hooks);
    }
    emit clientConnected();
    RefreshControls();
}

void TCallServices::SubscribeToHub()
{
    connect(&recorder, &TRecordingStatus::stateChanged, this,
            [this](::RecordState state, int) { ShowRecordState(state); });
    // A failure matters here only for the call whose recording was running at quit, and it turns
    // the exit code to 1.
    connect(&recorder, &TRecordingStatus::failed, this, [this](int callId, const QString&) {
        if (callId == quitRecordingCallId)
            quitRecordingFailed = true;
    });
    connect(&recorder, &TRecordingStatus::fileSaved, this, [this](const QString& path) {
        qInfo().noquote() << "recording saved:" << path;
        // The program's own recordings may be opened from its links.
        if (links)
            links->AddCreatedFile(path);
    });
    events = std::make_unique<TEventSource>("TCallServices", hub.data());
    // Only the in-progress status is acted on; every other status is ignored.
    events->OnSkypeCallStatus = [this](TEventSource&, int, int status) {
        if (status == SkypeApi::kCallInProgress)
            emit clientCallStarted();
    };
    events->OnPartnerFileDone = [](TEventSource&, const QString& handle, const QString& path) {
        qInfo().noquote() << "partner file received from" << handle << ":" << path;
    };
    events->OnPartnerFileFailed = [](TEventSource&, const QString& handle, const QString& path) {
        qWarning().noquote() << "partner file from" << handle << "did not arrive whole and was removed:" << path;
    };
}

void TCallServices::ShowRecordState(::RecordState state)
{
    // "Saving failed. No enough free disk space!"
    constexpr quint16 kRecordFailedText = 138;
    // The texts of the states 1 to 5 follow this one.
    constexpr quint16 kRecordStateTexts = 132;
    if (state == RecordState::Failed) {
        // The capture files stay in the record folder's temporary folder.
        ShowStatus([] { return LanguageText(kRecordFailedText); });
        ShowTrayError(LanguageText(kRecordFailedText), 3);
        return;
    }
    const int code = int(state);
    // The codes 1 to 5 map to kRecordStateTexts + code, so code 3 gives text 135. Any other code
    // shows nothing.
    if (code >= 1 && code <= 5) {
        const quint16 text = quint16(kRecordStateTexts + code);
        ShowStatus([text] { return LanguageText(text); });
        ShowTrayInfo(LanguageText(text), false, 3);
    }
}

// ---------------------------------------------------------------- the client

TSkypeManager* TCallServices::SkypeManager() const
{
    // Null before ConnectClient has made the call controller, for example when there is no hub.
    return callController ? callController->SkypeManager() : nullptr;
}

bool TCallServices::IsClientAttached() const
{
    TSkypeManager* skype = SkypeManager();
    return skype && skype->IsAttached();
}

bool TCallServices::IsAttached() const
{
    return IsVirtualCallAttached() || IsClientAttached();
}

int TCallServices::ActiveCallCount() const
{
    TSkypeManager* skype = SkypeManager();
    const int clientCalls = skype ? skype->GetActiveCallCount() : 0;
    // A virtual call counts as at least one call: no client calls plus a virtual call gives 1,
    // while two client calls give 2.
    return IsVirtualCallAttached() ? std::max(clientCalls, 1) : clientCalls;
}

bool TCallServices::IsVirtualCallAttached() const
{
    // A call is virtual when the engine holds a call that did not come from the client.
    return engine.IsCallAttached() && !engine.IsClientCallAttached();
}

QString TCallServices::UserHandle() const
{
    TSkypeManager* skype = SkypeManager();
    // The result is empty while the client is not attached.
    return skype && skype->IsAttached() ? skype->GetCurrentUserHandle() : QString();
}

bool TCallServices::AttachToActiveCall()
{
    return callController && callController->AttachToActiveCall();
}

void TCallServices::StartClient()
{
    if (TSkypeManager* skype = SkypeManager())
        skype->StartSkype();
}

// Without a manager, every command is ignored. The two clearing commands also need an attached
// client, while the others are sent as they are.
void TCallServices::RunClientCommand(TClientCommand command)
{
    TSkypeManager* skype = SkypeManager();
    if (!skype)
        return;
    switch (command) {
    case TClientCommand::Minimize:
        skype->MinimizeSkype();
        break;
    case TClientCommand::ToggleSilentMode:
        skype->ToggleSilentMode();
        break;
    case TClientCommand::OpenProfile:
        skype->OpenProfile();
        break;
    case TClientCommand::OpenConference:
        skype->OpenConference();
        break;
    case TClientCommand::OpenFindContact:
        skype->OpenFindContact();
        break;
    case TClientCommand::OpenBlockContact:
        skype->OpenBlockContact();
        break;
    case TClientCommand::OpenImportContacts:
        skype->OpenImportContacts();
        break;
    case TClientCommand::OpenVideoTest:
        skype->OpenVideoTest();
        break;
    case TClientCommand::ClearChatHistory:
        if (skype->IsAttached())
            skype->ClearChatHistory();
        break;
    case TClientCommand::ClearVoicemailHistory:
        if (skype->IsAttached())
            skype->ClearVoicemailHistory();
        break;
    }
}

void TCallServices::ApplyCallAudioMode()
{
    if (virtualCalls)
        virtualCalls->ApplyMode();
}

// ---------------------------------------------------------------- call actions

TCallServices::TRecordingToggle TCallServices::ToggleRecording()
{
    // The checks run in order: attachment, an active call, then the enabled setting. Voice change
    // is switched on before either stopping or starting. An exception from StartRecording is
    // reported as Failed.
    if (!IsAttached())
        return TRecordingToggle::NotAttached;
    if (ActiveCallCount() <= 0)
        return TRecordingToggle::NoCall;
    if (!settings || !settings->EnableFunc())
        return TRecordingToggle::Disabled;
    engine.SetVoiceChange(true);
    if (engine.RecordState() == RecordState::Recording) {
        engine.StopRecording();
        return TRecordingToggle::Stopped;
    }
    try {
        engine.StartRecording();
    } catch (...) {
        return TRecordingToggle::Failed;
    }
    return TRecordingToggle::Started;
}

TCallServices::TSendSound TCallServices::SendSound(const QString& file, bool fromLibrary)
{
    // A disabled feature is reported before a busy sound effect.
    if (!settings || !settings->EnableFunc())
        return TSendSound::Disabled;
    if (!CanSendSound())
        return TSendSound::Busy;
    engine.SetVoiceChange(true);
    (new TStartShareThread(file, fromLibrary, soundEffect))->start();
    return TSendSound::Started;
}

QString TCallServices::LastSavedRecording() const
{
    return recorder.LastSavedFile();
}

bool TCallServices::CanSendSound() const
{
    return soundEffect && !IsSoundEffectLoading() && !IsSoundEffectPlaying();
}

bool TCallServices::IsSoundEffectLoading() const
{
    return soundEffect && soundEffect->IsLoading();
}

bool TCallServices::IsSoundEffectPlaying() const
{
    return soundEffect && soundEffect->PlayState() == TSoundEffect::StatePlaying;
}

void TCallServices::StopSoundEffect()
{
    if (soundEffect)
        soundEffect->Stop();
}

// ---------------------------------------------------------------- animations

bool TCallServices::ToggleFlashFeature()
{
    // Without settings nothing is switched, and the current state is only reported. Otherwise the
    // setting is flipped, the feature is started or stopped to match, and the new setting is
    // returned.
    if (!settings)
        return flashFeature->IsStarted();
    settings->SetEnableAppFlash(!settings->EnableAppFlash());
    if (settings->EnableAppFlash())
        StartFlashFeature();
    else
        StopFlashFeature();
    return settings->EnableAppFlash();
}

void TCallServices::StartFlashFeature()
{
    // The partner channel: a fresh registry, the application on the client and
    // the focused contact connected, so animations sent by another copy arrive.
    flashFeature->Start();
    emit flashFeatureSwitched(true);
}

void TCallServices::StopFlashFeature()
{
    flashFeature->Stop();
    emit flashFeatureSwitched(false);
}

// ---------------------------------------------------------------- the end

TCallServices::TExitBlock TCallServices::ExitBlock() const
{
    // An attached call blocks first. After that, a recording blocks if the engine is still
    // recording or stopped. It also blocks while the recorder's last state is Recording, Stopped
    // or Compressing, which covers a finalisation in progress.
    if (engine.IsCallAttached())
        return TExitBlock::CallAttached;
    // A recording still under way, by the engine or by the recorder's last word.
    const auto unfinished = [](::RecordState state) {
        return state == RecordState::Recording || state == RecordState::Stopped || state == RecordState::Compressing;
    };
    const ::RecordState state = engine.RecordState();
    if (state == RecordState::Recording || state == RecordState::Stopped || unfinished(recorder.RecordState()))
        return TExitBlock::Recording;
    return TExitBlock::None;
}

void TCallServices::EndInOrder()
{
    // A second request skips waiting and ends at once with code 1.
    if (ending) {
        qInfo().noquote() << "quit: asked again, leaving now";
        emit ended(1);
        return;
    }
    ending = true;
    qInfo().noquote() << "quit: ending in order";
    if (callController)
        callController->StopTracking();
    if (engine.IsCallAttached()) {
        // The call id is kept so that a later failure of this recording sets exit code 1.
        if (engine.RecordState() == RecordState::Recording)
            quitRecordingCallId = engine.AttachedCallId();
        try {
            engine.DetachCall();
        } catch (...) {
        }
        StopSoundEffect();
    }
    if (virtualCalls)
        virtualCalls->Stop();
    // The timer polls every kQuitPollMs. It ends when no finalisation is counted or after
    // kQuitTimeoutMs. A timeout or a failed quit recording gives exit code 1, and otherwise the
    // code is 0. The clock sits in a shared_ptr so that each copy of the lambda sees the same
    // start time.
    auto* poll = new QTimer(this);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    connect(poll, &QTimer::timeout, this, [this, poll, clock] {
        const bool finalising = TSaveRecordThread::Running() > 0;
        const bool timedOut = clock->elapsed() > kQuitTimeoutMs;
        if (finalising && !timedOut)
            return;
        poll->stop();
        const int exitCode = timedOut || quitRecordingFailed ? 1 : 0;
        if (timedOut)
            qWarning().noquote() << "quit: a recording is still being finalised; leaving without it";
        qInfo().noquote() << "quit: done, exit code" << exitCode;
        emit ended(exitCode);
    });
    poll->start(kQuitPollMs);
}

// ---------------------------------------------------------------- the view

bool TCallServices::IsWindowInFront()
{
    return view && view->IsWindowInFront();
}

void TCallServices::ShowStatus(const TStatusText& text)
{
    // The status text is a callable, evaluated only when it is shown or logged. A null callable
    // logs nothing.
    if (view)
        view->ShowStatus(text);
    else if (text)
        qInfo().noquote() << "status:" << text();
}

void TCallServices::ShowTrayInfo(const QString& text, bool force, int units)
{
    if (view)
        view->ShowTrayInfo(text, force, units);
    else
        qInfo().noquote() << "notice:" << text;
}

void TCallServices::ShowTrayError(const QString& text, int units)
{
    if (view)
        view->ShowTrayError(text, units);
    else
        qInfo().noquote() << "error notice:" << text;
}

void TCallServices::ShowSwitchBalloon(const QString& text)
{
    if (view)
        view->ShowSwitchBalloon(text);
    else
        qInfo().noquote() << "hint:" << text;
}

void TCallServices::ShowFatalError(const QString& message, const QString& detail)
{
    if (view)
        view->ShowFatalError(message, detail);
    else
        qWarning().noquote() << "fatal:" << message << detail;
}

void TCallServices::SetLevelIndicator(bool on)
{
    if (view)
        view->SetLevelIndicator(on);
}

void TCallServices::RefreshControls()
{
    if (view)
        view->RefreshControls();
    else
        LogCallState();
}

void TCallServices::LogCallState()
{
    QString text;
    if (engine.IsCallAttached())
        text = QStringLiteral("Call %1 with %2: voice change %3, %4")
                   .arg(engine.CallId())
                   .arg(engine.PartnerHandle(), engine.VoiceChangeOn() ? "on" : "off",
                        engine.RecordState() == RecordState::Recording ? "recording" : "not recording");
    else
        text = QStringLiteral("No call");
    // The line is logged only when it changes, so repeated refreshes stay quiet.
    if (text != callLine) {
        callLine = text;
        qInfo().noquote() << "call:" << text;
    }
}

QStringList TCallServices::StateLines() const
{
    QStringList lines{TUtils::GetTitle(true)};
    // Any exception while building the lines leaves only the title line.
    try {
        if (IsClientAttached())
            lines << LanguageText(148) + QStringLiteral(" : ") + UserHandle();
        if (IsVirtualCallAttached())
            lines << LanguageText(346).replace(QStringLiteral("%s"), engine.PartnerHandle());
        if (engine.IsCallAttached() && engine.VoiceChangeOn())
            lines << LanguageText(106);
        if (IsSoundEffectPlaying())
            lines << LanguageText(72);
        if (engine.RecordState() == RecordState::Recording)
            lines << LanguageText(133);
        else if (engine.RecordState() == RecordState::Stopped)
            lines << LanguageText(135);
    } catch (...) {
        lines = QStringList{TUtils::GetTitle(true)};
    }
    return lines;
}

void TCallServices::UpdateTrayTip()
{
    if (view)
        view->UpdateTrayTip();
}
