/*
 * Maps aligned slabs, lends out their blocks through a list per size of slabs with room, and
 * returns emptied slabs to the system. An allocation that finds no slab with room ends up here,
 * where a slab is mapped, given its header and listed before a block is taken from it. A free
 * masks the block's address to reach that header, pushes the block, then relists, unmaps or resets
 * the slab as needed. The private helpers change lists and counts without locking, so their
 * callers hold lock_.
 */
#include "analysis/SlabPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <mutex>
#include <new>
#include <thread>

ZAN_NAMESPACE_BEGIN

namespace {

constexpr size_t kPageBytes = 4096;
constexpr size_t kSlabHeaderBytes = 64;

}  // namespace

namespace {

// Blocks start this far into the slab, so the first one is aligned too: 64 bytes in for an
// alignment of 8, a whole page in for 4096.
size_t HeaderBytes(size_t alignment) { return std::max(kSlabHeaderBytes, alignment); }

}  // namespace

void SlabPool::Lock::Wait() {
    // Waiters spin on a plain read and try the exchange only once the lock looks free, which
    // spares the cache line needless writes.
    do {
        while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
    } while (held_.exchange(true, std::memory_order_acquire));
}

// With alignment 16, smallest block 40 and 3 sizes, smallest_ is 48, stepBias_ 33 and largest_ 80.
// A request of 49 bytes is then (49 - 33) >> 4 = step 1, the 64-byte block, and 81 bytes gives
// step 3, beyond the last size.
SlabPool::SlabPool(const Shape& shape)
    : slabBytes_(shape.slabBytes),
      alignment_(shape.alignment),
      alignShift_(static_cast<unsigned>(std::countr_zero(shape.alignment))),
      smallest_(std::max(shape.alignment, (shape.smallestBlock + shape.alignment - 1) & ~(shape.alignment - 1))),
      stepBias_(smallest_ - shape.alignment + 1),
      largest_(smallest_ + (size_t{shape.sizeCount} - 1) * shape.alignment),
      sizeCount_(shape.sizeCount),
      largePagesAfterFirst_(shape.largePagesAfterFirst),
      sizes_(new Size[shape.sizeCount]) {
    static_assert(sizeof(Slab) <= kSlabHeaderBytes);
    assert(std::has_single_bit(shape.alignment) && shape.alignment >= 8 && shape.alignment <= kPageBytes);
    assert(std::has_single_bit(shape.slabBytes) && shape.slabBytes >= kPageBytes);
    assert(shape.sizeCount >= 1);
    // A new slab must hold at least one block of any size, as AllocateFromNewSlab takes one
    // without checking for room.
    assert(HeaderBytes(alignment_) + LargestBlock() <= slabBytes_);
}

SlabPool::~SlabPool() {
    for (Slab* slab = all_; slab;) {
        Slab* next = slab->nextOfAll;
        munmap(slab, slabBytes_);
        slab = next;
    }
}

void* SlabPool::AllocateFromNewSlab(uint32_t size) {
    Slab* slab = NewSlab(size);
    return slab ? TakeBlock(slab) : nullptr;
}

inline void SlabPool::FreeHeld(void* block) {
    Slab* slab = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(slabBytes_ - 1));
    // Read before the push below, which gives the slab room: a full slab is in no list and has to
    // be listed again.
    const bool wasFull = !slab->HasRoom();
    *static_cast<void**>(block) = slab->freed;
    slab->freed = block;
    --slab->out;
    --blocksOut_;
    if (wasFull) List(slab);
    if (slab->out != 0) return;
    if (slab->prev || slab->next) {
        // Another slab of the size has room: this one goes back.
        Unlist(slab);
        Unmap(slab);
        return;
    }
    // The size's only slab with room starts again, holding its header page.
    char* start = reinterpret_cast<char*>(slab);
    // The dropped pages may hold links of the freed list, so the list is cleared and the blocks
    // are cut afresh from the first.
    madvise(start + kPageBytes, slabBytes_ - kPageBytes, MADV_DONTNEED);
    slab->freed = nullptr;
    slab->fresh = start + HeaderBytes(alignment_);
    slab->freshLeft = static_cast<uint32_t>((slabBytes_ - HeaderBytes(alignment_)) / slab->blockBytes);
}

void SlabPool::Free(void* block) {
    if (!block) return;
    std::lock_guard<Lock> held(lock_);
    FreeHeld(block);
}

void SlabPool::FreeMany(void* const* blocks, size_t count) {
    std::lock_guard<Lock> held(lock_);
    for (size_t i = 0; i < count; ++i)
        if (blocks[i]) FreeHeld(blocks[i]);
}

void SlabPool::ReleaseEmpty() {
    std::lock_guard<Lock> held(lock_);
    for (uint32_t size = 0; size < sizeCount_; ++size)
        for (Slab* slab = sizes_[size].withRoom; slab;) {
            // Read first, since unmapping the slab takes its links along.
            Slab* next = slab->next;
            if (slab->out == 0) {
                Unlist(slab);
                Unmap(slab);
            }
            slab = next;
        }
}

size_t SlabPool::Slabs() {
    std::lock_guard<Lock> held(lock_);
    return slabs_;
}

size_t SlabPool::BlocksOut() {
    std::lock_guard<Lock> held(lock_);
    return blocksOut_;
}

uint64_t SlabPool::Allocations() {
    std::lock_guard<Lock> held(lock_);
    return allocations_;
}

void* SlabPool::MapAligned(size_t bytes, size_t boundary) {
    // bytes and a boundary more are mapped, and all but the aligned bytes
    // given back.
    void* mapped = mmap(nullptr, bytes + boundary, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(mapped);
    char* end = start + bytes + boundary;
    // With a boundary of 0x40000, a start of 0x50000 rounds up to 0x80000: 0x30000 bytes go back
    // in front and 0x10000 behind.
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + boundary - 1) & ~(boundary - 1));
    if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
    if (char* tail = aligned + bytes; tail < end) munmap(tail, static_cast<size_t>(end - tail));
    return aligned;
}

SlabPool::Slab* SlabPool::NewSlab(uint32_t size) {
    char* start = static_cast<char*>(MapAligned(slabBytes_, slabBytes_));
    if (!start) return nullptr;
#ifdef MADV_HUGEPAGE
    // The count does not include this slab yet, so 0 means it is the first one held.
    if (largePagesAfterFirst_ && sizes_[size].slabs > 0) madvise(start, slabBytes_, MADV_HUGEPAGE);
#endif
    Slab* slab = new (start) Slab;
    slab->size = size;
    slab->blockBytes = static_cast<uint32_t>(smallest_ + (size_t{size} << alignShift_));
    slab->fresh = start + HeaderBytes(alignment_);
    // Rounded down: 262144 bytes less a 64-byte header give 2047 blocks of 128, and the last 64
    // bytes stay unused.
    slab->freshLeft = static_cast<uint32_t>((slabBytes_ - HeaderBytes(alignment_)) / slab->blockBytes);
    slab->nextOfAll = all_;
    if (all_) all_->prevOfAll = slab;
    all_ = slab;
    ++slabs_;
    ++sizes_[size].slabs;
    List(slab);
    return slab;
}

void SlabPool::List(Slab* slab) {
    Slab*& head = sizes_[slab->size].withRoom;
    slab->prev = nullptr;
    slab->next = head;
    if (head) head->prev = slab;
    head = slab;
}

void SlabPool::Unlist(Slab* slab) {
    if (slab->prev)
        slab->prev->next = slab->next;
    else
        sizes_[slab->size].withRoom = slab->next;
    if (slab->next) slab->next->prev = slab->prev;
    slab->prev = slab->next = nullptr;
}

// The slab must be out of its size's list by now. Its header is read for the last time before
// munmap.
void SlabPool::Unmap(Slab* slab) {
    if (slab->prevOfAll)
        slab->prevOfAll->nextOfAll = slab->nextOfAll;
    else
        all_ = slab->nextOfAll;
    if (slab->nextOfAll) slab->nextOfAll->prevOfAll = slab->prevOfAll;
    --slabs_;
    --sizes_[slab->size].slabs;
    munmap(slab, slabBytes_);
}

ZAN_NAMESPACE_END
