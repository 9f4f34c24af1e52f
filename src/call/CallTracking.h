#pragma once

#include <QString>
#include <functional>

// Where the audio of the attached call comes from.
enum class CallSource {
    None,
    // A call of the VoIP client, through its local ports.
    Client,
    // A program recording from the virtual microphone.
    VirtualMicrophone,
};

// Follows the calls of one transport and attaches the call audio engine to
// them: the VoIP client's calls, or the programs recording from the virtual
// microphone. The window holds one of each behind this interface. Main
// thread only.
class ICallTracking
{
public:
    virtual ~ICallTracking() = default;
    // Begins following calls (as the settings allow).
    virtual void StartTracking() = 0;
    // Stops following calls for good (the program is quitting): nothing
    // attaches the engine again.
    virtual void StopTracking() = 0;
    // The source of the call this tracking has attached, None when none.
    virtual CallSource AttachedCall() const = 0;
    // The other end of the attached call: the partner's handle, or the
    // program's name; empty outside a call.
    virtual QString CallPartner() const = 0;
    // Starts recording the attached call; false when none is attached or the
    // recording could not start (the user has been told why).
    virtual bool RecordCall() = 0;
    // Called whenever a call of this tracking is attached or let go.
    virtual void SetCallChangedHandler(std::function<void()> handler) = 0;
};
