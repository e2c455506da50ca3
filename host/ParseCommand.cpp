// quorvane parse: reads web logs (plain, GZIP or ZIP: an archive's members
// in order) with the engine's line reader and parsers and shows every record (time as UTC text, host, user, method, URL, status,
// bytes, referrer, user agent, cookie), then a summary per log: lines read,
// records, unparsable and skipped lines, and records per detected format.
// With --stream the streaming-media engine reads them, and each record
// shows its media values instead of the referrer, agent and cookie.
// On a terminal, long logs show their progress on stderr.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/LogPath.h"
#include "host/RecordText.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = "[--quiet] [--stream] LOG...";

void PrintRecord(const ZanParsedRecord& r) {
    std::printf("%s %s %s %s %s %u %u \"%s\" \"%s\" \"%s\"\n", UtcTimeText(r.time).c_str(), OrDash(r.host), OrDash(r.user),
                OrDash(r.methodText), OrDash(r.url), r.status, r.bytes, OrDash(r.referrer), r.agent, r.cookie);
}

// A media record: UTC time, format code, client, URL, status, bytes, the
// flags word, then name=value pairs of the media block (bandwidth, played
// time, clip length, buffer time, quality, packets sent, received and
// resent, CPU load, total clients, operating system, player and version,
// codecs, server address).
void PrintStreamRecord(const ZanParsedRecord& r) {
    std::printf("%s %u %s %s %u %u %s\n", UtcTimeText(r.time).c_str(), r.format, OrDash(r.host), OrDash(r.url), r.status,
                r.bytes, MediaBlockText(r).c_str());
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

// A GZIP file or a ZIP archive (perhaps behind a program) by its first
// bytes: the engine unpacks it, and shows its own error when it cannot.
bool StartsAsArchive(const std::string& path) {
    unsigned char head[3] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return (got >= 3 && head[0] == 0x1F && head[1] == 0x8B && head[2] == 0x08) ||
           (got >= 2 && ((head[0] == 'P' && head[1] == 'K') || (head[0] == 'M' && head[1] == 'Z')));
}

int ParseOne(const EngineExports& zan, const std::string& path, bool quiet, bool stream) {
    // Only a regular file is a log: a FIFO is refused before anything waits
    // on it.
    if (std::string why = UnreadableLogReason(path); !why.empty()) {
        std::fprintf(stderr, "quorvane parse: cannot read %s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
    } else {
        std::fprintf(stderr, "quorvane parse: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    void* session = zan.ZAN_ParseOpen(path.c_str());
    if (!session) {
        // An archive that cannot be unpacked has been reported by the engine.
        if (!StartsAsArchive(path)) std::fprintf(stderr, "quorvane parse: cannot open %s as a log\n", path.c_str());
        return 1;
    }
    ZanParsedRecord record{};
    ZanParseStats stats{};
    Progress progress;
    uint64_t count = 0;
    while (zan.ZAN_ParseNext(session, &record) == 3) {
        if (!quiet) (stream ? PrintStreamRecord : PrintRecord)(record);
        if ((++count & 0x3FFF) == 0) {
            zan.ZAN_ParseGetStats(session, &stats);
            progress.Update(stats);
        }
    }
    zan.ZAN_ParseGetStats(session, &stats);
    zan.ZAN_ParseClose(session);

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
    for (uint32_t format = 0; format < ZAN_LOG_FORMAT_COUNT; ++format) {
        if (!stats.formatRecords[format]) continue;
        // The streaming-media engine's summary names each format's code too.
        if (stream)
            std::printf("format %u %s: %" PRIu64 " records\n", format, zan.ZAN_LogFormatName(format),
                        stats.formatRecords[format]);
        else
            std::printf("format %s: %" PRIu64 " records\n", zan.ZAN_LogFormatName(format), stats.formatRecords[format]);
    }
    // A file that holds lines but not one record (a binary or foreign file)
    // is no log of ours.
    if (stats.records == 0 && stats.linesRead > 0 && stats.skipped < stats.linesRead) {
        std::fprintf(stderr, "quorvane parse: no line of %s is in a known log format (%" PRIu64 " lines read)\n",
                     path.c_str(), stats.linesRead);
        return 1;
    }
    return 0;
}

int RunParse(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCommandLineOrSayWhy("parse", args, &line)) return kExitUsage;
    const bool quiet = line.Has("--quiet") || line.Has("-q");
    const bool stream = line.Has("--stream");
    const std::vector<std::string>& logs = line.arguments();
    for (const std::string& log : logs)
        if (log.size() > 1 && log[0] == '-') {
            std::fprintf(stderr, "quorvane parse: unknown option '%s'\n", log.c_str());
            return UsageError("parse");
        }
    if (logs.empty()) return UsageError("parse");

    EngineLibrary engine(stream ? kStreamEngine : kWebEngine);
    auto session = OpenOfflineSession("parse", engine);
    if (!session) return 1;
    int status = 0;
    for (size_t i = 0; i < logs.size(); ++i) {
        if (i) std::printf("\n");
        if (ParseOne(engine.exports(), logs[i], quiet, stream) != 0) status = 1;
    }
    return status;
}

const std::vector<Option> kParseOptions = {
    {"--quiet", nullptr, "show only the summary of each log, not its records"},
    {"-q", nullptr, "the same as --quiet"},
    shared::kStream};

QUORVANE_COMMAND("parse", kUsage, "read web or streaming-media logs and show their records and a summary", RunParse, kParseOptions);

}  // namespace
}  // namespace quorvane
