#pragma once

#include "SoundEffect.h"
#include "VoiceChain.h"
#include "call/CallAudioPorts.h"
#include "call/CallInterfaces.h"
#include "hub/WindowCommands.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ICall;
class QTcpServer;
class QTcpSocket;
class TEventSource;
class TGlobalConfig;

// The call audio engine. While a call is attached it serves three local TCP
// ports (loopback only) and has the VoIP client deliver the microphone to the
// first, take what it sends to the other party from the second, and copy what
// the other party says to the third. Every microphone block is pitch-shifted,
// mixed with a playing sound effect and written back within the same event.
// The same block processing serves a call of any other program: attached to
// audio ports of another backend (the virtual microphone), the engine takes
// the microphone and the far end from them and sends the result back.
// All of it runs on the main thread.
class TCallAudioEngine : public QObject, public ICallAudioEngine, private ICallAudioPortsListener
{
    Q_OBJECT
public:
    // Finds the client's call object for an id; throws or returns null when
    // there is none. Without one no call can be attached.
    using CallLookup = std::function<std::unique_ptr<ICall>(int callId)>;

    explicit TCallAudioEngine(QObject* parent = nullptr);
    ~TCallAudioEngine() override;
    TCallAudioEngine(const TCallAudioEngine&) = delete;
    TCallAudioEngine& operator=(const TCallAudioEngine&) = delete;

    void SetCallLookup(CallLookup lookup) { callLookup = std::move(lookup); }
    // The effect mixed into calls; without one the voice goes alone.
    void SetSoundEffect(TSoundEffect* effect) { soundEffect = effect; }
    // The recording of calls; without one nothing is recorded.
    void SetRecorder(ICallAudioRecorder* recorder) { this->recorder = recorder; }

    void AttachCall(int callId) override;
    // Attaches to a call whose audio comes through these ports (a program
    // recording from the virtual microphone): call.partnerHandle names the
    // program. False when a call is attached already or the ports do not
    // open (then 4024 code 13 is sent). The ports stay the caller's.
    bool AttachPortsCall(ICallAudioPorts& ports, const CallInfo& call);
    void DetachCall() override;
    bool IsCallAttached() const override { return call != nullptr || ports != nullptr; }
    bool IsClientCallAttached() const override { return call != nullptr; }
    // Id of the attached call, 0 when none.
    int AttachedCallId() const override { return IsCallAttached() ? callId : 0; }
    bool SetVoiceChange(bool on) override;
    bool StartRecording() override;
    void StopRecording() override;
    ::RecordState RecordState() const override;

    bool VoiceChangeOn() const { return voiceChangeOn; }
    std::uint32_t Seconds() const { return seconds; }
    int CallId() const { return callId; }
    int CallType() const { return callType; }
    QString PartnerHandle() const { return partnerHandle; }
    QString MixedWavName() const;

    // Ports of the attached call's servers (0 when closed).
    quint16 CapturePort() const;
    quint16 InputPort() const;
    quint16 OutputPort() const;

    // Processes one block of microphone samples as a read event does and
    // returns the bytes to send (empty: the block is dropped). For the
    // benchmark; the servers call the same code.
    QByteArray ProcessForBenchmark(const QByteArray& block);

private:
    enum class Server { Capture, Input, Output };

    // ICallAudioPortsListener
    void OnMicrophoneBlock(const char* data, qint64 size) override;
    void OnFarEndBlock(const char* data, qint64 size) override;

    QTcpServer* OpenServer(Server kind);
    void CloseServers(bool includingOutput);
    void OnNewConnection(Server kind);
    void OnCaptureReadable(QTcpSocket* socket);
    void OnSideReadable(Server kind, QTcpSocket* socket);
    // True (and reading resumes shortly) while the recording is far behind
    // the audio, or the client is far behind what we send it: memory stays
    // bounded however fast the audio comes.
    bool HoldBack(QTcpSocket* socket, Server kind);
    // Processes, sends and records the first byteCount bytes of inputBlock.
    void HandleBlock(int byteCount);
    // Returns where the result of the first byteCount bytes of inputBlock is;
    // sendCount gets its length (0 drops the block). inputBlock stays as it is.
    const char* ProcessBlock(int byteCount, int& sendCount);
    // The voice chain and the recording follow these settings' changes; without
    // settings their defaults hold. Start-up may make the settings after the
    // engine: until they exist, each block looks for them.
    void FollowSettings(TGlobalConfig* settings);
    void StartSecondsTimer();
    void SendVoiceEngineState(int state);
    void SendMainWindowCommand(WindowCommand command);

    int callId = 0;
    std::unique_ptr<ICall> call;
    // The ports of a call attached through another backend, or none.
    ICallAudioPorts* ports = nullptr;
    bool callViaClient = true;
    bool voiceChangeOn = false;
    QTcpServer* captureServer = nullptr;
    QTcpServer* inputServer = nullptr;
    QTcpServer* outputServer = nullptr;
    QPointer<QTcpSocket> sendTarget;
    QPointer<QTcpSocket> captureConnection;
    QPointer<QTcpSocket> outputConnection;
    std::uint32_t seconds = 0;
    QString partnerHandle;
    QByteArray inputBlock;
    TVoiceChain voiceChain;
    QPointer<TGlobalConfig> followedSettings;
    // "recordchanged": the recording takes the changed voice, not the microphone.
    bool recordChanged = true;
    QByteArray sideBuffer;
    // An odd byte of the capture stream waiting for its other half.
    int carriedBytes = 0;
    // What the hub last said of the recording, for when there is no recorder.
    ::RecordState recordState = ::RecordState::Idle;
    QString mixedWavName;
    int callType = 3;

    QTimer secondsTimer;
    CallLookup callLookup;
    QPointer<TSoundEffect> soundEffect;
    ICallAudioRecorder* recorder = nullptr;
    std::unique_ptr<TEventSource> eventSource;
};
