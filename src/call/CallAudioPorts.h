#pragma once

#include <QtGlobal>

// The engine's side of a call's audio that does not come through the VoIP
// client's TCP ports: a backend delivers the microphone and the far end in
// blocks, and takes the processed voice. Blocks hold call audio (16-bit mono
// PCM at 16000 samples per second, an even number of bytes). Main thread only.
class ICallAudioPortsListener
{
public:
    virtual ~ICallAudioPortsListener() = default;
    // A block of the user's microphone: processed and sent back at once.
    virtual void OnMicrophoneBlock(const char* data, qint64 size) = 0;
    // A block of what the other side says (for the recording).
    virtual void OnFarEndBlock(const char* data, qint64 size) = 0;
};

class ICallAudioPorts
{
public:
    virtual ~ICallAudioPorts() = default;
    // Starts delivering blocks to the listener; false when the backend cannot.
    virtual bool OpenPorts(ICallAudioPortsListener& listener) = 0;
    // Stops delivering; no block reaches the listener afterwards.
    virtual void ClosePorts() = 0;
    // The processed voice, to be heard by the call.
    virtual void SendToCall(const char* data, qint64 size) = 0;
};
