/*
 * Writes one direction's capture as a WAV file through a POSIX descriptor. Open writes a header
 * with no audio, Write appends audio and rewrites the header after each kHeaderRefreshBytes so an
 * interrupted file still has a usable size, and Close rewrites it once more and marks the file
 * closed. A mutex and condition variable guard the byte count, the failure flag and the closed
 * flag, so another thread can wait in WaitClosed or read AudioBytes and WriteFailed while writing
 * goes on.
 */
#include "CaptureFile.h"

#include "RecordConstants.h"
#include "WavHeader.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool writeAll(int descriptor, const char* data, qint64 size)
{
    // Loops over partial writes and retries after EINTR; a write of zero bytes counts as a failure
    // so the loop cannot spin forever.
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, std::size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

TCaptureFile::TCaptureFile(QString path) : path(std::move(path)) {}

TCaptureFile::~TCaptureFile()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

bool TCaptureFile::Open(int& errorCode)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL tells whether this call created the file; only a created file is deleted on failure,
    // while an existing one is truncated and kept.
    descriptor = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    created = descriptor >= 0;
    if (descriptor < 0 && errno == EEXIST)
        descriptor = ::open(native.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0) {
        errorCode = errno;
        return false;
    }
    using namespace RecordFormat;
    const QByteArray header = TWavHeader::MakeWavHeader(kWavHeaderBytes, kChannels, kSampleRate, kBitsPerSample);
    if (!writeAll(descriptor, header.constData(), header.size())) {
        // A zero-byte write leaves errno unset, so EIO is reported then.
        errorCode = errno ? errno : EIO;
        ::close(descriptor);
        descriptor = -1;
        if (created)
            ::unlink(native.constData());
        return false;
    }
    return true;
}

void TCaptureFile::Discard()
{
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
    if (created)
        QFile::remove(path);
    std::lock_guard guard(lock);
    // Marked closed so that a WaitClosed on a discarded file returns.
    closed = true;
    closedChanged.notify_all();
}

void TCaptureFile::Write(const char* data, qint64 size)
{
    // On failure audioBytes stays unchanged and writeFailed is set; it is never cleared.
    const bool ok = descriptor >= 0 && writeAll(descriptor, data, size);
    qint64 written = 0;
    {
        std::lock_guard guard(lock);
        if (ok)
            audioBytes += size;
        else
            writeFailed = true;
        written = audioBytes;
    }
    // headerBytes is the size the header last recorded, so the header is rewritten once the audio
    // has grown kHeaderRefreshBytes past it.
    if (ok && written - headerBytes >= kHeaderRefreshBytes)
        RefreshHeader();
}

bool TCaptureFile::RefreshHeader()
{
    if (descriptor < 0)
        return false;
    qint64 written = 0;
    {
        std::lock_guard guard(lock);
        written = audioBytes;
    }
    using namespace RecordFormat;
    const QByteArray header =
        TWavHeader::MakeWavHeader(kWavHeaderBytes + written, kChannels, kSampleRate, kBitsPerSample);
    qint64 offset = 0;
    while (offset < header.size()) {
        // pwrite at offset 0 leaves the file position at the end, so later appends continue after
        // the audio.
        const ssize_t done =
            ::pwrite(descriptor, header.constData() + offset, std::size_t(header.size() - offset), off_t(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        offset += done;
    }
    // Updated only after the whole header is written, so a failed refresh is tried again on the
    // next write.
    headerBytes = written;
    return true;
}

void TCaptureFile::Close()
{
    bool failed = false;
    if (descriptor >= 0) {
        // A header that cannot be brought up to date is put right by the
        // finalisation; only the audio decides whether the capture is whole.
        RefreshHeader();
        failed = ::close(descriptor) != 0;
        descriptor = -1;
    }
    std::lock_guard guard(lock);
    // A failed close also counts as a write failure.
    writeFailed = writeFailed || failed;
    closed = true;
    closedChanged.notify_all();
}

void TCaptureFile::WaitClosed()
{
    std::unique_lock guard(lock);
    // The predicate guards against spurious wakeups, and the wait returns at once if the file is
    // already closed.
    closedChanged.wait(guard, [this] { return closed; });
}

bool TCaptureFile::IsClosed() const
{
    std::lock_guard guard(lock);
    return closed;
}

bool TCaptureFile::WriteFailed() const
{
    std::lock_guard guard(lock);
    return writeFailed;
}

qint64 TCaptureFile::AudioBytes() const
{
    std::lock_guard guard(lock);
    return audioBytes;
}
