// Memory for table rows: blocks of a few sizes (a row and the room for a
// short name after it) in steps of 8 bytes, cut from slabs of 256 KiB (see
// analysis/SlabPool.h). A table of a million client rows then costs its
// rows' own bytes, in steps of 8, and not an allocator's block (and its
// bookkeeping) per row; making or freeing a row is a push or a pop on a
// slab's list, and a row is given back without its size.
//
// One pool serves every thread: its operations take its lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/SlabPool.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class RowSlabs : public SlabPool {
public:
    static constexpr size_t kSlabBytes = size_t{256} << 10;
    static constexpr size_t kSizeStep = 8;
    static constexpr uint32_t kSizeCount = 8;

    // Blocks of smallestBlock bytes (rounded up to a multiple of 8) and of
    // the next sizeCount - 1 multiples of 8, aligned to 8.
    explicit RowSlabs(size_t smallestBlock, uint32_t sizeCount = kSizeCount)
        : SlabPool(Shape{.slabBytes = kSlabBytes,
                         .alignment = kSizeStep,
                         .smallestBlock = smallestBlock,
                         .sizeCount = sizeCount,
                         .largePagesAfterFirst = false}) {}
};

ZAN_NAMESPACE_END
