/* The end of a counted run (quorvane analyze) and what it leaves for the
 * report: ZAN_AnalyzeRun_Finish runs the end-of-run sequence of a summary
 * report (the last day closed into the per-day record, every open visit
 * closed, the unique visitors per slot filled in, and every report table
 * sorted and cut into report order); the per-day record is then read with
 * ZAN_AnalyzeRun_GetDayRecord and the rows of the tables, in report order,
 * with ZAN_AnalyzeRun_GetRow (row number = position). Web engine only. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalyzeRun.h"

#define ZAN_DAY_TEXT_SIZE 60
/* FewestHits and FewestVisits when no day had hits (visits). */
#define ZAN_DAY_NONE 0xFFFFFFFFu

typedef struct ZanDayRecord {
    uint32_t DayCount;      /* days closed */
    uint32_t WeekdayCount;  /* of them Monday to Friday (UTC) */
    uint32_t WeekendCount;
    uint32_t WeekdayHits;   /* successful hits of those days */
    uint32_t WeekdayVisits;
    uint32_t WeekendHits;
    uint32_t WeekendVisits;
    uint32_t TimedVisits;   /* closed visits with page views and a length */
    uint32_t VisitSeconds;  /* their seconds from the first to the last page view */
    char MostHitsDay[ZAN_DAY_TEXT_SIZE];  /* the day's text in the report's day format */
    uint32_t MostHits;
    char FewestHitsDay[ZAN_DAY_TEXT_SIZE];  /* days without hits do not count */
    uint32_t FewestHits;
    char MostVisitsDay[ZAN_DAY_TEXT_SIZE];
    uint32_t MostVisits;
    char FewestVisitsDay[ZAN_DAY_TEXT_SIZE];  /* days without visits do not count */
    uint32_t FewestVisits;
} ZanDayRecord;

#ifdef __cplusplus
extern "C" {
#endif

/* Ends the counting of the run: closes the last day and every open visit and
 * puts the tables into report order (the module INI's [Defaults]
 * "TablesToDump" writes the named tables to the main folder first). 1 done,
 * 0 for null, a failed run or a run already finished. */
QV_API int32_t ZAN_AnalyzeRun_Finish(ZanAnalyzeRun* run);
/* The per-day record; 1, or 0 for a null argument. */
QV_API int32_t ZAN_AnalyzeRun_GetDayRecord(const ZanAnalyzeRun* run, ZanDayRecord* out);

#ifdef __cplusplus
}
#endif
