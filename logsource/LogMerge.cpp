/*
 * Builds and feeds a heap whose single 64-bit key packs time above entry index, so one integer
 * comparison settles both order and ties.
 */
#include "logsource/LogMerge.h"

#include <new>

ZAN_NAMESPACE_BEGIN

namespace {

// Room for this many open logs before the storage first grows.
constexpr size_t kInitialCapacity = 16;

} // namespace

LogMerge* LogMerge_New() {
    LogMerge* queue = new (std::nothrow) LogMerge;
    if (queue == nullptr) return nullptr;
    queue->heap.Reserve(kInitialCapacity);
    return queue;
}

void LogMerge_Free(LogMerge* queue) { delete queue; }

size_t LogMerge_Count(const LogMerge* queue) { return queue == nullptr ? 0 : queue->heap.size(); }

bool LogMerge_Push(LogMerge* queue, ZanRecord* record, uint32_t entryIndex) {
    if (queue == nullptr || record == nullptr) return false;
    // Widened first, as shifting a 32-bit value by 32 is undefined; time 5 at entry 2 gives
    // 0x500000002, before entry 3's 0x500000003.
    const uint64_t key = (uint64_t{record->tTime} << 32) | entryIndex;
    return queue->heap.Push(key, LogMergePair{record, entryIndex});
}

void LogMerge_Pop(LogMerge* queue) {
    // Only null is tested here; an empty queue is left to the heap's own Pop.
    if (queue != nullptr) queue->heap.Pop();
}

ZAN_NAMESPACE_END
