/*
 * Carries call audio from the callers of PushMicData and PushOutputData to the capture files on a
 * thread of its own. Push copies the bytes into pool blocks tagged with the direction's current
 * file and queues them; Run pops both queues in turn, and Handle writes or closes each block's
 * file and returns the block to the pool. FinishFiles queues an end marker for each direction and
 * empties its file slot, so a file is closed only after its last data block.
 */
#include "ProcessDataThread.h"

#include "app/MyQueue.h"

#include "CaptureFile.h"
#include "DataMemoryPool.h"
#include "RecordConstants.h"

#include <chrono>
#include <cstring>

TProcessDataThread::TProcessDataThread(TDataMemoryPool& pool)
    : pool(pool), micQueue(std::make_unique<TMyQueue>(RecordFormat::kDirectionQueueSlots)),
      outQueue(std::make_unique<TMyQueue>(RecordFormat::kDirectionQueueSlots))
{
    thread = std::thread([this] { Run(); });
}

TProcessDataThread::~TProcessDataThread()
{
    // The markers go in before the flag is raised, so Run still closes any open files before it
    // leaves.
    FinishFiles();
    terminated = true;
    thread.join();
}

void TProcessDataThread::SetFiles(std::shared_ptr<TCaptureFile> mic, std::shared_ptr<TCaptureFile> out)
{
    micFile = std::move(mic);
    outFile = std::move(out);
}

void TProcessDataThread::FinishFiles()
{
    QueueEnd(*micQueue, micFile);
    QueueEnd(*outQueue, outFile);
}

void TProcessDataThread::SetActive(bool active)
{
    paused = !active;
}

bool TProcessDataThread::PushMicData(const void* data, qint64 size)
{
    return Push(*micQueue, micFile, data, size);
}

bool TProcessDataThread::PushOutputData(const void* data, qint64 size)
{
    return Push(*outQueue, outFile, data, size);
}

std::size_t TProcessDataThread::QueuedBlocks() const
{
    return micQueue->Count() + outQueue->Count();
}

void TProcessDataThread::SetWriteObserver(std::function<void(qint64)> observer)
{
    std::lock_guard guard(observerLock);
    writeObserver = std::move(observer);
}

bool TProcessDataThread::Push(TMyQueue& queue, const std::shared_ptr<TCaptureFile>& target, const void* data,
                              qint64 size)
{
    // False when the direction has no file, as after FinishFiles, or when there is nothing to
    // copy; nothing is queued then.
    if (!target || size <= 0 || !data)
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // Larger chunks are split: 20000 bytes become blocks of 8192, 8192 and 3616.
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

void TProcessDataThread::QueueEnd(TMyQueue& queue, std::shared_ptr<TCaptureFile>& target)
{
    if (!target)
        return;
    TDataBlock* block = pool.GetBlock();
    block->Size = 0;
    block->EndOfFile = true;
    // The member is emptied, so later pushes for this direction return false until SetFiles gives
    // a new file.
    block->Target = std::move(target);
    target.reset();
    queue.Push(block);
}

void TProcessDataThread::Run()
{
    const auto idle = std::chrono::milliseconds(RecordFormat::kWriterIdleSleepMs);
    for (;;) {
        // Read before the queues: whatever was queued before the destructor
        // raised the flag is then certain to be seen below.
        const bool ending = terminated.load();
        // One block of each direction a round, so neither starves the other.
        auto* mic = static_cast<TDataBlock*>(micQueue->Pop());
        auto* out = static_cast<TDataBlock*>(outQueue->Pop());
        if (!mic && !out) {
            if (ending)
                break;
            std::this_thread::sleep_for(idle);
            continue;
        }
        // Each queue is drained until its Pop comes back empty; then the outer loop reads the flag
        // again.
        while (mic || out) {
            if (mic) {
                Handle(mic);
                mic = static_cast<TDataBlock*>(micQueue->Pop());
            }
            if (out) {
                Handle(out);
                out = static_cast<TDataBlock*>(outQueue->Pop());
            }
        }
    }
}

void TProcessDataThread::Handle(TDataBlock* block)
{
    if (block->Target) {
        if (block->EndOfFile) {
            block->Target->Close();
        } else {
            {
                // SetWriteObserver takes the same lock, so the observer is never swapped in the
                // middle of a call.
                std::lock_guard guard(observerLock);
                if (writeObserver)
                    writeObserver(block->Size);
            }
            block->Target->Write(block->Data, block->Size);
        }
    }
    // Every block, marker or data, goes back to the pool, which drops its reference to the file.
    pool.ReleaseBlock(block);
}
