/*
 * Writes queued call audio to the capture files on its own thread, with one typed block queue per
 * direction. PushMicData and PushOutputData copy data into pool blocks that hold a reference to
 * the direction's current file; Run alternates between the queues, and Handle writes each block
 * or, for an end marker, closes its file. FinishFiles ends both files by queueing markers behind
 * their data, and the destructor does this before raising terminated and joining.
 */
#include "RecordWriter.h"

#include "CaptureFile.h"
#include "DataMemoryPool.h"
#include "RecordConstants.h"

#include <chrono>
#include <cstring>

TRecordWriter::TRecordWriter(TDataMemoryPool& pool)
    : pool(pool), micQueue(RecordFormat::kDirectionQueueSlots), outQueue(RecordFormat::kDirectionQueueSlots)
{
    thread = std::thread([this] { Run(); });
}

TRecordWriter::~TRecordWriter()
{
    FinishFiles();
    terminated = true;
    thread.join();
}

void TRecordWriter::SetFiles(std::shared_ptr<TCaptureFile> mic, std::shared_ptr<TCaptureFile> out)
{
    // Only later pushes use the new files; blocks already queued keep the Target they were given.
    micFile = std::move(mic);
    outFile = std::move(out);
}

void TRecordWriter::FinishFiles()
{
    QueueEnd(micQueue, micFile);
    QueueEnd(outQueue, outFile);
}

void TRecordWriter::SetActive(bool active)
{
    paused = !active;
}

bool TRecordWriter::PushMicData(const void* data, qint64 size)
{
    return Push(micQueue, micFile, data, size);
}

bool TRecordWriter::PushOutputData(const void* data, qint64 size)
{
    return Push(outQueue, outFile, data, size);
}

std::size_t TRecordWriter::QueuedBlocks() const
{
    return micQueue.Count() + outQueue.Count();
}

void TRecordWriter::SetWriteObserver(std::function<void(qint64)> observer)
{
    std::lock_guard guard(observerLock);
    writeObserver = std::move(observer);
}

bool TRecordWriter::Push(TBlockQueue<TDataBlock>& queue, const std::shared_ptr<TCaptureFile>& target, const void* data,
                         qint64 size)
{
    if (!target || size <= 0 || !data)
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // Each block takes at most 8192 bytes: 10000 bytes become 8192 and 1808.
        const qint64 part = std::min<qint64>(size, qint64(RecordFormat::kBlockBytes));
        TDataBlock* block = pool.GetBlock();
        std::memcpy(block->Data, bytes, std::size_t(part));
        block->Size = quint32(part);
        block->Target = target;
        queue.Push(block);
        bytes += part;
        size -= part;
    }
    return true;
}

void TRecordWriter::QueueEnd(TBlockQueue<TDataBlock>& queue, std::shared_ptr<TCaptureFile>& target)
{
    if (!target)
        return;
    TDataBlock* block = pool.GetBlock();
    block->Size = 0;
    block->EndOfFile = true;
    // Moving clears the member, so the direction takes no data until SetFiles gives it a file.
    block->Target = std::move(target);
    target.reset();
    queue.Push(block);
}

void TRecordWriter::Run()
{
    const auto idle = std::chrono::milliseconds(RecordFormat::kWriterIdleSleepMs);
    for (;;) {
        // Read before the queues: whatever was queued before the destructor
        // raised the flag is then certain to be seen below.
        const bool ending = terminated.load();
        // One block of each direction a round, so neither starves the other.
        auto* mic = micQueue.Pop();
        auto* out = outQueue.Pop();
        if (!mic && !out) {
            if (ending)
                break;
            // Both queues are empty: sleep 10 ms before polling again.
            std::this_thread::sleep_for(idle);
            continue;
        }
        // Once a queue's Pop returns null, that queue is not polled again in this pass and the
        // other drains alone; the outer loop then reads the flag again.
        while (mic || out) {
            if (mic) {
                Handle(mic);
                mic = micQueue.Pop();
            }
            if (out) {
                Handle(out);
                out = outQueue.Pop();
            }
        }
    }
}

void TRecordWriter::Handle(TDataBlock* block)
{
    if (block->Target) {
        if (block->EndOfFile) {
            // Close wakes the threads waiting in WaitClosed.
            block->Target->Close();
        } else {
            {
                // The observer gets the size before the write, under the lock SetWriteObserver
                // also takes.
                std::lock_guard guard(observerLock);
                if (writeObserver)
                    writeObserver(block->Size);
            }
            block->Target->Write(block->Data, block->Size);
        }
    }
    pool.ReleaseBlock(block);
}
