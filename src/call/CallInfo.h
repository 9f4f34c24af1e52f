#pragma once

#include <QString>

// A call as the engine and the recorder know it.
struct CallInfo
{
    int id = 0;
    QString partnerHandle;
    // The VoIP client's call type; 3 when it could not be read.
    int type = 3;
    // False for a call of another program through the virtual microphone: the
    // partner handle is that program's name, and no partner can be messaged.
    bool viaClient = true;
};

// The state of a call's recording. Hub message 1104 carries these values as
// its code, so they never change.
enum class RecordState : int {
    Idle = 0,
    Recording = 1,
    Stopped = 3,
    Compressing = 4,
    Finalised = 5,
    Failed = 6,
};
