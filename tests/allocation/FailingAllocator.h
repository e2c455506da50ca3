// A global operator new that can be told to fail, for tests that show what
// code does when memory runs out. Linking this file replaces every form of
// operator new and delete in the program, and in the libraries it loads;
// while no failure is armed they allocate with malloc as usual.
#pragma once

#include <cstdint>

namespace qvtest {

// While one lives, allocations through operator new on the creating thread
// succeed `successes` more times, then fail: the throwing forms throw
// std::bad_alloc, the std::nothrow forms answer null. Not nested.
class FailingAllocations {
public:
    explicit FailingAllocations(int64_t successes = 0);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // How many allocations failed so far.
    int64_t failures() const;
};

}  // namespace qvtest
