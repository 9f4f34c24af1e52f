#pragma once

#include <QString>
#include <QtGlobal>
#include <condition_variable>
#include <mutex>

// One direction's temporary capture file. The main thread creates it when a
// recording starts; from then on only the writer thread writes to it and closes
// it after the last block queued for it. The finalisation waits for that close,
// so it never reads a file that still has bytes on the way.
//
// The file starts with a reserved area the size of the WAV header, so the
// header later written over it covers no audio.
class TCaptureFile
{
public:
    explicit TCaptureFile(QString path);
    ~TCaptureFile();
    TCaptureFile(const TCaptureFile&) = delete;
    TCaptureFile& operator=(const TCaptureFile&) = delete;

    const QString& Path() const { return path; }

    // Creates (or empties) the file and writes the reserved header area.
    // False with the system's error number in errorCode.
    bool Open(int& errorCode);
    // Closes the file and deletes it when Open created it; for a recording
    // that could not start.
    void Discard();

    // Writer thread: appends bytes; a failed write is remembered so the
    // finalisation can report the recording as damaged.
    void Write(const char* data, qint64 size);
    // Writer thread: closes the file and wakes everyone waiting for it.
    void Close();

    // Any thread: waits until the writer closed the file.
    void WaitClosed();
    bool IsClosed() const;
    // Every queued byte reached the file.
    bool WriteFailed() const;
    // Audio bytes written (the reserved header area not counted).
    qint64 AudioBytes() const;

private:
    const QString path;
    int descriptor = -1;
    bool created = false;
    mutable std::mutex lock;
    std::condition_variable closedChanged;
    bool closed = false;
    bool writeFailed = false;
    qint64 audioBytes = 0;
};
