#include "host/TimeText.h"

#include <cstdio>
#include <ctime>

namespace quorvane {

std::string UtcTimeText(uint32_t time) {
    time_t t = time;
    struct tm fields;
    if (!gmtime_r(&t, &fields)) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

bool ParseUtcTime(const std::string& text, uint32_t* out) {
    if (text.empty()) return false;
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        if (text.size() > 10) return false;
        unsigned long long value = std::stoull(text);
        if (value > 0xFFFFFFFFull) return false;
        *out = static_cast<uint32_t>(value);
        return true;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3) return false;
    if (static_cast<size_t>(used) != text.size()) {
        char sep = 0;
        int more = 0;
        if (std::sscanf(text.c_str() + used, "%c%2d:%2d%n", &sep, &hour, &minute, &more) != 3 ||
            (sep != ' ' && sep != 'T'))
            return false;
        used += more;
        if (static_cast<size_t>(used) != text.size()) {
            int rest = 0;
            if (std::sscanf(text.c_str() + used, ":%2d%n", &second, &rest) != 1) return false;
            used += rest;
            if (static_cast<size_t>(used) != text.size()) return false;
        }
    }
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return false;
    struct tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    time_t t = timegm(&fields);
    if (t < 0 || t > static_cast<time_t>(0xFFFFFFFF) || fields.tm_mday != day) return false;
    *out = static_cast<uint32_t>(t);
    return true;
}

}  // namespace quorvane
