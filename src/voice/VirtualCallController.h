#pragma once

#include "audio/PulseCallPorts.h"
#include "audio/PulseConnection.h"
#include "audio/VirtualMicrophone.h"
#include "call/CallInterfaces.h"
#include "call/CallTracking.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class ICallTrackingView;
class TEventManager;
class TEventSource;

// Calls of any program through the virtual microphone. While it runs it keeps
// "Quorvix Microphone" on the sound server (made when it starts, and again
// when the server comes back; removed when it stops). A call begins when a
// program starts recording from the microphone and ends when the last one
// stops: the engine is attached to the sound server's streams then, the
// recording starts as the settings say, and the window names the program.
// The server going away ends the call (its recording is finalised).
// Main thread only.
class TVirtualCallController : public QObject, public ICallTracking
{
    Q_OBJECT
public:
    // Ids of these calls, far from any the VoIP client gives.
    static constexpr int kFirstCallId = 1000000;
    // The number of the call type for calls not of the client ("unknown").
    static constexpr int kCallType = 3;

    // view may be null (no window). clientName: the program's name on the server.
    TVirtualCallController(ICallAudioEngine& engine, ICallTrackingView* view, TEventManager* hub = nullptr,
                           const QString& clientName = QStringLiteral("Quorvix"), QObject* parent = nullptr);
    ~TVirtualCallController() override;
    TVirtualCallController(const TVirtualCallController&) = delete;
    TVirtualCallController& operator=(const TVirtualCallController&) = delete;

    // Runs or stops as the call audio mode setting and the client's
    // attachment say. In automatic mode a call in progress is finished first.
    void ApplyMode();
    // The VoIP client answers (attached, or asking its user to allow us) or
    // went away.
    void SetClientAttached(bool attached);

    void Start();
    // Ends a call in progress, removes the microphone and disconnects.
    void Stop();
    bool IsRunning() const { return running; }
    bool IsMicrophoneReady() const { return microphone.IsCreated(); }
    // The program in the call, empty outside one.
    QString CallProgram() const { return callProgram; }

    // ICallTracking. Starting runs as the mode says; stopping is for good.
    void StartTracking() override;
    void StopTracking() override;
    CallSource AttachedCall() const override
    {
        return callProgram.isEmpty() ? CallSource::None : CallSource::VirtualMicrophone;
    }
    QString CallPartner() const override { return callProgram; }
    bool RecordCall() override;
    void SetCallChangedHandler(std::function<void()> handler) override { callChanged = std::move(handler); }

    TPulseConnection& Connection() { return connection; }
    TPulseCallPorts& Ports() { return ports; }
    TVirtualMicrophone& Microphone() { return microphone; }

signals:
    void MicrophoneReady();
    void CallStarted(const QString& program);
    void CallEnded();

private:
    bool ShouldRun() const;
    void OnConnected();
    void OnDisconnected();
    void OnListenersChanged();
    void OnVoiceChangeSwitched(bool on);
    void BeginCall(const QString& program);
    void EndCall();
    bool StartRecording();
    void NotifyCallChanged();
    // Null leaves the status line as it is.
    void ShowStatus(const std::function<QString()>& text);

    ICallAudioEngine& engine;
    ICallTrackingView* view;
    TPulseConnection connection;
    TVirtualMicrophone microphone;
    TPulseCallPorts ports;
    std::unique_ptr<TEventSource> events;
    QString callProgram;
    int nextCallId = kFirstCallId;
    bool running = false;
    bool clientAttached = false;
    bool trackingStopped = false;
    std::function<void()> callChanged;
};
