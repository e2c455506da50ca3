/* The values of a finished report as the report shows them: the number
 * formats of every count (thousands marked with ',', percentages with at
 * most two decimals), the rows of a report table in report order or
 * reversed with their hits, users, bytes and share of the table's hits, the
 * labels of the run's time slots and analysed range, and the histogram of
 * visits per visitor with its bar labels.
 *
 * The run is a view of a report run (ZAN_AnalyzeRun_OfReport, zanthor/
 * AnalyzeRun.h), read after ZAN_DoSummary: its tables are then in report
 * order. Texts are cut to the room given and always terminated. Web engine
 * only; calls come from the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalyzeRun.h"

#define ZAN_ROW_NAME_SIZE 1024
#define ZAN_ROW_NUMBER_SIZE 32

typedef struct ZanReportRowValues {
    char Name[ZAN_ROW_NAME_SIZE];       /* empty when the row has none */
    char Hits[ZAN_ROW_NUMBER_SIZE];     /* "1,234" */
    char Users[ZAN_ROW_NUMBER_SIZE];
    char Bytes[ZAN_ROW_NUMBER_SIZE];
    char HitsPercent[ZAN_ROW_NUMBER_SIZE];  /* of the hits of all the table's rows: "12.5%" */
} ZanReportRowValues;

typedef struct ZanVisitorCounts {
    uint32_t Visitors;           /* rows of the VisitorTracking table */
    uint32_t OneTimeVisitors;    /* ... with exactly one visit */
    uint32_t MultiTimeVisitors;  /* ... with more than one */
} ZanVisitorCounts;

#define ZAN_VISIT_HISTOGRAM_BINS 10

#ifdef __cplusplus
extern "C" {
#endif

/* part of total as a percentage ("0%" when total is 0, "33.33%", "12.5%"). */
QV_API void ZAN_FormatPercent(char* out, uint32_t size, uint32_t part, uint32_t total);
/* The whole part of value with ',' before every group of three digits;
 * values of 2^31 and more keep their value. */
QV_API void ZAN_FormatThousands(char* out, uint32_t size, double value);

/* The rows of report table 0 to 53 that the report shows (its sorted rows);
 * 0 for another number or a run without tables. */
QV_API uint32_t ZAN_ReportValues_RowCount(const ZanAnalyzeRun* run, int32_t table);
/* Row `row` of the table, counted from the last row when reversed is not
 * 0; 1, or 0 (out emptied) when there is no such row. */
QV_API int32_t ZAN_ReportValues_GetRow(const ZanAnalyzeRun* run, int32_t table, int32_t reversed, uint32_t row,
                                       ZanReportRowValues* out);

/* The run's slot count; 0 for a run without an analysis. */
QV_API uint32_t ZAN_ReportLabels_SlotCount(const ZanAnalyzeRun* run);
/* The labels of a time slot: its start in the slot label format of the
 * run's interval scale, and its span ("13:00:00 - 13:59:59"). Either
 * output may be null. 1, or 0 (texts emptied) past the slot count. */
QV_API int32_t ZAN_ReportLabels_Slot(const ZanAnalyzeRun* run, uint32_t slot, char* start, uint32_t startSize,
                                     char* range, uint32_t rangeSize);
/* The analysed range: "first - last (scale name)". 1, or 0 (emptied) for a
 * run without an analysis. */
QV_API int32_t ZAN_ReportLabels_Range(const ZanAnalyzeRun* run, char* out, uint32_t size);

/* Recounts the process's histogram of visits per visitor from the run's
 * VisitorTracking table (as the report's VisitorTrackingThreshold word
 * does). 1, or 0 for a run without tables (every bin then 0). */
QV_API int32_t ZAN_VisitHistogram_Refresh(const ZanAnalyzeRun* run);
/* Bin n + 1 (n 0 to 9: visitors with n + 1 visits, the last bin 10 or
 * more); 0 for a larger n. */
QV_API uint32_t ZAN_VisitHistogram_Bin(uint32_t n);
/* The bar label of bin n + 1: "1 visit", "2 visits", "10 or more visits". */
QV_API void ZAN_VisitCountLabel(char* out, uint32_t size, uint32_t n);
/* The visitor counts of the report header; 1, or 0 (all 0) for a run
 * without tables. */
QV_API int32_t ZAN_GetVisitorCounts(const ZanAnalyzeRun* run, ZanVisitorCounts* out);

#ifdef __cplusplus
}
#endif
