// The life of a report run as the host drives it (include/zanthor/
// ReportRun.h): creation with the log selection and the run's set-up, the
// record loop one record per step, and the close. The exports add the guard
// that lets the host hold one run at a time (HostReportRun); the engine's own
// runs (the results-database update) call these directly.
//
// A run whose record could not be queued, or whose record step failed, is
// over: it keeps failed and errorText, its analysis context is freed, the
// records still queued are dropped unanalysed, and every later step answers
// kReportDone without touching the context. CloseReportRun is valid in every
// state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ContentList.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint16_t kReportMore = 0;
inline constexpr uint16_t kReportDone = 0xFFFF;
inline constexpr uint16_t kNoRecordsInRange = 0x8002;
inline constexpr uint16_t kGatherFailed = 0xFFFF;

// 1 when the host answers cancel: the progress dispatcher's poll answered
// cancel, or the host's cancel flag (ZAN_SetCancelBOOL) is set.
int PollRunCancel();

// The log selection of a run: remote logs (ftp://, http://) must have been
// fetched (firstLogPath then gets the first source's path); *status becomes
// kNoRecordsInRange when the list is empty or no file has records in
// [start, end] (the list is then closed and emptied). Answers 0, or
// kGatherFailed when remote logs were not fetched or the host cancelled
// (*cancelled set).
uint16_t ReportSetup_GatherLogFileInfo(AnalysisProfile* profile, const char* profileFile, uint32_t start,
                                       uint32_t end, std::string* firstLogPath, uint16_t* status,
                                       bool* cancelled = nullptr);

// Everything ZAN_Cre8Report hands in.
struct ReportRunRequest {
    AnalysisProfile* profile = nullptr;
    const char* profileFile = nullptr;
    const char* activityName = nullptr;
    char* outputPath = nullptr;  // in and out, kReportPathSize bytes
    int32_t lineWidth = 0;
    int16_t rangeKind = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    int32_t mode = 0;
    int32_t splitKind = 0;
    const char* styleName = nullptr;
    const char* language = nullptr;
    const char* title = nullptr;
    const ContentListEntry* contentList = nullptr;
    uint16_t contentCount = 0;
    int32_t helpCards = 0;
};
inline constexpr size_t kReportPathSize = 300;

// Makes a run (see ReportRun.h of the host's interface). *status gets 0 or
// kNoRecordsInRange. Null when it cannot be made; the summary error text
// then says why, except for a missing range (the status says it).
ReportRun* CreateReportRun(const ReportRunRequest& request, uint16_t* status);

// One step of the record loop: kReportMore or kReportDone.
uint16_t PeekReportRun(ReportRun* run, int32_t* progress, uint16_t* recordFlag);

// Ends the run as a failed one (errorText = why): the records still queued
// are dropped, the context freed, the done percent 100.
void FailReportRun(ReportRun* run, const char* why);

// Ends and frees the run. Null is ignored.
void CloseReportRun(ReportRun* run);

// The run the host created and has not closed yet, or null.
ReportRun*& HostReportRun();

ZAN_NAMESPACE_END
