/*
 * Runs a call's recording on the main thread. StartRecording creates the two capture files and a
 * call-info file, may notify the call's partners, and hands the files to the writer. StopRecording
 * packs the files and the current settings into a TRecordJob and passes it to Finalise, which
 * starts a TSaveRecordThread. That thread's reports arrive through blocking queued connections;
 * they change the state only for the last stopped call while no new recording runs, and are
 * otherwise only echoed on the hub. RecoverInterrupted finalises the captures a previous run left
 * behind in the same way.
 */
#include "CallRecorder.h"

#include "CaptureFile.h"
#include "RecordConstants.h"
#include "RecordFileNames.h"
#include "RecordWriter.h"
#include "RecordingRecovery.h"
#include "SaveRecordThread.h"
#include "app/GlobalConfig.h"
#include "app/Utils.h"
#include "hub/EventManager.h"
#include "hub/HubMessages.h"

#include <QDateTime>
#include <QDir>
#include <algorithm>
#include <limits>

namespace {

using namespace RecordFormat;

// The hub's echo of what the recorder publishes, for the subscribers that
// follow the numbered messages.
void echoState(RecordState state, int callId)
{
    // Without a hub instance the echo is skipped.
    if (TEventManager* hub = TEventManager::Instance())
        hub->Send(HubMessage::RecordState, int(state), callId);
}

void echoFile(int callId, const QString& path)
{
    if (TEventManager* hub = TEventManager::Instance())
        hub->SendCopyDataText(HubMessage::CopyDataRecordFileSaved, QStringLiteral("%1 %2").arg(callId).arg(path));
}

} // namespace

TCallRecorder::TCallRecorder(TRecordWriter& writer, IRecordClientLink* client) : writer(writer), client(client) {}

TCallRecorder::~TCallRecorder() = default;

void TCallRecorder::SetState(::RecordState state)
{
    // Every change goes to the Qt signal and then to the hub.
    recordState = state;
    emit stateChanged(state, callId);
    echoState(state, callId);
}

bool TCallRecorder::IsRecording() const
{
    return recordState == RecordState::Recording;
}

QString TCallRecorder::NoticeText()
{
    const TGlobalConfig* config = TGlobalConfig::Instance();
    const QString text = config ? config->NotifyContactText() : QString();
    // With no configuration, the text starts with the gap.
    return text + kNoticeGap + TGlobalConfig::CurrentWebOrigin() + kProductPagePath + kNoticeTail;
}

bool TCallRecorder::StartRecording(const CallInfo& call)
{
    // A second start during a recording keeps the files already open.
    if (IsRecording())
        return true;

    const QString tempFolder = TRecordFileNames::TempFolder(TGlobalConfig::CurrentRecordFolder());
    QDir().mkpath(tempFolder);
    // Both names use one timestamp, so the pair differ only in their extension.
    const QDateTime now = QDateTime::currentDateTime();
    const QString micName = TRecordFileNames::TempFileName(tempFolder, now, call.id, kMicTempExtension);
    const QString outName = TRecordFileNames::TempFileName(tempFolder, now, call.id, kOutTempExtension);
    auto mic = std::make_shared<TCaptureFile>(micName);
    auto out = std::make_shared<TCaptureFile>(outName);
    int errorCode = 0;
    QString error;
    if (!mic->Open(errorCode)) {
        error = QStringLiteral("Can not create file %1 ERROR:  NO.%2").arg(micName).arg(errorCode);
    } else if (!out->Open(errorCode)) {
        // Discard removes the microphone file only if its Open created it, so a failed start
        // leaves no new file.
        mic->Discard();
        error = QStringLiteral("Can not create file %1 ERROR: NO.%2").arg(outName).arg(errorCode);
    }
    if (!error.isEmpty()) {
        // Emitted before the throw, so listeners learn of the failure even when the caller catches
        // it; the state is still unchanged.
        emit failed(call.id, error);
        throw ERecordError(error);
    }

    // Told only once the capture is certain to run.
    const TGlobalConfig* config = TGlobalConfig::Instance();
    if (config && config->NotifyContact())
        NotifyContacts(call);

    // Read back only if the program ends before the recording is finalised.
    const QString infoName = micName + kCallInfoExtension;
    QFile info(infoName);
    // A call-info file that cannot be written does not stop the recording; line breaks are removed
    // from the handle so it stays a single key=value line.
    if (info.open(QIODevice::WriteOnly | QIODevice::Truncate))
        info.write(QStringLiteral("partner=%1\ntype=%2\n")
                       .arg(QString(call.partnerHandle).remove(QLatin1Char('\n')).remove(QLatin1Char('\r')))
                       .arg(call.type)
                       .toUtf8());
    callInfoName = infoName;

    callId = call.id;
    partnerHandle = call.partnerHandle;
    callType = call.type;
    micTempName = micName;
    outTempName = outName;
    micCapture = mic;
    outCapture = out;
    // The writer shares ownership of the files; the recorder keeps its copies until StopRecording
    // moves them into the job.
    writer.SetFiles(mic, out);
    writer.SetActive(true);
    // The state is set last, so PushMicData and PushOutputData refuse audio until the files are in
    // place.
    SetState(RecordState::Recording);
    return true;
}

void TCallRecorder::NotifyContacts(const CallInfo& call)
{
    if (!client || !call.viaClient)
        return;
    const QString text = NoticeText();
    QStringList notified;
    const auto notify = [&](const QString& handle) {
        // A partner who is also in the participant list gets only one message, and empty handles
        // are skipped.
        if (handle.isEmpty() || notified.contains(handle))
            return;
        notified.append(handle);
        try {
            client->SendChatMessage(handle, text);
        } catch (...) {
            // A partner we cannot reach does not stop the recording.
        }
    };
    notify(call.partnerHandle);
    // If the participant lookup throws, only the partner is notified.
    try {
        for (const QString& participant : client->CallParticipants(call.id))
            notify(participant);
    } catch (...) {
    }
}

void TCallRecorder::StopRecording(std::uint32_t seconds)
{
    if (!IsRecording())
        return;
    writer.SetActive(false);
    // The writer closes each file after the last block queued for it; the
    // finalisation waits for that, so the main thread never waits on the disk.
    writer.FinishFiles();
    // Only this call's finalisation may change the state; the next stop overwrites it.
    finalisingCallId = callId;
    SetState(RecordState::Stopped);

    TRecordJob job;
    job.CallId = callId;
    job.CallType = callType;
    // Seconds above int's range become INT_MAX.
    job.Duration = int(std::min<std::uint32_t>(seconds, std::numeric_limits<int>::max()));
    job.Partner = partnerHandle;
    job.RecordFolder = TGlobalConfig::CurrentRecordFolder();
    job.MixedWavName = TRecordFileNames::RecordingFileName(job.RecordFolder, partnerHandle,
                                                           QDateTime::currentDateTime(), QString(), kWavExtension);
    // Replaced by each path the finalisation announces.
    mixedWavName = job.MixedWavName;
    job.OutTempName = outTempName;
    job.MicTempName = micTempName;
    job.CallInfoName = callInfoName;
    // Moving the captures clears the recorder's references, so the finalisation's job keeps them
    // alive.
    job.MicCapture = std::move(micCapture);
    job.OutCapture = std::move(outCapture);
    if (client) {
        try {
            job.ClientAttached = client->IsAttached();
            if (job.ClientAttached)
                job.UserHandle = client->CurrentUserHandle();
        } catch (...) {
            // If the client throws, the job counts as not attached and has no user handle; the
            // finalisation still runs.
            job.ClientAttached = false;
        }
    }
    TakeSettings(job);
    Finalise(std::move(job));
}

void TCallRecorder::TakeSettings(TRecordJob& job)
{
    // With no configuration instance the job keeps its default settings.
    if (const TGlobalConfig* config = TGlobalConfig::Instance()) {
        job.NotMixed = config->RecordNotMixed();
        job.Compressed = config->RecordCompressed();
        job.AudioFormat = config->RecordAudioFormat();
        job.DeleteWav = config->RecordDeleteWav();
    }
}

int TCallRecorder::RecoverInterrupted(const QString& recordFolder)
{
    // Carries only the folder and the settings into FindInterrupted.
    TRecordJob settings;
    settings.RecordFolder = recordFolder;
    TakeSettings(settings);
    const QList<TRecordJob> jobs = TRecordingRecovery::FindInterrupted(recordFolder, settings);
    // Each job gets its own thread, all started at once; the count returned is of those started,
    // not finished.
    for (const TRecordJob& job : jobs)
        Finalise(job);
    return int(jobs.size());
}

void TCallRecorder::Finalise(TRecordJob job)
{
    auto* thread = new TSaveRecordThread(std::move(job));
    // The thread waits for each report to be handled, so the files and states
    // reach everyone in order before the thread goes on.
    connect(thread, &TSaveRecordThread::stateReported, this, &TCallRecorder::OnFinalisationState,
            Qt::BlockingQueuedConnection);
    connect(thread, &TSaveRecordThread::fileAnnounced, this, &TCallRecorder::OnFileAnnounced,
            Qt::BlockingQueuedConnection);
    thread->start();
}

bool TCallRecorder::IsBacklogged() const
{
    return writer.QueuedBlocks() > kMaxBacklogBlocks;
}

bool TCallRecorder::PushMicData(const void* data, qint64 size)
{
    return IsRecording() && writer.PushMicData(data, size);
}

bool TCallRecorder::PushOutputData(const void* data, qint64 size)
{
    return IsRecording() && writer.PushOutputData(data, size);
}

void TCallRecorder::OnFinalisationState(int forCallId, ::RecordState state, const QString& reason)
{
    // For example, if call 7 stops and call 8 then starts recording, call 7's reports are only
    // echoed; once 8 has stopped, finalisingCallId is 8 and 7's reports are still only echoed.
    if (!IsRecording() && forCallId == finalisingCallId)
        SetState(state);
    else
        echoState(state, forCallId); // an earlier recording's outcome, while the state is the next one's
    // A failure is emitted for any call's finalisation, whichever call it names.
    if (state == RecordState::Failed)
        emit failed(forCallId, reason);
}

void TCallRecorder::OnFileAnnounced(int forCallId, const QString& path)
{
    // Every announced file becomes both MixedWavName and LastSavedFile, whichever call it belongs
    // to.
    mixedWavName = path;
    lastSavedFile = path;
    emit fileSaved(path);
    echoFile(forCallId, path);
}
