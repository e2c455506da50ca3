/* The range of a realtime report, named by a range code, and the time span
 * of a profile's logs.
 *
 * Range codes (16-bit): 0 and 1 keep the given times; 2 the last 15 minutes,
 * 3 the last hour, 4 the last 12 hours (each up to now, and no earlier than
 * the given start); 5 to 24 calendar ranges around today (today, yesterday,
 * this and last week, the last 7, 14 or 30 days, months, quarters,
 * half-years, years); 25 to 41 the same around the UTC date of the given
 * end, 42 to 48 around the UTC date of the given start. Calendar ranges run
 * from 00:00:00 of their first day to 23:59:59 of their last, local time;
 * weeks run from Sunday to Saturday.
 *
 * Codes 21, 23, 39, 41 and 48 (a year by months) set the 12-month mode and
 * code 24 (last year and this year by months) the 24-month mode: a run made
 * for the range then counts one time slot per calendar month. Every call
 * clears the modes first. The modes and the month table are process-wide and
 * describe the last range computed. Calls come from the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ServerList.h"

/* Month modes of ZAN_GetRealtimeMonthTable. */
#define ZAN_MONTH_MODE_NONE 0
#define ZAN_MONTH_MODE_12 12
#define ZAN_MONTH_MODE_24 24

#ifdef __cplusplus
extern "C" {
#endif

/* Turns the code into *start and *end (seconds since 1970), counting from
 * the current time. With realtime 0, or code 0 or 1, only the month modes
 * are cleared and the times stay. Null times are ignored. */
QV_API void ZAN_CalculateRealtimeReportRange(uint16_t code, uint32_t* start, uint32_t* end, int32_t realtime);
/* The same with the current time given (the host shows a range for a chosen
 * moment). */
QV_API void ZAN_CalculateRealtimeReportRangeAt(uint16_t code, uint32_t* start, uint32_t* end, int32_t realtime,
                                               uint32_t now);
/* The month mode of the last range (ZAN_MONTH_MODE_*) and, when starts is
 * given, up to size entries of its month table: the month starts followed
 * by the start of the month after the last one (13 or 25 entries). */
QV_API int32_t ZAN_GetRealtimeMonthTable(uint32_t* starts, int32_t size);

/* The earliest first record and the latest last record of the logs that
 * the server list names for the profile: 1 when both were found, 0 when the
 * list yields no log file (or none has a record). */
QV_API int32_t GetLogFileStartAndEndTimes(AnalysisProfile* profile, ServerList* servers, uint32_t* firstTime,
                                          uint32_t* lastTime);

#ifdef __cplusplus
}
#endif
