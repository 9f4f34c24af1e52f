#pragma once

#include "app/BlockQueue.h"

#include <QtGlobal>
#include <memory>

class TCaptureFile;

// One queued chunk of call audio. Target is the capture file the bytes belong
// to, so blocks of a recording that is ending are still written to its own
// file while the next recording already queues blocks for another.
struct TDataBlock
{
    char* Data = nullptr; // RecordFormat::kBlockBytes bytes
    quint32 Size = 0;     // valid bytes in Data
    std::shared_ptr<TCaptureFile> Target;
    // An end marker: no data; the writer closes Target once it reaches it.
    bool EndOfFile = false;
};

// The recording's pool of fixed-size audio blocks: the socket handlers take a
// block per chunk without touching the heap, the writer hands them back.
class TDataMemoryPool
{
public:
    TDataMemoryPool();
    ~TDataMemoryPool();
    TDataMemoryPool(const TDataMemoryPool&) = delete;
    TDataMemoryPool& operator=(const TDataMemoryPool&) = delete;

    // A free block, or a freshly allocated one when the pool ran dry.
    TDataBlock* GetBlock();
    // Kept for reuse while the pool's storage has at most kPoolKeepSlots slots,
    // freed otherwise.
    void ReleaseBlock(TDataBlock* block);
    void AddBlocks(std::size_t count);

    // Blocks waiting in the pool.
    std::size_t FreeBlocks() const;
    std::size_t Capacity() const;

private:
    static TDataBlock* NewBlock();
    static void FreeBlock(TDataBlock* block);

    TBlockQueue<TDataBlock> queue;
};
