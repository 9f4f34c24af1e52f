/*
 * Hands untyped pointers between threads in first-in first-out order, under one mutex. Push writes
 * at count and grows the storage as soon as it fills, so the next slot always exists. Pop reads at
 * readIndex. After kCompactAt pops, the waiting items move into the spare vector, which is then
 * swapped in.
 */
#include "MyQueue.h"

#include <algorithm>

TMyQueue::TMyQueue(std::size_t capacity)
{
    SetCapacity(std::max(capacity, kSlotsPerStep));
}

void TMyQueue::SetCapacity(std::size_t wanted)
{
    if (slotStorage.size() >= wanted)
        return;
    // Rounds up to whole steps. Asking for 1500 gives 2048 slots and also allocates the spare
    // vector.
    const std::size_t rounded = (wanted + kSlotsPerStep - 1) / kSlotsPerStep * kSlotsPerStep;
    slotStorage.resize(rounded, nullptr);
    if (rounded >= kCompactAt)
        spare.assign(rounded, nullptr);
    else
        spare.clear();
}

void TMyQueue::Push(void* item)
{
    QMutexLocker guard(&lock);
    slotStorage[count++] = item;
    if (count == slotStorage.size())
        SetCapacity(slotStorage.size() + kSlotsPerStep);
}

void* TMyQueue::Pop()
{
    QMutexLocker guard(&lock);
    if (readIndex == count)
        return nullptr;
    void* item = slotStorage[readIndex++];
    if (readIndex == kCompactAt)
        Compact();
    return item;
}

void TMyQueue::Compact()
{
    // Only the slots still waiting move to the front of the spare array; slots
    // past count are never read, so the rest needs no clearing.
    std::copy(slotStorage.begin() + std::ptrdiff_t(readIndex), slotStorage.begin() + std::ptrdiff_t(count),
              spare.begin());
    slotStorage.swap(spare);
    // Exactly kCompactAt slots were consumed before the move, so count shifts down by that amount.
    count -= kCompactAt;
    readIndex = 0;
}

std::size_t TMyQueue::Capacity() const
{
    QMutexLocker guard(&lock);
    return slotStorage.size();
}

std::size_t TMyQueue::Count() const
{
    QMutexLocker guard(&lock);
    return count - readIndex;
}
