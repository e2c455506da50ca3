/*
 * Backs global new and delete with malloc and free, keeping a running total that frees never
 * lower, so a pass is measured by subtracting two readings.
 */
#include "bench/CountingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

uint64_t gAllocations = 0;

}  // namespace

uint64_t AllocationCount() { return gAllocations; }

void* operator new(size_t size) {
    ++gAllocations;
    // Zero bytes become 1, because malloc(0) may return null and would throw here.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    ++gAllocations;
    return std::malloc(size ? size : 1);
}
// Leaves counting to the form it calls, so an array adds one.
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
