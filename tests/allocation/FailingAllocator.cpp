/*
 * Replaces the global operator new and delete with forms built on malloc and free, whose
 * allocations can be made to run out on purpose. Constructing a FailingAllocations sets how many
 * allocations may still succeed, and destroying it lifts the limit. Each form of new first asks
 * MayAllocate, which uses up that count or records a failure; the throwing forms then raise
 * std::bad_alloc and the nothrow forms return null. The state is thread-local, so allocations on
 * other threads neither fail nor count.
 */
#include "tests/allocation/FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations left before the failures start; negative while none is armed.
thread_local int64_t tAllocationsLeft = -1;
// Only the constructor resets this, so the count covers one armed stretch.
thread_local int64_t tFailures = 0;

// False when this allocation is to fail.
bool MayAllocate() {
    // With 2 successes armed the count goes 2, 1, 0. The third request fails, and so does each
    // later one, because 0 stays in place until the limit is lifted.
    if (tAllocationsLeft < 0) return true;
    if (tAllocationsLeft > 0) {
        --tAllocationsLeft;
        return true;
    }
    ++tFailures;
    return false;
}

void* Allocate(std::size_t size) noexcept {
    if (!MayAllocate()) return nullptr;
    // malloc(0) may return null, which the callers would take for exhausted memory, so an empty
    // request asks for one byte.
    return std::malloc(size ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    if (!MayAllocate()) return nullptr;
    void* block = nullptr;
    std::size_t align = static_cast<std::size_t>(alignment);
    // posix_memalign rejects alignments below the size of a pointer, so a request for 4 is raised
    // to 8 on a 64-bit platform.
    if (align < sizeof(void*)) align = sizeof(void*);
    return ::posix_memalign(&block, align, size ? size : 1) == 0 ? block : nullptr;
}

}  // namespace

namespace qvtest {

// A negative argument becomes 0, so the very first allocation fails. Stored as it is, it would
// mean that nothing is armed.
FailingAllocations::FailingAllocations(int64_t successes) {
    tFailures = 0;
    tAllocationsLeft = successes < 0 ? 0 : successes;
}

// This disarms outright and restores no earlier count, so two of these objects must not overlap on
// one thread.
FailingAllocations::~FailingAllocations() { tAllocationsLeft = -1; }

int64_t FailingAllocations::failures() const { return tFailures; }

}  // namespace qvtest

// --- The replaced forms ------------------------------------------------------------
// Visible to the shared libraries too (the build hides symbols by default):
// the standard library's own allocations and frees must come here as well.
#pragma GCC visibility push(default)

void* operator new(std::size_t size) {
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* block = AllocateAligned(size, alignment)) return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
    if (void* block = AllocateAligned(size, alignment)) return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}

// Blocks from malloc and from posix_memalign are both released by free, so all the delete forms
// can be alike. None of them looks at the count, so memory can be given back while allocations are
// failing.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
#pragma GCC visibility pop
