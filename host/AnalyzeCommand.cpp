// quorvane analyze: one report run of a profile over a time range, driven
// the way the host application drives it: the profile's logs are fetched
// and listed (ZAN_OpenURL, ZAN_PeekURL, ZAN_CloseURL), then ZAN_Cre8Report
// makes the run (the logs of the range opened, the analysis context built),
// ZAN_PeekReport takes the records one by one in time order through the DNS
// FIFO, the profile's hit filters and the analysis until it answers 0xFFFF,
// ZAN_DoSummary ends the analysis as a report does, the tables are read, and
// ZAN_CloseReport ends the run. Hosts are counted as logged unless the
// profile or --dns asks for reverse look-ups (host/AnalyzeDns.h).
//
//   analyze [--app DIR] [--data DIR] PROFILE|LOG... [--from TIME --to TIME] [--totals]
//           [--unsorted] [--tables all|NAME,NAME,...] [--rows N] [--lang NAME]
//           [--by-day] [--dns[=1|2]] [--verbose] [--style NAME] [--out DIR]
//           [--template NAME] [--commerce]
//   analyze [--app DIR] [--data DIR] PROFILE --realtime CODE [--update-only]
//           [--from TIME --to TIME] [--tables LIST] [--rows N] [--out DIR]
//           [--template NAME] [--commerce]
//
// Without --from and --to the range is the logs' own time span (their first
// and last record).
//
// --out DIR writes the HTML report: DIR/report.htm and its graphs
// (report01.gif, ...) from the template NAME of the template folder
// (default the shipped standard.rpl) in the language --lang; the totals are
// printed, then "report: PATH (N images)" (host/AnalyzeReport.h).
//
// --realtime CODE makes the report of the range the realtime range code
// names from the profile's results database instead of the logs, its days
// first brought up to date (host/AnalyzeRealtime.h); --update-only only
// brings them up to date. With --commerce (and no --out) the report prints
// the totals and the commerce results of the stored days in place of the
// day record and the tables, as a direct run with --commerce does.
//
// --by-day analyses each UTC day of the range that holds records into a
// period of its own (24 hour slots) and merges the days into the run (a log
// without times is one period; host/AnalyzeDayByDay.h); the
// output is the same as that of one pass over the range (it does no
// look-ups: --dns does not go with it).
//
// --commerce prints, after the totals, the run's commerce results in place
// of the day record and the tables: the campaign and referrer tables of the
// commerce settings of the application folder, as "commerce tally" prints
// them, from the visits the run closed. A run whose settings do not load
// has no commerce analysis: that is an error.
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
// --style names the report style; "CharacterizeAnalysis" or
// "CharacterizeAndAnalyze" in it makes a characterization run, whose page
// goes to --out or into the reports folder (host/AnalyzeCharacterize.h).
//
// LOG... in place of PROFILE (files, compressed or not, or patterns) runs
// the profile the application folder keeps for those logs, made with the
// defaults on the first call (host/LogsProfile.h).
//
// --stream runs the streaming-media engine over a stream profile ("slp"):
// its template's sections (those --tables names) are the tables it counts;
// after the record loop the analysis is ended (the last day and every open
// visit closed, the tables sorted and cut) and the totals, the day record
// and the tables are printed in the form of docs/analysis-output.md; --totals
// stops after the totals. A selection whose logs of one server overlap, or
// whose logs hold no record of the range although their known range meets
// it, gets its run all the same, with a note on stderr. With --realtime CODE
// the run is not pulled: every day of the code's range is brought up to
// date in the profile's results database and the stored days are merged
// into the run (ZAN_StreamRun_Realtime), which is then printed as a pulled
// run; --update-only stops after the update. --out PATH has the engine write
// its report itself instead of the printout (host/AnalyzeStreamReport.h):
// from the pulled run through ZAN_DoSummary, or with --realtime through
// ZAN_DoRealtime, in the style --style and the language --lang name. Not
// with the day-by-day, commerce, look-up, template or characterization
// options.
//
// Exit status: 0 counted; 1 when the engine, the profile, its logs or the
// run cannot be used, no log has records in the range, or the run failed;
// 2 usage error; 130 interrupted.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/AnalysisPrint.h"
#include "host/AnalyzeDayByDay.h"
#include "host/AnalyzeCharacterize.h"
#include "host/AnalyzeDns.h"
#include "host/AnalyzePrint.h"
#include "host/AnalyzeRealtime.h"
#include "host/AnalyzeReport.h"
#include "host/AnalyzeStreamReport.h"
#include "host/Command.h"
#include "host/CommercePrint.h"
#include "host/LogsProfile.h"
#include "host/ReportRunSession.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"
#include "host/StreamAnalysisPrint.h"

namespace quorvane {
namespace {

constexpr const char* kName = "analyze";
constexpr const char* kUsage =
    "[--app DIR] [--data DIR] PROFILE|LOG... [--from TIME --to TIME] [--totals] [--unsorted] [--tables all|LIST] "
    "[--rows N] [--lang NAME] [--by-day] [--dns[=1|2]] [--verbose] [--style NAME] [--out DIR] [--template NAME] "
    "[--commerce] | PROFILE --stream [--from TIME --to TIME] [--realtime CODE [--update-only]] [--totals] "
    "[--tables all|LIST] [--rows N] [--out DIR|PAGE [--style NAME] [--lang NAME]] "
    "| PROFILE --realtime CODE [--update-only] [--from TIME --to TIME] [--tables LIST] [--rows N] "
    "[--out DIR] [--template NAME] [--commerce]";

struct Options : RangeRunOptions {
    bool wholeLogs = false;  // no --from and --to: the logs' own time span
    bool totals = false;
    bool unsorted = false;
    bool byDay = false;  // each UTC day analysed on its own and merged into the run
    bool commerce = false;  // the commerce tables in place of the report tables
    bool stream = false;    // the streaming-media engine
    AnalyzeDnsOptions dns;
    CharacterizeOptions characterize;
    ReportOutputOptions report;
    RealtimeOptions realtime;  // --realtime CODE [--update-only]: the report from the results database
};

bool ReadOptions(const std::vector<std::string>& args, Options* options) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line)) return false;
    const bool hasRange = line.Has("--from") || line.Has("--to");
    const bool realtime = line.Has("--realtime");
    // A realtime report takes its range from its code; any other run
    // without --from and --to covers the logs' own time span.
    const std::string unset = "\x01";
    if (realtime) options->from = options->to = unset;
    if (!hasRange && !realtime) {
        options->from = "0";
        options->to = "4294967294";
    }
    options->wholeLogs = !hasRange && !realtime;
    options->totals = line.Has("--totals");
    options->unsorted = line.Has("--unsorted");
    options->byDay = line.Has("--by-day");
    options->commerce = line.Has("--commerce");
    options->stream = line.Has("--stream");
    options->realtime.Read(line);
    ReadAnalyzeDnsOptions(line, &options->dns);
    options->characterize.Read(line);
    options->report.Read(line);
    bool parsed = ReadRangeRunOptions(line, options) &&
                  !(options->byDay && options->dns.lookup > 0)  // the days are read without look-ups
                  && options->realtime.complete();
    if (options->from == unset) options->from.clear();
    if (options->to == unset) options->to.clear();
    const bool commerceAlone =
        !options->commerce || (!line.Has("--out") && !options->totals && !options->unsorted &&
                               !(options->realtime.on && options->realtime.updateOnly));
    // A streaming-media run has neither reports nor look-ups here.
    const bool streamAlone =
        !options->stream || !(options->byDay || options->commerce || options->unsorted ||
                              options->dns.lookup > 0 || line.Has("--template") || line.Has("--verbose") ||
                              (line.Has("--style") && !line.Has("--out")) ||
                              (line.Has("--out") && options->totals));
    return parsed && commerceAlone && streamAlone && !(options->realtime.on && options->byDay);
}

bool CheckDnsMode(const std::string& value, std::string* why) {
    if (value == "1" || value == "2") return true;
    *why = "'" + value + "' is no look-up mode (1: every client, 2: until the first client that is already a name)";
    return false;
}

bool CheckRealtimeCode(const std::string& value, std::string* why) {
    if (CheckNumber(value, 0, kLastRealtimeRangeCode, nullptr)) return true;
    *why = "'" + value + "' is no realtime range code (the codes are 0 to " + std::to_string(kLastRealtimeRangeCode) +
           ": 0 and 1 the given range, 2 the last 15 minutes, 3 the last hour, 4 the last 12 hours, 5 to 24 "
           "calendar ranges around today, 25 to 41 around the database's last day, 42 to 48 around its first day)";
    return false;
}

// The commerce tables of the finished run; 1 when it has none.
int PrintRunCommerce(const EngineExports& fn, ZanAnalyzeRun* counts) {
    void* tables = fn.ZAN_AnalyzeRun_CommerceTables(counts);
    if (!tables) {
        std::fprintf(stderr,
                     "quorvane %s: the run has no commerce analysis: Vendalux/Default.ini of the profile folder "
                     "cannot be read, or its NonQualifiedUserValue holds no amount\n",
                     kName);
        return 1;
    }
    std::printf("\ncommerce results\n");
    PrintCurrency(fn);
    PrintTables(fn, tables);
    fn.ZAN_CommerceTables_Free(tables);
    return 0;
}

// The report engine of a realtime run with --commerce: the totals and the
// commerce results of the stored days.
const EngineExports* gCommerceFn = nullptr;
int gCommerceStatus = 0;

int32_t CommerceEngine(const char*, const char*, const char*, const char*, const char*, ZanReportRun* run, void*,
                       void*, void*) {
    if (!gCommerceFn) return 1;
    ZanAnalyzeRun* counts = gCommerceFn->ZAN_AnalyzeRun_OfReport(run);
    if (!counts) return 1;
    PrintRunTotals(*gCommerceFn, counts, stdout);
    gCommerceStatus = PrintRunCommerce(*gCommerceFn, counts);
    gCommerceFn->ZAN_AnalyzeRun_Free(counts);
    return 0;
}

// What the log selection of a streaming-media run noted, on stderr.
void NoteStreamSelection(const ReportRunSession& report) {
    switch (report.selectionStatus()) {
        case ZAN_STREAM_LOGS_OVERLAP:
            std::fprintf(stderr,
                         "quorvane %s: log files of one server overlap by more than 4500 seconds; their records are "
                         "counted all the same\n",
                         kName);
            break;
        case ZAN_STREAM_NO_LOG_DATA:
            std::fprintf(stderr,
                         "quorvane %s: no log of %s has records from %s to %s, though the logs' known range meets "
                         "it; the run counts nothing\n",
                         kName, report.profilePath().c_str(), UtcTimeText(report.from()).c_str(),
                         UtcTimeText(report.to()).c_str());
            break;
        default: break;
    }
}

// The streaming-media engine's run: ZAN_Cre8Report, ZAN_PeekReport until
// 0xFFFF, the end of the analysis, the printout, then ZAN_CloseReport (when
// the session goes).
// The engine's texts of the days a realtime run updates and merges.
int32_t StreamStatusText(int32_t kind, const char* text, int32_t) {
    if (kind == 0 && text && *text) std::fprintf(stderr, "%s\n", text);
    return 1;
}

// The realtime analysis of a stream run: 0 when the run holds the merged
// days (or, with --update-only, when the days are up to date), else the
// exit status with the reason on stderr.
int StreamRealtime(ReportRunSession& report, const RealtimeOptions& realtime) {
    const EngineExports& fn = report.fn();
    int32_t result = fn.ZAN_StreamRun_Realtime(report.run(), realtime.updateOnly ? 1 : 0, &StreamStatusText);
    if (result == ZAN_STREAM_REALTIME_DONE) return 0;
    if (result == ZAN_STREAM_REALTIME_CANCELLED) {
        if (report.interrupted()) return report.Interrupted("in the realtime analysis");
        std::fprintf(stderr, "quorvane %s: the realtime analysis was cancelled\n", kName);
        return 1;
    }
    char why[ZAN_SUMMARY_ERROR_SIZE] = "";
    fn.ZAN_GetSummaryErrMsg(why);
    std::fprintf(stderr, "quorvane %s: the realtime analysis failed (%d)%s%s\n", kName, static_cast<int>(result),
                 why[0] ? ": " : "", why);
    return 1;
}

int RunStreamAnalyze(const Options& options) {
    ReportRunSession report(kName, options);
    ReportRunSession::Request request;
    request.stream = true;
    request.rangeOfLogs = options.wholeLogs;
    if (options.realtime.on) {
        PrepareRealtimeRequest(options.realtime, options, &request);
        request.rangeKind = 0;  // the stream run's report option: none
    }
    // With --out the engine writes the report itself.
    std::string page;
    const bool writeReport = !options.characterize.out.empty();
    if (writeReport) {
        if (!PrepareStreamReportPage(kName, options.characterize.out, &page)) return 1;
        request.outputPath = page;
        request.styleName = options.characterize.style;
    }
    if (int status = report.Open(request)) return status;
    NoteStreamSelection(report);
    const EngineExports& fn = report.fn();
    ZanReportRun* run = report.run();
    AnalysisProfile* profile = report.profile();
    if (writeReport) {
        std::printf("profile: %s (%s)\n", report.profilePath().c_str(), profile->Description);
        if (options.realtime.on)
            return WriteStreamRealtimeReport(report, page, options.characterize.style, options.language,
                                             options.realtime);
        if (int status = report.ReadRecords()) return status;
        return WriteStreamReport(report, page);
    }
    if (options.realtime.on) {
        if (int status = StreamRealtime(report, options.realtime)) return status;
        if (options.realtime.updateOnly) {
            std::printf("profile: %s (%s)\n", report.profilePath().c_str(), profile->Description);
            std::printf("the days from %s to %s are up to date; nothing was merged\n",
                        UtcTimeText(report.from()).c_str(), UtcTimeText(report.to()).c_str());
            return 0;
        }
    } else if (int status = report.ReadRecords()) {
        return status;
    }
    if (!fn.ZAN_StreamRun_Finish(run)) return report.FailedRun();
    std::printf("profile: %s (%s)\n", report.profilePath().c_str(), profile->Description);
    if (options.realtime.on)
        std::printf("realtime range %u: ", static_cast<unsigned>(options.realtime.code));
    else
        std::printf("range: ");
    std::printf("%s - %s\n", UtcTimeText(report.from()).c_str(), UtcTimeText(report.to()).c_str());
    PrintStreamTotals(fn, run, stdout);
    if (!options.totals) {
        std::printf("\n");
        PrintStreamDayRecord(fn, run, stdout);
        PrintStreamTables(fn, run, static_cast<uint32_t>(options.rows), stdout);
    }
    return 0;
}

int AnalyzeWith(const std::vector<std::string>& args);

int RunAnalyze(const std::vector<std::string>& given) {
    std::vector<std::string> args = given;
    // Logs in place of a profile make a web profile: not for --stream.
    const bool stream = std::find(args.begin(), args.end(), "--stream") != args.end();
    std::string made;
    if (!stream)
        if (int status = TakeLogsInPlaceOfProfile(kName, &args, &made); status > 0) return status;
    const int status = AnalyzeWith(args);
    // A profile made for the logs whose first run failed is not kept: the
    // next call makes it afresh.
    if (!made.empty() && status == 1 && std::remove(made.c_str()) == 0)
        std::fprintf(stderr, "quorvane %s: the profile %s made for these logs is not kept, as its first run failed\n",
                     kName, made.c_str());
    return status;
}

int AnalyzeWith(const std::vector<std::string>& args) {
    Options options;
    options.session.installAppData = true;
    if (!ReadOptions(args, &options)) return UsageError(kName);
    if (options.stream) return RunStreamAnalyze(options);

    ReportRunSession report(kName, options);
    AnalyzeDns dns(options.dns);
    ReportRunSession::Request request = options.characterize.Request();
    request.rangeOfLogs = options.wholeLogs;
    const bool writeReport = !options.characterize.out.empty() && !options.characterize.only();
    const std::string& templateName = options.report.TemplateOrStandard();
    if (writeReport &&
        !PrepareReportRequest(kName, options.characterize.out, templateName, options.tables, &request))
        return 1;
    dns.Hook(&request);
    if (options.realtime.on) PrepareRealtimeRequest(options.realtime, options, &request);
    if (int status = report.Open(request)) return status;
    if (options.realtime.on) {
        const uint32_t rows = static_cast<uint32_t>(options.rows);
        if (writeReport && !options.realtime.updateOnly)
            return WriteRealtimeAnalyzeReport(report, templateName, options.realtime, rows);
        if (!options.commerce) return RunRealtimeReport(report, options.realtime, rows, nullptr);
        gCommerceFn = &report.fn();
        gCommerceStatus = 0;
        const int status = RunRealtimeReport(report, options.realtime, rows, &CommerceEngine);
        gCommerceFn = nullptr;
        return status ? status : gCommerceStatus;
    }
    const EngineExports& fn = report.fn();
    if (options.byDay) {
        // The days are read and merged into the run at once; the record
        // loop has nothing left to read.
        ZanAnalyzeRun* days = report.Counts();
        if (!days || !AnalyzeRunByDay(fn, days)) return 1;
    } else if (int status = report.ReadRecords()) {
        return status;
    }
    if (options.characterize.only()) return FinishCharacterizeOnly(report, options.characterize);

    ZanAnalyzeRun* counts = report.Counts();
    if (!counts) return report.FailedRun();
    AnalysisProfile* profile = report.profile();
    std::printf("profile: %s (%s)\n", report.profilePath().c_str(), profile->Description);
    std::printf("range: %s - %s\n", UtcTimeText(report.from()).c_str(), UtcTimeText(report.to()).c_str());
    dns.Print(stdout);
    PrintRunTotals(fn, counts, stdout);
    if (options.unsorted) {
        // The tables as the hits left them: rows in the order they were
        // made, the open visits still open.
        std::printf("\n");
        PrintReportTables(fn, counts, {}, static_cast<uint32_t>(options.rows), stdout);
    }
    if (writeReport) return WriteAnalyzeReport(report, templateName);
    // No report engine is handed over: the summary ends the analysis and
    // answers 0.
    report.Summarize();
    NoteCharacterizePage(report, options.characterize);
    if (options.commerce) return PrintRunCommerce(fn, counts);
    if (!options.unsorted && !options.totals) {
        std::printf("\n");
        PrintDayRecord(fn, counts, stdout);
        PrintReportTables(fn, counts, {}, static_cast<uint32_t>(options.rows), stdout);
    }
    return 0;
}

const std::vector<Option> kAnalyzeOptions = {
    shared::kApp,
    shared::kData,
    shared::kFromWhole,
    shared::kTo,
    {"--totals", nullptr, "print only what the run counted (hits, visits, bytes and page views per time slot, status counters, forms, error tables), without the day record and the tables"},
    {"--unsorted", nullptr, "after the totals, show the tables as the hits left them (rows in the order they were made, open visits not yet closed) instead of the report tables"},
    shared::kTables,
    shared::kRows,
    shared::kLang,
    {"--by-day", nullptr, "analyse each UTC day of the range on its own (24 hour slots) and merge the days into the run; the output is that of one pass (no look-ups: not with --dns or --realtime)"},
    {"--dns", "[=1|2]", "look the client addresses up (reverse DNS) instead of counting hosts as logged: 1 (the default) looks every client up, 2 until the first client that is already a name", nullptr, &CheckDnsMode},
    {"--verbose", nullptr, "with --dns, list the look-ups the run made after the record loop"},
    {"--style", "NAME", "the report page style (a section of the application folder's style.ini; an unknown name is an error that lists the known ones); a name holding CharacterizeAnalysis or CharacterizeAndAnalyze makes a characterization run"},
    {"--out", "DIR", "write the HTML report (DIR/report.htm and its graphs) from the template and in the language --lang names"},
    shared::kTemplate,
    {"--realtime", "CODE", "make the report of the range the realtime range code CODE names from the profile's results database (its days first brought up to date) instead of the logs; codes: 0 and 1 the given range, 2 the last 15 minutes, 3 the last hour, 4 the last 12 hours, 5 to 24 calendar ranges around today (today, yesterday, weeks, the last 7, 14 or 30 days, months, quarters, half-years, years), 25 to 41 the same around the database's last day, 42 to 48 around its first day", nullptr, &CheckRealtimeCode},
    {"--update-only", nullptr, "with --realtime, only bring the results database up to date"},
    {"--stream", nullptr, "run the streaming-media engine over a stream profile (\"slp\") and print its totals, day record and tables; with --realtime CODE those of the stored days of the code's range; with --out the engine writes its HTML (or text) report itself from its template, in the style --style and the language --lang name, and prints each file it writes; with --from, --to, --realtime, --update-only, --totals, --tables, --rows, --out, --style and --lang only"},
    {"--commerce", nullptr, "after the totals, print the commerce results of the run (the campaign and referrer tables of the application folder's commerce settings, as commerce tally prints them) in place of the day record and the tables; with --realtime those of the stored days; not with --out, --totals, --unsorted or --update-only"}};

QUORVANE_COMMAND("analyze", kUsage,
                 "run a report of a profile's logs over a time range (filters, visits, totals) as the host does, and print "
                 "the totals, the day record and the final tables, or with --out write the HTML report with its graphs",
                 RunAnalyze, kAnalyzeOptions);

}  // namespace
}  // namespace quorvane
