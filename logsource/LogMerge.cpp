#include "logsource/LogMerge.h"

#include <algorithm>
#include <new>

ZAN_NAMESPACE_BEGIN

namespace {

// Room for this many open logs before the storage first grows.
constexpr size_t kInitialCapacity = 16;

// The heap algorithms keep the greatest element on top; the queue wants the
// smallest key there.
struct Later {
    bool operator()(const LogMerge::Slot& a, const LogMerge::Slot& b) const { return a.key > b.key; }
};

} // namespace

LogMerge* LogMerge_New() {
    LogMerge* queue = new (std::nothrow) LogMerge;
    if (queue == nullptr) return nullptr;
    try {
        queue->heap.reserve(kInitialCapacity);
    } catch (const std::bad_alloc&) {
        // The queue still works; it grows on the first push.
    }
    return queue;
}

void LogMerge_Free(LogMerge* queue) { delete queue; }

bool LogMerge_IsEmpty(const LogMerge* queue) { return queue == nullptr || queue->heap.empty(); }

size_t LogMerge_Count(const LogMerge* queue) { return queue == nullptr ? 0 : queue->heap.size(); }

bool LogMerge_Top(const LogMerge* queue, LogMergePair* out) {
    if (LogMerge_IsEmpty(queue) || out == nullptr) return false;
    *out = queue->heap.front().pair;
    return true;
}

bool LogMerge_Push(LogMerge* queue, ZanRecord* record, uint32_t entryIndex) {
    if (queue == nullptr || record == nullptr) return false;
    const uint64_t key = (uint64_t{record->tTime} << 32) | entryIndex;
    try {
        queue->heap.push_back(LogMerge::Slot{key, LogMergePair{record, entryIndex}});
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::push_heap(queue->heap.begin(), queue->heap.end(), Later{});
    return true;
}

void LogMerge_Pop(LogMerge* queue) {
    if (LogMerge_IsEmpty(queue)) return;
    std::pop_heap(queue->heap.begin(), queue->heap.end(), Later{});
    queue->heap.pop_back();
}

ZAN_NAMESPACE_END
