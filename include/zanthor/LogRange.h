/* Reading the records of a time range of a log as a report run reads them:
 * the byte range of the records is found by bisection, the field list of a
 * W3C extended log in force at the range's start is established, and the
 * records are read from there (the host's "log-range --records"). */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/LogFile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called for each record; a non-zero answer stops the reading. The record's
 * texts are valid during the call only. */
typedef int32_t (*ZAN_RangeRecordFn)(void* context, const ZanParsedRecord* record);

/* Reads the records of [fromTime, toTime] of the log at path and hands each
 * to onRecord. Answers the number of records handed over, or -1 when the log
 * cannot be read or holds no record in the range (also for null path or
 * callback). */
QV_API int32_t ZAN_LogFile_ReadTimeRange(const char* path, uint32_t fromTime, uint32_t toTime,
                                         ZAN_RangeRecordFn onRecord, void* context);

#ifdef __cplusplus
}
#endif
