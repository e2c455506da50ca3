// quorvane range: the realtime report range of a range code, as the engine
// computes it for a realtime report, at a given moment.
//
//   range CODE --now TIME [--start TIME] [--end TIME]
//
// CODE is one the engine knows, 0 to 48 (see zanthor/RealtimeRange.h).
// TIME is a date "YYYY-MM-DD[ HH:MM[:SS]]" (or with a "T" before the time)
// in the machine's local time, or seconds since 1970. --start and --end are
// the given times (the database's first and last record times for a host);
// codes 25 to 41 count from the date of --end, 42 to 48 from that of
// --start; both default to --now. Prints the range's start and end (local
// time and seconds), its month mode and, in a month mode, the month starts.
//
// Exit status: 0 shown; 1 the engine cannot be used; 2 usage error.
#include <time.h>

#include <cinttypes>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "host/AnalyzeRealtime.h"
#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kName = "range";
constexpr const char* kUsage = "CODE --now TIME [--start TIME] [--end TIME]";

std::string LocalText(uint32_t time) {
    time_t t = time;
    struct tm fields {};
    if (!localtime_r(&t, &fields)) return "?";
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &fields);
    return text;
}

// A code the engine knows; says why on stderr when the text is none.
bool ReadCode(const std::string& text, uint16_t* code) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(text) > kLastRealtimeRangeCode) {
        std::fprintf(stderr, "quorvane range: '%s' is no realtime range code (the codes are 0 to %u)\n",
                     text.c_str(), static_cast<unsigned>(kLastRealtimeRangeCode));
        return false;
    }
    *code = static_cast<uint16_t>(std::stoul(text));
    return true;
}

int RunRange(const std::vector<std::string>& args) {
    uint16_t code = 0;
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line) || line.arguments().size() != 1 ||
        !ReadCode(line.arguments()[0], &code))
        return UsageError(kName);
    std::string nowText = line.Value("--now"), startText = line.Value("--start"), endText = line.Value("--end");
    if (nowText.empty()) return UsageError(kName);
    uint32_t now = 0;
    uint32_t start = 0, end = 0;
    for (auto [text, out] : {std::pair{&nowText, &now}, std::pair{&startText, &start}, std::pair{&endText, &end}}) {
        if (text->empty()) continue;
        if (!ParseLocalTime(*text, out)) {
            std::fprintf(stderr, "quorvane range: %s: neither seconds nor a date Y-M-D[ H:M[:S]]\n", text->c_str());
            return UsageError(kName);
        }
    }
    if (startText.empty()) start = now;
    if (endText.empty()) end = now;

    EngineLibrary engine(kWebEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane range: cannot use the %s engine: %s\n", kWebEngine, engine.error().c_str());
        return 1;
    }
    const EngineExports& fn = engine.exports();
    fn.ZAN_CalculateRealtimeReportRangeAt(code, &start, &end, 1, now);
    uint32_t months[25] = {};
    int32_t mode = fn.ZAN_GetRealtimeMonthTable(months, 25);

    std::printf("code: %u\n", code);
    std::printf("now: %s (%" PRIu32 ")\n", LocalText(now).c_str(), now);
    std::printf("start: %s (%" PRIu32 ")\n", LocalText(start).c_str(), start);
    std::printf("end: %s (%" PRIu32 ")\n", LocalText(end).c_str(), end);
    if (mode == 0) {
        std::printf("month mode: none\n");
        return 0;
    }
    std::printf("month mode: %d months\n", mode);
    for (int i = 0; i <= mode; ++i)
        std::printf("%s %2d: %s\n", i < mode ? "month" : "end  ", i, LocalText(months[i]).c_str());
    return 0;
}

const std::vector<Option> kRangeOptions = {
    {"--now", "TIME", "the moment the range is computed at: a date \"YYYY-MM-DD[ HH:MM[:SS]]\" (local time) or seconds since 1970"},
    {"--start", "TIME", "the first record's time (codes 42 to 48 count from its date; default --now)"},
    {"--end", "TIME", "the last record's time (codes 25 to 41 count from its date; default --now)"}};

QUORVANE_COMMAND("range", kUsage,
                 "show the realtime report range of a range code at a given moment (start, end, month mode and "
                 "month starts)",
                 RunRange, kRangeOptions);

}  // namespace
}  // namespace quorvane
