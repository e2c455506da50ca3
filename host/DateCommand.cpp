// quorvane date: shows times the way reports write them. A value is either
// seconds since 1970 or a date "Y-M-D[ H:M[:S]]"; a date is turned into
// seconds by the web engine's own conversion (Y2K_mktimeEx, or Y2K_mktime
// with --local), so two-digit years follow the engine's rule (00-69 are
// 2000-2069) and dates up to 2106 convert as they do in log lines.
//
// The text is the engine's report date formatter's (ZAN_FormatDateTime),
// with day and month names from the host's strings file:
//   %D date in the chosen order and separator   %T time with its separator
//   %a %A %b %B day and month names   %d %m %y %Y %H %M %S %j %p   %% a "%"
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "common/CalendarFields.h"
#include "host/Command.h"
#include "host/EngineSession.h"
#include "host/EngineLibrary.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"
#include "zanthor/Y2K.h"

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

// The web engine, opened and registered (for the host's day and month names)
// when a value first needs it.
class DateEngine {
public:
    // Null with a message on stderr when the engine cannot be used.
    const EngineLibrary* Get() {
        if (library_) return session_ ? library_.get() : nullptr;
        library_ = std::make_unique<EngineLibrary>(kWebEngine);
        session_ = OpenOfflineSession("date", *library_);
        return session_ ? library_.get() : nullptr;
    }

private:
    std::unique_ptr<EngineLibrary> library_;
    std::unique_ptr<EngineSession> session_;  // ends before the library closes
};

// The time value of one command-line value, or false with a message.
bool ToTime(const Options& options, const std::string& value, DateEngine& engine, uint32_t* out) {
    if (value.find_first_not_of("0123456789") == std::string::npos) {
        if (!ReadTimeValue(value, out)) {
            std::fprintf(stderr, "quorvane date: %s: not a 32-bit time value\n", value.c_str());
            return false;
        }
        return true;
    }
    DateFields date;
    if (!ReadDateFields(value, &date)) {
        std::fprintf(stderr, "quorvane date: %s: neither seconds nor a date Y-M-D[ H:M[:S]]\n", value.c_str());
        return false;
    }
    const EngineLibrary* library = engine.Get();
    if (!library) return false;
    const auto localToTime = (*library)->Y2K_mktime;
    const auto utcToTime = (*library)->Y2K_mktimeEx;
    // A two-digit year stays two digits: the engine applies its own rule.
    const int year = date.year >= 100 ? date.year - 1900 : date.year;
    uint32_t time = Y2K_TIME_INVALID;
    if (options.local) {
        struct tm fields = qv::CalendarFields(year + 1900, date.month, date.day, date.hour, date.minute, date.second, -1);
        time = localToTime(&fields);
    } else {
        utcToTime(static_cast<uint16_t>(date.hour), static_cast<uint16_t>(date.minute),
                  static_cast<uint16_t>(date.second), static_cast<uint16_t>(date.month - 1),
                  static_cast<uint16_t>(date.day), static_cast<uint16_t>(year), &time);
    }
    if (time == Y2K_TIME_INVALID) {
        std::fprintf(stderr, "quorvane date: %s: outside the range of 32-bit time values (1970 to 2106)\n",
                     value.c_str());
        return false;
    }
    *out = time;
    return true;
}

// The report text of a broken-down time, by the engine's formatter.
bool Format(const Options& options, const struct tm& breakdown, DateEngine& engine, std::string* text) {
    const EngineLibrary* library = engine.Get();
    if (!library) return false;
    const auto format = (*library)->ZAN_FormatDateTime;
    // The text is cut to the buffer: grow it until it is not.
    std::vector<char> buffer(256);
    for (;;) {
        uint32_t length = format(buffer.data(), static_cast<uint32_t>(buffer.size()), options.format.c_str(),
                                 &breakdown, static_cast<int16_t>(options.order), options.dateSeparator[0],
                                 options.timeSeparator[0]);
        if (length + 1 < buffer.size()) {
            text->assign(buffer.data(), length);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

int RunDate(const std::vector<std::string>& args) {
    Options options;
    CommandLine line;
    if (!ReadCheckedCommandLine("date", args, &line)) return UsageError("date");
    for (const std::string& order : line.Values("--order")) {
        if (order != "0" && order != "1" && order != "2") return UsageError("date");
        options.order = order[0] - '0';
    }
    if (line.Has("--sep")) options.dateSeparator = line.Value("--sep").substr(0, 1);
    if (line.Has("--time-sep")) options.timeSeparator = line.Value("--time-sep").substr(0, 1);
    options.format = line.Value("--format", options.format);
    if (line.Has("--local")) options.local = true;
    if (line.Has("--seconds")) options.seconds = true;
    const std::vector<std::string>& values = line.arguments();
    for (const std::string& value : values)
        if (!value.empty() && value[0] == '-') return UsageError("date");
    if (values.empty()) return UsageError("date");

    DateEngine engine;  // opened when a value needs it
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
        std::string text;
        if (!Format(options, breakdown, engine, &text)) return 1;
        std::printf("%s\n", text.c_str());
    }
    return status;
}

const std::vector<Option> kDateOptions = {
    {"--order", "0|1|2", "the order of the date: 0 month-day-year (the default), 1 day-month-year, 2 year-month-day"},
    {"--sep", "C", "the date separator (default /)"},
    {"--time-sep", "C", "the time separator (default :)"},
    {"--format", "FORMAT", "the text to write: %D date, %T time, %a %A %b %B day and month names, %d %m %y %Y %H %M %S %j %p, %% a %% (default \"%D %T\")"},
    {"--local", nullptr, "read and show times in local time instead of UTC"},
    {"--seconds", nullptr, "print the time value (seconds since 1970) instead of the text"}};

QUORVANE_COMMAND("date", kUsage, "show a time (seconds since 1970, or a date) as reports write it", RunDate, kDateOptions);

}  // namespace
}  // namespace quorvane
