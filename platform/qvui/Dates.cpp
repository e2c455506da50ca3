// The suite library's date and time texts, in the system's short date form.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/qvui/SuiteLibrary.h"
#include "platform/sysprofile/SystemProfile.h"

namespace {

struct DateForm {
    int order = 0;        // 0 month-day-year, 1 day-month-year, 2 year-month-day
    char dateSep = '/';
    char timeSep = ':';
};

// The settings are read anew at each call, so a changed system form applies from the next text on.
DateForm SystemForm() {
    DateForm form;
    form.order = GetProfileInt("intl", "iDate", 0);
    // An order outside 0 to 2 falls back to month-day-year, which lets the callers treat their
    // last case as order 0.
    if (form.order < 0 || form.order > 2) form.order = 0;
    char text[8];
    // An empty setting keeps the default separator; of a longer one only the first character
    // counts.
    if (GetProfileString("intl", "sDate", "/", text, sizeof text) > 0) form.dateSep = text[0];
    if (GetProfileString("intl", "sTime", ":", text, sizeof text) > 0) form.timeSep = text[0];
    return form;
}

// Reads up to three unsigned numbers separated by sep; the count read, or -1
// when anything else is in the text.
int ReadNumbers(const char* text, char sep, int numbers[3]) {
    if (!text) return -1;
    int count = 0;
    const char* p = text;
    while (*p == ' ') ++p;
    while (*p) {
        // A fourth number is refused before it could be written past numbers[2].
        if (count == 3 || *p < '0' || *p > '9') return -1;
        long value = 0;
        int digits = 0;
        for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
            // Four digits are the most a number may have, enough for a year and far from
            // overflowing value.
            if (digits == 4) return -1;
            value = value * 10 + (*p - '0');
        }
        numbers[count++] = static_cast<int>(value);
        if (*p == sep) {
            ++p;
            // A separator must be followed by another number, so "12:" is refused and not read as
            // a single 12.
            if (!*p) return -1;
        } else {
            while (*p == ' ') ++p;
            if (*p) return -1;
        }
    }
    return count;
}

// The three outputs may already be set when this returns false, so callers use them only after
// true.
bool ParseDate(const char* text, int* year, int* month, int* day) {
    DateForm form = SystemForm();
    int n[3];
    if (ReadNumbers(text, form.dateSep, n) != 3) return false;
    switch (form.order) {
        case 1: *day = n[0], *month = n[1], *year = n[2]; break;
        case 2: *year = n[0], *month = n[1], *day = n[2]; break;
        default: *month = n[0], *day = n[1], *year = n[2]; break;
    }
    // The month is checked before it indexes kDays. Times in these years also fit a signed 32-bit
    // count of seconds, which ends in January 2038.
    if (*year < 1970 || *year > 2037 || *month < 1 || *month > 12 || *day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    // February 2000 gets 28 + 1 = 29 days, as 2000 is divisible by 400; February 2001 keeps 28.
    int last = kDays[*month - 1] + (*month == 2 && leap ? 1 : 0);
    return *day <= last;
}

bool ParseTime(const char* text, int* hour, int* minute, int* second) {
    int n[3];
    int count = ReadNumbers(text, SystemForm().timeSep, n);
    // This covers both the -1 of unreadable text and a lone number. With two numbers n[2] is never
    // set, so the seconds become 0 without reading it.
    if (count < 2) return false;
    *hour = n[0], *minute = n[1], *second = count == 3 ? n[2] : 0;
    // Upper bounds are enough, because ReadNumbers accepts no sign.
    return *hour <= 23 && *minute <= 59 && *second <= 59;
}

}  // namespace

void QVUI_BuildDateTimeString(long time, char* date, char* timeText) {
    time_t value = static_cast<time_t>(time);
    struct tm t;
    if (!localtime_r(&value, &t)) std::memset(&t, 0, sizeof t);
    DateForm form = SystemForm();
    int year = t.tm_year + 1900, month = t.tm_mon + 1, day = t.tm_mday;
    char text[64];
    if (date) {
        // The three values are put in printing order first, so one format serves orders 0 and 1
        // and only the year-first order needs its own widths.
        int first = form.order == 1 ? day : form.order == 2 ? year : month;
        int second = form.order == 1 ? month : form.order == 2 ? month : day;
        int third = form.order == 1 ? year : form.order == 2 ? day : year;
        std::snprintf(text, sizeof text, form.order == 2 ? "%04d%c%02d%c%02d" : "%02d%c%02d%c%04d", first, form.dateSep,
                      second, form.dateSep, third);
        // 16 is the room callers promise for each text; "02/29/2000" takes 11 with its NUL.
        QVUI_BufCopy(date, text, 16);
    }
    if (timeText) {
        // Seconds are dropped, so parsing the text back gives the start of the minute.
        std::snprintf(text, sizeof text, "%02d%c%02d", t.tm_hour, form.timeSep, t.tm_min);
        QVUI_BufCopy(timeText, text, 16);
    }
}

long QVUI_Parse_DateTimeString(const char* date, const char* timeText) {
    int year, month, day, hour, minute, second;
    // The check has to come before mktime, which would normalise 02/30/2000 into March 1 instead
    // of failing.
    if (!ParseDate(date, &year, &month, &day) || !ParseTime(timeText, &hour, &minute, &second)) return -1;
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;  // daylight saving as the system decides
    return static_cast<long>(std::mktime(&t));
}

int QVUI_VerifyItsADate(const char* text) {
    int year, month, day;
    return ParseDate(text, &year, &month, &day) ? 1 : 0;
}

int QVUI_VerifyItsATime(const char* text) {
    int hour, minute, second;
    return ParseTime(text, &hour, &minute, &second) ? 1 : 0;
}
