/*
 * Adapts the engine's calls to TCallRecorder: each call becomes a TRecordCall, and seconds counts
 * above int's range are capped.
 */
#include "CallAudioRecorder.h"

#include <algorithm>
#include <limits>

bool TCallAudioRecorder::StartRecording(const Call& call)
{
    const TRecordCall recorded{call.id, call.partnerHandle, call.type};
    return recorder.StartRecording(&recorded);
}

void TCallAudioRecorder::StopRecording(std::uint32_t seconds)
{
    recorder.StopRecording(int(std::min<std::uint32_t>(seconds, std::numeric_limits<int>::max())));
}
