// quorvane log-times / log-range: where a web log starts and ends in time,
// and which bytes of it hold the records of a time range, found the way the
// engine finds them when a report covers part of a log (reading only a few
// blocks of a large log). With --records, log-range also shows the records
// of the range as a report run reads them (from the start offset, with the
// W3C field list in force there), in the form of quorvane parse.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommandOptions.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/LogPath.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

const char* OrDash(const char* text) { return text && *text ? text : "-"; }

// One record per line, as quorvane parse shows it.
int32_t PrintRecord(void*, const ZanParsedRecord* r) {
    std::printf("%s %s %s %s %s %u %u \"%s\" \"%s\" \"%s\"\n", UtcTimeText(r->time).c_str(), OrDash(r->host),
                OrDash(r->user), OrDash(r->methodText), OrDash(r->url), r->status, r->bytes, OrDash(r->referrer),
                r->agent, r->cookie);
    return 0;
}

int RunLogTimes(const std::vector<std::string>& args) {
    if (args.size() != 1 || (!args[0].empty() && args[0][0] == '-')) return UsageError("log-times");
    EngineLibrary engine(kWebEngine);
    auto session = OpenOfflineSession("log-times", engine);
    if (!session) return 1;
    if (std::string why = UnreadableLogReason(args[0]); !why.empty()) {
        std::fprintf(stderr, "quorvane log-times: cannot read %s: %s\n", args[0].c_str(), why.c_str());
        return 1;
    }
    // A file that cannot be read is not one without records.
    if (FILE* file = std::fopen(args[0].c_str(), "rb")) {
        std::fclose(file);
    } else {
        std::fprintf(stderr, "quorvane log-times: cannot read %s: %s\n", args[0].c_str(), std::strerror(errno));
        return 1;
    }
    uint32_t first = 0, last = 0;
    engine->ZAN_LogFile_GetFirstAndLastTimes(args[0].c_str(), 0, &first, &last);
    if (!first && !last) {
        std::fprintf(stderr, "quorvane log-times: no records in %s\n", args[0].c_str());
        return 1;
    }
    std::printf("log: %s\n", args[0].c_str());
    std::printf("first: %s (%" PRIu32 ")\n", first ? UtcTimeText(first).c_str() : "-", first);
    std::printf("last: %s (%" PRIu32 ")\n", last ? UtcTimeText(last).c_str() : "-", last);
    return 0;
}

int RunLogRange(const std::vector<std::string>& words) {
    CommandLine line;
    if (!ReadCheckedCommandLine("log-range", words, &line)) return UsageError("log-range");
    const bool records = line.Has("--records");
    const std::vector<std::string>& args = line.arguments();
    if (args.size() != 3 || (!args[0].empty() && args[0][0] == '-')) return UsageError("log-range");
    uint32_t from = 0, to = 0;
    if (!ParseUtcTime(args[1], &from) || !ParseUtcTime(args[2], &to)) {
        std::fprintf(stderr, "quorvane log-range: times are \"YYYY-MM-DD[ HH:MM[:SS]]\" (UTC) or seconds\n");
        return 2;
    }
    if (from > to) {
        std::fprintf(stderr, "quorvane log-range: FROM is later than TO\n");
        return 2;
    }
    EngineLibrary engine(kWebEngine);
    auto session = OpenOfflineSession("log-range", engine);
    if (!session) return 1;
    if (std::string why = UnreadableLogReason(args[0]); !why.empty()) {
        std::fprintf(stderr, "quorvane log-range: cannot read %s: %s\n", args[0].c_str(), why.c_str());
        return 1;
    }
    uint64_t start = 0, end = 0;
    uint32_t first = 0, last = 0;
    if (!engine->ZAN_LogFile_FindTimeRange(args[0].c_str(), from, to, &start, &end, &first, &last)) {
        std::fprintf(stderr, "quorvane log-range: no records of %s lie between %s and %s\n", args[0].c_str(),
                     UtcTimeText(from).c_str(), UtcTimeText(to).c_str());
        return 1;
    }
    std::printf("log: %s\n", args[0].c_str());
    std::printf("range: %s .. %s\n", UtcTimeText(from).c_str(), UtcTimeText(to).c_str());
    std::printf("start offset: %" PRIu64 "\n", start);
    std::printf("end offset: %" PRIu64 "\n", end);
    std::printf("first: %s (%" PRIu32 ")\n", UtcTimeText(first).c_str(), first);
    std::printf("last: %s (%" PRIu32 ")\n", UtcTimeText(last).c_str(), last);
    if (records) {
        std::fflush(stdout);
        int32_t count = engine->ZAN_LogFile_ReadTimeRange(args[0].c_str(), from, to, &PrintRecord, nullptr);
        std::printf("records: %d\n", count < 0 ? 0 : count);
    }
    return 0;
}

const std::vector<Option> kLogTimesOptions = {};

QUORVANE_COMMAND("log-times", "LOG", "show the times of the first and the last record of a web log", RunLogTimes, kLogTimesOptions);
const std::vector<Option> kLogRangeOptions = {
    {"--records", nullptr, "also show the records of the range, as quorvane parse shows them"}};

QUORVANE_COMMAND("log-range", "[--records] LOG FROM TO",
                 "show which bytes of a web log hold the records from FROM to TO (\"YYYY-MM-DD[ HH:MM[:SS]]\" UTC, "
                 "or seconds); --records also shows those records",
                 RunLogRange, kLogRangeOptions);

}  // namespace
}  // namespace quorvane
