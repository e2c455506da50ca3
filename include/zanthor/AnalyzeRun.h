/* A counted run for the host to drive directly (quorvane analyze): the
 * engine makes a report run of a profile and a time range with its analysis
 * context, opens the profile's logs for the range, and then, record by
 * record, reads the next record in time order (classified on the way into
 * the run's 30-second reorder window), tests it against the profile's hit
 * filters and counts it into the run's tables. The host reads the totals and
 * the rows of the report tables afterwards. No reverse DNS: hosts are
 * counted as logged. Web engine only.
 *
 * The profile's log list must have been built (ZAN_CloseURL) and the profile
 * must outlive the run, as must the content list. While the run exists it is
 * the process's one report run. Calls come from the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ContentList.h"
#include "zanthor/ReportRun.h"

typedef struct ZanAnalyzeRun ZanAnalyzeRun;

/* Status of ZAN_AnalyzeRun_New: no log file has records in the range. */
#define ZAN_ANALYZE_NO_RECORDS 0x8002

/* Results of ZAN_AnalyzeRun_Step. */
#define ZAN_ANALYZE_FAILED 0   /* a record's analysis ran out of memory; the run is over */
#define ZAN_ANALYZE_DONE 1     /* the logs are at their end */
#define ZAN_ANALYZE_MORE 3     /* records remain */

#define ZAN_ANALYZE_SLOTS 32

typedef struct ZanAnalyzeTotals {
    uint64_t RecordsRead;     /* records taken from the logs */
    uint64_t RecordsPassed;   /* ... that passed the hit filters and were analysed */
    uint32_t DonePercent;     /* of the bytes of the range read so far */
    uint16_t SlotCount;       /* time slots of the run */
    uint32_t SlotLength;      /* seconds */
    uint32_t FirstSlotStart;  /* seconds since 1970 */
    uint32_t HitsBySlot[ZAN_ANALYZE_SLOTS];      /* analysed hits */
    uint32_t VisitsBySlot[ZAN_ANALYZE_SLOTS];    /* visits begun */
    double BytesBySlot[ZAN_ANALYZE_SLOTS];       /* bytes of successful hits, cached hits not counted */
    uint32_t PagesBySlot[ZAN_ANALYZE_SLOTS];     /* page views counted in TopDocuments */
    uint32_t CachedHitsBySlot[ZAN_ANALYZE_SLOTS];  /* status 304 */
    uint32_t FailedHitsBySlot[ZAN_ANALYZE_SLOTS];
    uint32_t OtherMethodBySlot[ZAN_ANALYZE_SLOTS]; /* hits whose method is none of GET, PUT, POST, HEAD */
    uint32_t SuccessfulHits;
    uint32_t Visits;
    uint32_t PageViews;
    uint32_t FormSubmissions;
    uint32_t FailedFormSubmissions;
    /* Hits of these statuses. */
    uint32_t Status400, Status401, Status402, Status403, Status404;
    uint32_t Status500, Status501, Status502, Status503;
    uint32_t Visitors;        /* visitor rows still held: open visits, and visits of the carry-over table */
    uint64_t RecordsOutOfOrder; /* records more than 30 seconds out of line with their neighbours in their
                                   log: read and analysed all the same, out of time order */
} ZanAnalyzeTotals;

/* Row states (as in zanthor/ReportTables.h). */
#define ZAN_RUN_ROW_LIVE 0
#define ZAN_RUN_ROW_OTHERS 1
#define ZAN_RUN_ROW_TOP 2
#define ZAN_RUN_ROW_FREE 3
#define ZAN_RUN_ROW_CLOSED 4

typedef struct ZanAnalyzeRow {
    const char* Name; /* null when the row has none; valid until the run changes */
    uint32_t Hits;
    uint32_t Visits;
    double Bytes;
    uint32_t Flags;
    int32_t State;    /* ZAN_RUN_ROW_* */
} ZanAnalyzeRow;

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the run of the profile (read from profileFile, a path or a name in
 * the profile folder) over start..end (seconds since 1970), with the report
 * tables of the content list (may be null) and the report language (null:
 * ENGLISH), and opens the logs for the range. *status (may be null) gets 0,
 * or ZAN_ANALYZE_NO_RECORDS when no log file has records in the range (the
 * run is then not made). Null when the run or its context cannot be made. */
QV_API ZanAnalyzeRun* ZAN_AnalyzeRun_New(AnalysisProfile* profile, const char* profileFile, uint32_t start,
                                         uint32_t end, const ContentListEntry* contentList, uint16_t contentCount,
                                         const char* language, uint16_t* status);
/* Reads, filters and counts up to maxRecords records (0: all of them).
 * ZAN_ANALYZE_MORE, ZAN_ANALYZE_DONE or ZAN_ANALYZE_FAILED (also for null). */
QV_API int32_t ZAN_AnalyzeRun_Step(ZanAnalyzeRun* run, uint32_t maxRecords);
/* The run's totals so far; 1, or 0 for a null argument. */
QV_API int32_t ZAN_AnalyzeRun_GetTotals(const ZanAnalyzeRun* run, ZanAnalyzeTotals* out);
/* The rows of report table 0 to 53, by row number (free rows included);
 * 0 for another table number or a run whose analysis failed. */
QV_API uint32_t ZAN_AnalyzeRun_RowCount(const ZanAnalyzeRun* run, int32_t table);
/* Row `row` of the table; 1, or 0 when there is no such row. */
QV_API int32_t ZAN_AnalyzeRun_GetRow(const ZanAnalyzeRun* run, int32_t table, uint32_t row, ZanAnalyzeRow* out);
/* 1 when the report wants table 0 to 53 (the run counts into it), else 0. */
QV_API int32_t ZAN_AnalyzeRun_TableEnabled(const ZanAnalyzeRun* run, int32_t table);
/* A view of a report run the host drives (zanthor/ReportRun.h): the readers
 * above answer what that run counted (after ZAN_DoSummary, in report
 * order); ZAN_AnalyzeRun_Step and ZAN_AnalyzeRun_Finish do nothing on it.
 * ZAN_AnalyzeRun_Free lets go of the view and leaves the run open; the view
 * must go before ZAN_CloseReport. Null for null and for a run that failed
 * (it has no counts left; ZAN_DoSummary says why). */
QV_API ZanAnalyzeRun* ZAN_AnalyzeRun_OfReport(ZanReportRun* run);
/* Ends the run: the logs are closed, the run and its context freed (the
 * run's temporary files removed). Null is ignored. */
QV_API void ZAN_AnalyzeRun_Free(ZanAnalyzeRun* run);

#ifdef __cplusplus
}
#endif
