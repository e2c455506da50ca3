#include "foundation/KeyedHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

ZAN_NAMESPACE_BEGIN
namespace {

TEST(KeyedHeap, PopsInKeyOrderAndKeepsItsStorageOnceWarm) {
    KeyedHeap<int> heap;
    heap.Reserve(4);
    std::mt19937 random(7);
    std::vector<uint64_t> popped;
    size_t warmCapacity = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) {
            // Keys with the same upper half (one second of hits) still rank
            // by their lower half.
            uint64_t key = (uint64_t{random() % 10} << 32) | static_cast<uint32_t>(random());
            ASSERT_TRUE(heap.Push(key, i));
        }
        EXPECT_EQ(100u, heap.size());
        if (round == 0) warmCapacity = heap.capacity();
        popped.clear();
        while (!heap.empty()) {
            popped.push_back(heap.Top().key);
            heap.Pop();
        }
        EXPECT_TRUE(std::is_sorted(popped.begin(), popped.end()));
        EXPECT_EQ(warmCapacity, heap.capacity()) << "no growth once warm";
    }
    heap.Pop();  // an empty heap stays empty
    EXPECT_TRUE(heap.empty());
}

}  // namespace
ZAN_NAMESPACE_END
