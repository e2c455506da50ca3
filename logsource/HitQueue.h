// The reorder window of a report run: hit records written slightly out of
// order (by one server, or by the several servers of a cluster) reach the
// analysis in order. The record loop feeds the merged record stream in and
// takes a record out only once a record more than 30 seconds newer than the
// first pending one has been seen (HitQueue_Next below).
//
// Hit order, the record that comes out first ranking first:
//   1. the smaller tTime (unsigned 32-bit comparison);
//   2. equal times: a record without REC_HASCOOKIE before one with it;
//   3. then by hit class (dwHitClass, set by the classification before the
//      push): a page (REC_PAGE) before a form request (REC_FORM) before the
//      rest;
//   4. records equal in all three leave in the order they were pushed.
//
// The queue holds pointers and owns no record: whoever takes a record out
// gives it back to the pool, and before HitQueue_Free the run takes every
// remaining record out. A log written in time order pushes its records in
// rising key order for the most part; those wait in a ring, oldest first,
// and go in and out in constant time. Only a record that ranks before the
// last one put in the ring goes to a heap (logarithmic push and pop), and
// the first record is the earlier of the ring's front and the heap's top.
// The storage grows by doubling and is kept for the whole run, so once warm
// the queue allocates nothing per record. One queue per report run, used on
// one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Flavor.h"
#include "foundation/KeyedHeap.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

// The length of the reorder window in seconds.
inline constexpr uint32_t kHitQueueWindowSeconds = 30;

struct HitQueue {
    // The pending records by their ordering key, fixed at the push: tTime in
    // the upper 32 bits, then the cookie mark (1 bit), the class rank (2 bits)
    // and the low 29 bits of the push sequence number. Keys never tie, so the
    // order out is the keys' order whichever side a record waited in.
    struct Pending {
        uint64_t key;
        ZanRecord* record;
    };
    // Records pushed in rising key order: ringCount of them from ringHead on
    // (wrapping), keys rising. ring.size() is the capacity, a power of two.
    std::vector<Pending> ring;
    size_t ringHead = 0;
    size_t ringCount = 0;
    // Records that ranked before the ring's last record when pushed.
    KeyedHeap<ZanRecord*> heap;
    uint32_t newestTime = 0;  // the largest tTime ever pushed; never lowered by a pop
    uint32_t sequence = 0;    // records pushed so far
    bool inputEnded = false;  // HitQueue_Next saw the end of the input
};

// A new empty queue with newestTime 0, or null when memory is short.
HitQueue* HitQueue_New();

// Frees the storage only (null is ignored); records still queued are not
// touched, so the run takes them out and gives them back first.
void HitQueue_Free(HitQueue* queue);
// A queue of HitQueue_New, freed with its owner (records still queued are
// not touched).
struct HitQueueDeleter {
    void operator()(HitQueue* queue) const { HitQueue_Free(queue); }
};
using HitQueuePtr = std::unique_ptr<HitQueue, HitQueueDeleter>;

// True when no record is queued (also for a null queue).
inline bool HitQueue_IsEmpty(const HitQueue* queue);

// The number of queued records (0 for a null queue).
size_t HitQueue_Count(const HitQueue* queue);

// The first record in hit order, also stored in *out when out is given;
// null when the queue is empty or null.
inline ZanRecord* HitQueue_Top(const HitQueue* queue, ZanRecord** out = nullptr);

// Queues a classified record, ranked by its tTime, dwFlags and dwHitClass as
// they are now (they must not change while it is queued), and raises
// newestTime to its time when that is larger. Answers true, or false when the
// queue or record is null or memory is short (nothing changes then and the
// record stays the caller's).
inline bool HitQueue_Push(HitQueue* queue, ZanRecord* record);

// Removes the first record; an empty or null queue is left as it is.
inline void HitQueue_Pop(HitQueue* queue);

// True when the first record is more than kHitQueueWindowSeconds older than
// the newest time ever pushed (newestTime - first tTime as an unsigned 32-bit
// difference); false for an empty or null queue. Reads only the stored
// maximum and the first slot.
inline bool HitQueue_IsWindowFull(const HitQueue* queue);

// The queue's every step is inline: the record loop takes each record through
// it once.
namespace hitqueue {

inline constexpr uint64_t kSequenceMask = (uint64_t{1} << 29) - 1;

// The rank of a record among records of its second: no cookie before a
// cookie, then a page before a form request before the rest. The hit classes
// are exclusive; a page that also carried the form bit would rank as a page.
inline uint64_t RankOf(const ZanRecord& record) {
    const uint64_t cookie = (record.dwFlags & REC_HASCOOKIE) ? 1 : 0;
    uint64_t hitClass = 2;
    if (record.dwHitClass & REC_PAGE)
        hitClass = 0;
    else if (record.dwHitClass & REC_FORM)
        hitClass = 1;
    return (cookie << 2) | hitClass;
}

// The ring's slot i places behind its front.
inline HitQueue::Pending& RingAt(HitQueue* queue, size_t i) {
    return queue->ring[(queue->ringHead + i) & (queue->ring.size() - 1)];
}

// True when the first record waits in the ring (false when the queue is
// empty or the heap's top ranks first).
inline bool FirstInRing(const HitQueue* queue) {
    if (queue->ringCount == 0) return false;
    return queue->heap.empty() || queue->ring[queue->ringHead].key < queue->heap.Top().key;
}

// The first record's slot; the queue must not be empty.
inline HitQueue::Pending First(const HitQueue* queue) {
    if (FirstInRing(queue)) return queue->ring[queue->ringHead];
    return HitQueue::Pending{queue->heap.Top().key, queue->heap.Top().value};
}

// Removes and answers the first record, found once and taken from its side;
// null for an empty queue.
inline ZanRecord* TakeFirst(HitQueue* queue) {
    if (FirstInRing(queue)) {
        ZanRecord* first = queue->ring[queue->ringHead].record;
        queue->ringHead = (queue->ringHead + 1) & (queue->ring.size() - 1);
        --queue->ringCount;
        return first;
    }
    if (queue->heap.empty()) return nullptr;
    ZanRecord* first = queue->heap.Top().value;
    queue->heap.Pop();
    return first;
}

// Appends to a full ring after doubling it. False when memory is short
// (nothing changes then).
bool GrowAndPush(HitQueue* queue, uint64_t key, ZanRecord* record);

} // namespace hitqueue

inline bool HitQueue_IsEmpty(const HitQueue* queue) {
    return queue == nullptr || (queue->ringCount == 0 && queue->heap.empty());
}

inline ZanRecord* HitQueue_Top(const HitQueue* queue, ZanRecord** out) {
    ZanRecord* first = HitQueue_IsEmpty(queue) ? nullptr : hitqueue::First(queue).record;
    if (out != nullptr) *out = first;
    return first;
}

inline bool HitQueue_Push(HitQueue* queue, ZanRecord* record) {
    if (queue == nullptr || record == nullptr) return false;
    // Records equal in time, cookie mark and class leave in push order; the
    // sequence wraps only after 2^29 records, which at worst swaps two such
    // records.
    const uint64_t key = (uint64_t{record->tTime} << 32) | (hitqueue::RankOf(*record) << 29) |
                         (uint64_t{queue->sequence} & hitqueue::kSequenceMask);
    // A key above the ring's last one keeps the ring in order; so does any
    // key while the ring is empty.
    if (queue->ringCount == 0 || key > hitqueue::RingAt(queue, queue->ringCount - 1).key) {
        if (queue->ringCount < queue->ring.size()) {
            ++queue->ringCount;
            hitqueue::RingAt(queue, queue->ringCount - 1) = HitQueue::Pending{key, record};
        } else if (!hitqueue::GrowAndPush(queue, key, record)) {
            return false;
        }
    } else if (!queue->heap.Push(key, record)) {
        return false;
    }
    ++queue->sequence;
    if (record->tTime > queue->newestTime) queue->newestTime = record->tTime;
    return true;
}

inline void HitQueue_Pop(HitQueue* queue) {
    if (queue != nullptr) hitqueue::TakeFirst(queue);
}

inline bool HitQueue_IsWindowFull(const HitQueue* queue) {
    if (HitQueue_IsEmpty(queue)) return false;
    const uint32_t firstTime = static_cast<uint32_t>(hitqueue::First(queue).key >> 32);
    return static_cast<uint32_t>(queue->newestTime - firstTime) > kHitQueueWindowSeconds;
}

// One step of the reorder protocol: answers the next record of the run in
// hit order, or null at the end of the run (the input ended and the queue is
// empty). The record becomes the caller's; the caller counts it as read.
//
// While the window is not full, read() is called for the next classified
// record (null when the input has ended; it is not called again after that)
// and the record is pushed; a pushed record marked REC_SAMETIME (a long run
// of records of one second) stops the reading at once, so that such a run
// releases one record per record read. Then the first record is taken out.
//
// A record that arrives more than 30 seconds late ranks first and fills the
// window by itself, so it leaves at once, out of order. Should a push fail
// for want of memory, the record just read is answered at once rather than
// lost.
template <class ReadFn>
ZanRecord* HitQueue_Next(HitQueue* queue, ReadFn&& read) {
    if (queue == nullptr) return nullptr;
    while (!queue->inputEnded && !HitQueue_IsWindowFull(queue)) {
        ZanRecord* record = read();
        if (record == nullptr) {
            queue->inputEnded = true;
            break;
        }
        if (!HitQueue_Push(queue, record)) return record;
        if (record->dwFlags & REC_SAMETIME) break;
    }
    return hitqueue::TakeFirst(queue);
}

ZAN_NAMESPACE_END
