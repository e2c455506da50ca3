#include "logsource/HitQueue.h"

#include <new>

ZAN_NAMESPACE_BEGIN

namespace {

// Room for a little more than 30 seconds of a busy site before the storage
// first grows.
constexpr size_t kInitialCapacity = 4096;

} // namespace

namespace hitqueue {

bool GrowAndPush(HitQueue* queue, uint64_t key, ZanRecord* record) {
    std::vector<HitQueue::Pending> grown;
    try {
        grown.resize(queue->ring.empty() ? kInitialCapacity : queue->ring.size() * 2);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < queue->ringCount; ++i) grown[i] = RingAt(queue, i);
    grown[queue->ringCount] = HitQueue::Pending{key, record};
    queue->ring.swap(grown);
    queue->ringHead = 0;
    ++queue->ringCount;
    return true;
}

} // namespace hitqueue

HitQueue* HitQueue_New() {
    HitQueue* queue = new (std::nothrow) HitQueue;
    if (queue == nullptr) return nullptr;
    try {
        queue->ring.resize(kInitialCapacity);
    } catch (const std::bad_alloc&) {
        // The ring grows on a later push.
    }
    return queue;
}

void HitQueue_Free(HitQueue* queue) { delete queue; }

size_t HitQueue_Count(const HitQueue* queue) { return queue == nullptr ? 0 : queue->ringCount + queue->heap.size(); }

ZAN_NAMESPACE_END
