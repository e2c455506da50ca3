// A binary heap of values ranked by a 64-bit key, the smallest key on top:
// the queues of a run (the merge of a profile's logs, the reorder window of
// hit records) pack their whole order into the key, so two values never
// tie and nothing but the key is compared.
//
// The heap holds the values (pointers and small records, in practice) and
// owns nothing they point at. Push and pop are logarithmic; the storage
// grows by doubling and is kept, so once it has held as many values as a
// run needs at once, pushing and popping allocate nothing. Push reports a
// shortage of memory instead of throwing. One thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

template <class Value>
class KeyedHeap {
public:
    struct Slot {
        uint64_t key;
        Value value;
    };

    // Room for count values before the storage first grows. When memory is
    // short the heap still works and grows on a later push.
    void Reserve(size_t count) noexcept {
        try {
            slots_.reserve(count);
        } catch (const std::bad_alloc&) {
        }
    }

    bool empty() const { return slots_.empty(); }
    size_t size() const { return slots_.size(); }
    // The values the storage holds before it grows again.
    size_t capacity() const { return slots_.capacity(); }

    // The slot with the smallest key; the heap must not be empty.
    const Slot& Top() const { return slots_.front(); }

    // Adds value under key. False when memory is short (the heap is then
    // unchanged).
    bool Push(uint64_t key, const Value& value) noexcept {
        try {
            slots_.push_back(Slot{key, value});
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::push_heap(slots_.begin(), slots_.end(), Later{});
        return true;
    }

    // Removes the slot with the smallest key; an empty heap is left as it is.
    void Pop() noexcept {
        if (slots_.empty()) return;
        std::pop_heap(slots_.begin(), slots_.end(), Later{});
        slots_.pop_back();
    }

    // Pop, then Push: the slot with the smallest key gives way to value
    // under key. A heap of one slot takes it in place. False when memory is
    // short (the old top is gone then, as after Pop).
    bool ReplaceTop(uint64_t key, const Value& value) noexcept {
        if (slots_.size() == 1) {
            slots_.front() = Slot{key, value};
            return true;
        }
        Pop();
        return Push(key, value);
    }

private:
    // The heap algorithms keep the greatest element on top; this heap wants
    // the smallest key there.
    struct Later {
        bool operator()(const Slot& a, const Slot& b) const { return a.key > b.key; }
    };

    std::vector<Slot> slots_;
};

ZAN_NAMESPACE_END
