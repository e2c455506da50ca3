// Counts the allocations a benchmark makes through operator new (the
// standard library's containers and our own rows); memory taken with
// malloc is not counted. A benchmark that includes this header links
// CountingAllocator.cpp, which replaces the global operator new.
#pragma once

#include <chrono>
#include <cstdint>

// Allocations through operator new since the program started.
uint64_t AllocationCount();

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
