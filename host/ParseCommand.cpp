// quorvane parse: reads web logs with the engine's line reader and parsers
// and shows every record (time as UTC text, host, user, method, URL, status,
// bytes, referrer, user agent, cookie), then a summary per log: lines read,
// records, unparsable and skipped lines, and records per detected format.
// On a terminal, long logs show their progress on stderr.
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/LogPath.h"
#include "host/EngineSession.h"
#include "host/Library.h"
#include "host/TimeText.h"
#include "zanthor/LogFile.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = "[--quiet] LOG...";

struct ParseApi {
    decltype(&ZAN_ParseOpen) open = nullptr;
    decltype(&ZAN_ParseNext) next = nullptr;
    decltype(&ZAN_ParseGetStats) stats = nullptr;
    decltype(&ZAN_ParseClose) close = nullptr;
    decltype(&ZAN_LogFormatName) formatName = nullptr;
    bool ok() const { return open && next && stats && close && formatName; }
};

const char* OrDash(const char* text) { return text && *text ? text : "-"; }

void PrintRecord(const ZanParsedRecord& r) {
    std::printf("%s %s %s %s %s %u %u \"%s\" \"%s\" \"%s\"\n", UtcTimeText(r.time).c_str(), OrDash(r.host), OrDash(r.user),
                OrDash(r.methodText), OrDash(r.url), r.status, r.bytes, OrDash(r.referrer), r.agent, r.cookie);
}

// A progress line on stderr at most every half second.
class Progress {
public:
    Progress() : enabled_(::isatty(2) == 1), start_(Clock::now()), last_(start_) {}
    void Update(const ZanParseStats& stats) {
        if (!enabled_) return;
        auto now = Clock::now();
        if (now - last_ < std::chrono::milliseconds(500)) return;
        last_ = now;
        double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "\rlines read: %" PRIu64 " (%.0f lines/s)   ", stats.linesRead,
                     seconds > 0 ? static_cast<double>(stats.linesRead) / seconds : 0.0);
        shown_ = true;
    }
    ~Progress() {
        if (shown_) std::fprintf(stderr, "\r%60s\r", "");
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_, last_;
};

int ParseOne(const ParseApi& api, const std::string& path, bool quiet) {
    // Only a regular file is a log: a FIFO is refused before anything waits
    // on it.
    if (std::string why = UnreadableLogReason(path); !why.empty()) {
        std::fprintf(stderr, "quorvane parse: cannot read %s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    void* session = api.open(path.c_str());
    if (!session) {
        std::fprintf(stderr, "quorvane parse: cannot open %s\n", path.c_str());
        return 1;
    }
    ZanParsedRecord record{};
    ZanParseStats stats{};
    Progress progress;
    uint64_t count = 0;
    while (api.next(session, &record) == 3) {
        if (!quiet) PrintRecord(record);
        if ((++count & 0x3FFF) == 0) {
            api.stats(session, &stats);
            progress.Update(stats);
        }
    }
    api.stats(session, &stats);
    api.close(session);

    std::printf("log: %s\n", path.c_str());
    std::printf("lines read: %" PRIu64 "\n", stats.linesRead);
    std::printf("records: %" PRIu64 "\n", stats.records);
    std::printf("unparsable lines: %" PRIu64, stats.unparsable);
    if (stats.unparsable) {
        std::printf(" (first at byte offsets");
        for (uint64_t i = 0; i < stats.unparsable && i < ZAN_PARSE_UNPARSABLE_KEPT; ++i)
            std::printf(" %" PRIu64, stats.firstUnparsable[i]);
        std::printf(")");
    }
    std::printf("\nskipped lines: %" PRIu64 "\n", stats.skipped);
    for (uint32_t format = 0; format < ZAN_LOG_FORMAT_COUNT; ++format)
        if (stats.formatRecords[format])
            std::printf("format %s: %" PRIu64 " records\n", api.formatName(format), stats.formatRecords[format]);
    return 0;
}

int RunParse(const std::vector<std::string>& args) {
    bool quiet = false;
    std::vector<std::string> logs;
    for (const std::string& arg : args) {
        if (arg == "--quiet" || arg == "-q")
            quiet = true;
        else if (!arg.empty() && arg[0] == '-')
            return UsageError("parse");
        else
            logs.push_back(arg);
    }
    if (logs.empty()) return UsageError("parse");

    Library engine(kWebEngine);
    ParseApi api;
    api.open = engine.Function<decltype(&ZAN_ParseOpen)>("ZAN_ParseOpen");
    api.next = engine.Function<decltype(&ZAN_ParseNext)>("ZAN_ParseNext");
    api.stats = engine.Function<decltype(&ZAN_ParseGetStats)>("ZAN_ParseGetStats");
    api.close = engine.Function<decltype(&ZAN_ParseClose)>("ZAN_ParseClose");
    api.formatName = engine.Function<decltype(&ZAN_LogFormatName)>("ZAN_LogFormatName");
    auto session = OpenOfflineSession("parse", kWebEngine, engine, api.ok());
    if (!session) return 1;
    int status = 0;
    for (size_t i = 0; i < logs.size(); ++i) {
        if (i) std::printf("\n");
        if (ParseOne(api, logs[i], quiet) != 0) status = 1;
    }
    return status;
}

QUORVANE_COMMAND("parse", kUsage, "read web logs and show their records and a summary", RunParse);

}  // namespace
}  // namespace quorvane
