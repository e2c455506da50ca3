// Positioning in a log: the start of the line before an offset, the first
// and the last record, and the byte range of a time range (bisection with a
// short linear tail, so that a large log read for a short period costs only
// a few blocks).
#include <algorithm>
#include <cstring>

#include "foundation/Flavor.h"
#include "logsource/LogFile.h"
#include "logsource/LogFileEnd.h"
#include "logsource/LogFormat.h"
#include "logsource/zanrec.h"
#include "qv/ExportGuard.h"
#include "zanthor/LogFile.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The backward scan looks no further back than the allocation granularity
// plus one page.
constexpr uint64_t kAllocationGranularity = 65536;
constexpr uint64_t kBackScanWindow = kAllocationGranularity + 4096;
constexpr uint32_t kBackScanBlock = 8192;
// Bytes before the scan's offset in which a line end belongs to the line
// that ends there (its CR, LF and one byte more).
constexpr uint64_t kOwnLineEndBytes = 3;
// Window within which a record is looked for by the searches.
constexpr uint32_t kSearchWindow = 100000;
// The bisection stops when the span is this small.
constexpr uint64_t kLinearSpan = 1024;

bool IsBlankOrNul(char c) { return c == ' ' || c == '\0'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

bool IsOpenReader(const LogFile* f) { return f && IsValidLogSource(f->source); }

uint64_t FindOdbcLineStart(const LogFile* f, uint64_t offset) {
    uint64_t rows = f->size / 100;
    uint64_t row = offset / 100;
    if (row >= rows) return rows ? rows * 100 - 100 : 0;
    return row ? row * 100 - 100 : 0;
}

// Parses from offset on until a record is parsed, taking no record whose
// line begins after limit: 3 with *recordOffset where the record's line
// begins and *next behind the record; 1 when no record begins in
// [offset, limit] or the data ends. The window of each attempt stops at the
// limit, so junk beyond it is never read. The poll is asked before every
// attempt.
int ParseFrom(LogFile* f, uint64_t offset, uint64_t limit, ZanRecord* record, uint64_t* recordOffset,
              uint64_t* next, int positioned, int* cancelOut, LogFilePoll poll, bool* cancelled) {
    while (offset <= limit) {
        if (poll && cancelOut) {
            *cancelOut = poll();
            if (*cancelOut) {
                *cancelled = true;
                return kNoMoreRecords;
            }
        }
        uint64_t reach = limit - offset + 1;
        uint32_t window = reach < kSearchWindow ? static_cast<uint32_t>(reach) : kSearchWindow;
        uint64_t after = offset, at = offset;
        int result = ParseNextLogRecord(f, offset, record, &after, window, positioned, &at);
        if (result == kRecordReady) {
            if (at > limit) return kNoMoreRecords;
            *recordOffset = at;
            *next = after;
            return kRecordReady;
        }
        if (after <= offset || after >= f->size) {
            *next = after;
            return kNoMoreRecords;
        }
        offset = after;
    }
    *next = offset;
    return kNoMoreRecords;
}

bool InRange(uint32_t time, uint32_t start, uint32_t end) { return time != 0 && time >= start && time <= end; }

}  // namespace

uint64_t LogFile_FindLineStartEx(LogFile* logFile, uint64_t offset, bool* found) {
    bool ignored;
    if (!found) found = &ignored;
    *found = false;
    if (!IsOpenReader(logFile)) return 0;
    if (logFile->source->kind == kLogSourceOdbc) {
        *found = true;
        return FindOdbcLineStart(logFile, offset);
    }
    uint64_t size = logFile->size;
    if (offset > size) offset = size;
    const uint64_t lower = offset > kBackScanWindow ? offset - kBackScanWindow : 0;
    // Line ends this close to the starting offset end the line that ends
    // there, not the one before. The guard is relative to the starting
    // offset only: a line end at the edge of a later block is a real one.
    uint64_t ownEnd = offset > kOwnLineEndBytes ? offset - kOwnLineEndBytes : 0;
    bool met = false;
    char block[kBackScanBlock];
    int restarts = 0;
    for (;;) {
        uint64_t start = offset > kBackScanBlock ? offset - kBackScanBlock : 0;
        if (LogFile_Seek(logFile, start, kLogSeekBegin) != static_cast<int64_t>(start)) {
            // The log may have shrunk under the reader.
            uint64_t now = GetLogSourceSize(logFile->source);
            if (start > now && restarts++ < 4) {
                offset = now;
                continue;
            }
            return 0;
        }
        uint32_t count = static_cast<uint32_t>(offset - start);
        uint32_t got = 0;
        if (count && !ReadLogSource(logFile->source, block, count, &got)) return 0;
        for (uint32_t i = got; i-- > 0;) {
            char c = block[i];
            uint64_t at = start + i;
            if (IsLineEnd(c)) {
                if (met && at < ownEnd) {
                    *found = true;
                    return at + 1;
                }
            } else if (!IsBlankOrNul(c)) {
                met = true;
            }
        }
        if (start == 0) {
            // The walk reached the beginning: the line starts there.
            *found = met;
            return 0;
        }
        // No line start within reach.
        if (start <= lower) return 0;
        offset = start;
    }
}

uint64_t LogFile_FindLineStart(LogFile* logFile, uint64_t offset) {
    return LogFile_FindLineStartEx(logFile, offset, nullptr);
}

int LogFile_ReadFirstRecord(LogFile* logFile, ZanRecord** record, uint64_t* offset) {
    if (record) *record = nullptr;
    if (!record || !IsOpenReader(logFile)) return 0;
    LogFile_Seek(logFile, 0, kLogSeekBegin);
    ZanRecord* r = ZanRecord_Alloc();
    if (!r) return 0;
    uint64_t next = 0;
    if (ParseNextLogRecord(logFile, 0, r, &next, kSearchWindow, 1) != kRecordReady) {
        ZanRecord_Free(r);
        return 0;
    }
    *record = r;
    if (offset) *offset = next;
    return 1;
}

// The offset of the last record that begins in [from, to], parsing forward
// once; false when none does.
static bool LastRecordBetween(LogFile* logFile, uint64_t from, uint64_t to, ZanRecord* record, int positioned,
                              bool* cancelled, uint64_t* last) {
    bool haveLast = false;
    for (uint64_t at = from;;) {
        uint64_t recordOffset = 0, after = 0;
        if (ParseFrom(logFile, at, to, record, &recordOffset, &after, positioned, nullptr, nullptr, cancelled) !=
            kRecordReady)
            break;
        haveLast = true;
        *last = recordOffset;
        if (after <= at) break;
        at = after;
    }
    return haveLast;
}

int LogFile_FindLastRecord(LogFile* logFile, ZanRecord* record, uint64_t reach, int positioned, uint64_t* offset) {
    if (!IsOpenReader(logFile) || !record || logFile->size == 0) return 0;
    const uint64_t size = logFile->size;
    const uint64_t lowest = reach && reach < size ? size - reach : 0;
    // The last line first: in a sound log it is the answer.
    bool found = false;
    uint64_t start = LogFile_FindLineStartEx(logFile, size, &found);
    uint64_t next = 0;
    if (found && ParseNextLogRecord(logFile, start, record, &next, 0, positioned) == kRecordReady) {
        if (offset) *offset = start;
        return 1;
    }
    // Else stretches of growing size before it, each parsed forward once for
    // its last record, so that a long run of junk at the end costs one pass.
    // A line longer than the backward scan's reach ends the walk (its start
    // is unknown); the forward search below takes over.
    uint64_t end = start;  // records are sought that begin before end
    uint64_t span = kBackScanBlock;
    bool cancelled = false;
    while (found && end > lowest) {
        uint64_t from = end - lowest > span ? end - span : lowest;
        uint64_t lineStart = from ? LogFile_FindLineStartEx(logFile, from, &found) : 0;
        if (!found) break;
        uint64_t last = 0;
        if (LastRecordBetween(logFile, lineStart, end - 1, record, positioned, &cancelled, &last) &&
            ParseNextLogRecord(logFile, last, record, &next, 0, positioned) == kRecordReady) {
            if (offset) *offset = last;
            return 1;
        }
        if (lineStart >= end) break;
        end = lineStart;
        if (span < kSearchWindow) span *= 2;
    }
    if (found || cancelled) return 0;
    // A line longer than the backward scan's reach ends the log (or stands
    // before its end): its start is unknown, so the records are sought
    // forward from the reach's low end instead, and the last one is taken.
    // A rare log, read once.
    uint64_t last = 0;
    if (LastRecordBetween(logFile, lowest, size - 1, record, positioned, &cancelled, &last) &&
        ParseNextLogRecord(logFile, last, record, &next, 0, positioned) == kRecordReady) {
        if (offset) *offset = last;
        return 1;
    }
    return 0;
}

int LogFile_ReadLastRecord(LogFile* logFile, ZanRecord** record, uint64_t* offset) {
    if (record) *record = nullptr;
    if (!record || !IsOpenReader(logFile) || logFile->size == 0) return 0;
    ZanRecord* r = ZanRecord_Alloc();
    if (!r) return 0;
    if (LogFile_FindLastRecord(logFile, r, 0, 1, offset)) {
        *record = r;
        return 1;
    }
    ZanRecord_Free(r);
    return 0;
}

uint32_t LogFile_LatestTimeNearEnd(LogFile* logFile, ZanRecord* record, uint64_t lastOffset, uint32_t lastTime,
                                   uint64_t reach, int positioned) {
    if (!IsOpenReader(logFile) || !record || lastOffset == 0) return lastTime;
    bool found = true;
    const uint64_t from = lastOffset > reach ? lastOffset - reach : 0;
    uint64_t at = from ? LogFile_FindLineStartEx(logFile, from, &found) : 0;
    if (!found) return lastTime;
    uint32_t latest = lastTime;
    bool cancelled = false;
    while (at < lastOffset) {
        uint64_t recordOffset = 0, after = 0;
        if (ParseFrom(logFile, at, lastOffset - 1, record, &recordOffset, &after, positioned, nullptr, nullptr,
                      &cancelled) != kRecordReady)
            break;
        latest = std::max(latest, record->tTime);
        ZanRecord_ReleaseLine(record);
        if (after <= at) break;
        at = after;
    }
    return latest;
}

int LogFile_FindTimeOffset(LogFile* logFile, int mode, ZanRecord* scratch, uint32_t time, uint64_t* offset,
                           uint64_t low, uint64_t high, int* cancelOut, LogFilePoll poll) {
    if (!IsOpenReader(logFile) || !scratch || !offset) return 0;
    const bool atOrAfter = mode == 1;
    const uint64_t initialHigh = high;
    bool cancelled = false;

    // Every step either lowers high to a line start below it or raises low
    // to a record above it, and parses only [start, high]: the steps read
    // disjoint stretches of the log, so junk between records costs one
    // pass at most, wherever it lies.
    while (high > low && high - low > kLinearSpan) {
        uint64_t middle = low + (high - low) / 2;
        bool found = false;
        uint64_t start = LogFile_FindLineStartEx(logFile, middle, &found);
        // No line start within reach, or the line runs back to low or
        // beyond: the linear scan from low takes over.
        if (!found || start == 0 || start <= low) break;
        uint64_t recordOffset = 0, next = 0;
        if (ParseFrom(logFile, start, high, scratch, &recordOffset, &next, 1, cancelOut, poll, &cancelled) !=
            kRecordReady) {
            if (cancelled) return 0;
            // No record begins in [start, high].
            high = start;
            continue;
        }
        uint32_t t = scratch->tTime;
        if (t > time || (t == time && atOrAfter))
            high = start;
        else
            low = recordOffset;
    }

    bool haveBest = false;
    uint64_t best = 0;
    uint32_t bestTime = 0;
    uint64_t at = low;
    for (;;) {
        if (at >= initialHigh) {
            if (atOrAfter || !haveBest) return 0;
            break;
        }
        uint64_t recordOffset = 0, next = 0;
        if (ParseFrom(logFile, at, initialHigh, scratch, &recordOffset, &next, 1, nullptr, nullptr, &cancelled) !=
            kRecordReady) {
            if (atOrAfter || !haveBest) return 0;
            break;
        }
        uint32_t t = scratch->tTime;
        if (atOrAfter) {
            if (t >= time) {
                *offset = recordOffset;
                return 1;
            }
        } else if (t <= time) {
            haveBest = true;
            best = recordOffset;
            bestTime = t;
        } else {
            if (!haveBest) return 0;
            break;
        }
        at = next;
    }
    // Mode 0: the scratch record may hold the record after the answer.
    if (scratch->tTime != bestTime) {
        uint64_t recordOffset = 0, next = 0;
        if (ParseFrom(logFile, best, best, scratch, &recordOffset, &next, 1, nullptr, nullptr, &cancelled) != kRecordReady)
            return 0;
    }
    *offset = best;
    return 1;
}

int LogFile_FindTimeRange(LogFile* logFile, uint32_t startTime, uint32_t endTime, uint64_t* rangeStart,
                          uint64_t* rangeEnd, uint32_t* firstTime, uint32_t* lastTime, int* cancelOut,
                          LogFilePoll poll) {
    if (!IsOpenReader(logFile) || !rangeStart || !rangeEnd || !firstTime || !lastTime) return 0;
    if (poll && cancelOut) {
        *cancelOut = poll();
        if (*cancelOut) return 0;
    }
    *rangeStart = 0;
    *rangeEnd = logFile->size;
    *firstTime = startTime;
    *lastTime = endTime;
    if (logFile->size == 0 || startTime > endTime) return 0;

    uint32_t first = 0, last = 0;
    ZanRecord* record = nullptr;
    uint64_t behind = 0;
    bool firstInRange = false;
    if (LogFile_ReadFirstRecord(logFile, &record, &behind)) {
        first = record->tTime;
        firstInRange = InRange(first, startTime, endTime);
        ZanRecord_Free(record);
        record = nullptr;
    }
    // A log whose times run backwards cannot be searched by time: its range
    // is the whole log, from which the reader keeps the records of the times
    // asked for.
    uint64_t lastOffset = 0;
    const bool haveLast = LogFile_ReadLastRecord(logFile, &record, &lastOffset);
    if (haveLast) {
        last = record->tTime;
        ZanRecord_Free(record);
        record = nullptr;
        if (first != 0 && last != 0 && last < first) {
            if (last > endTime || first < startTime) return 0;
            *rangeEnd = lastOffset;
            *firstTime = std::max(last, startTime);
            *lastTime = std::min(first, endTime);
            return 1;
        }
    }
    ZanRecord* scratch = ZanRecord_Alloc();
    if (!scratch) return 0;
    int result = 0;
    do {
        if (!firstInRange) {
            if (!LogFile_FindTimeOffset(logFile, 1, scratch, startTime, rangeStart, 0, logFile->size, cancelOut,
                                        poll))
                break;
            first = scratch->tTime;
            if (!InRange(first, startTime, endTime)) break;
        }
        if (!haveLast) break;
        *rangeEnd = lastOffset;
        if (!InRange(last, startTime, endTime)) {
            if (!LogFile_FindTimeOffset(logFile, 0, scratch, endTime, rangeEnd, *rangeStart, *rangeEnd, cancelOut,
                                        poll))
                break;
            last = scratch->tTime;
            if (last == 0 || last < startTime) break;
        }
        *firstTime = first;
        *lastTime = last;
        result = 1;
    } while (false);
    ZanRecord_Free(scratch);
    return result;
}

ZAN_NAMESPACE_END

namespace {

// Records are given back and the pool emptied: a host that asks and then
// unloads the engine leaves nothing behind.
struct OpenLog {
    zan::ScopedLogFile log;
    ~OpenLog() { zan::ZanRecord_FreePool(); }
};

}  // namespace

void ZAN_LogFile_GetFirstAndLastTimes(const char* path, uint32_t logFormat, uint32_t* firstTime,
                                      uint32_t* lastTime) {
    if (firstTime) *firstTime = 0;
    if (lastTime) *lastTime = 0;
    if (!path) return;
    qv::Guarded([&] {
        OpenLog open;
        if (!zan::LogFile_Open(open.log.get(), path, logFormat, zan::kLogAccessRandom)) return;
        if (open.log->size == 0) return;
        ZanRecord* record = nullptr;
        if (zan::LogFile_ReadFirstRecord(open.log.get(), &record, nullptr)) {
            if (firstTime) *firstTime = record->tTime;
            zan::ZanRecord_Free(record);
        }
        if (zan::LogFile_ReadLastRecord(open.log.get(), &record, nullptr)) {
            if (lastTime) *lastTime = record->tTime;
            zan::ZanRecord_Free(record);
        }
    });
}

int32_t ZAN_LogFile_FindTimeRange(const char* path, uint32_t fromTime, uint32_t toTime, uint64_t* startOffset,
                                  uint64_t* endOffset, uint32_t* firstTime, uint32_t* lastTime) {
    if (!path || !startOffset || !endOffset || !firstTime || !lastTime) return 0;
    *startOffset = *endOffset = 0;
    *firstTime = *lastTime = 0;
    return qv::Guarded(0, [&] {
        OpenLog open;
        if (!zan::LogFile_Open(open.log.get(), path, zan::LOGFMT_INVALID, zan::kLogAccessRandom)) return 0;
        if (zan::LogFile_FindTimeRange(open.log.get(), fromTime, toTime, startOffset, endOffset, firstTime, lastTime,
                                       nullptr, nullptr))
            return 1;
        *startOffset = *endOffset = 0;
        *firstTime = *lastTime = 0;
        return 0;
    });
}
