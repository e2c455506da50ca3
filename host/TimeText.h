// Times on the command line and in command output: seconds since 1970, and
// dates read by one set of rules whether a command counts them as UTC, as
// the machine's local time or hands them to an engine.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// "YYYY-MM-DD HH:MM:SS" (UTC); "?" when the time cannot be broken down.
std::string UtcTimeText(uint32_t time);

// The fields of a date text.
struct DateFields {
    int year = 0;  // as written: 1970 or later, or 0-99 for a two-digit year
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// A date "Y-M-D" with an optional time "H:M" or "H:M:S" behind a blank or a
// "T", in digits only: a year of four digits (1970 or later) or of one or
// two (a two-digit year, see FullYear), month 1-12, a day the month has,
// hour 0-23, minute and second 0-59, each of one or two digits. False for
// anything else.
bool ReadDateFields(const std::string& text, DateFields* out);

// The year a date names: a two-digit year 00-69 is 2000-2069 and 70-99 is
// 1970-1999, as the engines read them.
int FullYear(const DateFields& fields);

// A time value written as seconds since 1970: digits only, at most ten of
// them, below 0xFFFFFFFF (which stands for no time). False otherwise.
bool ReadTimeValue(const std::string& text, uint32_t* out);

// A command-line time: a time value (ReadTimeValue), or a date
// (ReadDateFields) counted as UTC (ParseUtcTime) or as the machine's local
// time (ParseLocalTime). False for anything else, or a date whose time lies
// outside 1970..2106.
bool ParseUtcTime(const std::string& text, uint32_t* out);
bool ParseLocalTime(const std::string& text, uint32_t* out);

// The --from and --to times of a command (ParseUtcTime), the end not before
// the start. On false, what is wrong is printed as "quorvane COMMAND: ...".
bool ParseUtcRange(const char* command, const std::string& fromText, const std::string& toText, uint32_t* from,
                   uint32_t* to);

}  // namespace quorvane
