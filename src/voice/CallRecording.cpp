/*
 * Maps the engine's Call to the recorder's TRecordCall and passes the stop seconds on as an int.
 */
#include "CallRecording.h"

TCallRecording::TCallRecording() = default;
TCallRecording::~TCallRecording() = default;

bool TCallRecording::StartRecording(const Call& call)
{
    const TRecordCall recordCall{call.id, call.partnerHandle, call.type};
    return recorder.StartRecording(&recordCall);
}

void TCallRecording::StopRecording(std::uint32_t seconds)
{
    recorder.StopRecording(int(seconds));
}
