#pragma once

#include "call/CallInfo.h"

#include <QString>
#include <QThread>
#include <memory>

class TCaptureFile;

// Everything the finalisation of one recording needs, gathered on the main
// thread when the recording stops: the worker then reads neither the VoIP
// client nor the settings object.
struct TRecordJob
{
    int CallId = 0;
    int CallType = 0;
    int Duration = 0; // seconds
    QString Partner;
    QString MixedWavName;
    QString OutTempName;
    QString MicTempName;
    // Who the call was with, beside the capture files; removed with them.
    QString CallInfoName;
    // Finalised at start from the capture files a crash left behind.
    bool Interrupted = false;
    // The VoIP client at stop: attached, and the signed-in user's handle.
    bool ClientAttached = false;
    QString UserHandle;
    // The recording settings at stop.
    QString RecordFolder;
    bool NotMixed = false;
    bool Compressed = false;
    int AudioFormat = 0;
    bool DeleteWav = false;
    // The capture files; the finalisation starts once the writer closed both.
    std::shared_ptr<TCaptureFile> MicCapture;
    std::shared_ptr<TCaptureFile> OutCapture;
};

// Turns the two capture files of a stopped recording into the user's files:
// WAV header, mixed or separate, compressed when asked, the information
// trailer on each, an announcement per file and the outcome (compressing,
// then finalised or failed). One thread per recording; the recorder starts it
// and follows its reports; it deletes itself when done.
class TSaveRecordThread : public QThread
{
    Q_OBJECT
public:
    explicit TSaveRecordThread(TRecordJob job);
    ~TSaveRecordThread() override;

    // Finalisations still running in the process.
    static int Running();

signals:
    // Emitted on the finalisation thread. reason tells what failed, for
    // RecordState::Failed only.
    void stateReported(int callId, ::RecordState state, const QString& reason);
    // A finished file of the recording, trailer included.
    void fileAnnounced(int callId, const QString& path);

protected:
    void run() override;

private:
    bool Finalise();
    bool SaveSeparate();
    bool SaveMixed();
    // Appends the trailer (failures ignored) and announces the file.
    void AnnounceFile(const QString& path);
    void SendState(RecordState state);
    // Keeps the first thing that went wrong.
    bool Fail(const QString& what);
    QString Reserve(const QString& suffix, const QString& extension);

    TRecordJob job;
    QString failure;
};
