/*
 * Checks that a requested byte count rounds to the expected block size and that allocation agrees
 * with it.
 */
#include "analysis/RowSlabs.h"

#include <gtest/gtest.h>

#include <cstdint>

ZAN_NAMESPACE_BEGIN
namespace {

TEST(RowSlabs, BlockSizesStepByEightUpToTheLargest) {
    RowSlabs slabs(125);  // rounded up to 128
    struct Case {
        size_t bytes, block;
    };
    // Eight sizes from 128 end at 128 + 7 * 8 = 184; 185 rounds to 192 and gets 0.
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

}  // namespace
ZAN_NAMESPACE_END
