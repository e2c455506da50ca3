/*
 * Turns command-line times into seconds since 1970 and such seconds into text. A text of digits
 * only goes to ReadTimeValue; anything else is split and checked by ReadDateFields, given its full
 * year by FullYear, and counted as UTC or local time. ToTimeValue then refuses what does not fit
 * the 32-bit value. ParseUtcRange applies the UTC reading to both ends of a range.
 */
#include "host/TimeText.h"

#include <cstdio>
#include <ctime>

#include "common/CalendarFields.h"
#include "platform/text/Ascii.h"

namespace quorvane {
namespace {

using qv::text::IsDigit;

// The decimal number of one to maxDigits digits at text[*at], moving *at past
// it; false when no digit stands there or more than maxDigits do.
bool ReadNumber(const std::string& text, size_t* at, size_t maxDigits, int* value, size_t* digits = nullptr) {
    // Works on a copy of the position, so *at and *value change only on success.
    size_t i = *at;
    int number = 0;
    while (i < text.size() && IsDigit(text[i]) && i - *at < maxDigits) number = number * 10 + (text[i++] - '0');
    size_t count = i - *at;
    // A digit right after the last allowed one refuses the number instead of splitting it: "123"
    // with maxDigits 2 fails.
    if (count == 0 || (i < text.size() && IsDigit(text[i]))) return false;
    *at = i;
    *value = number;
    if (digits) *digits = count;
    return true;
}

// Reads the separator c at text[*at], moving past it.
bool ReadSeparator(const std::string& text, size_t* at, char c) {
    if (*at >= text.size() || text[*at] != c) return false;
    ++*at;
    return true;
}

// The month must be 1 to 12, as it indexes the table; ReadDateFields tests that first.
int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool AllDigits(const std::string& text) { return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos; }

// Seconds since 1970 of a time_t, when it is a time value.
bool ToTimeValue(time_t t, uint32_t* out) {
    // 0xFFFFFFFF is refused as well as larger values, matching ReadTimeValue; negative values are
    // times before 1970.
    if (t < 0 || t >= static_cast<time_t>(0xFFFFFFFF)) return false;
    *out = static_cast<uint32_t>(t);
    return true;
}

}  // namespace

std::string UtcTimeText(uint32_t time) {
    time_t t = time;
    struct tm fields;
    if (!gmtime_r(&t, &fields)) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

bool ReadDateFields(const std::string& text, DateFields* out) {
    DateFields f;
    size_t at = 0, yearDigits = 0;
    // Three-digit years are refused, since they are neither full nor short ones.
    if (!ReadNumber(text, &at, 4, &f.year, &yearDigits) || yearDigits == 3 || !ReadSeparator(text, &at, '-') ||
        !ReadNumber(text, &at, 2, &f.month) || !ReadSeparator(text, &at, '-') || !ReadNumber(text, &at, 2, &f.day))
        return false;
    if (at < text.size()) {
        // The time of day, behind a blank or a "T".
        if (!ReadSeparator(text, &at, ' ') && !ReadSeparator(text, &at, 'T')) return false;
        if (!ReadNumber(text, &at, 2, &f.hour) || !ReadSeparator(text, &at, ':') || !ReadNumber(text, &at, 2, &f.minute))
            return false;
        if (at < text.size() && (!ReadSeparator(text, &at, ':') || !ReadNumber(text, &at, 2, &f.second))) return false;
        if (at < text.size()) return false;
    }
    // Looks at the digits written, not just the value: "0099" is refused here, while "99" passes
    // and means 1999.
    if (yearDigits == 4 && f.year < 1970) return false;
    // The order matters: the month is checked before DaysInMonth uses it. The full year decides on
    // February, so "24-02-29" is held against 2024 and accepted.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > DaysInMonth(FullYear(f), f.month) || f.hour > 23 ||
        f.minute > 59 || f.second > 59)
        return false;
    *out = f;
    return true;
}

int FullYear(const DateFields& fields) {
    if (fields.year >= 100) return fields.year;
    return fields.year < 70 ? 2000 + fields.year : 1900 + fields.year;
}

bool ReadTimeValue(const std::string& text, uint32_t* out) {
    // Digits only and at most ten of them, so stoull cannot throw.
    if (!AllDigits(text) || text.size() > 10) return false;
    unsigned long long value = std::stoull(text);
    if (value >= 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

bool ParseUtcTime(const std::string& text, uint32_t* out) {
    // Digits without separators are never tried as a date: "20240229" means that many seconds.
    if (AllDigits(text)) return ReadTimeValue(text, out);
    DateFields f;
    if (!ReadDateFields(text, &f)) return false;
    struct tm fields = qv::CalendarFields(FullYear(f), f.month, f.day, f.hour, f.minute, f.second);
    return ToTimeValue(timegm(&fields), out);
}

bool ParseLocalTime(const std::string& text, uint32_t* out) {
    if (AllDigits(text)) return ReadTimeValue(text, out);
    DateFields f;
    if (!ReadDateFields(text, &f)) return false;
    struct tm fields = qv::CalendarFields(FullYear(f), f.month, f.day, f.hour, f.minute, f.second, -1);
    // mktime counts by the process's time zone. Early on 1970-01-01 in a zone ahead of UTC the
    // result is negative and refused.
    return ToTimeValue(std::mktime(&fields), out);
}

bool ParseUtcRange(const char* command, const std::string& fromText, const std::string& toText, uint32_t* from,
                   uint32_t* to) {
    // *from may already be set when the second time fails, so neither output counts after false.
    if (!ParseUtcTime(fromText, from) || !ParseUtcTime(toText, to)) {
        std::fprintf(stderr, "quorvane %s: a time is a date YYYY-MM-DD[ HH:MM[:SS]] or seconds since 1970\n", command);
        return false;
    }
    // Equal times pass, giving a range of a single second value.
    if (*to < *from) {
        std::fprintf(stderr, "quorvane %s: the range ends before it starts\n", command);
        return false;
    }
    return true;
}

}  // namespace quorvane
