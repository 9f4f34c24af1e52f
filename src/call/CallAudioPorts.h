#pragma once

#include <QString>
#include <QtGlobal>

// The engine's side of a call's audio, whatever carries it (the VoIP client's
// local TCP ports, the sound server's streams): the transport delivers the
// microphone and the far end in blocks, and takes the processed voice. Blocks
// hold call audio (16-bit mono PCM at 16000 samples per second, an even number
// of bytes for the microphone). Main thread only.
class ICallAudioPortsListener
{
public:
    virtual ~ICallAudioPortsListener() = default;
    // A block of the user's microphone: processed and sent back at once.
    virtual void OnMicrophoneBlock(const char* data, qint64 size) = 0;
    // A block of what the other side says (for the recording).
    virtual void OnFarEndBlock(const char* data, qint64 size) = 0;
    // True while the recording is far behind the audio: a transport that can
    // make its peer wait reads no more until this clears, so memory stays
    // bounded however fast the audio comes.
    virtual bool IsBacklogged() const { return false; }
    // A connection of the transport was cut (the call itself may go on).
    virtual void OnPortsLost(const QString& reason) { Q_UNUSED(reason); }
};

class ICallAudioPorts
{
public:
    virtual ~ICallAudioPorts() = default;
    // Starts delivering blocks to the listener; false when the transport
    // cannot (ErrorText() then says why).
    virtual bool OpenPorts(ICallAudioPortsListener& listener) = 0;
    // Stops delivering and gives back whatever the opening took; no block
    // reaches the listener afterwards.
    virtual void ClosePorts() = 0;
    // False while the processed voice has nowhere to go yet (the peer has not
    // connected): the microphone's blocks are then dropped unprocessed.
    virtual bool CanSendToCall() const { return true; }
    // The processed voice, to be heard by the call.
    virtual void SendToCall(const char* data, qint64 size) = 0;
    // Why the last opening failed; empty after a success.
    virtual QString ErrorText() const { return {}; }
};
