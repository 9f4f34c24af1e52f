#pragma once

#include "CallInfo.h"

#include <QObject>
#include <QString>

// The recording's state as its one owner keeps it, for those who show or follow
// it: read it at any time, or follow the signals.
class TRecordingStatus : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual ::RecordState RecordState() const = 0;
    // The call being (or last) recorded; 0 before the first recording.
    virtual int CallId() const = 0;
    // The newest file the finalisation announced; empty before the first.
    virtual QString LastSavedFile() const = 0;

signals:
    void stateChanged(::RecordState state, int callId);
    void fileSaved(const QString& path);
    void failed(int callId, const QString& reason);
};
