#include "analysis/RowSlabs.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

ZAN_NAMESPACE_BEGIN

namespace {

constexpr size_t kPageBytes = 4096;
constexpr size_t kHeaderBytes = 128;  // a slab's blocks start after its header

}  // namespace

// A slab starts with this header; its blocks follow. A block given back
// holds the address of the one given back before it.
struct RowSlabs::Slab {
    uint32_t size = 0;     // the block size's number
    uint32_t blockBytes = 0;
    size_t out = 0;        // blocks handed out and not given back
    char* fresh = nullptr;  // the first block never handed out
    char* end = nullptr;
    void* freed = nullptr;
    Slab* prev = nullptr;  // in the list of its size's slabs with room
    Slab* next = nullptr;
    Slab* nextOfAll = nullptr;
    Slab* prevOfAll = nullptr;
    bool listed = false;

    bool HasRoom() const { return freed || static_cast<size_t>(end - fresh) >= blockBytes; }
};

void RowSlabs::Lock::lock() {
    while (held_.exchange(true, std::memory_order_acquire))
        while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
}

RowSlabs::RowSlabs(size_t smallestBlock) : smallest_((smallestBlock + kSizeStep - 1) / kSizeStep * kSizeStep) {}

RowSlabs::~RowSlabs() {
    for (Slab* slab = all_; slab;) {
        Slab* next = slab->nextOfAll;
        munmap(slab, kSlabBytes);
        slab = next;
    }
}

size_t RowSlabs::BlockSize(size_t bytes) const {
    if (bytes <= smallest_) return smallest_;
    size_t size = (bytes + kSizeStep - 1) / kSizeStep * kSizeStep;
    return size - smallest_ < kSizeCount * kSizeStep ? size : 0;
}

void* RowSlabs::Allocate(size_t bytes) {
    size_t blockBytes = BlockSize(bytes);
    if (blockBytes == 0) return nullptr;
    uint32_t size = static_cast<uint32_t>((blockBytes - smallest_) / kSizeStep);
    std::lock_guard<Lock> held(lock_);
    Slab* slab = withRoom_[size];
    if (!slab && !(slab = NewSlab(size))) return nullptr;
    void* block;
    if (slab->freed) {
        block = slab->freed;
        slab->freed = *static_cast<void**>(block);
    } else {
        block = slab->fresh;
        slab->fresh += slab->blockBytes;
    }
    ++slab->out;
    ++blocksOut_;
    if (!slab->HasRoom()) Unlist(slab);
    return block;
}

void RowSlabs::Free(void* block) {
    if (!block) return;
    Slab* slab = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(kSlabBytes - 1));
    std::lock_guard<Lock> held(lock_);
    *static_cast<void**>(block) = slab->freed;
    slab->freed = block;
    --slab->out;
    --blocksOut_;
    if (!slab->listed) List(slab);
    if (slab->out != 0) return;
    if (slab->prev || slab->next) {
        // Another slab of the size has room: this one goes back.
        Unlist(slab);
        if (slab->prevOfAll)
            slab->prevOfAll->nextOfAll = slab->nextOfAll;
        else
            all_ = slab->nextOfAll;
        if (slab->nextOfAll) slab->nextOfAll->prevOfAll = slab->prevOfAll;
        munmap(slab, kSlabBytes);
        --slabs_;
        return;
    }
    // The size's only slab with room starts again, holding its header page.
    char* start = reinterpret_cast<char*>(slab);
    madvise(start + kPageBytes, kSlabBytes - kPageBytes, MADV_DONTNEED);
    slab->freed = nullptr;
    slab->fresh = start + kHeaderBytes;
}

size_t RowSlabs::Slabs() {
    std::lock_guard<Lock> held(lock_);
    return slabs_;
}

size_t RowSlabs::BlocksOut() {
    std::lock_guard<Lock> held(lock_);
    return blocksOut_;
}

RowSlabs::Slab* RowSlabs::NewSlab(uint32_t size) {
    static_assert(sizeof(Slab) <= kHeaderBytes);
    // Twice the size is mapped and all but one aligned slab given back.
    void* mapped = mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(mapped);
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kSlabBytes - 1) & ~(kSlabBytes - 1));
    if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
    char* tail = aligned + kSlabBytes;
    if (tail < start + 2 * kSlabBytes) munmap(tail, static_cast<size_t>(start + 2 * kSlabBytes - tail));

    Slab* slab = new (aligned) Slab;
    slab->size = size;
    slab->blockBytes = static_cast<uint32_t>(smallest_ + size * kSizeStep);
    slab->fresh = aligned + kHeaderBytes;
    slab->end = aligned + kSlabBytes;
    slab->nextOfAll = all_;
    if (all_) all_->prevOfAll = slab;
    all_ = slab;
    ++slabs_;
    List(slab);
    return slab;
}

void RowSlabs::List(Slab* slab) {
    Slab*& head = withRoom_[slab->size];
    slab->prev = nullptr;
    slab->next = head;
    if (head) head->prev = slab;
    head = slab;
    slab->listed = true;
}

void RowSlabs::Unlist(Slab* slab) {
    if (slab->prev)
        slab->prev->next = slab->next;
    else
        withRoom_[slab->size] = slab->next;
    if (slab->next) slab->next->prev = slab->prev;
    slab->prev = slab->next = nullptr;
    slab->listed = false;
}

ZAN_NAMESPACE_END
