#pragma once

#include "CallAudioEngine.h"
#include "record/CallRecorder.h"
#include "record/DataMemoryPool.h"
#include "record/RecordWriter.h"

// The recording capture of the call audio engine: the block pool, the writer
// thread and the recorder of the recording subsystem, created with the engine
// and living as long as it.
class TCallRecording : public ICallAudioRecorder
{
public:
    TCallRecording();
    ~TCallRecording() override;

    // The VoIP client the recorder notifies the call's partners through;
    // without one no notice is sent.
    void SetClientLink(IRecordClientLink* link) { forwarding.target = link; }

    bool StartRecording(const Call& call) override;
    void StopRecording(std::uint32_t seconds) override;
    bool PushMicData(const void* data, qint64 size) override { return recorder.PushMicData(data, size); }
    bool PushOutputData(const void* data, qint64 size) override { return recorder.PushOutputData(data, size); }
    int RecordState() const override { return recorder.RecordState(); }
    QString MixedWavName() const override { return recorder.MixedWavName(); }
    QString MicTempName() const { return recorder.MicTempName(); }
    QString OutTempName() const { return recorder.OutTempName(); }

private:
    // Hands the recorder's questions to the link set now, or answers "not
    // attached" while there is none.
    struct ForwardingLink : IRecordClientLink
    {
        IRecordClientLink* target = nullptr;
        bool IsAttached() override { return target && target->IsAttached(); }
        QString CurrentUserHandle() override { return target ? target->CurrentUserHandle() : QString(); }
        void SendChatMessage(const QString& handle, const QString& text) override
        {
            if (target)
                target->SendChatMessage(handle, text);
        }
        QStringList CallParticipants(int callId) override
        {
            return target ? target->CallParticipants(callId) : QStringList();
        }
    };

    TDataMemoryPool pool;
    TRecordWriter writer{pool};
    ForwardingLink forwarding;
    TCallRecorder recorder{writer, &forwarding};
};
