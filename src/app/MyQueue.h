#pragma once

#include <QMutex>
#include <cstddef>
#include <vector>

// First-in first-out queue of untyped pointers with its own lock; the hand-over
// between threads. It never owns what its pointers point to. Capacity() reports
// the number of slots of the storage, not the number of queued items.
class TMyQueue
{
public:
    static constexpr std::size_t kSlotsPerStep = 1024;
    static constexpr std::size_t kCompactAt = 2048;

    explicit TMyQueue(std::size_t capacity = kSlotsPerStep);

    void Push(void* item);
    // nullptr when empty.
    void* Pop();
    std::size_t Capacity() const;
    // Items waiting to be popped.
    std::size_t Count() const;

private:
    void SetCapacity(std::size_t wanted);
    void Compact();

    mutable QMutex lock;
    std::vector<void*> slotStorage; // not "slots": Qt reserves that word
    std::vector<void*> spare;       // only while the storage has kCompactAt slots or more
    std::size_t count = 0;          // one past the last pushed item
    std::size_t readIndex = 0;
};
