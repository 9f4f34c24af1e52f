#pragma once

#include "call/CallInfo.h"
#include "call/CallTrackingView.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class TCallAudioEngine;
class TCallController;
class TCallRecorder;
class TEmotionFileManager;
class TEventManager;
class TEventSource;
class TFlashFeature;
class TGlobalConfig;
class TOnlineServices;
class TPartnerMgr;
class TRecordingStatus;
class TSkypeManager;
class TSkypeRecordLink;
class TSoundEffect;
class TUrlHandler;
class TVirtualCallController;

// The single services the call services are built from. Null pointers stand
// for parts a test leaves out.
struct TCallServiceParts
{
    TCallAudioEngine& Engine;
    TCallRecorder& Recorder;
    TGlobalConfig* Settings = nullptr;
    TEventManager* Hub = nullptr;
    TSoundEffect* SoundEffect = nullptr;
    TUrlHandler* Links = nullptr;
    TEmotionFileManager* SoundLibrary = nullptr;
    TOnlineServices* Online = nullptr;
    // Takes the app-to-app events the animations feature does not take.
    TPartnerMgr* Partners = nullptr;
    // Where the VoIP client is found.
    QDBusConnection Bus = QDBusConnection::sessionBus();
};

// What the program does about calls, with no window: the call tracking on the
// VoIP client (its link, the recordings' client link, the link handler's
// client hooks), the calls through the virtual microphone, the animations
// feature, and the orderly end. A window shows what they report through the
// view it sets; without one the notices are only logged.
class TCallServices : public QObject, private ICallTrackingView
{
    Q_OBJECT
public:
    // The client's own windows and commands that the menus offer.
    enum class TClientCommand {
        Minimize,
        ToggleSilentMode,
        OpenProfile,
        OpenConference,
        OpenFindContact,
        OpenBlockContact,
        OpenImportContacts,
        OpenVideoTest,
        ClearChatHistory,
        ClearVoicemailHistory,
    };
    // What a request to start or stop the recording came to.
    enum class TRecordingToggle { NotAttached, NoCall, Disabled, Started, Stopped, Failed };
    // What keeps the program from ending at the user's request.
    enum class TExitBlock { None, CallAttached, Recording };
    // What a request to send a sound into the call came to.
    enum class TSendSound { Disabled, Busy, Started };

    explicit TCallServices(const TCallServiceParts& parts, QObject* parent = nullptr);
    ~TCallServices() override;
    TCallServices(const TCallServices&) = delete;
    TCallServices& operator=(const TCallServices&) = delete;

    // Who shows the notices; null: nobody (they are logged).
    void SetView(ICallTrackingView* view);
    // Connects to the client on the bus, starts loading the sound library,
    // runs the virtual microphone as the call audio mode says, and tells the
    // hub and the vendor's server that the program has started.
    void Start();

    TCallAudioEngine& Engine() const { return engine; }
    // The single services the call services were built from, for the window.
    TGlobalConfig* Settings() const { return settings; }
    TEventManager* Hub() const;
    TUrlHandler* Links() const { return links; }
    TOnlineServices* Online() const { return online; }
    TEmotionFileManager* SoundLibrary() const { return soundLibrary; }
    TSoundEffect* SoundEffect() const { return soundEffect; }
    TCallController* CallController() const { return callController.get(); }
    TVirtualCallController* VirtualCalls() const { return virtualCalls.get(); }
    TFlashFeature* FlashFeature() const { return flashFeature.get(); }
    TSkypeManager* SkypeManager() const;

    // The VoIP client answers our requests.
    bool IsClientAttached() const;
    // The client is attached or a program's call runs through the virtual microphone.
    bool IsAttached() const;
    int ActiveCallCount() const;
    // A program's call through the virtual microphone is attached.
    bool IsVirtualCallAttached() const;
    // The signed-in user of the client, empty when not attached.
    QString UserHandle() const;
    // Pick-up of a call already in progress; true when the voice change is on.
    bool AttachToActiveCall();
    // Starts the client; throws what the client link throws when it cannot.
    void StartClient();
    void RunClientCommand(TClientCommand command);
    // The call audio mode setting changed.
    void ApplyCallAudioMode();

    TRecordingToggle ToggleRecording();
    TSendSound SendSound(const QString& file, bool fromLibrary);
    // A sound effect exists and is neither loading nor playing.
    bool CanSendSound() const;
    bool IsSoundEffectLoading() const;
    bool IsSoundEffectPlaying() const;
    void StopSoundEffect() override;

    // The animations feature: "enableappflash" inverted, the feature started
    // or stopped with it. True when it is on afterwards.
    bool ToggleFlashFeature();
    void StartFlashFeature() override;
    void StopFlashFeature();

    // The recordings' state, saved files and failures.
    TRecordingStatus& Recording() const;
    // The state of the calls in words, a line each, below the program's
    // title: the tray icon's tip.
    QStringList StateLines() const;
    // One line in the log whenever the call's state changes.
    void LogCallState();

    // The last recording saved in this run.
    QString LastSavedRecording() const;

    // Ends the program in order: stops following calls, gives an attached
    // call back to the client as its end would, lets every recording be
    // finalised, then emits ended with 0, or with 1 when the recording the
    // quit stopped failed or finalising took longer than kQuitTimeoutMs.
    void EndInOrder();
    bool IsEnding() const { return ending; }
    TExitBlock ExitBlock() const;
    static constexpr int kQuitTimeoutMs = 120000;
    static constexpr int kQuitPollMs = 50;

signals:
    // The link to the VoIP client exists (Start found the bus).
    void clientConnected();
    // A call of the client went in progress.
    void clientCallStarted();
    void flashFeatureSwitched(bool on);
    void ended(int exitCode);

private:
    // ICallTrackingView, passed on to the window while there is one.
    bool IsWindowInFront() override;
    void ShowStatus(const TStatusText& text) override;
    void ShowTrayInfo(const QString& text, bool force, int units) override;
    void ShowTrayError(const QString& text, int units) override;
    void ShowSwitchBalloon(const QString& text) override;
    void ShowFatalError(const QString& message, const QString& detail) override;
    void SetLevelIndicator(bool on) override;
    void RefreshControls() override;
    void UpdateTrayTip() override;

    void ConnectClient();
    // The status line and a tray notice for a recording's new state.
    void ShowRecordState(::RecordState state);
    void SubscribeToHub();

    TCallAudioEngine& engine;
    TCallRecorder& recorder;
    TGlobalConfig* settings;
    QPointer<TEventManager> hub;
    TSoundEffect* soundEffect;
    TUrlHandler* links;
    TEmotionFileManager* soundLibrary;
    TOnlineServices* online;
    TPartnerMgr* partners;
    QDBusConnection bus;
    QString callLine;
    ICallTrackingView* view = nullptr;
    std::unique_ptr<TEventSource> events;
    std::unique_ptr<TCallController> callController;
    std::unique_ptr<TSkypeRecordLink> recordLink;
    std::unique_ptr<TVirtualCallController> virtualCalls;
    // After the call controller: it goes first, while the client link still exists.
    std::unique_ptr<TFlashFeature> flashFeature;
    bool ending = false;
    // Call id of the recording stopped by the end, -1 when there was none.
    int quitRecordingCallId = -1;
    bool quitRecordingFailed = false;
};
