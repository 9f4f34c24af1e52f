#pragma once

#include "app/BlockQueue.h"

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TCaptureFile;
class TDataMemoryPool;
struct TDataBlock;

// The recording writer: the socket handlers queue copies of each direction's
// chunks (never waiting on the disk), one thread appends them to the two
// capture files. Each block carries its file, and the end of a recording is a
// marker queued after its last block, so stopping never drops or misplaces a
// byte and never waits on the main thread: the writer closes each file when it
// reaches the marker, and the finalisation waits for that.
class TRecordWriter
{
public:
    explicit TRecordWriter(TDataMemoryPool& pool);
    // Writes every block still queued, then ends the thread.
    ~TRecordWriter();
    TRecordWriter(const TRecordWriter&) = delete;
    TRecordWriter& operator=(const TRecordWriter&) = delete;

    // Main thread: the files the following pushes go to (either may be null).
    void SetFiles(std::shared_ptr<TCaptureFile> micFile, std::shared_ptr<TCaptureFile> outFile);
    // Main thread: queues the end of the current files after their last block
    // and forgets them; later pushes are refused until SetFiles.
    void FinishFiles();
    // Paused only means idle: blocks already queued are always written.
    void SetActive(bool active);
    bool IsPaused() const { return paused.load(); }

    // Main thread: copies the bytes into pooled blocks (a chunk larger than a
    // block is split across several) and queues them. False when the
    // direction has no file or there is nothing to copy.
    bool PushMicData(const void* data, qint64 size);
    bool PushOutputData(const void* data, qint64 size);

    // Called on the writer thread before each write with its byte count; lets a
    // test stand in for a slow disk. Set it while nothing is queued.
    void SetWriteObserver(std::function<void(qint64)> observer);

    // Blocks waiting in the two queues.
    std::size_t QueuedBlocks() const;

private:
    bool Push(TBlockQueue<TDataBlock>& queue, const std::shared_ptr<TCaptureFile>& target, const void* data,
              qint64 size);
    void QueueEnd(TBlockQueue<TDataBlock>& queue, std::shared_ptr<TCaptureFile>& target);
    void Run();
    void Handle(TDataBlock* block);

    TDataMemoryPool& pool;
    TBlockQueue<TDataBlock> micQueue;
    TBlockQueue<TDataBlock> outQueue;
    std::shared_ptr<TCaptureFile> micFile; // main thread only
    std::shared_ptr<TCaptureFile> outFile; // main thread only
    std::atomic<bool> paused{true};
    std::atomic<bool> terminated{false};
    std::mutex observerLock;
    std::function<void(qint64)> writeObserver;
    std::thread thread;
};
