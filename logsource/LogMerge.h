// The merge queue of a log-file list (FileInfo, zanthor/FileInfo.h): it holds
// the next pending record of every open log of the list, each with the index
// of the log's entry, and always yields the earliest one, so that the logs of
// several servers read as one stream in time order.
//
// Times are compared as unsigned 32-bit values. Of two pending records with
// the same time, the one of the lower entry index comes first (the log listed
// first), so a run over the same logs always yields the same stream.
//
// The queue holds pointers and owns no record: whoever takes a record out
// gives it back to the pool. Push and pop are logarithmic; the storage grows
// by doubling and is kept, so once it has held as many pairs as there are
// open logs, pushing and popping allocate nothing. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/Flavor.h"
#include "foundation/KeyedHeap.h"
#include "zanthor/FileInfo.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

// One pending record of the merge queue.
struct LogMergePair {
    ZanRecord* record = nullptr; // the entry's look-ahead record
    uint32_t entryIndex = 0;     // index of the entry in the log-file list
};

ZAN_NAMESPACE_END

// The log-file list record names its merge queue in the global namespace;
// each engine defines it once, and only the LogMerge_* functions below touch
// its contents.
struct LogMerge {
    // The pending pairs by their ordering key: the record's time when it was
    // pushed in the upper 32 bits, the entry index in the lower ones.
    zan::KeyedHeap<zan::LogMergePair> heap;
};

ZAN_NAMESPACE_BEGIN

// A new empty queue, or null when memory is short. LogMerge_Free frees it
// (null is ignored); the records still queued are not touched.
LogMerge* LogMerge_New();
void LogMerge_Free(LogMerge* queue);
// A queue of LogMerge_New, freed with its owner.
struct LogMergeDeleter {
    void operator()(LogMerge* queue) const { LogMerge_Free(queue); }
};
using LogMergePtr = std::unique_ptr<LogMerge, LogMergeDeleter>;

// True when the queue holds no pair (also for a null queue).
inline bool LogMerge_IsEmpty(const LogMerge* queue) { return queue == nullptr || queue->heap.empty(); }

// The number of pending pairs (0 for a null queue).
size_t LogMerge_Count(const LogMerge* queue);

// Copies the earliest pair to *out and answers true; answers false and leaves
// *out unchanged when the queue is empty or null.
inline bool LogMerge_Top(const LogMerge* queue, LogMergePair* out) {
    if (LogMerge_IsEmpty(queue) || out == nullptr) return false;
    *out = queue->heap.Top().value;
    return true;
}

// Queues record under entryIndex, ordered by the record's tTime as it is now
// (the record's time must not change while it is queued). Answers true, or
// false when the queue or record is null or memory is short (the queue is
// then unchanged and the record stays the caller's).
bool LogMerge_Push(LogMerge* queue, ZanRecord* record, uint32_t entryIndex);

// Removes the earliest pair; an empty or null queue is left as it is.
void LogMerge_Pop(LogMerge* queue);

// LogMerge_Pop, then LogMerge_Push of record under entryIndex: the way a log
// hands on its next record after the earliest one went out. With one log
// open the pair is replaced in place. Answers as LogMerge_Push (on false the
// earliest pair is gone all the same).
// Inline: the record loop hands every record of a log through it.
inline bool LogMerge_ReplaceTop(LogMerge* queue, ZanRecord* record, uint32_t entryIndex) {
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
