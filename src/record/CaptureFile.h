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
// The file is a valid WAV file from its first byte: a header that claims the
// audio written so far, brought up to date after every second of audio
// (kHeaderRefreshBytes) and at close. Whatever a crash leaves is playable and
// can be recovered at the next start; the finalisation writes the same header
// once more.
class TCaptureFile
{
public:
    // One second of call audio.
    static constexpr qint64 kHeaderRefreshBytes = 32000;

    explicit TCaptureFile(QString path);
    ~TCaptureFile();
    TCaptureFile(const TCaptureFile&) = delete;
    TCaptureFile& operator=(const TCaptureFile&) = delete;

    const QString& Path() const { return path; }

    // Creates (or empties) the file and writes the header of an empty recording.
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
    // Audio bytes the header on disk claims (writer thread only).
    qint64 headerBytes = 0;

    // Writer thread: writes the header for the audio written so far.
    bool RefreshHeader();
};
