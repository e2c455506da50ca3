// A process-wide object made by its first user, without a first-use check
// on the path that finds it made.
#pragma once

#include <atomic>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Keeps `made` in an empty slot and gives it back; when another thread
// filled the slot first, `made` is deleted and the slot's object given.
template <class T>
T& KeepFirstMade(std::atomic<T*>& slot, T* made) {
    T* before = nullptr;
    if (slot.compare_exchange_strong(before, made, std::memory_order_acq_rel)) return *made;
    delete made;
    return *before;
}

ZAN_NAMESPACE_END
