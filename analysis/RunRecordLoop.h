// The record loop of a report run as both engines drive it: the pull of the
// next record through the run's reorder window, one step of the loop (the
// done percent, the end of the logs, a failed record step) and the marks of
// a failed run. What differs between the engines comes in as arguments: how
// a record read is classified, how the run fails, and what the end of the
// logs leaves in the run.
//
// Written as templates so that each engine's loop calls its own classifier
// and failure directly, as it would in code of its own: the loop runs once
// per record.
#pragma once

#include <cstdint>

#include "analysis/ReportRun.h"
#include "analysis/ReverseDNS.h"
#include "foundation/Flavor.h"
#include "logsource/FileInfo.h"
#include "logsource/HitQueue.h"
#include "logsource/LogFile.h"

ZAN_NAMESPACE_BEGIN

// The done percent is refreshed on the first step and once every this many
// records.
inline constexpr uint64_t kPercentRefreshRecords = 500;

// ReadNextRunRecord (analysis/ReportRun.h) with the engine's classifier:
// classify(run, record) is called on every record read, before it enters
// the window.
template <typename Classify>
int PullRunRecord(ReportRun* run, FileInfo* fileInfo, AnalysisProfile* profile, ZanRecord** record,
                  Classify classify) {
    if (record) *record = nullptr;
    if (!run || !fileInfo || !record || !run->recordQueue) return 1;
    if (fileInfo->openCount == 0 && HitQueue_IsEmpty(run->recordQueue)) return 1;
    // The window fills up to its 30 seconds before the earliest record
    // leaves it.
    ZanRecord* next = HitQueue_Next(run->recordQueue, [&]() -> ZanRecord* {
        ZanRecord* read = nullptr;
        bool outOfOrder = false;
        if (FileInfo_ReadNextRecord(fileInfo, profile, &read, &outOfOrder) != 3 || !read) return nullptr;
        if (outOfOrder) ++run->recordsOutOfOrder;
        classify(run, read);
        return read;
    });
    if (!next) return FileInfo_ReadFailed(fileInfo) ? kLogReadFailed : 1;
    ++fileInfo->recordsRead;
    *record = next;
    return 3;
}

// What the end of the logs leaves in an engine's run besides its end.
struct RunLogsEnd {
    bool countsUnreadableLines = false;  // run->linesUnreadable from the log list
    bool fullPercent = false;            // run->donePercent 100
};

// One step of the record loop: the next record (ReadNextRunRecord) goes
// through the run's record step (TakeRunRecord). True when there may be
// more; false when the run is done: at the end of the logs (the pending
// look-ups finished first), or when it failed (fail(run, why) called: a log
// that could not be read to its end, a failed record step). *progress is
// set to 1 when the done percent was refreshed or the run ended on a
// failure; *recordFlag to 1 when a record was taken.
//
// pull(run, files, profile, &record) reads the next record as
// ReadNextRunRecord does: an engine that passes PullRunRecord with its own
// classifier takes its records without a call of its own in between.
template <typename Fail, typename Pull>
bool StepRunRecords(ReportRun* run, int32_t* progress, uint16_t* recordFlag, Fail fail, RunLogsEnd logsEnd, Pull pull) {
    if (recordFlag) *recordFlag = 0;
    if (!run || run->failed || !run->profile) return false;
    FileInfo* files = &run->profile->LogFiles;
    uint64_t counter = files->recordsRead;
    if (counter == 0 || counter % kPercentRefreshRecords == kPercentRefreshRecords - 1) {
        run->donePercent = FileInfo_GetDonePercent(files);
        if (progress) *progress = 1;
    }
    ZanRecord* record = nullptr;
    int read = pull(run, files, run->profile, &record);
    if (read != 3) {
        if (logsEnd.countsUnreadableLines) run->linesUnreadable = FileInfo_LinesUnreadable(files);
        // A log that failed under the reader leaves the report incomplete.
        if (read == kLogReadFailed) {
            if (progress) *progress = 1;
            fail(run, kLogReadFailedText);
            return false;
        }
        // The end of the logs: the look-ups still pending finish first.
        if (DNSFifo_DrainAll(run) == kCheckDNSStepFailed) {
            if (progress) *progress = 1;
            fail(run, kRecordStepFailedText);
        }
        if (logsEnd.fullPercent) run->donePercent = 100;
        return false;
    }
    if (recordFlag) *recordFlag = 1;
    if (const char* failure = TakeRunRecord(run, record)) {
        if (progress) *progress = 1;
        fail(run, failure);
        return false;
    }
    ++run->recordsRead;
    return true;
}

// StepRunRecords that reads through the engine's ReadNextRunRecord.
template <typename Fail>
bool StepRunRecords(ReportRun* run, int32_t* progress, uint16_t* recordFlag, Fail fail, RunLogsEnd logsEnd) {
    return StepRunRecords(run, progress, recordFlag, fail, logsEnd, &ReadNextRunRecord);
}

// The marks of a failed run: failed with why, done, and what is still
// queued dropped unanalysed (nothing reaches the run's context after this;
// the engine frees the context next).
inline void MarkRunFailed(ReportRun* run, const char* why) {
    run->failed = true;
    run->errorText = why;
    run->donePercent = 100;
    DNSFifo_CancelPending();
}

ZAN_NAMESPACE_END
