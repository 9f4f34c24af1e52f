/*
 * Builds finalisation jobs for capture files that an earlier run left behind in the record
 * folder's temporary folder. It lists the files with either capture extension, keeps the stems
 * that match the capture naming pattern, and gives each stem at most one job. A side with no file
 * gets a header-only capture, so that both sides always exist. Each job copies the settings
 * template and then takes the partner and call type from the call info file, the call id from the
 * stem, and the duration from the longer side.
 */
#include "RecordingRecovery.h"

#include "RecordConstants.h"
#include "RecordFileNames.h"
#include "WavHeader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

using namespace RecordFormat;

struct CallInfoFile
{
    QString partner;
    int type = 0;
};

// Reads at most kCallInfoMaxBytes as "key=value" lines. A missing or unreadable file leaves the
// partner empty and the type at 0, and when a key appears twice the later line wins.
CallInfoFile ReadCallInfo(const QString& path)
{
    CallInfoFile info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return info;
    for (const QByteArray& line : file.read(kCallInfoMaxBytes).split('\n')) {
        if (line.startsWith("partner="))
            info.partner = QString::fromUtf8(line.mid(8)).trimmed();
        else if (line.startsWith("type="))
            info.type = line.mid(5).trimmed().toInt();
    }
    return info;
}

// A side the crash left no file for is an empty recording of its own.
bool MakeEmptyCapture(const QString& path)
{
    QFile file(path);
    // NewOnly never overwrites an existing file. A header made for a file exactly the header's
    // size declares zero audio bytes.
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        return false;
    const QByteArray header = TWavHeader::MakeWavHeader(kWavHeaderBytes, kChannels, kSampleRate, kBitsPerSample);
    return file.write(header) == header.size();
}

qint64 AudioBytes(const QString& path)
{
    // Everything after the header counts as audio, and a file shorter than the header counts as 0
    // bytes.
    return std::max<qint64>(0, QFileInfo(path).size() - kWavHeaderBytes);
}

} // namespace

QList<TRecordJob> TRecordingRecovery::FindInterrupted(const QString& recordFolder, const TRecordJob& settings)
{
    QList<TRecordJob> jobs;
    const QDir folder(TRecordFileNames::TempFolder(recordFolder));
    if (!folder.exists())
        return jobs;
    // Capture files are "<seconds>_<call id>" (made unique with "(n)") and
    // the direction's extension; a side may be missing.
    static const QRegularExpression name(QStringLiteral("^(\\d+)_(\\d+)(\\(\\d+\\))?$"));
    QStringList stems;
    for (const QString& file :
         folder.entryList({QStringLiteral("*") + kMicTempExtension, QStringLiteral("*") + kOutTempExtension},
                          QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        const QString stem = QFileInfo(file).completeBaseName();
        // Both sides of one capture give the same stem, so the contains check keeps each stem
        // once. QDir::Name sorting orders the jobs by name.
        if (name.match(stem).hasMatch() && !stems.contains(stem))
            stems << stem;
    }
    for (const QString& stem : stems) {
        TRecordJob job = settings;
        job.MicTempName = folder.filePath(stem + kMicTempExtension);
        job.OutTempName = folder.filePath(stem + kOutTempExtension);
        for (const QString& side : {job.MicTempName, job.OutTempName}) {
            if (!QFileInfo::exists(side))
                MakeEmptyCapture(side);
        }
        // If the empty side could not be made, the capture is skipped and its files stay where
        // they are.
        if (!QFileInfo::exists(job.MicTempName) || !QFileInfo::exists(job.OutTempName))
            continue;
        job.CallInfoName = job.MicTempName + kCallInfoExtension;
        const CallInfoFile info = ReadCallInfo(job.CallInfoName);
        job.Partner = info.partner;
        job.CallType = info.type;
        // Group 2 is the call id, so "123_42(2)" gives 42. Any "(n)" suffix and the leading number
        // are ignored.
        job.CallId = name.match(stem).captured(2).toInt();
        // The longer side sets the duration, truncated to whole seconds.
        job.Duration = int(std::max(AudioBytes(job.MicTempName), AudioBytes(job.OutTempName)) / kBytesPerSecond);
        job.MixedWavName = TRecordFileNames::RecordingFileName(recordFolder, job.Partner, QDateTime::currentDateTime(),
                                                               QString(), kWavExtension);
        job.Interrupted = true;
        jobs << job;
    }
    return jobs;
}
