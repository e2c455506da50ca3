/* What a streaming-media report run counted, for the host to read
 * (libzanthor_stream.so only; quorvane analyze --stream): the run the host
 * made with ZAN_Cre8Report and pulled with ZAN_PeekReport until 0xFFFF is
 * ended for the report (ZAN_StreamRun_Finish: the last day closed, every
 * open visit closed, every table sorted), and its totals, its per-day record
 * and the rows of its 66 tables are read here, before ZAN_CloseReport.
 *
 * A run that failed in its records has no counts left: every reader answers
 * 0 for it (ZAN_GetSummaryErrMsg says why). Host thread only. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalyzeResult.h"
#include "zanthor/AnalyzeRun.h"
#include "zanthor/ReportRun.h"

#define ZAN_STREAM_SLOTS 32
#define ZAN_STREAM_TABLES 66

typedef struct ZanStreamTotals {
    uint64_t RecordsRead;       /* records taken from the logs */
    uint64_t RecordsPassed;     /* ... that left the DNS queue and passed the filters */
    uint64_t RecordsOutOfOrder; /* records more than 30 seconds out of line in their log (counted) */
    uint32_t DonePercent;
    uint32_t SlotCount;         /* time slots of the run */
    uint32_t SlotLength;        /* seconds */
    uint32_t FirstSlotStart;    /* seconds since 1970 */
    uint32_t HitsBySlot[ZAN_STREAM_SLOTS];
    uint32_t VisitsBySlot[ZAN_STREAM_SLOTS];
    double BytesBySlot[ZAN_STREAM_SLOTS];
    uint32_t FailedHitsBySlot[ZAN_STREAM_SLOTS];
    uint32_t DomesticHitsBySlot[ZAN_STREAM_SLOTS];
    uint32_t ForeignHitsBySlot[ZAN_STREAM_SLOTS];
    uint32_t UnknownCountryHitsBySlot[ZAN_STREAM_SLOTS];
    uint32_t PageViews;
    uint32_t PacketsSent;        /* packets the server sent (records that give them) */
    uint32_t PacketsResent;      /* packets resent (records that give them) */
    uint32_t BufferTime;         /* seconds of waiting (successful hits) */
    uint32_t HitsWithoutClientOs;
    uint32_t MaxTotalClients;
    uint32_t PlayedSeconds;
    uint32_t PlayedSecondsWithoutLength; /* of clips whose length is not known */
    uint32_t QualitySum;
    uint32_t QualityCount;
    uint32_t ServerErrors[4];    /* status 500 to 503 */
    uint32_t ClientErrors[5];    /* status 400 to 404 */
    uint64_t LinesUnreadable;    /* lines of the logs that no parser could read (skipped), known once the
                                  * records are read */
} ZanStreamTotals;

#ifdef __cplusplus
extern "C" {
#endif

/* Ends the analysis for the report: the last day closed, every open visit
 * closed, every table sorted and cut. 1; 0 for null, a failed run or a run
 * already finished. */
QV_API int32_t ZAN_StreamRun_Finish(ZanReportRun* run);
/* The run's totals so far; 1, or 0 for null or a failed run. */
QV_API int32_t ZAN_StreamRun_GetTotals(ZanReportRun* run, ZanStreamTotals* out);
/* The per-day record (TimedVisits and VisitSeconds are 0: the stream engine
 * does not time visits); 1, or 0. */
QV_API int32_t ZAN_StreamRun_GetDayRecord(ZanReportRun* run, ZanDayRecord* out);
/* The rows of table 0 to 65 by row number (free rows included); 0 for
 * another number or a failed run. */
QV_API uint32_t ZAN_StreamRun_RowCount(ZanReportRun* run, int32_t table);
/* Row `row` of the table (Name valid until the run changes); 1, or 0. */
QV_API int32_t ZAN_StreamRun_GetRow(ZanReportRun* run, int32_t table, uint32_t row, ZanAnalyzeRow* out);
/* The realtime analysis of the run's range (quorvane analyze --stream
 * --realtime): the run, made with ZAN_Cre8Report over the range and not
 * pulled, has every day of the range brought up to date in the profile's
 * results database, then the stored days merged into its tables in its own
 * time slots; afterwards it is read as a pulled run is (ZAN_StreamRun_Finish
 * and the readers above). With updateOnly only the days are brought up to
 * date and the run's tables stay empty. status (may be null) is given the
 * update's and the merge's texts (kind 0). Answers ZAN_STREAM_REALTIME_*;
 * any other answer than DONE sets the summary error text. */
#define ZAN_STREAM_REALTIME_DONE 0
#define ZAN_STREAM_REALTIME_NO_PERIODS 2
#define ZAN_STREAM_REALTIME_NO_DATABASE 4
#define ZAN_STREAM_REALTIME_LOAD_FAILED 5
#define ZAN_STREAM_REALTIME_MERGE_FAILED 6
#define ZAN_STREAM_REALTIME_CANCELLED 7
#define ZAN_STREAM_REALTIME_INDEX_NOT_WRITTEN 10
#define ZAN_STREAM_REALTIME_NO_DATA 22
QV_API int32_t ZAN_StreamRun_Realtime(ZanReportRun* run, int32_t updateOnly, ZAN_StatusFn status);
/* 1 when the run counts into table 0 to 65, else 0. */
QV_API int32_t ZAN_StreamRun_TableEnabled(ZanReportRun* run, int32_t table);

#ifdef __cplusplus
}
#endif
