// A pool of small blocks of a few sizes, cut from slabs mapped from the
// system. Each slab holds blocks of one size; making or freeing a block is a
// pop or a push on its slab's list of blocks given back. A table of a
// million rows then costs its rows' own bytes and not an allocator's block
// (and its bookkeeping) per row.
//
// The block sizes are the smallest block and the next multiples of the
// alignment above it; every block is aligned to the alignment. Slabs are
// mapped at a boundary of their own size, so the slab of a block is its
// address rounded down and a block is given back without its size.
//
// A slab whose every block came back goes back to the system, except the
// one slab of its size that still has room: that one is kept for the next
// blocks and keeps only its first page (ReleaseEmpty gives it back too).
//
// One pool serves every thread: its operations take its lock, a spin lock
// held for a list push or pop.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class SlabPool {
public:
    struct Shape {
        // A power of two and a whole number of pages: the slab size and the
        // boundary slabs are mapped at.
        size_t slabBytes = size_t{256} << 10;
        // A power of two from 8 to 4096: the step between block sizes and
        // the alignment of every block.
        size_t alignment = 8;
        // Rounded up to the alignment (and to at least the alignment).
        size_t smallestBlock = 8;
        // How many block sizes, from 1.
        uint32_t sizeCount = 8;
        // Every slab of a size but the first held is offered to the system
        // as large pages: a slab of 2 MiB then takes one address
        // translation, while a size with a single slab (a small table) does
        // not pay for a whole large page.
        bool largePagesAfterFirst = false;
    };

    // The shape's numbers must be as said above (checked in debug builds).
    explicit SlabPool(const Shape& shape);
    // Gives every slab back: blocks still out are lost with them.
    ~SlabPool();
    SlabPool(const SlabPool&) = delete;
    SlabPool& operator=(const SlabPool&) = delete;

    // The size of the block that holds bytes (the smallest that does), or 0
    // when bytes is beyond the largest block.
    size_t BlockSize(size_t bytes) const {
        const size_t steps = StepsOf(bytes);
        return steps < sizeCount_ ? smallest_ + (steps << alignShift_) : 0;
    }
    size_t LargestBlock() const { return largest_; }
    // A block of BlockSize(bytes) bytes; null when bytes is beyond the
    // largest block or memory runs out.
    void* Allocate(size_t bytes) {
        const size_t steps = StepsOf(bytes);
        return steps < sizeCount_ ? AllocateOfSize(static_cast<uint32_t>(steps)) : nullptr;
    }
    // The same by the block size's number (0 for the smallest block, below
    // the number of sizes), for a caller that picked the size itself: inline
    // while a slab of the size has room, as it mostly has.
    size_t SizeNumberOf(size_t bytes) const { return StepsOf(bytes); }
    size_t SizeCount() const { return sizeCount_; }
    size_t BlockBytesOfSize(uint32_t size) const { return smallest_ + (size_t{size} << alignShift_); }
    void* AllocateOfSize(uint32_t size) {
        std::lock_guard<Lock> held(lock_);
        Slab* slab = sizes_[size].withRoom;
        if (!slab) [[unlikely]]
            return AllocateFromNewSlab(size);
        return TakeBlock(slab);
    }
    // Gives back a block of this pool; null does nothing.
    void Free(void* block);
    // Gives back count blocks of this pool (nulls are passed over) under one
    // hold of the lock: a table freed whole gives its rows back so.
    void FreeMany(void* const* blocks, size_t count);
    // The slabs kept empty for the next blocks go back to the system; blocks
    // still out stay valid.
    void ReleaseEmpty();

    // The slabs held now.
    size_t Slabs();
    // The blocks handed out and not given back.
    size_t BlocksOut();
    // The blocks handed out since the pool was made.
    uint64_t Allocations();

    // bytes (a whole number of pages) mapped at a boundary of boundary bytes
    // (a power of two); null when memory runs out. Given back with munmap.
    static void* MapAligned(size_t bytes, size_t boundary);

private:
    // A slab starts with this header (in the room of its first blocks,
    // rounded up to the alignment); its blocks follow. A block given back
    // holds the address of the one given back before it.
    struct Slab {
        uint32_t size = 0;  // the block size's number
        uint32_t blockBytes = 0;
        uint32_t out = 0;        // blocks handed out and not given back
        uint32_t freshLeft = 0;  // blocks never handed out, from fresh on
        char* fresh = nullptr;
        void* freed = nullptr;
        // A slab is in its size's list of slabs with room exactly while it
        // has room (a block given back or one never handed out).
        Slab* prev = nullptr;
        Slab* next = nullptr;
        Slab* nextOfAll = nullptr;
        Slab* prevOfAll = nullptr;

        bool HasRoom() const { return freed || freshLeft != 0; }
    };
    // A block of a slab with room, with the lock held.
    void* TakeBlock(Slab* slab) {
        void* block;
        if (slab->freed) {
            block = slab->freed;
            slab->freed = *static_cast<void**>(block);
        } else {
            block = slab->fresh;
            slab->fresh += slab->blockBytes;
            --slab->freshLeft;
        }
        ++slab->out;
        ++blocksOut_;
        ++allocations_;
        if (!slab->HasRoom()) [[unlikely]]
            Unlist(slab);
        return block;
    }
    // A block of a new slab of the size, with the lock held; null when
    // memory runs out.
    [[gnu::noinline]] void* AllocateFromNewSlab(uint32_t size);
    // The number of the block size that holds bytes: sizeCount_ or more
    // when none does.
    size_t StepsOf(size_t bytes) const { return ((bytes > smallest_ ? bytes : smallest_) - stepBias_) >> alignShift_; }
    struct Size {
        Slab* withRoom = nullptr;  // the slabs with a block to give
        size_t slabs = 0;          // every slab of the size
    };
    Slab* NewSlab(uint32_t size);
    // Free with the lock held.
    void FreeHeld(void* block);
    void List(Slab* slab);
    void Unlist(Slab* slab);
    void Unmap(Slab* slab);

    class Lock {
    public:
        // Mostly free: taken inline, the wait for another thread out of line.
        void lock() {
            if (held_.exchange(true, std::memory_order_acquire)) [[unlikely]]
                Wait();
        }
        void unlock() { held_.store(false, std::memory_order_release); }

    private:
        [[gnu::noinline]] void Wait();
        std::atomic<bool> held_{false};
    };

    const size_t slabBytes_;
    const size_t alignment_;
    const unsigned alignShift_;
    const size_t smallest_;
    const size_t stepBias_;  // smallest_ less the alignment, plus 1
    const size_t largest_;
    const uint32_t sizeCount_;
    const bool largePagesAfterFirst_;
    Lock lock_;
    const std::unique_ptr<Size[]> sizes_;
    Slab* all_ = nullptr;  // every slab
    size_t slabs_ = 0;
    size_t blocksOut_ = 0;
    uint64_t allocations_ = 0;
};

ZAN_NAMESPACE_END
