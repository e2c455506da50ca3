// The streaming-media engine's report run, from the selection of a
// profile's logs to the close: the host makes the run (CreateStreamReportRun,
// ZAN_Cre8Report), pulls its records one call at a time (PeekStreamReportRun,
// ZAN_PeekReport; each record passes the reorder window, reverse DNS, the
// filters and AnalyzeRecord) and closes it (CloseStreamReportRun,
// ZAN_CloseReport). The host may also check a profile's logs for a range
// before any run: StreamGatherLogFileInfo and its undoing
// RemoteADT_CloseReport, or the overlap check alone (CheckFileOverlap).
//
// One run at a time per process (the DNS FIFO, the table list and the record
// pool are the run's); a second ZAN_Cre8Report is refused. Host thread
// only. A run that fails in its records keeps its reason for
// ZAN_GetSummaryErrMsg and answers 0xFFFF from then on.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Statuses of the log selection (the host's 16-bit status variable).
inline constexpr uint16_t kStreamStatusNone = 0;
inline constexpr uint16_t kStreamNoLogData = 0x8002;       // no log of the profile has records in the range
inline constexpr uint16_t kStreamLogsOverlap = 0x8003;     // logs of one server overlap (the run goes on)
inline constexpr uint16_t kStreamDatabaseOverlap = 0x8005;  // the same with a results database (refused)
inline constexpr uint16_t kStreamGatherFailed = 0xFFFF;
// Answers of the record pull.
inline constexpr uint16_t kStreamReportMore = 0;
inline constexpr uint16_t kStreamReportDone = 0xFFFF;
// Two logs of one server may share this many seconds without overlapping.
inline constexpr uint32_t kLogOverlapTolerance = 4500;

// Whether two open logs of one server of list share more than 4500 seconds
// of their records' times.
bool LogsOverlap(const FileInfo* list);

// Opens the profile's log-file list for [start, end] (ReportSetup_
// GatherLogFileInfo): 0 with *status 0 or 0x8003 (the files stay open for
// the run), 0 with 0x8002 (nothing opened, the list emptied), 0xFFFF with
// 0x8005 (the list emptied), and 0xFFFF for an ftp or http profile while no
// remote transfer is in place; firstPath (may be null) receives the first
// server's path for those.
uint16_t StreamGatherLogFileInfo(AnalysisProfile* profile, uint32_t start, uint32_t end, std::string* firstPath,
                                 uint16_t* status);
// Closes and empties the list and ends the remote transfers' place (the
// flag is cleared). Answers 0.
uint16_t CloseGatheredLogs(FileInfo* list);
// The status StreamGatherLogFileInfo would give (0, 0x8002, 0x8003, 0x8005)
// from a list of the profile's logs built and freed for the check alone;
// the profile's own list is not touched.
uint16_t CheckFileOverlap(AnalysisProfile* profile, uint32_t start, uint32_t end);

// What ZAN_Cre8Report is given, besides the run mode's.
struct StreamRunRequest {
    AnalysisProfile* profile = nullptr;
    const char* profileFile = nullptr;
    char* outputPath = nullptr;  // normalised in place (room 300) when given
    uint32_t start = 0;
    uint32_t end = 0;
    int32_t mode = 0;
    const char* styleName = nullptr;
    const char* language = nullptr;
    const char* title = nullptr;
    const StreamContentListEntry* contentList = nullptr;
    uint16_t contentCount = 0;
    uint32_t hostValue = 0;  // kept in the run, not read
    // Mode bit 0x1000: the activity detail's name, split kind and line width
    // (report/ActivityFiles.h).
    const char* activityName = nullptr;
    int32_t splitKind = 0;
    int32_t lineWidth = 0;
};

// Makes the run: the run record, the log selection (null when it fails, or
// when it found no log data and the profile's known log range does not meet
// the requested one), with mode bit 0x1000 the activity files (the first one
// and its header; null when they cannot be made), reverse DNS, the analysis
// context with its tables. *status receives the selection's status. Null
// with the reason in the summary error.
ReportRun* CreateStreamReportRun(const StreamRunRequest& request, uint16_t* status);
// The next record through the run: 0 after a record, 0xFFFF at the end or
// for a failed run. *progress (may be null) is set when the done percent was
// refreshed; *recordFlag (may be null) when a record was taken.
uint16_t PeekStreamReportRun(ReportRun* run, int32_t* progress, uint16_t* recordFlag);
// Closes the run: pending look-ups cancelled, the DNS cache written back,
// the context and the log files closed, the activity files and their folder
// removed, the record freed.
void CloseStreamReportRun(ReportRun* run);
// The run the host has open, or null.
ReportRun*& StreamHostRun();

ZAN_NAMESPACE_END
