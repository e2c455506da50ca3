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

bool LogMerge_IsEmpty(const LogMerge* queue) { return queue == nullptr || queue->heap.empty(); }

size_t LogMerge_Count(const LogMerge* queue) { return queue == nullptr ? 0 : queue->heap.size(); }

bool LogMerge_Top(const LogMerge* queue, LogMergePair* out) {
    if (LogMerge_IsEmpty(queue) || out == nullptr) return false;
    *out = queue->heap.Top().value;
    return true;
}

bool LogMerge_Push(LogMerge* queue, ZanRecord* record, uint32_t entryIndex) {
    if (queue == nullptr || record == nullptr) return false;
    const uint64_t key = (uint64_t{record->tTime} << 32) | entryIndex;
    return queue->heap.Push(key, LogMergePair{record, entryIndex});
}

void LogMerge_Pop(LogMerge* queue) {
    if (queue != nullptr) queue->heap.Pop();
}

bool LogMerge_ReplaceTop(LogMerge* queue, ZanRecord* record, uint32_t entryIndex) {
    if (queue == nullptr) return false;
    if (record == nullptr) {
        queue->heap.Pop();
        return false;
    }
    if (queue->heap.empty()) return LogMerge_Push(queue, record, entryIndex);
    const uint64_t key = (uint64_t{record->tTime} << 32) | entryIndex;
    return queue->heap.ReplaceTop(key, LogMergePair{record, entryIndex});
}

ZAN_NAMESPACE_END
