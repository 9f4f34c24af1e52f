#pragma once

#include <QMutex>
#include <algorithm>
#include <cstddef>
#include <vector>

// First-in first-out queue of pointers to T with its own lock; the hand-over
// between threads. It never owns what its pointers point to. Capacity()
// reports the number of slots of the storage, not the number of queued items.
//
// The storage grows by kSlotsPerStep slots when it is full. Once kCompactAt
// items were read, the waiting ones move to the front of a spare array of the
// same size, so a queue in steady use never allocates.
template <typename T> class TBlockQueue
{
public:
    static constexpr std::size_t kSlotsPerStep = 1024;
    static constexpr std::size_t kCompactAt = 2048;

    explicit TBlockQueue(std::size_t capacity = kSlotsPerStep) { SetCapacity(std::max(capacity, kSlotsPerStep)); }
    TBlockQueue(const TBlockQueue&) = delete;
    TBlockQueue& operator=(const TBlockQueue&) = delete;

    void Push(T* item)
    {
        QMutexLocker guard(&lock);
        storage[count++] = item;
        if (count == storage.size())
            SetCapacity(storage.size() + kSlotsPerStep);
    }

    // nullptr when empty.
    T* Pop()
    {
        QMutexLocker guard(&lock);
        if (readIndex == count)
            return nullptr;
        T* item = storage[readIndex++];
        if (readIndex == kCompactAt)
            Compact();
        return item;
    }

    std::size_t Capacity() const
    {
        QMutexLocker guard(&lock);
        return storage.size();
    }

    // Items waiting to be popped.
    std::size_t Count() const
    {
        QMutexLocker guard(&lock);
        return count - readIndex;
    }

private:
    void SetCapacity(std::size_t wanted)
    {
        if (storage.size() >= wanted)
            return;
        const std::size_t rounded = (wanted + kSlotsPerStep - 1) / kSlotsPerStep * kSlotsPerStep;
        storage.resize(rounded, nullptr);
        if (rounded >= kCompactAt)
            spare.assign(rounded, nullptr);
        else
            spare.clear();
    }

    void Compact()
    {
        // Only the waiting items move to the front of the spare array; slots
        // past count are never read, so the rest needs no clearing.
        std::copy(storage.begin() + std::ptrdiff_t(readIndex), storage.begin() + std::ptrdiff_t(count), spare.begin());
        storage.swap(spare);
        count -= kCompactAt;
        readIndex = 0;
    }

    mutable QMutex lock;
    std::vector<T*> storage;
    std::vector<T*> spare; // only while the storage has kCompactAt slots or more
    std::size_t count = 0; // one past the last pushed item
    std::size_t readIndex = 0;
};
