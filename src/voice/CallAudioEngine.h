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
#include <memory>
#include <vector>

class TEventSource;
class TGlobalConfig;

// The call audio engine. While a call is attached, every microphone block its
// ports deliver is pitch-shifted, mixed with a playing sound effect and sent
// back to the call within the same event, and the far end goes to the
// recording. The ports carry the call whatever its transport (the VoIP
// client's local TCP ports, the sound server's streams for a call of any
// other program). All of it runs on the main thread.
class TCallAudioEngine : public QObject, public ICallAudioEngine, private ICallAudioPortsListener
{
    Q_OBJECT
public:
    explicit TCallAudioEngine(QObject* parent = nullptr);
    ~TCallAudioEngine() override;
    TCallAudioEngine(const TCallAudioEngine&) = delete;
    TCallAudioEngine& operator=(const TCallAudioEngine&) = delete;

    // The effect mixed into calls; without one the voice goes alone.
    void SetSoundEffect(TSoundEffect* effect) { soundEffect = effect; }
    // The recording of calls; without one nothing is recorded.
    void SetRecorder(ICallAudioRecorder* recorder) { this->recorder = recorder; }

    // Attaches to a call whose audio comes through these ports; for a program
    // recording from the virtual microphone call.partnerHandle names the
    // program. False when a call is attached already or the ports do not
    // open (then 4024 code 13 is sent). The ports stay the caller's.
    bool AttachCall(ICallAudioPorts& ports, const CallInfo& call) override;
    void DetachCall() override;
    bool IsCallAttached() const override { return ports != nullptr; }
    bool IsClientCallAttached() const override { return ports != nullptr && callViaClient; }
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

    // Processes one block of microphone samples as a read event does and
    // returns the bytes to send (empty: the block is dropped). For the
    // benchmark; the ports' blocks take the same path.
    QByteArray ProcessForBenchmark(const QByteArray& block);

private:
    // ICallAudioPortsListener
    void OnMicrophoneBlock(const char* data, qint64 size) override;
    void OnFarEndBlock(const char* data, qint64 size) override;
    bool IsBacklogged() const override;
    void OnPortsLost(const QString& reason) override;

    bool IsRecording() const;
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
    // The ports of the attached call, or none.
    ICallAudioPorts* ports = nullptr;
    bool callViaClient = true;
    bool voiceChangeOn = false;
    std::uint32_t seconds = 0;
    QString partnerHandle;
    QByteArray inputBlock;
    TVoiceChain voiceChain;
    QPointer<TGlobalConfig> followedSettings;
    // "recordchanged": the recording takes the changed voice, not the microphone.
    bool recordChanged = true;
    QString mixedWavName;
    int callType = 3;

    QTimer secondsTimer;
    QPointer<TSoundEffect> soundEffect;
    ICallAudioRecorder* recorder = nullptr;
    std::unique_ptr<TEventSource> eventSource;
};
