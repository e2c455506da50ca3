// The update of the results database: what both engines share (the
// period status text, the master-file rewrite, the record count, the add
// limit of the logs, the reorder window emptied between windows). Each
// engine has its own update of a period: webresults/RealtimeUpdateOfPeriods.cpp
// and stream/StreamRealtimeDatabase.cpp.
#include "resultsdb/RealtimeUpdate.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/FileInfo.h"
#include "logsource/HitQueue.h"
#include "logsource/SummaryError.h"
#include "logsource/zanrec.h"
#include "profile/AnalysisProfileFiles.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/MasterFileLock.h"
#include "zanthor/ConfigCache.h"

ZAN_NAMESPACE_BEGIN

namespace {

struct RecordCount {
    uint64_t value = 0;
};

}  // namespace

uint64_t& RealtimeRecordCount() { return TheEngine().State<RecordCount>().value; }

std::string PeriodStatusText(uint16_t textId, const std::string& label, uint64_t count) {
    const char* format = LoadResourceString(textId);
    std::string out;
    int taken = 0;
    for (const char* p = format ? format : ""; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        // A conversion: flags, width and length letters, then its letter.
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0123456789.lhLzj", *q)) ++q;
        if (!*q) break;
        if (std::strchr("sduic", *q)) {
            out += taken == 0 ? label : std::to_string(count);
            ++taken;
        }
        p = q;
    }
    return out;
}

int RewriteFleetbaseEntryAt(FleetbaseDatabase* database, uint32_t n, const FleetbasePeriodEntry& entry) {
    if (!database) return 0;
    SetFleetbaseEntryPointer(database, n);
    FleetbasePeriodEntry read;
    if (!ReadNextFleetbaseEntry(database, &read) || read.Start != entry.Start) return 0;
    return RewriteLastFleetbaseEntry(database, entry);
}

namespace {

// A log last written this long after its last record's second is complete
// up to that second: the reorder window of the record reader.
constexpr uint32_t kLogCompleteAfterSeconds = 30;

// Whether the logs are complete up to their last record's second: the
// newest of them was last written more than the reorder window after that
// second, so no record of it can still be appended in order. Until then the
// last second is held back (it may still grow).
bool LogsComplete(const FileInfo* list, uint32_t lastRecord) {
    if (!list || list->entryCount == 0) return false;
    int64_t newest = 0;
    for (uint32_t i = 0; i < list->entryCount; ++i) {
        const FileInfoEntry* entry = list->entries[i];
        struct stat st;
        // A log that cannot be looked at may still grow.
        if (!entry || ::stat(entry->path, &st) != 0) return false;
        newest = std::max<int64_t>(newest, st.st_mtim.tv_sec);
    }
    return newest > int64_t{lastRecord} + kLogCompleteAfterSeconds;
}

}  // namespace

void DropQueuedRecords(ReportRun* run) {
    if (!run || !run->recordQueue) return;
    while (!HitQueue_IsEmpty(run->recordQueue)) {
        ZanRecord* record = HitQueue_Top(run->recordQueue);
        HitQueue_Pop(run->recordQueue);
        if (record) ZanRecord_Free(record);
    }
    run->recordQueue->inputEnded = false;
    run->recordQueue->newestTime = 0;
}

uint32_t AddLimit(FileInfo* list, AnalysisProfile* profile, uint32_t lastAnalysed, uint32_t start, uint32_t end,
                  int* more) {
    *more = 0;
    uint32_t first = 0, last = 0;
    if (!FileInfo_GetTimeRange(list, profile, &first, &last)) last = 0;
    // The logs' end as the scan found it counts too: the files open for the
    // window may all end before a later one begins.
    if (profile) {
        uint32_t logsEnd = profile->LastRecordTime.Seconds;
        last = std::max(last, logsEnd);
    }
    uint32_t from = lastAnalysed ? lastAnalysed : (start ? start - 1 : 0);
    if (last <= from) return 0;
    if (last > end) {
        *more = 1;
        return end;
    }
    return LogsComplete(list, last) ? last : last - 1;
}


ZAN_NAMESPACE_END
