/* A report run as the host drives it: ZAN_Cre8Report makes the run of a
 * profile over a time range (the logs of the range opened, the analysis
 * context built), ZAN_PeekReport takes one record at a time in time order
 * through the reverse-DNS FIFO, the filters and the analysis until it
 * answers ZAN_REPORT_DONE, ZAN_DoSummary ends the analysis as a report does
 * (open visits closed, tables sorted and cut) and hands it to the host's
 * report engine, and ZAN_CloseReport ends the run. Between ZAN_PeekReport
 * calls the host may show ADT_GetReportDonePercent, and it may stop calling
 * at any time; ZAN_CloseReport is valid in every state. Both engines export
 * these; the streaming engine's ZAN_DoSummary and ZAN_DoRealtime take other
 * arguments (zanthor/StreamReport.h).
 *
 * One report run exists at a time: ZAN_Cre8Report refuses a second while the
 * first is open (null, with the summary error text of ZAN_GetSummaryErrMsg,
 * zanthor/Network.h). The profile's log list must have been built
 * (ZAN_CloseURL); the profile and the content list must outlive the run.
 * Calls come from the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ContentList.h"
#include "zanthor/Engine.h"

typedef struct ZanReportRun ZanReportRun;

/* Run mode bits (argument mode of ZAN_Cre8Report). */
#define ZAN_REPORT_MODE_ANALYSE 0x2000  /* analyse every record that passes the filters */
/* Activity detail: with 0x1 the event layout, with 0x2 the column layout;
 * each record that passes the filters is written to the run's view buffers
 * (zanthor/ActivityView.h), which ZAN_CloseReport removes. */
#define ZAN_REPORT_MODE_ACTIVITY 0x1000

/* Status of ZAN_Cre8Report: no log file has records in the range. */
#define ZAN_REPORT_NO_RECORDS 0x8002

/* Answers of ZAN_PeekReport. */
#define ZAN_REPORT_MORE 0
#define ZAN_REPORT_DONE 0xFFFF

/* Room of the output-path buffer of ZAN_Cre8Report. */
#define ZAN_REPORT_PATH_SIZE 300

/* The host's status callback: kind 0 with a status text, kind 1 with the
 * path of a produced file. */
typedef int32_t (*ZAN_StatusFn)(int32_t kind, const char* text, int32_t flag);
/* The host's report engine: script path, script folder, application folder,
 * main folder, report definition path, the run, and the three token
 * callbacks of the engine. 0 = success. */
typedef int32_t (*ZAN_ReportEngineFn)(const char* scriptPath, const char* scriptFolder, const char* applicationFolder,
                                      const char* mainFolder, const char* definitionPath, ZanReportRun* run,
                                      void* getSummary, void* takeStatus, void* fileActions);

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the run. reserved is not read. profile: its log list built.
 * profileFile: copied. activityName, lineWidth, splitKind: activity detail
 * only. outputPath (may be null; else ZAN_REPORT_PATH_SIZE bytes): relative
 * parts and date tokens resolved against the data-files folder, written
 * back. rangeKind: 1 fits realtime slots to whole hours or days. start, end:
 * seconds since 1970. mode: ZAN_REPORT_MODE_*. styleName: a section of
 * style.ini (may be null). language: null gives ENGLISH. title: the report's
 * title (may be null). contentList/contentCount: the report's sections (may
 * be null); the tables they name are counted, with their row limits.
 * helpCards: for the report definition. *status (may be null): 0, or
 * ZAN_REPORT_NO_RECORDS when no log file has records in the range (the run
 * is still made when the profile's results database holds data of the
 * range). Null when the run cannot be made: remote logs not fetched, no
 * records in the range, cancelled through the host's cancel flag during the
 * log selection, memory, an unusable vocabulary, another run open,
 * activity-detail files that cannot be made. */
QV_API ZanReportRun* ZAN_Cre8Report(void* reserved, AnalysisProfile* profile, const char* profileFile,
                                    const char* activityName, char* outputPath, int32_t lineWidth, int16_t rangeKind,
                                    uint32_t start, uint32_t end, int32_t mode, int32_t splitKind,
                                    const char* styleName, const char* language, const char* title,
                                    const ContentListEntry* contentList, uint16_t contentCount, int32_t helpCards,
                                    uint16_t* status);

/* One step of the record loop: ZAN_REPORT_MORE while records remain,
 * ZAN_REPORT_DONE once the logs and the DNS FIFO are empty, or the run
 * failed (ZAN_GetSummaryErrMsg after ZAN_DoSummary says why), and for null.
 * *progress (may be null) gets 1 when the done percent was refreshed (the
 * first call, then every 500 records); *recordFlag (may be null) 1 when a
 * record was read in this step, else 0. */
QV_API uint16_t ZAN_PeekReport(ZanReportRun* run, int32_t* progress, uint16_t* recordFlag);

/* Ends the analysis for the report: closes the last day and the open
 * visits, sorts and cuts the tables, reloads the report vocabulary, and
 * calls the host's report engine (percent: the host's progress callback for
 * the duration, may be null). 1 when the report was produced, else 0 (the
 * summary error text says why: no run, a failed run, no report engine). The
 * tables stay readable until ZAN_CloseReport. */
QV_API int32_t ZAN_DoSummary(ZanReportRun* run, ZAN_PercentFn percent, ZAN_StatusFn status,
                             ZAN_ReportEngineFn reportEngine);

/* Receives the profile's Description before a realtime report starts. */
typedef void (*ZAN_DescriptionFn)(const char* description);

/* Statuses of ZAN_DoRealtime. */
#define ZAN_REALTIME_DONE 0
#define ZAN_REALTIME_FAILED 1      /* the summary error text says why */
#define ZAN_REALTIME_NOT_LOADED 5  /* a stored period could not be loaded or updated: the run stays open */
#define ZAN_REALTIME_CANCELLED 7

/* The realtime report of the run's range, from the profile's results
 * database instead of its logs (the run was made with ZAN_Cre8Report over
 * the range, for example from ZAN_CalculateRealtimeReportRange, and no
 * record was read). The range is clamped to the logs and stored data (a
 * range ending at a UTC midnight covers the day before it); every period of
 * it is first brought up to date with the new log records; then, unless
 * updateOnly, each stored period is merged into the run (visits across
 * midnight counted once), the analysis is ended as ZAN_DoSummary ends it,
 * description (may be null) receives the profile's Description, and the
 * host's report engine is called as ZAN_DoSummary calls it. percent (may be
 * null) is the host's progress callback for the duration (answer 0 to
 * cancel); status (may be null) receives the texts of the periods updated
 * and merged.
 *
 * ZAN_REALTIME_DONE; ZAN_REALTIME_CANCELLED; ZAN_REALTIME_NOT_LOADED, the
 * run left open (the host closes it); ZAN_REALTIME_FAILED for anything else:
 * no results database, no period of the range, no stored data in the range,
 * a record or merge that failed, and a report that was wanted (updateOnly 0)
 * but whose engine failed or was not given. The run is closed in every case
 * but ZAN_REALTIME_NOT_LOADED. */
QV_API uint16_t ZAN_DoRealtime(ZanReportRun* run, int32_t updateOnly, ZAN_PercentFn percent, ZAN_StatusFn status,
                               ZAN_DescriptionFn description, ZAN_ReportEngineFn reportEngine);

/* Ends the run and frees it (queued records dropped, the DNS cache written
 * back, a loaded ODBC log table released). reserved is not read. 0. */
QV_API int32_t ZAN_CloseReport(ZanReportRun* run, int32_t reserved);

/* The percent of the range's bytes read at the last refresh (100 after a
 * failed run); 0 for null. */
QV_API uint32_t ADT_GetReportDonePercent(ZanReportRun* run);
/* The records taken from the logs and queued so far (also those the filters
 * drop); 0 for null. */
QV_API uint32_t ADT_GetReportRecCount(ZanReportRun* run);

#ifdef __cplusplus
}
#endif
