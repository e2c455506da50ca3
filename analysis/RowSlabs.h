// Memory for table rows: blocks of a few sizes (a row and the room for a
// short name after it) cut from slabs of 256 KiB, each slab holding blocks
// of one size. A table of a million client rows then costs its rows' own
// bytes, in steps of 8, and not an allocator's block (and its bookkeeping)
// per row; making or freeing a row is a push or a pop on a slab's list.
//
// The slab of a block is the block's address rounded down to the slab size,
// so a block is given back without its size. Slabs are mapped from the
// system at a slab boundary; a slab whose every block came back goes back
// to the system, except the one slab of its size that still has room (it is
// kept for the next rows and keeps only its first page).
//
// One pool serves every thread: its operations take its lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class RowSlabs {
public:
    static constexpr size_t kSlabBytes = size_t{256} << 10;
    static constexpr size_t kSizeStep = 8;
    static constexpr uint32_t kSizeCount = 8;

    // Blocks of smallestBlock bytes (rounded up to a multiple of 8) and of
    // the next seven multiples of 8.
    explicit RowSlabs(size_t smallestBlock);
    // Gives every slab back: blocks still out are lost with them.
    ~RowSlabs();
    RowSlabs(const RowSlabs&) = delete;
    RowSlabs& operator=(const RowSlabs&) = delete;

    // The size of the block that holds bytes (the smallest that does), or 0
    // when bytes is beyond the largest block.
    size_t BlockSize(size_t bytes) const;
    // A block of BlockSize(bytes) bytes, aligned to 8; null when bytes is
    // beyond the largest block or memory runs out.
    void* Allocate(size_t bytes);
    // Gives back a block of this pool; null does nothing.
    void Free(void* block);

    // The slabs held now.
    size_t Slabs();
    // The blocks handed out and not given back.
    size_t BlocksOut();

private:
    struct Slab;
    Slab* NewSlab(uint32_t size);
    void List(Slab* slab);
    void Unlist(Slab* slab);

    // The pool's lock: held for a few instructions (a list push or pop), and
    // spun for, giving way to other threads, when taken.
    class Lock {
    public:
        void lock();
        void unlock() { held_.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> held_{false};
    };

    const size_t smallest_;
    Lock lock_;
    Slab* withRoom_[kSizeCount] = {};  // per size: the slabs with a block to give
    Slab* all_ = nullptr;              // every slab
    size_t slabs_ = 0;
    size_t blocksOut_ = 0;
};

ZAN_NAMESPACE_END
