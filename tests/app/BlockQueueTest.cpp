/*
 * Tests TBlockQueue of item pointers. They check that push order survives growth and compaction,
 * that capacity is counted in slots, and that concurrent producers and consumers hand over each
 * item exactly once. Items are plain numbers cast to pointers, and a null return from Pop marks an
 * empty queue.
 */
#include "app/BlockQueue.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The queue never reads what its pointers point to, so numbers stand in for blocks.
struct TItem;
using TQueue = TBlockQueue<TItem>;

// Numbering starts at 1 because item 0 would be the null pointer that Pop returns when the queue
// is empty.
TItem* Item(std::uintptr_t n)
{
    return reinterpret_cast<TItem*>(n);
}

TEST(BlockQueueTest, KeepsPushOrderAcrossCompaction)
{
    TQueue queue;
    for (std::uintptr_t n = 1; n <= 5000; ++n)
        queue.Push(Item(n));
    for (std::uintptr_t n = 1; n <= 5000; ++n)
        ASSERT_EQ(queue.Pop(), Item(n)) << n;
    EXPECT_EQ(queue.Pop(), nullptr);
}

TEST(BlockQueueTest, InterleavedUseAcrossManyCompactions)
{
    TQueue queue;
    std::uintptr_t pushed = 0, popped = 0;
    // Each round pushes 700 items and pops 600, so 100 stay behind per round. After 40 rounds
    // 28000 are pushed, 24000 popped, and Count reads 4000.
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 700; ++i)
            queue.Push(Item(++pushed));
        for (int i = 0; i < 600; ++i)
            ASSERT_EQ(queue.Pop(), Item(++popped));
    }
    EXPECT_EQ(queue.Count(), pushed - popped);
    while (TItem* item = queue.Pop())
        ASSERT_EQ(item, Item(++popped));
    EXPECT_EQ(popped, pushed);
}

TEST(BlockQueueTest, CapacityCountsSlotsNotItems)
{
    TQueue queue(1024);
    EXPECT_EQ(queue.Capacity(), 1024u);
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_EQ(queue.Capacity(), 1024u);
    for (std::uintptr_t n = 1; n <= 1024; ++n)
        queue.Push(Item(n));
    // A request of 1024 gives 1024 slots, and after 1024 pushes the capacity reads 2048.
    EXPECT_EQ(queue.Capacity(), 2048u);
    // Requests round up: 1500 gives 2048 slots and 1 gives 1024.
    EXPECT_EQ(TQueue(1500).Capacity(), 2048u);
    EXPECT_EQ(TQueue(1).Capacity(), 1024u);
}

TEST(BlockQueueTest, ManyThreadsHandOverEveryItemOnce)
{
    TQueue queue;
    constexpr int kProducers = 3;
    constexpr std::uintptr_t kPerProducer = 20000;
    // Three producers with 20000 items each give the distinct numbers 1 to 60000, so slot 0 of
    // seen stays unused.
    std::vector<std::atomic<int>> seen(kProducers * kPerProducer + 1);
    std::atomic<std::uintptr_t> taken{0};

    std::vector<QThread*> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.push_back(QThread::create([&queue, p] {
            for (std::uintptr_t n = 1; n <= kPerProducer; ++n)
                queue.Push(Item(p * kPerProducer + n));
        }));
    for (int c = 0; c < 2; ++c)
        threads.push_back(QThread::create([&] {
            // Consumers stop once 60000 items are taken between them. An empty Pop only yields,
            // since producers may still be pushing.
            while (taken.load() < kProducers * kPerProducer) {
                if (TItem* item = queue.Pop()) {
                    seen[reinterpret_cast<std::uintptr_t>(item)]++;
                    taken++;
                } else {
                    QThread::yieldCurrentThread();
                }
            }
        }));
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    // Each count must be exactly 1: 0 would mean a lost item and 2 a duplicate.
    for (std::uintptr_t n = 1; n < seen.size(); ++n)
        ASSERT_EQ(seen[n].load(), 1) << n;
}

} // namespace
