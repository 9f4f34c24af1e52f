#pragma once

#include <QString>

// A call as the engine and the recorder know it.
struct CallInfo
{
    int id = 0;
    QString partnerHandle;
    // The VoIP client's call type; 3 when it could not be read.
    int type = 3;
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
