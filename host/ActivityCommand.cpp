// quorvane activity: the activity detail of a profile over a time range, run
// the way the host application runs it (ZAN_Cre8Report with mode bit 0x1000,
// then ZAN_PeekReport until the logs end) and shown as the host shows it:
// the run's view buffers, each with its label, paged with the view exports.
//
//   activity [--app DIR] [--data DIR] PROFILE [--stream] [--from TIME --to TIME]
//            --layout events|columns [--split KIND] [--width N] [--name TEXT]
//            [--view N] [--next] [--prev] [--lang NAME]
//
// --stream: the streaming-media engine over a stream profile ("slp", a
// name in the data folder), whose run keeps the same view buffers.
//
// --split KIND: none (default), suffix, country, protocol, method, date,
// result, client or domain (or the kind's number, 0 to 9): one view buffer
// per value. --width: the line width of the column layout (20 to 1000,
// default 80). --name: the activity's name in the buffers' header.
// Without --view, --next or --prev every buffer is shown in turn. Otherwise
// one buffer is shown: --view N (default 0) is viewed first, then each
// --next or --prev moves one buffer on or back, in the order given, wrapping
// at the ends as the host's buttons do. The viewer's style markers are left
// out and lines end with LF. Without --from and --to the whole of the logs
// is read. PROFILE is a profile file's path or a name in the profile folder;
// TIME is a date "YYYY-MM-DD[ HH:MM[:SS]]" (UTC) or seconds since 1970.
//
// Exit status: 0 shown; 1 when the engine, the profile, its logs or the run
// cannot be used, or no log has records in the range; 2 usage error (also a
// --view outside the buffers).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/RunProgress.h"
#include "host/ScanCommand.h"
#include "host/TableChoice.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kName = "activity";
constexpr const char* kUsage =
    "[--app DIR] [--data DIR] PROFILE [--stream] [--from TIME --to TIME] --layout events|columns [--split KIND] "
    "[--width N] [--name TEXT] [--view N] [--next] [--prev] [--lang NAME]";

// Room of a view buffer's split key; its label lies right behind it.
constexpr size_t kKeySize = 260;

enum class Move { Next, Previous };

struct Options : RangeRunOptions {
    int32_t mode = 0;
    bool stream = false;  // the streaming-media engine
    long split = 0;
    long width = 80;
    std::string name = "Activity";
    bool paged = false;  // --view, --next or --prev given: one buffer shown
    long view = 0;
    std::vector<Move> moves;
};

bool Number(const std::string& text, long low, long high, long* out) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < low || value > high) return false;
    *out = value;
    return true;
}

bool SplitKind(const std::string& text, long* kind) {
    static const char* const kNames[] = {"none", "suffix", "country", "protocol", "method",
                                         "date", "result", nullptr,   "client",   "domain"};
    for (long k = 0; k < 10; ++k)
        if (kNames[k] && text == kNames[k]) return *kind = k, true;
    return Number(text, 0, 9, kind);
}

bool ReadOptions(const std::vector<std::string>& args, Options* options) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line)) return false;
    for (const auto& [name, value] : line.given()) {
        if (name == "--layout") {
            if (value == "events") options->mode = ZAN_REPORT_MODE_ACTIVITY | 1;
            else if (value == "columns") options->mode = ZAN_REPORT_MODE_ACTIVITY | 2;
            else return false;
        } else if (name == "--split") {
            if (!SplitKind(value, &options->split)) return false;
        } else if (name == "--width") {
            if (!Number(value, 20, 1000, &options->width)) return false;
        } else if (name == "--name") {
            options->name = value;
        } else if (name == "--view") {
            if (!Number(value, 0, 1 << 20, &options->view)) return false;
            options->paged = true;
        } else if (name == "--next" || name == "--prev") {
            options->moves.push_back(name == "--next" ? Move::Next : Move::Previous);
            options->paged = true;
        }
    }
    options->stream = line.Has("--stream");
    if (options->mode == 0) return false;
    // Without --from and --to: the whole of the records.
    options->from = "0";
    options->to = "4294967294";
    return ReadRangeRunOptions(line, options);
}

// The viewed buffer's text as a terminal shows it: the style markers (a 0x01
// and its code) left out, CR LF as LF.
std::string ViewedText(const EngineExports& fn, ZanReportRun* run) {
    std::string text;
    int fd = fn.ADT_GetReportASCII_fh(run);
    if (fd < 0) return text;
    char buffer[8192];
    off_t at = 0;
    bool marker = false;
    for (;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) break;
        at += n;
        for (ssize_t i = 0; i < n; ++i) {
            char c = buffer[i];
            if (marker) {
                marker = false;
                continue;
            }
            if (c == '\x01') {
                marker = true;
                continue;
            }
            if (c != '\r') text += c;
        }
    }
    return text;
}

void ShowViewed(const EngineExports& fn, ZanReportRun* run) {
    int32_t n = fn.ADT_GetViewReportBufferNum(run);
    const char* key = fn.ADT_GetViewReportDescPtr(run, n);
    const char* label = key ? key + kKeySize : "";
    std::printf("== view buffer %d of %d%s%s ==\n", static_cast<int>(n), static_cast<int>(fn.ADT_ViewReportCount(run)),
                label[0] ? ": " : "", label);
    std::string text = ViewedText(fn, run);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (!text.empty() && text.back() != '\n') std::printf("\n");
}

int RunActivity(const std::vector<std::string>& args) {
    Options options;
    options.session.installAppData = true;
    if (!ReadOptions(args, &options)) return UsageError(kName);
    uint32_t from = 0, to = 0;
    if (!ParseUtcRange(kName, options.from, options.to, &from, &to)) return UsageError(kName);

    EngineLibrary engine(options.stream ? kStreamEngine : kWebEngine);
    const EngineExports& fn = engine.exports();
    auto session = OpenSession("activity", engine, options.session);
    if (!session) return 1;
    ScannedProfile scanned(fn);
    if (options.stream) scanned.SetProfileExtension("slp");
    if (!scanned.Open(kName, options.profile)) return 1;
    if (!scanned.transferError().empty()) {
        std::fprintf(stderr, "quorvane activity: %s\n", scanned.transferError().c_str());
        return 1;
    }
    uint16_t status = 0;
    ZanReportRun* run = fn.ZAN_Cre8Report(nullptr, scanned.profile(), scanned.path().c_str(), options.name.c_str(),
                                          nullptr, static_cast<int32_t>(options.width), 0, from, to, options.mode,
                                          static_cast<int32_t>(options.split), nullptr, options.language.c_str(),
                                          nullptr, nullptr, 0, 0, &status);
    if (!run)
        return ReportRunRefused(fn, kName, options.profile, from, to, status, scanned.profile()->FirstRecordTime.Seconds,
                                scanned.profile()->LastRecordTime.Seconds);
    while (fn.ZAN_PeekReport(run, nullptr, nullptr) == ZAN_REPORT_MORE) {
    }
    int result = 0;
    const int32_t count = fn.ADT_ViewReportCount(run);
    if (!options.paged) {
        for (int32_t n = 0; n < count; ++n) {
            if (n > 0) std::printf("\n");
            fn.ADT_SetViewReportBuffer(run, n);
            ShowViewed(fn, run);
        }
    } else if (options.view >= count) {
        std::fprintf(stderr, "quorvane activity: there are %d view buffers (0 to %d)\n", static_cast<int>(count),
                     static_cast<int>(count - 1));
        result = 2;
    } else {
        fn.ADT_SetViewReportBuffer(run, static_cast<int32_t>(options.view));
        for (Move move : options.moves) {
            if (move == Move::Next) fn.ADT_NextViewReportBuffer(run);
            else fn.ADT_PreviousViewReportBuffer(run);
        }
        ShowViewed(fn, run);
    }
    fn.ZAN_CloseReport(run, 0);
    return result;
}

const std::vector<Option> kActivityOptions = {
    shared::kApp,
    shared::kData,
    {"--stream", nullptr, "run the streaming-media engine over a stream profile (\"slp\"): its run keeps the same view buffers"},
    shared::kFromWhole,
    shared::kTo,
    {"--layout", "events|columns", "how the activity is laid out: events (one line per event) or columns"},
    {"--split", "KIND", "one view buffer per value of KIND: none (the default), suffix, country, protocol, method, date, result, client or domain (or the kind's number, 0 to 9)"},
    {"--width", "N", "the line width of the columns layout (20 to 1000, default 80)"},
    {"--name", "TEXT", "the activity's name in the buffers' header"},
    {"--view", "N", "show one view buffer, N first (default 0); without --view, --next or --prev every buffer is shown"},
    {"--next", nullptr, "show the next buffer (may be repeated; wraps at the end as the host's button does)"},
    {"--prev", nullptr, "show the buffer before (may be repeated; wraps at the start)"},
    shared::kLang};

QUORVANE_COMMAND("activity", kUsage,
                 "write the activity detail of a profile's records over a time range as the host does, and show its "
                 "view buffers (all, or one paged to)",
                 RunActivity, kActivityOptions);

}  // namespace
}  // namespace quorvane
