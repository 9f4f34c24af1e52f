#pragma once

// What the call tracking needs of the voice engine: take over a call's audio,
// give it back, and switch the voice change. The engine implements it.
class ICallAudioEngine
{
public:
    virtual ~ICallAudioEngine() = default;
    // Takes over the audio of the call with this id; nothing when a call is attached.
    virtual void AttachCall(int callId) = 0;
    // Gives the call's audio back; nothing when no call is attached.
    virtual void DetachCall() = 0;
    virtual bool IsCallAttached() const = 0;
    // Id of the attached call, 0 when none.
    virtual int AttachedCallId() const = 0;
    virtual bool SetVoiceChange(bool on) = 0;
};

// The recording of the attached call.
class ICallRecorder
{
public:
    static constexpr int kRecording = 1;

    virtual ~ICallRecorder() = default;
    virtual void StartRecording() = 0;
    virtual void StopRecording() = 0;
    // 0 idle, 1 recording, 3 stopped, later values from the save step.
    virtual int RecordState() const = 0;
};
