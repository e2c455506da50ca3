// The broken-down time of a calendar date and time of day, as mktime,
// timegm and strftime take it: the one place where a year and a month as
// people write them (2024, 1-12) become the record's years since 1900 and
// months 0-11.
#pragma once

#include <ctime>

namespace qv {

// year as written (1999, 2024), month 1-12, day 1-31, hour, minute and
// second as given (nothing is checked or normalised here). daylightSaving is
// the record's flag: 0 standard time, positive in force, negative for
// mktime to decide. Every other field is 0.
inline struct tm CalendarFields(int year, int month, int day, int hour, int minute, int second,
                                int daylightSaving = 0) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = daylightSaving;
    return fields;
}

}  // namespace qv
