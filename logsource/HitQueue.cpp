#include "logsource/HitQueue.h"

#include <new>

ZAN_NAMESPACE_BEGIN

namespace {

// Room for a little more than 30 seconds of a busy site before the storage
// first grows.
constexpr size_t kInitialCapacity = 4096;

constexpr uint64_t kSequenceMask = (uint64_t{1} << 29) - 1;

// The rank of a record among records of its second: no cookie before a
// cookie, then a page before a form request before the rest. The hit classes
// are exclusive; a page that also carried the form bit would rank as a page.
uint64_t RankOf(const ZanRecord& record) {
    const uint64_t cookie = (record.dwFlags & REC_HASCOOKIE) ? 1 : 0;
    uint64_t hitClass = 2;
    if (record.dwHitClass & REC_PAGE)
        hitClass = 0;
    else if (record.dwHitClass & REC_FORM)
        hitClass = 1;
    return (cookie << 2) | hitClass;
}

} // namespace

HitQueue* HitQueue_New() {
    HitQueue* queue = new (std::nothrow) HitQueue;
    if (queue == nullptr) return nullptr;
    queue->heap.Reserve(kInitialCapacity);
    return queue;
}

void HitQueue_Free(HitQueue* queue) { delete queue; }

bool HitQueue_IsEmpty(const HitQueue* queue) { return queue == nullptr || queue->heap.empty(); }

size_t HitQueue_Count(const HitQueue* queue) { return queue == nullptr ? 0 : queue->heap.size(); }

ZanRecord* HitQueue_Top(const HitQueue* queue, ZanRecord** out) {
    ZanRecord* first = HitQueue_IsEmpty(queue) ? nullptr : queue->heap.Top().value;
    if (out != nullptr) *out = first;
    return first;
}

bool HitQueue_Push(HitQueue* queue, ZanRecord* record) {
    if (queue == nullptr || record == nullptr) return false;
    // Records equal in time, cookie mark and class leave in push order; the
    // sequence wraps only after 2^29 records, which at worst swaps two such
    // records.
    const uint64_t key =
        (uint64_t{record->tTime} << 32) | (RankOf(*record) << 29) | (uint64_t{queue->sequence} & kSequenceMask);
    if (!queue->heap.Push(key, record)) return false;
    ++queue->sequence;
    if (record->tTime > queue->newestTime) queue->newestTime = record->tTime;
    return true;
}

void HitQueue_Pop(HitQueue* queue) {
    if (queue != nullptr) queue->heap.Pop();
}

bool HitQueue_IsWindowFull(const HitQueue* queue) {
    if (HitQueue_IsEmpty(queue)) return false;
    const uint32_t firstTime = static_cast<uint32_t>(queue->heap.Top().key >> 32);
    return static_cast<uint32_t>(queue->newestTime - firstTime) > kHitQueueWindowSeconds;
}

ZAN_NAMESPACE_END
