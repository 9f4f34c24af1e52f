#pragma once

#include "CallRecorder.h"
// The engine's header keeps a guarded pointer to the effect player, whose
// class must be complete where the header is read.
#include "voice/CallAudioEngine.h"
#include "voice/SoundEffect.h"

// The recorder as the call audio engine sees it: the engine forwards its
// StartRecording / StopRecording and both directions' audio through this.
class TCallAudioRecorder : public ICallAudioRecorder
{
public:
    explicit TCallAudioRecorder(TCallRecorder& recorder) : recorder(recorder) {}

    bool StartRecording(const Call& call) override;
    void StopRecording(std::uint32_t seconds) override;
    bool PushMicData(const void* data, qint64 size) override { return recorder.PushMicData(data, size); }
    bool PushOutputData(const void* data, qint64 size) override { return recorder.PushOutputData(data, size); }
    int RecordState() const override { return recorder.RecordState(); }
    QString MixedWavName() const override { return recorder.MixedWavName(); }

private:
    TCallRecorder& recorder;
};
