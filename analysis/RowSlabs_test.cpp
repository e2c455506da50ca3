#include "analysis/RowSlabs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

ZAN_NAMESPACE_BEGIN
namespace {

// A block filled with a mark of its own, so that two blocks handed out
// over each other (or a block written after it was given back) show.
struct Marked {
    unsigned char* block;
    size_t bytes;
    unsigned char mark;
};

void Fill(const Marked& m) { std::memset(m.block, m.mark, m.bytes); }

bool Intact(const Marked& m) {
    for (size_t i = 0; i < m.bytes; ++i)
        if (m.block[i] != m.mark) return false;
    return true;
}

TEST(RowSlabs, BlockSizesStepByEightUpToTheLargest) {
    RowSlabs slabs(125);  // rounded up to 128
    struct Case {
        size_t bytes, block;
    };
    const Case cases[] = {{0, 128},   {1, 128},   {128, 128}, {129, 136}, {136, 136},
                          {137, 144}, {177, 184}, {184, 184}, {185, 0},   {100000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(c.block, slabs.BlockSize(c.bytes));
        void* block = slabs.Allocate(c.bytes);
        EXPECT_EQ(c.block != 0, block != nullptr);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 8);
        slabs.Free(block);
    }
    EXPECT_EQ(0u, slabs.BlocksOut());
    slabs.Free(nullptr);
}

// Blocks of every size over many slabs, half given back and taken again in
// between: no block may overlap another, and every slab emptied goes back
// but one per size with room.
TEST(RowSlabs, BlocksStayApartAndEmptySlabsGoBack) {
    RowSlabs slabs(128);
    std::vector<Marked> blocks;
    const size_t count = 3 * RowSlabs::kSlabBytes / 128 * RowSlabs::kSizeCount;
    for (size_t i = 0; i < count; ++i) {
        size_t bytes = 128 + (i % RowSlabs::kSizeCount) * 8 - (i % 3);
        auto* block = static_cast<unsigned char*>(slabs.Allocate(bytes));
        ASSERT_NE(nullptr, block);
        blocks.push_back({block, bytes, static_cast<unsigned char>(i * 7 + 1)});
        Fill(blocks.back());
    }
    size_t full = slabs.Slabs();
    EXPECT_GE(full, 3u * RowSlabs::kSizeCount);
    for (size_t i = 0; i < blocks.size(); i += 2) slabs.Free(blocks[i].block);
    for (size_t i = 0; i < blocks.size(); i += 2) {
        blocks[i].block = static_cast<unsigned char*>(slabs.Allocate(blocks[i].bytes));
        ASSERT_NE(nullptr, blocks[i].block);
        blocks[i].mark = static_cast<unsigned char>(blocks[i].mark + 100);
        Fill(blocks[i]);
    }
    EXPECT_EQ(full, slabs.Slabs());  // the blocks given back were taken again
    for (const Marked& m : blocks) ASSERT_TRUE(Intact(m));
    EXPECT_EQ(blocks.size(), slabs.BlocksOut());

    // Given back from the last: every slab empties, one per size stays.
    for (size_t i = blocks.size(); i-- > 0;) slabs.Free(blocks[i].block);
    EXPECT_EQ(0u, slabs.BlocksOut());
    EXPECT_EQ(size_t{RowSlabs::kSizeCount}, slabs.Slabs());
    // A slab kept starts again from its first block.
    Marked again{static_cast<unsigned char*>(slabs.Allocate(128)), 128, 9};
    ASSERT_NE(nullptr, again.block);
    Fill(again);
    EXPECT_TRUE(Intact(again));
    slabs.Free(again.block);
}

// Threads make and give back blocks at once, each checking its own; a
// block given back on another thread than the one that took it goes back
// to its slab as well.
TEST(RowSlabs, ThreadsShareOnePool) {
    RowSlabs slabs(128);
    constexpr int kThreads = 4;
    constexpr size_t kBlocks = 5000;
    std::vector<std::vector<Marked>> made(kThreads);
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<Marked>& mine = made[t];
            for (size_t round = 0; round < 3; ++round) {
                for (size_t i = 0; i < kBlocks; ++i) {
                    size_t bytes = 128 + ((i + t) % RowSlabs::kSizeCount) * 8;
                    auto* block = static_cast<unsigned char*>(slabs.Allocate(bytes));
                    if (!block) {
                        ++faults[t];
                        return;
                    }
                    mine.push_back({block, bytes, static_cast<unsigned char>(t * 50 + i % 50)});
                    Fill(mine.back());
                }
                for (const Marked& m : mine)
                    if (!Intact(m)) ++faults[t];
                // The last round's blocks are left to the main thread.
                if (round == 2) break;
                for (const Marked& m : mine) slabs.Free(m.block);
                mine.clear();
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, faults[t]) << t;
    EXPECT_EQ(kThreads * kBlocks, slabs.BlocksOut());
    for (const auto& mine : made)
        for (const Marked& m : mine) {
            ASSERT_TRUE(Intact(m));
            slabs.Free(m.block);
        }
    EXPECT_EQ(0u, slabs.BlocksOut());
    EXPECT_EQ(size_t{RowSlabs::kSizeCount}, slabs.Slabs());
}

}  // namespace
ZAN_NAMESPACE_END
