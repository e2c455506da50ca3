// quorvane analyze: one report run of a profile over a time range, driven
// the way the host application drives it: the profile's logs are fetched
// and listed (ZAN_OpenURL, ZAN_PeekURL, ZAN_CloseURL), then ZAN_Cre8Report
// makes the run (the logs of the range opened, the analysis context built),
// ZAN_PeekReport takes the records one by one in time order through the DNS
// FIFO, the profile's hit filters and the analysis until it answers 0xFFFF,
// ZAN_DoSummary ends the analysis as a report does, the tables are read, and
// ZAN_CloseReport ends the run. Hosts are counted as logged (no reverse DNS).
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
// they were made, open visits not yet closed). Otherwise the per-day record
// and the final tables follow (the last day and every open visit closed, the
// tables sorted and cut into report order by the summary), in the stable
// form of docs/analysis-output.md (host/AnalysisPrint.h). --tables names the
// report tables the run counts and shows (default: all), each with N rows
// (--rows, default 10; 0 shows every row, in report order only as far as the
// report keeps them). PROFILE is a profile file's path or a name in the
// profile folder; TIME is a date "YYYY-MM-DD[ HH:MM[:SS]]" (UTC) or seconds
// since 1970.
//
// On a terminal a progress bar on stderr follows the run's done percent (and
// the unpacking of compressed logs and the load of an ODBC log table before
// it). Ctrl-C stops the log selection or the record loop; the run is closed
// and nothing is printed.
//
// Exit status: 0 counted; 1 when the engine, the profile, its logs or the
// run cannot be used, no log has records in the range, or the run failed;
// 2 usage error; 130 interrupted.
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
#include "host/RunProgress.h"
#include "host/ScanCommand.h"
#include "host/TableChoice.h"
#include "host/TimeText.h"

namespace quorvane {
namespace {

constexpr const char* kName = "analyze";
constexpr const char* kUsage =
    "[--app DIR] [--data DIR] PROFILE --from TIME --to TIME [--totals] [--unsorted] [--tables all|LIST] [--rows N] "
    "[--lang NAME] [--by-day]";

constexpr int kExitInterrupted = 130;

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

// The engine's percent callback during the summary: goes on unless the user
// pressed Ctrl-C.
int32_t* gCancel = nullptr;
int SummaryPercent(uint32_t) { return gCancel && *gCancel ? 0 : 1; }

int Interrupted(const EngineExports& fn, ZanReportRun* run, const std::string& where) {
    if (run) fn.ZAN_CloseReport(run, 0);
    std::fprintf(stderr, "quorvane analyze: interrupted %s; the run was closed\n", where.c_str());
    return kExitInterrupted;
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
    InterruptFlag interrupt;
    gCancel = interrupt.flag();
    fn.ZAN_SetCancelBOOL(interrupt.flag());
    // The unpacking of compressed logs and the load of an ODBC log table
    // report to the progress window (a bar on a terminal).
    LogPreparationView progressView;
    fn.ZAN_SetProgressHWND(progressView.window());
    ScannedProfile scanned(fn);
    bool opened = scanned.Open(kName, options.profile);
    fn.ZAN_SetProgressHWND(nullptr);
    progressView.Finish();
    if (!opened) return 1;
    if (!scanned.transferError().empty()) {
        std::fprintf(stderr, "quorvane analyze: %s\n", scanned.transferError().c_str());
        return 1;
    }
    AnalysisProfile* profile = scanned.profile();
    std::vector<ContentListEntry> content;
    if (!BuildTableContentList(fn, kName, options.tables, static_cast<uint16_t>(options.rows), &content))
        return UsageError(kName);

    InterruptFlag::RaiseAtTestPoint("select");
    uint16_t status = 0;
    ZanReportRun* run = fn.ZAN_Cre8Report(nullptr, profile, scanned.path().c_str(), nullptr, nullptr, 0, 0, from, to,
                                          ZAN_REPORT_MODE_ANALYSE, 0, nullptr, options.language.c_str(), nullptr,
                                          content.data(), static_cast<uint16_t>(content.size()), 0, &status);
    if (!run) {
        if (interrupt.raised()) return Interrupted(fn, nullptr, "during the log selection");
        return ReportRunRefused(fn, kName, options.profile, from, to, status);
    }

    ZanAnalyzeRun* counts = nullptr;
    if (options.byDay) {
        // The days are read and merged into the run at once; the record
        // loop has nothing left to read.
        counts = fn.ZAN_AnalyzeRun_OfReport(run);
        if (!counts || !AnalyzeRunByDay(fn, counts)) {
            if (counts) fn.ZAN_AnalyzeRun_Free(counts);
            fn.ZAN_CloseReport(run, 0);
            return 1;
        }
    }
    // The record loop: one record per call, the bar redrawn whenever the
    // engine refreshed its percent.
    RunProgressBar bar;
    while (!counts) {
        int32_t refreshed = 0;
        uint16_t recordRead = 0;
        uint16_t answer = fn.ZAN_PeekReport(run, &refreshed, &recordRead);
        if (recordRead) InterruptFlag::RaiseAtTestPoint("records");
        if (refreshed) bar.Show(fn.ADT_GetReportDonePercent(run), fn.ADT_GetReportRecCount(run));
        if (interrupt.raised()) {
            bar.Finish();
            std::string read = std::to_string(fn.ADT_GetReportRecCount(run));
            return Interrupted(fn, run, "in the record loop (" + read + " read)");
        }
        if (answer == ZAN_REPORT_DONE) break;
    }
    if (bar.shown()) bar.Show(100, fn.ADT_GetReportRecCount(run));
    bar.Finish();

    if (!counts) counts = fn.ZAN_AnalyzeRun_OfReport(run);
    if (!counts) {
        // A failed run has no counts left: the summary says why.
        fn.ZAN_DoSummary(run, &SummaryPercent, nullptr, nullptr);
        char why[ZAN_SUMMARY_ERROR_SIZE] = "";
        fn.ZAN_GetSummaryErrMsg(why);
        std::fprintf(stderr, "quorvane analyze: the run failed: %s\n", why[0] ? why : "no reason given");
        fn.ZAN_CloseReport(run, 0);
        return 1;
    }
    std::printf("profile: %s (%s)\n", scanned.path().c_str(), profile->Description);
    std::printf("range: %s - %s\n", UtcTimeText(from).c_str(), UtcTimeText(to).c_str());
    PrintRunTotals(fn, counts, stdout);
    if (options.unsorted) {
        // The tables as the hits left them: rows in the order they were
        // made, the open visits still open.
        std::printf("\n");
        PrintReportTables(fn, counts, {}, static_cast<uint32_t>(options.rows), stdout);
    }
    // No report engine is handed over: the summary ends the analysis and
    // answers 0.
    fn.ZAN_DoSummary(run, &SummaryPercent, nullptr, nullptr);
    if (!options.unsorted && !options.totals) {
        std::printf("\n");
        PrintDayRecord(fn, counts, stdout);
        PrintReportTables(fn, counts, {}, static_cast<uint32_t>(options.rows), stdout);
    }
    fn.ZAN_AnalyzeRun_Free(counts);
    fn.ZAN_CloseReport(run, 0);
    return 0;
}

QUORVANE_COMMAND("analyze", kUsage,
                 "run a report of a profile's logs over a time range (filters, visits, totals) as the host does, and print "
                 "the totals, the day record and the final tables",
                 RunAnalyze);

}  // namespace
}  // namespace quorvane
