/*
 * Finalises one stopped recording on its own thread. run() calls Finalise, which waits until the
 * writer has closed both capture files, writes their WAV headers, and then saves separate or mixed
 * files, compressing them when asked. Each saved file gets an information trailer and a
 * fileAnnounced signal. A module-wide counter covers every thread from construction to the end of
 * run(), so callers can wait for pending finalisations. The capture files are removed only when
 * every step succeeded; the outcome goes out through stateReported, with the first failure's text.
 */
#include "SaveRecordThread.h"

#include "AudioConvert.h"
#include "CaptureFile.h"
#include "RecordConstants.h"
#include "RecordFileNames.h"
#include "RecordInfo.h"
#include "WavHeader.h"

#include <QDateTime>
#include <QFile>
#include <atomic>

namespace {

// Counts finalisations from construction until the end of run(), not only while a thread executes.
std::atomic<int> running{0};

// Copies in 1 MiB reads and truncates any existing destination. A short write, or an error left on
// either file, gives false.
bool copyFile(const QString& source, const QString& destination)
{
    QFile from(source);
    QFile to(destination);
    if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray buffer;
    while (!(buffer = from.read(1 << 20)).isEmpty()) {
        if (to.write(buffer) != buffer.size())
            return false;
    }
    to.close();
    return from.error() == QFileDevice::NoError && to.error() == QFileDevice::NoError;
}

// Drops a reserved name that received no file.
void release(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace

// The counter rises here, so a job that is built but not yet started already counts as running.
// The object deletes itself once the thread has finished.
TSaveRecordThread::TSaveRecordThread(TRecordJob job) : job(std::move(job))
{
    ++running;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TSaveRecordThread::~TSaveRecordThread()
{
    wait();
}

int TSaveRecordThread::Running()
{
    return running.load();
}

void TSaveRecordThread::run()
{
    bool ok = false;
    try {
        // Any exception becomes a failure, and Fail keeps an earlier message if one was already
        // recorded.
        ok = Finalise();
    } catch (...) {
        ok = Fail(QStringLiteral("the finalisation stopped on an unexpected error"));
    }
    if (ok) {
        QFile::remove(job.MicTempName);
        QFile::remove(job.OutTempName);
        if (!job.CallInfoName.isEmpty())
            QFile::remove(job.CallInfoName);
    }
    // Otherwise the capture files stay in the temporary folder: nothing of
    // the call is lost.
    SendState(ok ? RecordState::Finalised : RecordState::Failed);
    --running;
}

bool TSaveRecordThread::Finalise()
{
    // The writer acknowledges each file once every byte queued for it is
    // written; nothing is read before that.
    bool captureDamaged = false;
    for (const auto& capture : {job.MicCapture, job.OutCapture}) {
        if (capture) {
            // The header size comes from the file size, so it may be written only after every
            // queued byte is on disk. A write error is remembered here but reported only after the
            // files are saved.
            capture->WaitClosed();
            captureDamaged = captureDamaged || capture->WriteFailed();
        }
    }
    using namespace RecordFormat;
    const bool micHeader = TWavHeader::WriteWavHeader(job.MicTempName, kChannels, kSampleRate, kBitsPerSample);
    const bool outHeader = TWavHeader::WriteWavHeader(job.OutTempName, kChannels, kSampleRate, kBitsPerSample);
    if (!micHeader || !outHeader)
        return Fail(QStringLiteral("cannot write the WAV headers of the capture files"));
    if (!(job.NotMixed ? SaveSeparate() : SaveMixed()))
        return Fail(QStringLiteral("cannot write the recording files in %1").arg(job.RecordFolder));
    // A capture that lost bytes to a write error is reported as failed, and its
    // files are kept for whatever can still be saved from them.
    if (captureDamaged)
        return Fail(QStringLiteral("the capture files lost audio to a write error"));
    return true;
}

bool TSaveRecordThread::Fail(const QString& what)
{
    if (failure.isEmpty())
        failure = what;
    return false;
}

// An empty name means no name could be reserved, and the callers treat that as a failure of that
// file.
QString TSaveRecordThread::Reserve(const QString& suffix, const QString& extension)
{
    return TRecordFileNames::ReserveFileName(TRecordFileNames::RecordingFileName(
        job.RecordFolder, job.Partner, QDateTime::currentDateTime(), suffix, extension));
}

// Without DeleteWav, each side is copied to its own WAV file. With compression, each side is also
// compressed from its capture file. An empty extension for the format reserves no compressed
// names, which makes both compressions count as failed.
bool TSaveRecordThread::SaveSeparate()
{
    using namespace RecordFormat;
    const QString wav = kWavExtension;
    const QString compressed = TAudioConvert::Extension(job.AudioFormat);
    QString inWav, outWav, inCompressed, outCompressed;
    if (!job.DeleteWav) {
        inWav = Reserve(kMicSuffix, wav);
        outWav = Reserve(kOutSuffix, wav);
    }
    if (job.Compressed && !compressed.isEmpty()) {
        inCompressed = Reserve(kMicSuffix, compressed);
        outCompressed = Reserve(kOutSuffix, compressed);
    }

    bool wavOk = true;
    if (!job.DeleteWav) {
        const bool inOk = !inWav.isEmpty() && copyFile(job.MicTempName, inWav);
        inOk ? AnnounceFile(inWav) : release(inWav);
        const bool outOk = !outWav.isEmpty() && copyFile(job.OutTempName, outWav);
        outOk ? AnnounceFile(outWav) : release(outWav);
        wavOk = inOk && outOk;
    }
    // With DeleteWav set and no compression, no file is made and the result is false, so the
    // capture files are kept.
    if (!job.Compressed)
        return !job.DeleteWav && wavOk;

    SendState(RecordState::Compressing);
    const bool inOk =
        !inCompressed.isEmpty() && TAudioConvert::Compress(job.AudioFormat, job.MicTempName, inCompressed);
    inOk ? AnnounceFile(inCompressed) : release(inCompressed);
    const bool outOk =
        !outCompressed.isEmpty() && TAudioConvert::Compress(job.AudioFormat, job.OutTempName, outCompressed);
    outOk ? AnnounceFile(outCompressed) : release(outCompressed);
    // Every file asked for must exist before the capture files may go.
    return wavOk && inOk && outOk;
}

// Mixes both captures into one WAV file, which also serves as the source for compression. A failed
// mix releases both reserved names and returns false. A failed compression still returns true,
// because the mixed WAV is kept.
bool TSaveRecordThread::SaveMixed()
{
    using namespace RecordFormat;
    const QString compressed = TAudioConvert::Extension(job.AudioFormat);
    const QString mixedWav = Reserve(QString(), kWavExtension);
    const QString mixedCompressed =
        job.Compressed && !compressed.isEmpty() ? Reserve(QString(), compressed) : QString();
    // The reserved mixed name replaces the name that was set when the job was gathered.
    job.MixedWavName = mixedWav;

    if (mixedWav.isEmpty() || !TAudioConvert::MixWav(job.MicTempName, job.OutTempName, mixedWav)) {
        release(mixedWav);
        release(mixedCompressed);
        return false;
    }
    if (!job.DeleteWav)
        AnnounceFile(mixedWav);
    if (job.Compressed) {
        SendState(RecordState::Compressing);
        if (!mixedCompressed.isEmpty() && TAudioConvert::Compress(job.AudioFormat, mixedWav, mixedCompressed)) {
            AnnounceFile(mixedCompressed);
            if (job.DeleteWav)
                QFile::remove(mixedWav);
        } else {
            release(mixedCompressed);
            // The mixed WAV is then the only copy of the call: it stays, and is
            // announced if it was held back for deletion.
            if (job.DeleteWav)
                AnnounceFile(mixedWav);
        }
    }
    return true;
}

void TSaveRecordThread::AnnounceFile(const QString& path)
{
    TRecordInfo info;
    // When no client was attached at stop, the call type is 0 and the user handle is "ME".
    info.CallType = job.ClientAttached ? job.CallType : 0;
    info.UserHandle = job.ClientAttached ? job.UserHandle : QStringLiteral("ME");
    info.PartnerHandle = job.Partner;
    info.Duration = job.Duration;
    info.Time = TRecordInfo::ToTime(QDateTime::currentDateTime());
    info.FileName = path;
    if (job.Interrupted)
        info.Note = QString::fromLatin1(RecordFormat::kInterruptedNote);
    QFile file(path);
    // ExistingOnly keeps a file removed in the meantime from being recreated. AudioSize is the
    // file size before the trailer, header included. The file is announced even when the trailer
    // could not be written.
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        info.AudioSize = quint32(file.size());
        if (file.seek(file.size()))
            file.write(info.ToBytes());
        file.close();
    }
    emit fileAnnounced(job.CallId, path);
}

void TSaveRecordThread::SendState(RecordState state)
{
    // The failure text travels only with Failed; every other state carries an empty reason.
    emit stateReported(job.CallId, state, state == RecordState::Failed ? failure : QString());
}
