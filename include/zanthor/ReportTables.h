/* The report tables of the web engine (libZanthor.so) as the host sees
 * them: the 54 table numbers with their names, and the row limits of the
 * module INI section "MaxTableSizes" (one key per table, named as the table;
 * -1 or an empty or missing key: no limit). A report run reads the limits
 * when it is created. The streaming-media engine has none of these.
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

#ifdef __cplusplus
}
#endif
