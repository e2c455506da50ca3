// The update of the results database: what both engines share (the update
// call around a period, the period status text, the master-file rewrite,
// the record count, the add limit of the logs, the reorder window emptied
// between windows). Each engine has its own run and its own step on a
// period: webresults/RealtimeUpdateOfPeriods.cpp and
// streamresults/StreamRealtimeDatabase.cpp.
#include "resultsdb/RealtimeUpdate.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "analysis/ReverseDNS.h"
#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/FileInfo.h"
#include "logsource/HitQueue.h"
#include "logsource/LogSourcePath.h"
#include "logsource/ProfileLogScan.h"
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


namespace {

// Log formats whose lines carry no time of their own (referrer-only and
// agent-only logs).
constexpr uint16_t kReferrerLogFormat = 7;
constexpr uint16_t kAgentLogFormat = 8;

uint32_t PercentOf(const FileInfo* list, uint32_t count, uint32_t index) {
    if (count == 0) count = 1;
    uint32_t percent = FileInfo_GetDonePercent(list) / count + index * 100 / count;
    return std::min<uint32_t>(percent, 100);
}

// Asks the host whether to go on; a cancel sets the abort flag.
bool HostCancels(void* hostObject, const char* text, uint32_t records, uint32_t percent, int32_t rate) {
    if (DispatchProgress(0, hostObject, text, records, static_cast<int32_t>(percent), rate) == kDispatchCancel) {
        TheEngine().RequestAbort();
        return true;
    }
    return TheEngine().AbortRequested();
}

}  // namespace

int AddPeriodRecords(void* hostObject, const FleetbasePeriodEntry& entry, FileInfo* list, ReportRun* run,
                     uint32_t count, uint32_t index, ZAN_StatusFn status, uint32_t* lastTime, int* more,
                     const PeriodRecordSteps& steps) {
    *more = 0;
    // The resume point: records at or before it are stored. A period with
    // nothing stored takes its first second too.
    const bool fromStart = entry.LastAnalysed == 0;
    const uint32_t from = fromStart ? entry.Start : entry.LastAnalysed;
    *lastTime = entry.LastAnalysed;
    if (!run || !run->analysis || !list) return kAddRecordsFailed;
    AnalysisProfile* profile = run->profile;

    DropQueuedRecords(run);
    FileInfo_CloseAll(list);
    if (FileInfo_OpenRange(list, profile, from, entry.End, nullptr, nullptr, nullptr) == 0) {
        // Nothing left in the window; the period is complete once the logs
        // go on past it.
        if (profile->LastRecordTime.Seconds > entry.End) {
            *more = 1;
            *lastTime = entry.End;
        }
        return kAddRecordsNone;
    }
    uint32_t limit = AddLimit(list, profile, entry.LastAnalysed, entry.Start, entry.End, more);
    if (limit == 0 || (!fromStart && limit <= from)) return kAddRecordsNone;

    const std::string label = PeriodLabel(entry.Start);
    if (HostCancels(hostObject, label.c_str(), 0, PercentOf(list, count, index), 0)) {
        DNSFifo_CancelPending();
        return kAddRecordsCancelled;
    }
    if (steps.setup) steps.setup(run->analysis, entry.Start);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point began = Clock::now();
    Clock::time_point rateTaken = began;
    int32_t rate = 0;
    uint32_t lastTimed = 0;
    int result = kAddRecordsNone;
    ZanRecord* record = nullptr;
    int read = kNoMoreRecords;
    bool begun = false;
    while ((read = steps.read(run, list, profile, &record)) == 3 && record) {
        bool untimed = record->wLogFormat == kReferrerLogFormat || record->wLogFormat == kAgentLogFormat;
        if (untimed) {
            if (lastTimed) record->tTime = lastTimed;
        } else if (fromStart ? record->tTime < from : record->tTime <= from) {
            ZanRecord_Free(record);
            continue;
        } else if (record->tTime > limit) {
            ZanRecord_Free(record);
            break;
        } else {
            lastTimed = record->tTime;
        }
        if (!begun) {
            begun = true;
            if (int stop = steps.begin ? steps.begin(run) : 0) {
                ZanRecord_Free(record);
                return stop;
            }
        }
        record->fIncremental = 1;
        ++run->recordsRead;
        if (int stop = steps.take(run, record)) return stop;
        if (lastTimed) *lastTime = lastTimed;
        result = kAddRecordsAdded;

        Clock::time_point now = Clock::now();
        if (now - rateTaken > std::chrono::milliseconds(500)) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - began).count();
            if (ms > 0) rate = static_cast<int32_t>(FileInfo_GetBytesRead(list) * 1000 / static_cast<uint64_t>(ms));
            rateTaken = now;
        }
        if (HostCancels(hostObject, label.c_str(), static_cast<uint32_t>(FileInfo_GetRecordsRead(list)),
                        PercentOf(list, count, index), rate)) {
            DNSFifo_CancelPending();
            return kAddRecordsCancelled;
        }
        if (status) {
            uint64_t counted = ++RealtimeRecordCount();
            if (counted % 500 == 0)
                status(0, PeriodStatusText(kUpdatingPeriodTextId, label, counted).c_str(), 0);
        }
    }
    // The records behind a log's failure are missing: nothing of the period
    // is stored as complete.
    if (read == kLogReadFailed) {
        run->errorText = kLogReadFailedText;
        return kAddRecordsFailed;
    }
    // Every record up to the limit is stored now.
    if (limit > *lastTime) *lastTime = limit;
    return result;
}

int StopPeriodStep(uint16_t why, const std::string& text, uint16_t* state, std::string* error) {
    *state = why;
    if (why == kAddFailed || why == kAddCancelled) DNSFifo_CancelPending();
    if (error && !text.empty()) *error = text;
    return 0;
}

FleetbasePeriodEntry PeriodToWork(const FleetbasePeriodEntry& entry, bool missing) {
    FleetbasePeriodEntry work = entry;
    if (missing) {
        FleetbaseTrace("period %s: its stored data are missing; it is analysed again from its start",
                       PeriodLabel(entry.Start).c_str());
        work.LastAnalysed = 0;
    }
    return work;
}

int DrainPeriodRecords(ReportRun* run, int added) {
    if ((added == kAddRecordsAdded || added == kAddRecordsNone) && DNSFifo_DrainAll(run) == kCheckDNSStepFailed)
        return kAddRecordsFailed;
    return added;
}

uint16_t EndPeriodAnalysis(const ReportRun& run, const FleetbasePeriodEntry& work, bool missing, int added,
                           uint32_t last, int more, FleetbasePeriodEntry* advanced, std::string* why) {
    const std::string label = PeriodLabel(work.Start);
    FleetbaseTrace("AddToCurrentDatabase returns: %d", added);
    FleetbaseTrace("period %s: resumed after %u (missing %d), now %u, more %d", label.c_str(), work.LastAnalysed,
                   missing ? 1 : 0, last, more);
    if (added == kAddRecordsCancelled) return kAddCancelled;
    if (added == kAddRecordsFailed) {
        *why = "the records of " + label + " could not be analysed" +
               (run.errorText.empty() ? std::string() : ": " + run.errorText);
        return kAddFailed;
    }
    if (TheEngine().AbortRequested()) return kAddCancelled;

    *advanced = work;
    if (last >= work.End)
        advanced->LastAnalysed = work.End + 1;
    else if (last > advanced->LastAnalysed)
        advanced->LastAnalysed = last;
    return kAddAdded;
}

int CommitPeriodStep(bool stored, bool missing, int more, FleetbasePeriodEntry advanced, uint16_t* state,
                     FleetbasePeriodEntry* entry) {
    if (stored) {
        *state = kAddWritten;
    } else {
        // Nothing new to store: what is stored stays as it is.
        *state = kAddNothing;
        // A period with missing data is not closed over the hole.
        if (missing) advanced.LastAnalysed = 0;
    }
    if (more) *state = kAddMore;
    *entry = advanced;
    return 1;
}

namespace {

// Everything an update call holds, given back on every way out.
struct UpdateCall {
    AnalysisProfile* profile = nullptr;
    FleetbaseDatabase* database = nullptr;
    ReportRun* run = nullptr;
    PeriodUpdateSteps* steps = nullptr;
    MasterFileLock lock;

    ~UpdateCall() {
        if (run) steps->CloseRun(run);
        lock.Release();
        if (database) CloseFleetbaseDatabase(database);
        if (profile) {
            FileInfo_CloseAll(&profile->LogFiles);
            FileInfo_Clear(&profile->LogFiles);
        }
        ConfigCache_CloseAll();
    }
};

int32_t Failed(const std::string& why) {
    SetSummaryErrorText(why);
    FleetbaseTrace("%s", why.c_str());
    return REALTIME_UPDATE_FAILED;
}

}  // namespace

int32_t UpdateCurrentPeriod(AnalysisProfile* profile, ZanRealtimeHost* host, int32_t* done,
                            PeriodUpdateSteps& steps) {
    *done = 1;
    if (!host || !host->UpdateEnabled) return REALTIME_UPDATE_SWITCHED_OFF;
    if (!profile) return Failed("no profile was given");
    ClearSummaryError();

    UpdateCall call;
    call.profile = profile;
    call.steps = &steps;
    FileInfo* list = &profile->LogFiles;
    FileInfo_CloseAll(list);
    FileInfo_Clear(list);
    FileInfo_Init(list);
    FileInfo_SetProfile(list, profile);
    FileInfo_Build(profile->Name, profile->ODBCDataSource, &profile->Servers, list, 0, &NormalizeLogPathCallback);
    uint16_t sources = FileInfo_GetFlags(list) | profile->LogSourceFlags;
    if (profile->RealtimeAnalysis && (sources & (FILEINFO_SOURCE_ZIP | FILEINFO_SOURCE_GZIP)))
        return REALTIME_UPDATE_COMPRESSED_LOGS;
    if (profile->FleetbaseFlag && (sources & FILEINFO_SOURCE_ODBC)) return REALTIME_UPDATE_ODBC_LOGS;
    if (list->entryCount == 0) return Failed("the profile has no log file");
    AnalysisProfile_ScanLogFiles(nullptr, profile, &profile->Servers);
    const uint32_t firstLog = profile->FirstRecordTime.Seconds;
    const uint32_t lastLog = profile->LastRecordTime.Seconds;
    if (firstLog == 0 || lastLog == 0) {
        FleetbaseTrace("LOST ACCESS TO LOG FILE!!!");
        return Failed("the profile's logs cannot be read");
    }

    const std::string path = ProfileFilePath(*profile);
    const std::string fileName = path.substr(path.find_last_of("/\\") + 1);
    call.database = OpenFleetbaseDatabase(profile, path.c_str(), firstLog, lastLog, 1);
    if (!call.database) return Failed("the results database cannot be opened");
    if (call.database->StorageKind == kFleetbaseFiles) {
        switch (call.lock.AcquireOn(&call.database->MasterFile, PathIn(call.database->DailyFolder, kMasterFileName))) {
            case LockResult::Locked: break;
            case LockResult::Busy: {
                char message[512];
                std::snprintf(message, sizeof message,
                              "The results database of profile %s is being updated by another program. This "
                              "update did not run; try again when that one has ended.",
                              call.database->ProfileName.c_str());
                ShowReportError(" Quorvane Error ", message);
                SetSummaryErrorText(message);
                return REALTIME_UPDATE_IN_USE;
            }
            case LockResult::Failed: return Failed("the results database's index cannot be locked");
        }
    }
    FleetbasePeriodEntry period;
    uint32_t index = 0;
    if (!FindCurrentPeriod(call.database, profile, &period, &index)) return REALTIME_UPDATE_NO_PERIOD;
    const std::string label = PeriodLabel(period.Start);

    bool noRecords = false;
    call.run = steps.MakeRun(profile, fileName.c_str(), period.Start, period.End, &noRecords);
    if (noRecords) {
        // No log has records of the day: closed when the logs go on after it.
        if (period.End >= lastLog) return REALTIME_UPDATE_NOTHING_NEW;
        FleetbasePeriodEntry closed = period;
        closed.LastAnalysed = period.End + 1;
        if (!RewriteFleetbaseEntryAt(call.database, index, closed)) {
            FleetbaseTrace("ERROR WRITING MASTER FILE!!!");
            SetSummaryErrorText("the record of period " + label + " could not be written");
            return REALTIME_UPDATE_INDEX_NOT_WRITTEN;
        }
        UpdateProfileDatabaseRange(profile, closed);
        *done = 0;
        return REALTIME_UPDATE_ADDED;
    }
    if (!call.run) {
        if (TheEngine().AbortRequested()) return REALTIME_UPDATE_ADDED;  // the caller answers the cancel
        std::string why = LastSummaryError();
        return Failed("the analysis of period " + label + " could not be started" +
                      (why.empty() ? std::string() : ": " + why));
    }

    uint16_t state = kAddNothing;
    std::string error;
    if (!steps.AddPeriod(call.run, &period, call.database, host, path.c_str(), &state, &error)) {
        if (state == kAddCancelled) return REALTIME_UPDATE_ADDED;  // the caller answers the cancel
        FleetbaseTrace("ERROR DURING ADD!!!");
        return Failed(error.empty() ? "the period " + label + " could not be updated" : error);
    }
    if (!RewriteFleetbaseEntryAt(call.database, index, period)) {
        FleetbaseTrace("ERROR WRITING MASTER FILE!!!");
        SetSummaryErrorText("the record of period " + label + " could not be written");
        return REALTIME_UPDATE_INDEX_NOT_WRITTEN;
    }
    UpdateProfileDatabaseRange(profile, period);
    *done = state == kAddMore ? 0 : 1;
    return REALTIME_UPDATE_ADDED;
}


ZAN_NAMESPACE_END
