#pragma once

#include "CallAudioPorts.h"
#include "CallInfo.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>

// What the call tracking needs of the call audio engine: take over a call's
// audio, give it back, switch the voice change, and record the attached call.
class ICallAudioEngine
{
public:
    virtual ~ICallAudioEngine() = default;
    // Takes over the audio of a call through its transport's ports. False
    // when a call is attached already or the ports do not open. The ports stay
    // the caller's and must outlive the attachment.
    virtual bool AttachCall(ICallAudioPorts& ports, const CallInfo& call) = 0;
    // Gives the call's audio back; nothing when no call is attached.
    virtual void DetachCall() = 0;
    virtual bool IsCallAttached() const = 0;
    // Id of the attached call, 0 when none.
    virtual int AttachedCallId() const = 0;
    // True while the attached call is one of the VoIP client's (not one of
    // another program through the virtual microphone).
    virtual bool IsClientCallAttached() const { return IsCallAttached(); }
    virtual bool SetVoiceChange(bool on) = 0;

    // Starts recording the attached call; true when recording (also when it
    // already was, or when no call is attached). May throw.
    virtual bool StartRecording() = 0;
    virtual void StopRecording() = 0;
    virtual ::RecordState RecordState() const = 0;
};

// What the call audio engine hands to the recording: the start and stop of a
// call's recording and the audio of both directions. Main thread only.
class ICallAudioRecorder
{
public:
    virtual ~ICallAudioRecorder() = default;
    // Returns true when recording (also when it already was); may throw.
    virtual bool StartRecording(const CallInfo& call) = 0;
    // seconds: how long the engine has counted the call.
    virtual void StopRecording(std::uint32_t seconds) = 0;
    // Refused (false) unless recording.
    virtual bool PushMicData(const void* data, qint64 size) = 0;
    virtual bool PushOutputData(const void* data, qint64 size) = 0;
    virtual ::RecordState RecordState() const = 0;
    // The newest recording file the finalisation announced.
    virtual QString MixedWavName() const = 0;
    // The disk is far behind the audio handed over: the engine reads no more
    // from the call until it caught up, so memory stays bounded when audio
    // comes faster than real time (or the disk stalls).
    virtual bool IsBacklogged() const { return false; }
};
