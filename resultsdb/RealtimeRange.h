// The realtime report range of a range code (include/zanthor/RealtimeRange.h
// lists the codes), with the current time given, and the 12- and 24-month
// modes it sets: the process's month mode (analysis/TimeSlots.h) and month
// table (analysis/MonthSlots.h).
//
// A calendar range is built from a base date (today's local date for codes
// 5 to 24; the UTC date of the given end for 25 to 41, of the given start for
// 42 to 48, each taken as a local date) and converted to times as local
// 00:00:00 of its first day and 23:59:59 of its last, each day with its own
// daylight-saving flag.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// A calendar date: year, month 1-12, day 1-31.
struct CivilDate {
    int year = 1970;
    int month = 1;
    int day = 1;

    bool operator==(const CivilDate&) const = default;
};

// The first and last day of a calendar code (5 to 48) for a base date;
// false for any other code.
bool CalendarRangeOf(uint16_t code, const CivilDate& base, CivilDate* first, CivilDate* last);

// The range of the code for the current time now; see the export.
void CalculateRealtimeReportRange(uint16_t code, uint32_t* start, uint32_t* end, bool realtime, uint32_t now);

ZAN_NAMESPACE_END
