// The host's view of a profile's log list (include/zanthor/LogList.h).
#include <cstring>
#include <memory>
#include <new>

#include "logsource/FileInfo.h"
#include "logsource/ParsedRecord.h"
#include "logsource/zanrec.h"
#include "qv/ExportGuard.h"
#include "zanthor/LogList.h"

// Exposes a profile's log list to the host through plain functions: listing its files, then
// reading the records of a time range one by one. The handle from the open call holds only the
// profile and the last record; readers and merge queue live in the profile's own LogFiles. So the
// profile must outlive the handle, and two handles on one profile would share a single read
// position. Each call runs its work inside qv::Guarded with a fallback answer.
ZAN_NAMESPACE_BEGIN

namespace {

// A range of a profile's log list being read, with the record handed out
// last (given back at the next read or at the close).
struct LogListRun {
    AnalysisProfile* profile = nullptr;
    ZanRecord* record = nullptr;
};

}  // namespace

ZAN_NAMESPACE_END

using zan::LogListRun;

uint32_t ZAN_LogList_Count(const AnalysisProfile* profile) {
    return qv::Guarded(0u, [&] { return profile ? profile->LogFiles.entryCount : 0; });
}

int32_t ZAN_LogList_GetFile(const AnalysisProfile* profile, uint32_t index, ZanLogListFile* out) {
    if (!profile || !out) return 0;
    return qv::Guarded(0, [&] {
        const FileInfoEntry* entry = zan::FileInfo_GetEntry(&profile->LogFiles, index);
        if (!entry) return 0;
        std::memset(out, 0, sizeof *out);
        // The copy stops one byte short of the zeroed buffer, so a longer path is cut but stays
        // terminated.
        std::strncpy(out->path, entry->displayPath.c_str(), sizeof out->path - 1);
        out->size = entry->size;
        out->modTime = entry->modTime;
        out->serverIndex = entry->serverIndex;
        // Range times are filled only while the reader is open; otherwise open and both times stay
        // 0 from the memset.
        if (zan::LogFile_IsOpen(&entry->reader)) {
            out->open = 1;
            out->rangeFirstTime = entry->firstRecordTime;
            out->rangeLastTime = entry->lastRecordTime;
        }
        return 1;
    });
}

uint64_t ZAN_LogList_LogsScanned(void) {
    return qv::Guarded(uint64_t{0}, [&] { return zan::FileInfo_LogsScanned(); });
}

void* ZAN_LogList_OpenRange(AnalysisProfile* profile, uint32_t fromTime, uint32_t toTime, uint32_t* filesOpened) {
    if (filesOpened) *filesOpened = 0;
    if (!profile) return nullptr;
    return qv::Guarded(nullptr, [&]() -> void* {
        std::unique_ptr<LogListRun> run(new (std::nothrow) LogListRun);
        if (!run) return nullptr;
        run->profile = profile;
        profile->LogFiles.profile = profile;
        int opened = zan::FileInfo_OpenRange(&profile->LogFiles, profile, fromTime, toTime, nullptr, nullptr, nullptr);
        if (filesOpened) *filesOpened = static_cast<uint32_t>(opened);
        // A handle is returned even when no file holds records of the range; filesOpened is then 0
        // and the first read answers kNoMoreRecords.
        return run.release();
    });
}

int32_t ZAN_LogList_ReadNext(void* handle, ZanLogListRecord* out) {
    auto* run = static_cast<LogListRun*>(handle);
    if (!run || !out) return zan::kNoMoreRecords;
    return qv::Guarded(zan::kNoMoreRecords, [&] {
        zan::ZanRecord_Free(run->record);
        // Cleared before reading on, so that after an end or a failure the close does not free the
        // same record twice.
        run->record = nullptr;
        ZanRecord* record = nullptr;
        int state = zan::FileInfo_ReadNextRecord(&run->profile->LogFiles, run->profile, &record);
        // Passed on apart from kNoMoreRecords, so the host can tell a partial read from a complete
        // one.
        if (state == zan::kLogReadFailed) return zan::kLogReadFailed;
        if (state != zan::kRecordReady || !record) return zan::kNoMoreRecords;
        ++run->profile->LogFiles.recordsRead;
        run->record = record;
        std::memset(out, 0, sizeof *out);
        zan::FillParsedRecord(record, &out->record);
        out->server = record->wServer;
        return zan::kRecordReady;
    });
}

uint32_t ZAN_LogList_DonePercent(void* handle) {
    auto* run = static_cast<LogListRun*>(handle);
    if (!run) return 100;
    return qv::Guarded(100u, [&] { return zan::FileInfo_GetDonePercent(&run->profile->LogFiles); });
}

void ZAN_LogList_Close(void* handle) {
    auto* run = static_cast<LogListRun*>(handle);
    if (!run) return;
    qv::Guarded([&] {
        zan::ZanRecord_Free(run->record);
        zan::FileInfo_CloseAll(&run->profile->LogFiles);
    });
    // Frees only the handle; the list's entries stay with the profile for another open.
    delete run;
}
