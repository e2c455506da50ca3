// The engine's time conversions: broken-down fields to 32-bit time values
// (the exported Y2K_* functions, include/zanthor/Y2K.h), integer fields read
// out of log lines, local and UTC breakdowns, and the report date formatter.
//
// Time values are unsigned 32-bit seconds since 1970 (kInvalidTime for a time
// that cannot be represented); the conversions compute with 64-bit time_t, so
// dates from 2038 up to early 2106 convert as well as earlier ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "foundation/Flavor.h"
#include "zanthor/Y2K.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint32_t kInvalidTime = Y2K_TIME_INVALID;

// The time value of a 64-bit time, or kInvalidTime when it lies outside
// 0 .. 0xFFFFFFFE.
uint32_t ToTimeValue(int64_t seconds);

// The days an analysed range covers up to the earlier of its end and now:
// whole days and one more for a part of a day; none when that end is not
// after the start.
uint32_t RangeDayCount(uint32_t start, uint32_t end, uint32_t now);

// The local time zone's offset in seconds west of UTC (standard time), after
// re-reading TZ.
long LocalZoneOffset();

// The decimal value at the start of a field that may run on into the rest of
// a line ("12:30:45" gives 12): at most 19 characters are looked at; leading
// blanks and a sign are allowed and reading stops at the first non-digit.
// A null field reads as 0.
int FieldToInt(const char* field);
long FieldToLong(const char* field);

// The local or UTC breakdown of a time value into the caller's record out:
// answers out, or null for a null argument or a value that cannot be broken
// down.
struct tm* LocalTimeOf(const uint32_t* time, struct tm* out);
struct tm* GmTimeOf(const uint32_t* time, struct tm* out);

// The words and settings FormatDateTime uses. A report supplies them from its
// report vocabulary; without one the system's settings and the host's texts
// are used. Name pointers may be null (nothing is written for them).
struct DateTimeVocabulary {
    const char* shortWeekdays[7] = {};  // Sunday first
    const char* longWeekdays[7] = {};
    const char* shortMonths[12] = {};   // January first
    const char* longMonths[12] = {};
    int16_t dateOrder = 0;              // 0 month-day-year, 1 day-month-year, 2 year-month-day
    char dateSeparator = '/';
    char timeSeparator = ':';
};

// Host text ids of the name tables used without a report vocabulary.
inline constexpr uint16_t kShortMonthTextId = 5628;    // to 5639
inline constexpr uint16_t kLongMonthTextId = 5640;     // to 5651
inline constexpr uint16_t kShortWeekdayTextId = 5652;  // to 5658
inline constexpr uint16_t kLongWeekdayTextId = 5659;   // to 5665

// The vocabulary used when none is given: names from the host texts (each
// table loaded on first use, while the host texts can be had) and the
// system's date order and separators (UtilityHooks).
DateTimeVocabulary SystemDateTimeVocabulary();

// Formats a broken-down time into out (room for size bytes, NUL included):
// the format is copied, and "%" sequences are replaced:
//   %% %    %a %A short/long weekday   %b %B short/long month
//   %d day   %H hour   %M minute   %S second   %m month 1-12   %j day of year 1-366
//   %p "am"/"pm"   %y year within its century (year field 205 gives "105")
//   %Y four-digit year
//   %D date in the vocabulary's order with its date separator
//      (order 0 "MM/DD/YYYY", 1 "DD/MM/YYYY", 2 "YYYY/MM/DD"; other orders nothing)
//   %T "HH:MM:SS" with the time separator (nothing for an order other than 0-2)
// Any other character after "%" writes nothing; a "%" ending the format ends
// the output. The text is cut to size - 1 bytes and always terminated (size 0
// writes nothing). Returns the length of the text written. A null vocabulary
// means SystemDateTimeVocabulary().
size_t FormatDateTime(char* out, size_t size, const char* format, const struct tm* time,
                      const DateTimeVocabulary* vocabulary);

ZAN_NAMESPACE_END
