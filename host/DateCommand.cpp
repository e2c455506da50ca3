// quorvane date: shows times the way reports write them. A value is either
// seconds since 1970 or a date "Y-M-D[ H:M[:S]]"; a date is turned into
// seconds by the web engine's own conversion (Y2K_mktimeEx, or Y2K_mktime
// with --local), so two-digit years follow the engine's rule (00-69 are
// 2000-2069) and dates up to 2106 convert as they do in log lines.
//
// The engine's report date formatter is not part of its exported interface,
// so the command formats with the same sequences itself, using English names:
//   %D date in the chosen order and separator   %T time with its separator
//   %a %A %b %B day and month names   %d %m %y %Y %H %M %S %j %p   %% a "%"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "host/Command.h"
#include "host/EngineLibrary.h"

namespace quorvane {
namespace {

constexpr const char* kUsage =
    "[--order 0|1|2] [--sep C] [--time-sep C] [--format FORMAT] [--local] [--seconds] VALUE...";

struct Options {
    int order = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
    std::string dateSeparator = "/";
    std::string timeSeparator = ":";
    std::string format = "%D %T";
    bool local = false;    // fields and breakdowns in local time instead of UTC
    bool seconds = false;  // print the time value instead of the formatted text
};

const char* const kShortWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

std::string Number(const char* format, long value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Format(const Options& options, const struct tm& t) {
    std::string out;
    const std::string& ds = options.dateSeparator;
    const std::string& ts = options.timeSeparator;
    for (const char* p = options.format.c_str(); *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        char code = *++p;
        if (!code) break;
        long year = t.tm_year + 1900L, month = t.tm_mon + 1L, day = t.tm_mday;
        switch (code) {
        case '%': out += '%'; break;
        case 'a': if (t.tm_wday >= 0 && t.tm_wday < 7) out += kShortWeekdays[t.tm_wday]; break;
        case 'A': if (t.tm_wday >= 0 && t.tm_wday < 7) out += kLongWeekdays[t.tm_wday]; break;
        case 'b': if (t.tm_mon >= 0 && t.tm_mon < 12) out += kShortMonths[t.tm_mon]; break;
        case 'B': if (t.tm_mon >= 0 && t.tm_mon < 12) out += kLongMonths[t.tm_mon]; break;
        case 'd': out += Number("%02ld", day); break;
        case 'H': out += Number("%02ld", t.tm_hour); break;
        case 'j': out += Number("%03ld", t.tm_yday + 1L); break;
        case 'm': out += Number("%02ld", month); break;
        case 'M': out += Number("%02ld", t.tm_min); break;
        case 'p': out += t.tm_hour < 12 ? "am" : "pm"; break;
        case 'S': out += Number("%02ld", t.tm_sec); break;
        case 'y': out += Number("%02ld", t.tm_year > 99 ? t.tm_year - 100L : t.tm_year); break;
        case 'Y': out += Number("%04ld", year); break;
        case 'D':
            if (options.order == 0)
                out += Number("%02ld", month) + ds + Number("%02ld", day) + ds + Number("%04ld", year);
            else if (options.order == 1)
                out += Number("%02ld", day) + ds + Number("%02ld", month) + ds + Number("%04ld", year);
            else
                out += Number("%04ld", year) + ds + Number("%02ld", month) + ds + Number("%02ld", day);
            break;
        case 'T':
            out += Number("%02ld", t.tm_hour) + ts + Number("%02ld", t.tm_min) + ts + Number("%02ld", t.tm_sec);
            break;
        default: break;
        }
    }
    return out;
}

bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "Y-M-D", "Y-M-D H:M", "Y-M-D H:M:S" (a "T" may stand for the blank).
bool ParseDate(const std::string& text, struct tm* fields) {
    int year, month, day, hour = 0, minute = 0, second = 0, used = 0;
    const char* s = text.c_str();
    if (std::sscanf(s, "%d-%d-%d%n", &year, &month, &day, &used) != 3) return false;
    s += used;
    if (*s == ' ' || *s == 'T') {
        ++s;
        int n = std::sscanf(s, "%d:%d%n:%d%n", &hour, &minute, &used, &second, &used);
        if (n < 2) return false;
        s += used;
    }
    if (*s) return false;
    // Full years before 1970 have no time value (and would read as 2000-2069
    // once made years since 1900).
    if (year < 0 || (year >= 100 && year < 1970) || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return false;
    *fields = {};
    // Years since 1900 for a full year; a one- or two-digit year is kept as it
    // is, for the engine's two-digit-year rule.
    fields->tm_year = year >= 100 ? year - 1900 : year;
    fields->tm_mon = month - 1;
    fields->tm_mday = day;
    fields->tm_hour = hour;
    fields->tm_min = minute;
    fields->tm_sec = second;
    fields->tm_isdst = -1;
    return true;
}

// The time value of one command-line value, or false with a message.
bool ToTime(const Options& options, const std::string& value, std::unique_ptr<EngineLibrary>& engine, uint32_t* out) {
    if (AllDigits(value)) {
        errno = 0;
        unsigned long long seconds = std::strtoull(value.c_str(), nullptr, 10);
        if (errno || seconds >= Y2K_TIME_INVALID) {
            std::fprintf(stderr, "quorvane date: %s: not a 32-bit time value\n", value.c_str());
            return false;
        }
        *out = static_cast<uint32_t>(seconds);
        return true;
    }
    struct tm fields;
    if (!ParseDate(value, &fields)) {
        std::fprintf(stderr, "quorvane date: %s: neither seconds nor a date Y-M-D[ H:M[:S]]\n", value.c_str());
        return false;
    }
    if (!engine) engine = std::make_unique<EngineLibrary>(kWebEngine);
    if (!engine->ok()) {
        std::fprintf(stderr, "quorvane date: cannot use the %s engine: %s\n", kWebEngine, engine->error().c_str());
        return false;
    }
    const EngineExports& zan = engine->exports();
    uint32_t time = Y2K_TIME_INVALID;
    if (options.local)
        time = zan.Y2K_mktime(&fields);
    else
        zan.Y2K_mktimeEx(static_cast<uint16_t>(fields.tm_hour), static_cast<uint16_t>(fields.tm_min),
                         static_cast<uint16_t>(fields.tm_sec), static_cast<uint16_t>(fields.tm_mon),
                         static_cast<uint16_t>(fields.tm_mday), static_cast<uint16_t>(fields.tm_year), &time);
    if (time == Y2K_TIME_INVALID) {
        std::fprintf(stderr, "quorvane date: %s: outside the range of 32-bit time values (1970 to 2106)\n",
                     value.c_str());
        return false;
    }
    *out = time;
    return true;
}

int RunDate(const std::vector<std::string>& args) {
    Options options;
    std::vector<std::string> values;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool hasValue = i + 1 < args.size();
        if (arg == "--order" && hasValue) {
            const std::string& order = args[++i];
            if (order != "0" && order != "1" && order != "2") return UsageError("date");
            options.order = order[0] - '0';
        } else if (arg == "--sep" && hasValue) {
            options.dateSeparator = args[++i].substr(0, 1);
        } else if (arg == "--time-sep" && hasValue) {
            options.timeSeparator = args[++i].substr(0, 1);
        } else if (arg == "--format" && hasValue) {
            options.format = args[++i];
        } else if (arg == "--local") {
            options.local = true;
        } else if (arg == "--seconds") {
            options.seconds = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError("date");
        } else {
            values.push_back(arg);
        }
    }
    if (values.empty()) return UsageError("date");

    std::unique_ptr<EngineLibrary> engine;  // loaded when a date needs converting
    int status = 0;
    for (const std::string& value : values) {
        uint32_t time;
        if (!ToTime(options, value, engine, &time)) {
            status = 1;
            continue;
        }
        if (options.seconds) {
            std::printf("%u\n", time);
            continue;
        }
        time_t t = static_cast<time_t>(time);
        struct tm breakdown;
        if (!(options.local ? localtime_r(&t, &breakdown) : gmtime_r(&t, &breakdown))) {
            std::fprintf(stderr, "quorvane date: %s: cannot break the time down\n", value.c_str());
            status = 1;
            continue;
        }
        std::printf("%s\n", Format(options, breakdown).c_str());
    }
    return status;
}

QUORVANE_COMMAND("date", kUsage, "show a time (seconds since 1970, or a date) as reports write it", RunDate);

}  // namespace
}  // namespace quorvane
