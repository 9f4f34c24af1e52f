/*
 * Keeps a stock of 8192-byte audio blocks in a queue, 2048 of them (16 MB) allocated by the
 * constructor; GetBlock hands one out or allocates when the queue is empty, and ReleaseBlock
 * clears a returned block and then queues or frees it.
 */
#include "DataMemoryPool.h"

#include "RecordConstants.h"

TDataMemoryPool::TDataMemoryPool() : queue(RecordFormat::kPoolInitialBlocks)
{
    AddBlocks(RecordFormat::kPoolInitialBlocks);
}

TDataMemoryPool::~TDataMemoryPool()
{
    while (auto* block = queue.Pop())
        FreeBlock(block);
}

std::size_t TDataMemoryPool::FreeBlocks() const
{
    return queue.Count();
}

std::size_t TDataMemoryPool::Capacity() const
{
    return queue.Capacity();
}

TDataBlock* TDataMemoryPool::GetBlock()
{
    if (auto* block = queue.Pop())
        return block;
    return NewBlock();
}

void TDataMemoryPool::ReleaseBlock(TDataBlock* block)
{
    if (!block)
        return;
    // Cleared so a reused block looks like a fresh one; reset also drops the block's share of its
    // capture file.
    block->Size = 0;
    block->Target.reset();
    block->EndOfFile = false;
    if (queue.Capacity() <= RecordFormat::kPoolKeepSlots)
        queue.Push(block);
    else
        FreeBlock(block);
}

void TDataMemoryPool::AddBlocks(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        queue.Push(NewBlock());
}

TDataBlock* TDataMemoryPool::NewBlock()
{
    auto* block = new TDataBlock;
    block->Data = new char[RecordFormat::kBlockBytes];
    return block;
}

void TDataMemoryPool::FreeBlock(TDataBlock* block)
{
    // Data came from new[], so it needs delete[].
    delete[] block->Data;
    delete block;
}
