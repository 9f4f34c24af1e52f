#pragma once

#include "call/CallInterfaces.h"
#include "call/CallTracking.h"
#include "call/CallTrackingView.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class TEventManager;
class TGlobalConfig;
class TClientCallPorts;
class TEventSource;
class TSkypeManager;

// The call poll: ticks every two seconds for the rest of the run once started.
class TCallEndMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 2000;
    explicit TCallEndMonitor(int intervalMs = kIntervalMs, QObject* parent = nullptr);

signals:
    void Tick();

private:
    QTimer timer;
};

// The main window's rules for the VoIP client: the attachment rule, the call
// tracking (attach at "in progress", detach at "finished", the two-second poll)
// and the pick-up of a call already running. The main window owns it; it owns
// the Skype manager and the ports of the call it attaches.
class TCallController : public QObject, public ICallTracking
{
    Q_OBJECT
public:
    TCallController(ICallAudioEngine& engine, ICallTrackingView& view, TEventManager& hub, QObject* parent = nullptr);
    ~TCallController() override;

    // Creates the Skype manager on the bus. Without a bus: the error of texts
    // 322 and 323, then the request to close the program (4024 code 21).
    bool CreateSkypeManager(const QDBusConnection& bus);
    TSkypeManager* SkypeManager() const { return manager.get(); }

    // Interval of the call poll once it runs (tests shorten it).
    void SetPollInterval(int milliseconds) { pollIntervalMs = milliseconds; }
    bool IsPollRunning() const { return monitor != nullptr; }
    // ICallTracking. Tracking runs from the start; stopping it is for good
    // (the program is quitting): no event or poll attaches the engine again.
    void StartTracking() override { tracking = true; }
    void StopTracking() override;
    CallSource AttachedCall() const override;
    QString CallPartner() const override;
    bool RecordCall() override;
    void SetCallChangedHandler(std::function<void()> handler) override { callChanged = std::move(handler); }

    void OnAttachmentStatus(int status);
    void OnCallStatus(int callId, int status);
    // The poll (message 1725).
    void OnCallPoll();
    void OnVoiceChangeSwitched(bool on);
    // Pick-up of a call already in progress; true when the voice change is on.
    bool AttachToActiveCall();
    int FirstCallDuration() const { return firstCallDuration; }

private:
    // Attaches the engine to the client's call of this id through ports of
    // its own; nothing when a call is attached or the call cannot be had.
    void AttachEngine(int callId);
    void DetachEngine();
    // True while the engine holds the call through our ports.
    bool HoldsCall() const;
    void NotifyCallChanged();
    // An automatic start of the recording; a failure becomes a notice.
    bool StartRecording();
    bool Setting(bool (*read)(const TGlobalConfig&)) const;

    ICallAudioEngine& engine;
    ICallTrackingView& view;
    QPointer<TEventManager> hub;
    std::unique_ptr<TEventSource> events;
    std::unique_ptr<TSkypeManager> manager;
    std::unique_ptr<TCallEndMonitor> monitor;
    std::unique_ptr<TClientCallPorts> callPorts;
    // A call whose audio could not be taken over is not tried again: the
    // user has been told once.
    int refusedCallId = 0;
    std::function<void()> callChanged;
    int pollIntervalMs = TCallEndMonitor::kIntervalMs;
    int firstCallDuration = 0;
    bool tracking = true;
};
