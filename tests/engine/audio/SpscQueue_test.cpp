/*
 * Tests the fixed-size queue between one producer and one consumer, first on a single thread for
 * its limits, then across two threads for order and loss.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/audio/SpscQueue.h"

using namespace stampede::engine;

namespace {

TEST(SpscQueue, RefusesWhenFullAndKeepsOrder) {
    SpscQueue<int, 4> q;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(q.Push(i));
    EXPECT_FALSE(q.Push(99));
    int v = -1;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(q.Pop(v));
        EXPECT_EQ(v, i);
    }
    EXPECT_FALSE(q.Pop(v));
}

// The game thread and the audio callback on two real threads: nothing lost, nothing reordered.
TEST(SpscQueue, HandsEveryItemAcrossThreadsInOrder) {
    struct Item {
        uint32_t n;
        // Holds the complement of n, so an item copied only in part is noticed.
        uint32_t check;
    };
    SpscQueue<Item, 64> q;
    constexpr uint32_t kCount = 200000;
    bool ordered = true;
    std::thread consumer([&] {
        uint32_t expected = 0;
        Item it{};
        while (expected < kCount) {
            if (!q.Pop(it)) continue;
            ordered = ordered && it.n == expected && it.check == ~expected;
            ++expected;
        }
    });
    // Advances only after a successful push, so a full queue means trying the same item again.
    for (uint32_t i = 0; i < kCount;)
        if (q.Push({i, ~i})) ++i;
    consumer.join();
    EXPECT_TRUE(ordered);
    Item it{};
    EXPECT_FALSE(q.Pop(it));
}

} // namespace
