// quorvane analyze: one counted run of a profile over a time range, the way
// the host drives a report run: the profile's logs are fetched and listed
// (ZAN_OpenURL, ZAN_PeekURL, ZAN_CloseURL), the engine makes the run and its
// analysis context and opens the logs for the range, and then every record,
// in time order, passes the profile's hit filters and is counted. Hosts are
// counted as logged (no reverse DNS).
//
//   analyze [--app DIR] [--data DIR] PROFILE --from TIME --to TIME [--totals]
//           [--unsorted] [--tables all|NAME,NAME,...] [--rows N] [--lang NAME]
//           [--by-day]
//
// --by-day analyses each UTC day of the range into a period of its own (24
// hour slots) and merges the days into the run (host/AnalyzeByDay.h); the
// output is the same as that of one pass over the range.
//
// The output begins with what the run counted: hits, visits, bytes and page
// views per time slot, the status counters, the form submissions and the
// rows of the error tables (host/AnalyzePrint.h). --totals stops there;
// --unsorted then shows the tables as the hits left them (rows in the order
// they were made, open visits not yet closed). Otherwise the run is then ended as a summary report ends it (the last day
// and every open visit closed, the tables sorted and cut into report order)
// and the per-day record and the final tables follow, in the stable form of
// docs/analysis-output.md (host/AnalysisPrint.h). --tables names the report
// tables the run counts and shows (default: all), each with N rows (--rows,
// default 10; 0 shows every row, in report order only as far as the
// report keeps them). PROFILE is a
// profile file's path or a name in the profile folder; TIME is a date
// "YYYY-MM-DD[ HH:MM[:SS]]" (UTC) or seconds since 1970. On a terminal the
// records read so far are shown on stderr.
//
// Exit status: 0 counted; 1 when the engine, the profile, its logs or the
// run cannot be used, or no log has records in the range; 2 usage error.
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/AnalysisPrint.h"
#include "host/AnalyzeByDay.h"
#include "host/AnalyzePrint.h"
#include "host/Command.h"
#include "host/ScanCommand.h"
#include "host/TableChoice.h"
#include "host/TimeText.h"

namespace quorvane {
namespace {

constexpr const char* kName = "analyze";
constexpr const char* kUsage =
    "[--app DIR] [--data DIR] PROFILE --from TIME --to TIME [--totals] [--unsorted] [--tables all|LIST] [--rows N] "
    "[--lang NAME] [--by-day]";

// Records counted between two looks at the progress.
constexpr uint32_t kStepRecords = 20000;

struct Options : RangeRunOptions {
    bool totals = false;
    bool unsorted = false;
    bool byDay = false;  // each UTC day analysed on its own and merged into the run
};

bool ParseOptions(const std::vector<std::string>& args, Options* options) {
    return ParseRangeRunOptions(args, options, [options](const std::string& a) {
        if (a == "--totals") return options->totals = true;
        if (a == "--unsorted") return options->unsorted = true;
        if (a == "--by-day") return options->byDay = true;
        return false;
    });
}

int RunAnalyze(const std::vector<std::string>& args) {
    Options options;
    options.session.installAppData = true;
    if (!ParseOptions(args, &options)) return UsageError(kName);
    uint32_t from = 0, to = 0;
    if (!ParseUtcRange(kName, options.from, options.to, &from, &to)) return UsageError(kName);

    EngineLibrary engine(kWebEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane analyze: cannot use the %s engine: %s\n", kWebEngine, engine.error().c_str());
        return 1;
    }
    const EngineExports& fn = engine.exports();
    EngineSession session(engine, options.session);
    if (!session.ok()) {
        std::fprintf(stderr, "quorvane analyze: %s\n", session.error().c_str());
        return 1;
    }
    ScannedProfile scanned(fn);
    if (!scanned.Open(kName, options.profile)) return 1;
    if (!scanned.transferError().empty()) {
        std::fprintf(stderr, "quorvane analyze: %s\n", scanned.transferError().c_str());
        return 1;
    }
    AnalysisProfile* profile = scanned.profile();
    std::vector<ContentListEntry> content;
    if (!BuildTableContentList(fn, kName, options.tables, static_cast<uint16_t>(options.rows), &content))
        return UsageError(kName);
    uint16_t status = 0;
    ZanAnalyzeRun* run = fn.ZAN_AnalyzeRun_New(profile, scanned.path().c_str(), from, to, content.data(),
                                               static_cast<uint16_t>(content.size()), options.language.c_str(),
                                               &status);
    if (!run) {
        if (status == ZAN_ANALYZE_NO_RECORDS)
            std::fprintf(stderr, "quorvane analyze: no log of %s has records from %s to %s\n", options.profile.c_str(),
                         UtcTimeText(from).c_str(), UtcTimeText(to).c_str());
        else
            std::fprintf(stderr, "quorvane analyze: the run could not be made (memory, or an incomplete report "
                                 "vocabulary)\n");
        return 1;
    }

    bool showProgress = ::isatty(STDERR_FILENO);
    int32_t state = ZAN_ANALYZE_MORE;
    if (options.byDay && !AnalyzeRunByDay(fn, run)) {
        fn.ZAN_AnalyzeRun_Free(run);
        return 1;
    }
    if (options.byDay) state = ZAN_ANALYZE_DONE;
    while (state == ZAN_ANALYZE_MORE) {
        state = fn.ZAN_AnalyzeRun_Step(run, kStepRecords);
        if (showProgress) {
            ZanAnalyzeTotals progress{};
            fn.ZAN_AnalyzeRun_GetTotals(run, &progress);
            std::fprintf(stderr, "\r%" PRIu64 " records read (%" PRIu32 "%%)", progress.RecordsRead,
                         progress.DonePercent);
        }
    }
    if (showProgress) std::fprintf(stderr, "\n");
    if (state == ZAN_ANALYZE_FAILED) {
        std::fprintf(stderr, "quorvane analyze: the analysis ran out of memory; the counts stop there\n");
        fn.ZAN_AnalyzeRun_Free(run);
        return 1;
    }

    std::printf("profile: %s (%s)\n", scanned.path().c_str(), profile->Description);
    std::printf("range: %s - %s\n", UtcTimeText(from).c_str(), UtcTimeText(to).c_str());
    PrintRunTotals(fn, run, stdout);
    if (options.unsorted) {
        // The tables as the hits left them: rows in the order they were
        // made, the open visits still open.
        std::printf("\n");
        PrintReportTables(fn, run, {}, static_cast<uint32_t>(options.rows), stdout);
    } else if (!options.totals) {
        fn.ZAN_AnalyzeRun_Finish(run);
        std::printf("\n");
        PrintDayRecord(fn, run, stdout);
        PrintReportTables(fn, run, {}, static_cast<uint32_t>(options.rows), stdout);
    }
    fn.ZAN_AnalyzeRun_Free(run);
    return 0;
}

QUORVANE_COMMAND("analyze", kUsage,
                 "count a profile's logs over a time range (filters, visits, totals), end the run as a report does, and print "
                 "the totals, the day record and the final tables",
                 RunAnalyze);

}  // namespace
}  // namespace quorvane
