/*
 * Turns a range code and the current time into a start and end time. Codes 2 to 4 count back from
 * now, 5 to 48 cover whole calendar days, and larger codes collapse to now. A calendar code first
 * picks its base date, CalendarRangeOf then works on dates alone, and just the two outer days
 * become times, so a 23- or 25-hour day cannot shift the result. CalculateRealtimeReportRange
 * clears the shared month mode and month table before anything else, and the month-slot codes fill
 * them again from the new start.
 */
#include "resultsdb/RealtimeRange.h"

#include <time.h>

#include "analysis/MonthSlots.h"
#include "analysis/TimeSlots.h"
#include "foundation/TimeFunctions.h"
#include "zanthor/Y2K.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back.
int64_t DaysOf(const CivilDate& date) {
    // Years are counted from March, so a leap day is the last day of its year and needs no special
    // case; January 2000 belongs to 1999.
    int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    // Division truncates toward zero, so the 399 makes a negative year round down to its 400-year
    // block.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t mp = (date.month + 9) % 12;
    // The days before month mp, with March as 0: for April, (153 + 2) / 5 gives March's 31.
    int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDate DateOf(int64_t days) {
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t doe = days - era * 146097;
    // Takes the leap days out before dividing by 365. On the last day of a block, 146096 - 100 + 4
    // - 1 = 145999, which gives year 399 and not 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2 ? 1 : 0));
    return date;
}

CivilDate AddDays(const CivilDate& date, int64_t n) { return DateOf(DaysOf(date) + n); }

// Sunday 0 .. Saturday 6 (1970-01-01 was a Thursday).
int WeekdayOf(const CivilDate& date) {
    // The remainder is negative for early dates: 1969-12-27 is day -5, giving -1, which becomes 6,
    // a Saturday.
    int64_t w = (DaysOf(date) + 4) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

// Accepts months outside 1 to 12, which callers rely on when they subtract: the quarter before
// February 2000 asks for month 1 - 3 = -2 and gets October 1999.
CivilDate MonthStart(int year, int month) {
    while (month < 1) month += 12, --year;
    while (month > 12) month -= 12, ++year;
    return CivilDate{year, month, 1};
}

// The last day of the month `months` months after the one that starts at
// first (0: its own month).
CivilDate MonthEnd(const CivilDate& first, int months) {
    CivilDate next = MonthStart(first.year, first.month + months + 1);
    return AddDays(next, -1);
}

// A span of `days` days from first.
void Span(const CivilDate& first, int days, CivilDate* from, CivilDate* to) {
    *from = first;
    *to = AddDays(first, days - 1);
}

// A run of `months` whole months from the month of first.
void Months(const CivilDate& first, int months, CivilDate* from, CivilDate* to) {
    *from = MonthStart(first.year, first.month);
    *to = MonthEnd(*from, months - 1);
}

// Quarter and half-year starts (month 1-12) of a month.
int QuarterStart(int month) { return (month - 1) / 3 * 3 + 1; }
int HalfStart(int month) { return month <= 6 ? 1 : 7; }

// Local time of a date at a time of day; the daylight-saving flag is found
// for that date.
uint32_t LocalTime(const CivilDate& date, int hour, int minute, int second) {
    struct tm fields {};
    fields.tm_year = date.year - 1900;
    fields.tm_mon = date.month - 1;
    fields.tm_mday = date.day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return Y2K_mktime(&fields);
}

CivilDate LocalDateOf(uint32_t time) {
    struct tm fields;
    // A time that cannot be converted gives 1970-01-01, so the date arithmetic still gets a valid
    // date.
    if (!LocalTimeOf(&time, &fields)) return CivilDate{};
    return CivilDate{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
}

CivilDate UtcDateOf(uint32_t time) {
    struct tm fields;
    if (!GmTimeOf(&time, &fields)) return CivilDate{};
    return CivilDate{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
}

}  // namespace

bool CalendarRangeOf(uint16_t code, const CivilDate& base, CivilDate* first, CivilDate* last) {
    const int n = WeekdayOf(base);
    // The Sunday on or before base: Friday 2000-03-03 has n = 5 and gives 2000-02-27.
    const CivilDate week = AddDays(base, -n);
    const int y = base.year;
    const int m = base.month;
    switch (code) {
        case 5: case 25: case 42: Span(base, 1, first, last); return true;
        case 6: case 26: Span(AddDays(base, -1), 1, first, last); return true;
        case 7: case 27: case 43: Span(week, 7, first, last); return true;
        case 8: case 28: Span(AddDays(week, -7), 7, first, last); return true;
        case 9: case 29: Span(AddDays(base, -6), 7, first, last); return true;
        case 12: case 32: Span(AddDays(base, -13), 14, first, last); return true;
        case 15: case 35: Span(AddDays(base, -29), 30, first, last); return true;
        case 10: case 30: case 44: Span(AddDays(week, -7), 14, first, last); return true;
        case 11: case 31: Span(AddDays(week, -14), 14, first, last); return true;
        case 13: case 33: case 45: Months(MonthStart(y, m), 1, first, last); return true;
        case 14: case 34: Months(MonthStart(y, m - 1), 1, first, last); return true;
        case 16: case 36: case 46: Months(MonthStart(y, QuarterStart(m)), 3, first, last); return true;
        case 17: case 37: Months(MonthStart(y, QuarterStart(m) - 3), 3, first, last); return true;
        case 18: Months(MonthStart(y, HalfStart(m)), 6, first, last); return true;
        case 19: Months(MonthStart(y, HalfStart(m) - 6), 6, first, last); return true;
        // Codes that share a case have the same dates; whether month slots are set up as well is
        // decided by the caller.
        case 20: case 21: case 38: case 39: case 47: case 48: Months(CivilDate{y, 1, 1}, 12, first, last); return true;
        case 22: case 23: case 40: case 41: Months(CivilDate{y - 1, 1, 1}, 12, first, last); return true;
        case 24: Months(CivilDate{y - 1, 1, 1}, 24, first, last); return true;
        default: return false;
    }
}

void CalculateRealtimeReportRange(uint16_t code, uint32_t* start, uint32_t* end, bool realtime, uint32_t now) {
    SetRealtimeMonthMode(MonthMode::kNone);
    ClearMonthTable();
    if (!start || !end || !realtime || code <= 1) return;

    if (code <= 4) {
        // Rounds now down to the minute, five minutes or hour, then goes back 14, 11 or 11 more of
        // them, so the unit in progress is included. At 10:07:30, code 2 gives 10:07:00 - 840 s =
        // 09:53:00.
        uint32_t candidate = code == 2   ? now - now % 60 - 840
                             : code == 3 ? now - now % 300 - 3300
                                         : now - now % 3600 - 39600;
        *start = candidate >= *start ? candidate : now;
        *end = now;
        return;
    }
    if (code > 48) {
        *start = now;
        *end = now;
        return;
    }
    // The given times must be read here, before both are overwritten below.
    CivilDate base = code <= 24 ? LocalDateOf(now) : code <= 41 ? UtcDateOf(*end) : UtcDateOf(*start);
    CivilDate first, last;
    // The result needs no check: each code from 5 to 48 has a case, and the others have returned
    // above.
    CalendarRangeOf(code, base, &first, &last);
    *start = LocalTime(first, 0, 0, 0);
    *end = LocalTime(last, 23, 59, 59);

    switch (code) {
        case 21: case 23: case 39: case 41: case 48:
            SetMonthTable(*start, 12);
            SetRealtimeMonthMode(MonthMode::kTwelve);
            break;
        case 24:
            SetMonthTable(*start, 24);
            SetRealtimeMonthMode(MonthMode::kTwentyFour);
            break;
        default: break;
    }
}

ZAN_NAMESPACE_END
