/* Time conversions of the engines (libZanthor.so, libzanthor_stream.so).
 *
 * Time values are unsigned 32-bit seconds since 1970-01-01 00:00 UTC, so every
 * time from 1970 to 2106-02-07 06:28:14 UTC can be represented. A year field
 * (years since 1900) below 70 counts as 2000-2069: 0 to 69 become 100 to 169.
 * Every conversion answers Y2K_TIME_INVALID for fields that give a time
 * outside that range (before 1970, or past early 2106).
 */
#pragma once

#include <stdint.h>
#include <time.h>

#include "qv/Export.h"

#define Y2K_TIME_INVALID 0xFFFFFFFFu

/* The fields read as the machine's local time. A year field below 70 gets 100
 * added in the caller's record; the record is then normalised as mktime does
 * (weekday, day of year and daylight-saving flag filled in). */
QV_API uint32_t Y2K_mktime(struct tm* fields);

/* The fields read as UTC, whatever the local time zone and whatever the
 * record's daylight-saving flag. A year field below 70 gets 100 added in the
 * caller's record, which is then normalised as UTC fields (the
 * daylight-saving flag becomes 0). */
QV_API uint32_t Y2K_mkGMT(struct tm* fields);

/* *out = the time of the given UTC fields (month 0-11, day 1-31, year since
 * 1900, two-digit years as above), or Y2K_TIME_INVALID. Nothing happens when
 * out is null. */
QV_API void Y2K_mktimeEx(uint16_t hour, uint16_t minute, uint16_t second, uint16_t month, uint16_t day,
                         uint16_t year, uint32_t* out);

/* For the host (quorvane date): the report date formatter. Copies format into
 * out with its "%" sequences replaced as reports write dates: %a %A %b %B the
 * short and long day and month names of the host's texts (the engine must be
 * registered), %d %m %y %Y %H %M %S %j %p the fields, %D the date in
 * dateOrder (0 month-day-year, 1 day-month-year, 2 year-month-day; another
 * order writes nothing) joined by dateSeparator, %T "HH:MM:SS" joined by
 * timeSeparator, %% a "%"; a separator '\0' joins with nothing. The text is
 * cut to size - 1 bytes and always terminated (size 0 writes nothing).
 * Answers its length; 0 for a null out, format or time. */
QV_API uint32_t ZAN_FormatDateTime(char* out, uint32_t size, const char* format, const struct tm* time,
                                   int16_t dateOrder, char dateSeparator, char timeSeparator);
