#include "analysis/SlabPool.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

ZAN_NAMESPACE_BEGIN
namespace {
namespace slab_pool_test {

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

// The shapes the system uses (table rows, commerce cells) and a small odd
// one whose smallest block is not a multiple of the alignment.
const SlabPool::Shape kRows{.slabBytes = size_t{256} << 10, .alignment = 8, .smallestBlock = 128, .sizeCount = 8};
const SlabPool::Shape kCells{.slabBytes = size_t{2} << 20,
                             .alignment = 64,
                             .smallestBlock = 64,
                             .sizeCount = 1024,
                             .largePagesAfterFirst = true};
const SlabPool::Shape kSmall{.slabBytes = size_t{64} << 10, .alignment = 16, .smallestBlock = 40, .sizeCount = 3};

TEST(SlabPool, BlockSizesFollowTheShape) {
    struct Case {
        const char* shape;
        const SlabPool::Shape& made;
        size_t bytes, block;
    };
    const Case cases[] = {
        {"cells", kCells, 0, 64},          {"cells", kCells, 1, 64},          {"cells", kCells, 64, 64},
        {"cells", kCells, 65, 128},        {"cells", kCells, 1440, 1472},     {"cells", kCells, 65535, 65536},
        {"cells", kCells, 65536, 65536},   {"cells", kCells, 65537, 0},       {"small", kSmall, 0, 48},
        {"small", kSmall, 48, 48},         {"small", kSmall, 49, 64},         {"small", kSmall, 80, 80},
        {"small", kSmall, 81, 0},          {"small", kSmall, size_t{1} << 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shape) + " " + std::to_string(c.bytes));
        SlabPool pool(c.made);
        EXPECT_EQ(c.block, pool.BlockSize(c.bytes));
        void* block = pool.Allocate(c.bytes);
        EXPECT_EQ(c.block != 0, block != nullptr);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % c.made.alignment);
        pool.Free(block);
        EXPECT_EQ(0u, pool.BlocksOut());
        // The same block by its size's number, as a caller that picks the
        // size itself asks.
        const size_t size = pool.SizeNumberOf(c.bytes);
        EXPECT_EQ(c.block != 0, size < pool.SizeCount());
        if (size >= pool.SizeCount()) continue;
        EXPECT_EQ(c.block, pool.BlockBytesOfSize(static_cast<uint32_t>(size)));
        block = pool.AllocateOfSize(static_cast<uint32_t>(size));
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % c.made.alignment);
        EXPECT_EQ(1u, pool.BlocksOut());
        pool.Free(block);
        EXPECT_EQ(0u, pool.BlocksOut());
    }
    EXPECT_EQ(65536u, SlabPool(kCells).LargestBlock());
    EXPECT_EQ(80u, SlabPool(kSmall).LargestBlock());
}

// Blocks of a few sizes over several slabs each, half given back and taken
// again in between: no block may overlap another, and every slab emptied
// goes back but one per size with room.
TEST(SlabPool, BlocksStayApartAndEmptySlabsGoBack) {
    struct Case {
        const char* shape;
        const SlabPool::Shape& made;
        std::vector<size_t> sizes;  // bytes asked, each of another block size
    };
    const Case cases[] = {
        {"rows", kRows, {128, 135, 144, 150, 160, 168, 176, 184}},
        {"cells", kCells, {24, 650, 1440, 65536}},
        {"small", kSmall, {1, 64, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        SlabPool pool(c.made);
        std::vector<Marked> blocks;
        for (size_t bytes : c.sizes) {
            const size_t count = 3 * c.made.slabBytes / pool.BlockSize(bytes);
            for (size_t i = 0; i < count; ++i) {
                auto* block = static_cast<unsigned char*>(pool.Allocate(bytes));
                ASSERT_NE(nullptr, block);
                blocks.push_back({block, bytes, static_cast<unsigned char>(blocks.size() * 7 + 1)});
                Fill(blocks.back());
            }
        }
        const size_t full = pool.Slabs();
        EXPECT_GE(full, 3 * c.sizes.size());
        EXPECT_LE(full, 4 * c.sizes.size());
        for (size_t i = 0; i < blocks.size(); i += 2) pool.Free(blocks[i].block);
        for (size_t i = 0; i < blocks.size(); i += 2) {
            blocks[i].block = static_cast<unsigned char*>(pool.Allocate(blocks[i].bytes));
            ASSERT_NE(nullptr, blocks[i].block);
            blocks[i].mark = static_cast<unsigned char>(blocks[i].mark + 100);
            Fill(blocks[i]);
        }
        EXPECT_EQ(full, pool.Slabs());  // the blocks given back were taken again
        for (const Marked& m : blocks) ASSERT_TRUE(Intact(m));
        EXPECT_EQ(blocks.size(), pool.BlocksOut());
        EXPECT_EQ(blocks.size() + (blocks.size() + 1) / 2, pool.Allocations());

        // Given back from the last: every slab empties, one per size stays.
        for (size_t i = blocks.size(); i-- > 0;) pool.Free(blocks[i].block);
        EXPECT_EQ(0u, pool.BlocksOut());
        EXPECT_EQ(c.sizes.size(), pool.Slabs());
        // A slab kept starts again from its first block.
        Marked again{static_cast<unsigned char*>(pool.Allocate(c.sizes[0])), c.sizes[0], 9};
        ASSERT_NE(nullptr, again.block);
        Fill(again);
        EXPECT_TRUE(Intact(again));
        pool.Free(again.block);
    }
}

// The slabs kept for the next blocks go back on demand; a slab with a block
// still out stays, and so does the block.
TEST(SlabPool, ReleaseEmptyKeepsSlabsWithBlocksOut) {
    SlabPool pool(kSmall);
    Marked kept{static_cast<unsigned char*>(pool.Allocate(48)), 48, 5};
    ASSERT_NE(nullptr, kept.block);
    Fill(kept);
    pool.Free(pool.Allocate(64));
    pool.Free(pool.Allocate(80));
    EXPECT_EQ(3u, pool.Slabs());
    pool.ReleaseEmpty();
    EXPECT_EQ(1u, pool.Slabs());
    EXPECT_TRUE(Intact(kept));
    // A size whose slab went back gets a new one.
    void* again = pool.Allocate(80);
    ASSERT_NE(nullptr, again);
    std::memset(again, 1, 80);
    EXPECT_EQ(2u, pool.Slabs());
    pool.Free(again);
    pool.Free(kept.block);
    pool.ReleaseEmpty();
    EXPECT_EQ(0u, pool.Slabs());
    EXPECT_EQ(0u, pool.BlocksOut());
}

// Blocks given back together (nulls among them) leave the pool as giving
// them back one by one does: the same slabs kept, none of a block still out
// touched, and the room ready for new blocks.
TEST(SlabPool, BlocksGivenBackTogetherAsOneByOne) {
    for (bool together : {false, true}) {
        SCOPED_TRACE(together);
        SlabPool pool(kSmall);
        std::vector<void*> blocks;
        std::vector<Marked> kept;
        // Each size spans more than one slab, and keeps a block in its last.
        for (size_t bytes : {48, 64, 80}) {
            for (size_t i = 0; i < 3000; ++i) {
                void* block = pool.Allocate(bytes);
                ASSERT_NE(nullptr, block);
                blocks.push_back(block);
                if (i % 7 == 3) blocks.push_back(nullptr);
            }
            kept.push_back({static_cast<unsigned char*>(pool.Allocate(bytes)), bytes, static_cast<unsigned char>(bytes)});
            Fill(kept.back());
        }
        const size_t slabs = pool.Slabs();
        EXPECT_LT(6u, slabs);
        if (together) {
            pool.FreeMany(blocks.data(), blocks.size());
        } else {
            for (void* block : blocks) pool.Free(block);
        }
        EXPECT_EQ(kept.size(), pool.BlocksOut());
        EXPECT_EQ(3u, pool.Slabs());  // a size's slab with a block out
        for (const Marked& m : kept) EXPECT_TRUE(Intact(m));
        for (size_t bytes : {48, 64, 80}) {
            Marked again{static_cast<unsigned char*>(pool.Allocate(bytes)), bytes, 0xEE};
            ASSERT_NE(nullptr, again.block);
            Fill(again);
            kept.push_back(again);
        }
        for (const Marked& m : kept) {
            EXPECT_TRUE(Intact(m));
            pool.Free(m.block);
        }
        EXPECT_EQ(0u, pool.BlocksOut());
    }
}

TEST(SlabPool, MapAlignedMapsAtTheBoundary) {
    for (size_t boundary : {size_t{4096}, size_t{256} << 10, size_t{2} << 20}) {
        const size_t bytes = 3 * boundary + 4096;
        auto* mapped = static_cast<unsigned char*>(SlabPool::MapAligned(bytes, boundary));
        ASSERT_NE(nullptr, mapped) << boundary;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(mapped) % boundary);
        mapped[0] = 1;
        mapped[bytes - 1] = 2;
        EXPECT_EQ(0, munmap(mapped, bytes));
    }
}

// Threads make and give back blocks at once, each checking its own; a
// block given back on another thread than the one that took it goes back
// to its slab as well.
TEST(SlabPool, ThreadsShareOnePool) {
    SlabPool pool(kRows);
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
                    size_t bytes = 128 + ((i + t) % kRows.sizeCount) * 8;
                    auto* block = static_cast<unsigned char*>(pool.Allocate(bytes));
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
                for (const Marked& m : mine) pool.Free(m.block);
                mine.clear();
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, faults[t]) << t;
    EXPECT_EQ(kThreads * kBlocks, pool.BlocksOut());
    EXPECT_EQ(3 * kThreads * kBlocks, pool.Allocations());
    for (const auto& mine : made)
        for (const Marked& m : mine) {
            ASSERT_TRUE(Intact(m));
            pool.Free(m.block);
        }
    EXPECT_EQ(0u, pool.BlocksOut());
    EXPECT_EQ(size_t{kRows.sizeCount}, pool.Slabs());
}

}  // namespace slab_pool_test
}  // namespace
ZAN_NAMESPACE_END
