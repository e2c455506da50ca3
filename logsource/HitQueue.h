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
// remaining record out. Push and pop are logarithmic; the storage grows by
// doubling and is kept for the whole run, so once warm the queue allocates
// nothing per record. One queue per report run, used on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/Flavor.h"
#include "foundation/KeyedHeap.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

// The length of the reorder window in seconds.
inline constexpr uint32_t kHitQueueWindowSeconds = 30;

struct HitQueue {
    // The pending records by their ordering key, fixed at the push: tTime in
    // the upper 32 bits, then the cookie mark (1 bit), the class rank (2 bits)
    // and the low 29 bits of the push sequence number.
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
bool HitQueue_IsEmpty(const HitQueue* queue);

// The number of queued records (0 for a null queue).
size_t HitQueue_Count(const HitQueue* queue);

// The first record in hit order, also stored in *out when out is given;
// null when the queue is empty or null.
ZanRecord* HitQueue_Top(const HitQueue* queue, ZanRecord** out = nullptr);

// Queues a classified record, ranked by its tTime, dwFlags and dwHitClass as
// they are now (they must not change while it is queued), and raises
// newestTime to its time when that is larger. Answers true, or false when the
// queue or record is null or memory is short (nothing changes then and the
// record stays the caller's).
bool HitQueue_Push(HitQueue* queue, ZanRecord* record);

// Removes the first record; an empty or null queue is left as it is.
void HitQueue_Pop(HitQueue* queue);

// True when the first record is more than kHitQueueWindowSeconds older than
// the newest time ever pushed (newestTime - first tTime as an unsigned 32-bit
// difference); false for an empty or null queue. Reads only the stored
// maximum and the first slot.
bool HitQueue_IsWindowFull(const HitQueue* queue);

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
    ZanRecord* first = HitQueue_Top(queue);
    HitQueue_Pop(queue);
    return first;
}

ZAN_NAMESPACE_END
