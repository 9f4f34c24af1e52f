#pragma once

#include "call/CallInterfaces.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

class TCaptureFile;
class TEventSource;
class TRecordWriter;

// What the recorder asks of the VoIP client, kept to the few operations it
// uses. Calls run on the main thread; any of them may throw.
class IRecordClientLink
{
public:
    virtual ~IRecordClientLink() = default;
    virtual bool IsAttached() = 0;
    virtual QString CurrentUserHandle() = 0;
    virtual void SendChatMessage(const QString& handle, const QString& text) = 0;
    // Handles of the call's conference participants.
    virtual QStringList CallParticipants(int callId) = 0;
};

// A recording that could not start; the text tells the file and the system's
// error number.
class ERecordError : public std::runtime_error
{
public:
    explicit ERecordError(const QString& text) : std::runtime_error(text.toStdString()), message(text) {}
    const QString& Text() const { return message; }

private:
    QString message;
};

// Start and stop of a call's recording: the call audio engine forwards its
// StartRecording / StopRecording and the audio of both directions here. Main
// thread only. The record state belongs to the recording: codes a
// finalisation reports later are taken only for the recording they name and
// never while another capture runs.
class TCallRecorder : public ICallAudioRecorder
{
public:
    // client: the VoIP client the call's partners are notified through; may
    // be null (no notice, no user handle) and be set later.
    TCallRecorder(TRecordWriter& writer, IRecordClientLink* client = nullptr);
    ~TCallRecorder() override;
    TCallRecorder(const TCallRecorder&) = delete;
    TCallRecorder& operator=(const TCallRecorder&) = delete;

    void SetClientLink(IRecordClientLink* link) { client = link; }

    // True when recording (also when it already was). Throws ERecordError
    // when a capture file cannot be created, with the state unchanged and no
    // file left behind. The engine starts its seconds counter itself.
    bool StartRecording(const CallInfo& call) override;
    // Ends the capture and hands the files to a finalisation thread; seconds
    // is the engine's seconds counter.
    void StopRecording(std::uint32_t seconds) override;

    // The two directions' audio; refused (false) unless recording.
    bool PushMicData(const void* data, qint64 size) override;
    bool PushOutputData(const void* data, qint64 size) override;

    // Idle, recording, stopped, then what the finalisation reports.
    ::RecordState RecordState() const override { return recordState; }
    bool IsRecording() const;
    int CallId() const { return callId; }
    QString MicTempName() const { return micTempName; }
    QString OutTempName() const { return outTempName; }
    // Set at stop, then the path of every file the finalisation announces.
    QString MixedWavName() const override { return mixedWavName; }

    // The chat text sent to the call's partners when a recording starts.
    static QString NoticeText();

private:
    void NotifyContacts(const CallInfo& call);
    void OnRecordState(int code, int forCallId);

    TRecordWriter& writer;
    IRecordClientLink* client;
    TEventSource* source = nullptr;
    ::RecordState recordState = ::RecordState::Idle;
    int callId = 0;
    // Call id of the last recording whose finalisation may still report.
    int finalisingCallId = -1;
    QString partnerHandle;
    int callType = 3;
    QString micTempName;
    QString outTempName;
    QString callInfoName;
    QString mixedWavName;
    std::shared_ptr<TCaptureFile> micCapture;
    std::shared_ptr<TCaptureFile> outCapture;
};
