#pragma once

#include "SaveRecordThread.h"

#include <QList>
#include <QString>

// Finds the capture files a crash or a killed process left in the record
// folder's temporary folder and finalises them like a finished call: the
// header on disk already claims what was written up to the last second, the
// call's partner comes from the call info file beside them, and the trailer
// of every file made says "interrupted". A capture is removed only once its
// recordings are saved; one that fails to finalise stays where it is.
class TRecordingRecovery
{
public:
    TRecordingRecovery() = delete;

    // The finalisation jobs for every interrupted capture in the folder,
    // with the recording settings taken from the template (folder, mixed or
    // split, format...). Must run before any recording of this process starts.
    // The recorder finalises them (TCallRecorder::RecoverInterrupted).
    static QList<TRecordJob> FindInterrupted(const QString& recordFolder, const TRecordJob& settings);
};
