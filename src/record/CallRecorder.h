#pragma once

#include "call/CallInterfaces.h"
#include "call/RecordingStatus.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

class TCaptureFile;
class TRecordWriter;
struct TRecordJob;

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
// thread only. The recorder is the one owner of the record state and runs
// every finalisation: codes a finalisation reports are taken only for the
// recording they name and never while another capture runs. The hub echoes
// what the recorder publishes (1104 with the state and call id, copy-data 19
// with "<call id> <path>"), and every finalisation's outcome even when the
// state has moved on to the next recording.
class TCallRecorder : public TRecordingStatus, public ICallAudioRecorder
{
    Q_OBJECT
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

    // Starts the finalisation of a stopped (or interrupted) recording's
    // capture files on a thread of its own and follows its reports.
    void Finalise(TRecordJob job);
    // Finalises the captures a crash or a killed process left in the record
    // folder, with the current recording settings; returns how many. Runs
    // before any recording of this process starts.
    int RecoverInterrupted(const QString& recordFolder);

    // Idle, recording, stopped, then what the finalisation reports.
    ::RecordState RecordState() const override { return recordState; }
    bool IsRecording() const;
    int CallId() const override { return callId; }
    QString LastSavedFile() const override { return lastSavedFile; }
    QString MicTempName() const { return micTempName; }
    QString OutTempName() const { return outTempName; }
    // Set at stop, then the path of every file the finalisation announces.
    QString MixedWavName() const override { return mixedWavName; }
    bool IsBacklogged() const override;

    // The chat text sent to the call's partners when a recording starts.
    static QString NoticeText();

private:
    void NotifyContacts(const CallInfo& call);
    void SetState(::RecordState state);
    // The recording settings of this moment, into a finalisation job.
    static void TakeSettings(TRecordJob& job);
    // A finalisation thread's reports, on the main thread.
    void OnFinalisationState(int forCallId, ::RecordState state, const QString& reason);
    void OnFileAnnounced(int forCallId, const QString& path);

    TRecordWriter& writer;
    IRecordClientLink* client;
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
    QString lastSavedFile;
    std::shared_ptr<TCaptureFile> micCapture;
    std::shared_ptr<TCaptureFile> outCapture;
};
