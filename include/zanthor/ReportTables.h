/* The report tables of the web engine (libZanthor.so) as the host sees
 * them: the 54 table numbers with their names, the row limits of the module
 * INI section "MaxTableSizes" (one key per table, named as the table; -1 or
 * an empty or missing key: no limit), which a report run reads when it is
 * created, and a single table to try counting and storing on. The
 * streaming-media engine has only the single table, over its own rows.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The number of report tables. */
#define ZAN_REPORT_TABLE_COUNT 54

/* The limit of table 0 to 53 as the module INI holds it at the call; -1
 * for no limit, and for any other table number. */
QV_API int32_t MaxTableSizes_GetLimit(int32_t table);

/* Writes the limit of table 0 to 53: -1 writes the empty text (the key
 * stays, and reads as no limit), any other limit its decimal number.
 * Answers the INI write's result (non-zero: written); 0 for any other table
 * number. */
QV_API int32_t MaxTableSizes_SetLimit(int32_t table, int32_t limit);

/* The name of table 0 to 53 ("TopWeekdays" ... "TopGeoRegions"), as report
 * templates and the "MaxTableSizes" section spell it; null for any other
 * number. The text is the engine's and lives as long as the library. */
QV_API const char* ZAN_GetReportTableName(int32_t table);

/* A single report table for the host to try the table machinery on
 * (quorvane table): names are counted into it as hits, with the cache and
 * top list of the analysis, and it can be stored and read back in the stored
 * form of the results database. Every call is made on one thread. The
 * streaming-media engine has the table over its own rows, without the
 * stored form (ZAN_ReportTable_Save and ZAN_ReportTable_Load). */
typedef struct ZanReportTable ZanReportTable;

/* Row states. */
#define ZAN_TABLE_ROW_LIVE 0   /* found by its name (in the cache of a cached table) */
#define ZAN_TABLE_ROW_OTHERS 1 /* row 0 of a cached table: rows merged out of the cache */
#define ZAN_TABLE_ROW_TOP 2    /* left the cache, kept in the top list */
#define ZAN_TABLE_ROW_FREE 3   /* merged away, ready for reuse */
#define ZAN_TABLE_ROW_CLOSED 4 /* a closed visitor, kept until its period is stored */

typedef struct ZanTableRow {
    const char* name; /* null when the row has none; valid until the table changes */
    uint32_t hits;
    uint32_t visits;
    uint32_t flags;
    uint32_t lastUse; /* seconds */
    int32_t state;    /* ZAN_TABLE_ROW_* */
} ZanTableRow;

/* A new empty table. cacheSeconds 0: no cache (rows are never merged);
 * otherwise rows idle for longer leave the cache for the top list (a top
 * limit of n keeps n - 1 rows) or for the Others row. Null when memory runs
 * out. */
QV_API ZanReportTable* ZAN_ReportTable_New(uint32_t cacheSeconds, uint32_t topLimit);
/* Counts one hit of name at time (seconds); answers 1 + its row, 0 on
 * failure (null arguments, memory). */
QV_API uint32_t ZAN_ReportTable_CountHit(ZanReportTable* table, const char* name, uint32_t time);
/* Rows of the table (live, top, Others and free), and entries of its sorted
 * index. */
QV_API uint32_t ZAN_ReportTable_Rows(const ZanReportTable* table);
QV_API uint32_t ZAN_ReportTable_IndexCount(const ZanReportTable* table);
/* Row n into *out: 1, or 0 when there is no such row. */
QV_API int32_t ZAN_ReportTable_GetRow(const ZanReportTable* table, uint32_t row, ZanTableRow* out);
/* The row at a position of the sorted index, or -1. */
QV_API int32_t ZAN_ReportTable_IndexEntry(const ZanReportTable* table, uint32_t position);
/* Writes the table in its stored form to path (through a temporary file and
 * a rename): the offset of the table's header (4 bytes), the stored table
 * block, then its 60-byte header. 1 written, 0 failed (the old file stays). */
QV_API int32_t ZAN_ReportTable_Save(const ZanReportTable* table, const char* path);
/* Reads a table written by ZAN_ReportTable_Save, to go on counting with the
 * given cache settings; null when the file cannot be read or its stored form
 * is bad. */
QV_API ZanReportTable* ZAN_ReportTable_Load(const char* path, uint32_t cacheSeconds, uint32_t topLimit);
/* Frees the table; null is ignored. */
QV_API void ZAN_ReportTable_Free(ZanReportTable* table);

/* Streaming-media engine only: sorts every row of the table (the Others row
 * and free rows included) by a key of its report: 0 hits, 1 users, 2 average
 * seconds per page, 3 name (ascending), 5 wait per hit, 6 third statistics
 * group, 7 total clients, 8 view percent, 9 CPU average, 10 quality, 11
 * quality ascending (rows without quality last), 12 packets. Afterwards rows
 * are read by position (the sorted index refers to the places before the
 * sort). 1 sorted, 0 for another key or a null table. */
QV_API int32_t ZAN_ReportTable_Sort(ZanReportTable* table, int32_t key);

#ifdef __cplusplus
}
#endif
