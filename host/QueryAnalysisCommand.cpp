// quorvane queries tree / queries pairs: the query analysis of a report run
// of a profile, built and counted by the web engine.
//
//   queries tree PROFILE [--app DIR] [--data DIR]
//       the run's query tree: every node (page, first parameter, parameter)
//       with its profile name, profile index and single-parameter flag,
//       every pattern profile with its pattern and parameters, and every
//       map file read with its key ("page?parameter") and number of values
//   queries pairs PROFILE [--app DIR] [--data DIR] [--from TIME --to TIME]
//       runs the analysis (without --from and --to over the logs' own time
//       span) and prints each two-parameter table after the end of the run:
//       its profile, then its rows in order with their cells in order
//       (value, hits, visits, first-time visitors), each row's total and the
//       table's total
//   queries pairs PROFILE --realtime CODE [--from TIME --to TIME] [--app DIR]
//           [--data DIR]
//       the same tables made from the profile's results database over the
//       range the realtime range code names (its days first brought up to
//       date), as analyze --realtime makes its report
//
// The query profiles are those of DynamicPages/Default.ini that the run
// selects (the module INI's IncludeQueryStrings, or the profile's own list).
// PROFILE is a profile file's path or a name in the profile folder.
#include "host/QueryAnalysisCommand.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "host/AnalyzeRealtime.h"
#include "host/Command.h"
#include "host/ReportRunSession.h"
#include "host/TableChoice.h"
#include "zanthor/QueryAnalysis.h"

namespace quorvane {
namespace {

constexpr const char* kName = "queries";

const char* OrNone(const char* text) { return text && text[0] ? text : "(none)"; }

void PrintTree(const EngineExports& fn, void* analysis) {
    const int32_t nodes = fn.ZAN_QueryTree_NodeCount(analysis);
    std::printf("nodes (page, first parameter, parameter): %d\n", nodes);
    for (int32_t i = 0; i < nodes; ++i) {
        ZanQueryTreeNode n{};
        if (!fn.ZAN_QueryTree_GetNode(analysis, i, &n)) continue;
        std::printf("  %s  %s  %s\n    profile %d %s%s  map file %s\n", n.Page, n.FirstParameter, n.Parameter,
                    n.ProfileIndex, n.ProfileName, n.SingleParameter ? "  (one parameter)" : "", OrNone(n.MapFile));
    }
    const int32_t patterns = fn.ZAN_QueryTree_PatternCount(analysis);
    std::printf("pattern profiles: %d\n", patterns);
    for (int32_t i = 0; i < patterns; ++i) {
        ZanQueryPattern p{};
        if (!fn.ZAN_QueryTree_GetPattern(analysis, i, &p)) continue;
        std::printf("  %s (%s)\n    profile %d %s\n    parameters", p.Pattern,
                    p.URLMatch == 1 ? "regular expression" : "wildcard text", p.ProfileIndex, p.ProfileName);
        for (int32_t j = 0; j < p.ParameterCount; ++j)
            std::printf(" %s", fn.ZAN_QueryTree_GetPatternParameter(analysis, i, j));
        std::printf("%s\n", p.ParameterCount ? "" : " (none: the profile counts nothing)");
    }
    const int32_t maps = fn.ZAN_QueryMapFiles_Count(analysis);
    std::printf("map files read: %d\n", maps);
    for (int32_t i = 0; i < maps; ++i) {
        ZanQueryMapFile m{};
        if (fn.ZAN_QueryMapFiles_Get(analysis, i, &m))
            std::printf("  %s  %u value%s\n", m.Key, m.EntryCount, m.EntryCount == 1 ? "" : "s");
    }
}

void PrintCounts(const ZanQueryCounts& c) {
    std::printf("%10d %8d %8d\n", c.Hits, c.Visits, c.FirstTimeVisitors);
}

void PrintPairs(const EngineExports& fn, void* analysis) {
    const int32_t tables = fn.ZAN_QueryPairs_TableCount(analysis);
    std::printf("two-parameter tables: %d\n", tables);
    for (int32_t t = 0; t < tables; ++t) {
        ZanQueryPairTable table{};
        if (!fn.ZAN_QueryPairs_GetTable(analysis, t, &table)) continue;
        std::printf("\nprofile %d %s: %s by %s\n", table.ProfileIndex, OrNone(table.ProfileName),
                    OrNone(table.FirstParameter), OrNone(table.SecondParameter));
        std::printf("  %-40s %10s %8s %8s\n", "value", "hits", "visits", "first");
        for (uint32_t r = 0; r < table.RowCount; ++r) {
            ZanQueryPairRow row{};
            if (!fn.ZAN_QueryPairs_GetRow(analysis, t, r, &row)) continue;
            std::printf("  %s\n", row.Value);
            for (uint32_t c = 0; c < row.CellCount; ++c) {
                ZanQueryPairCell cell{};
                if (!fn.ZAN_QueryPairs_GetCell(analysis, t, r, c, &cell)) continue;
                std::printf("    %-38s ", cell.Value);
                PrintCounts(cell.Counts);
            }
            std::printf("    %-38s ", "(row total)");
            PrintCounts(row.Total);
        }
        std::printf("  %-40s ", "(table total)");
        PrintCounts(table.Total);
    }
}

// Reads PROFILE and the options; a missing range covers the logs' span (a
// realtime run's range comes from its code).
bool ParseOptions(const std::vector<std::string>& args, RangeRunOptions* options, bool* wholeLogs, bool allowRange,
                  RealtimeOptions* realtime = nullptr) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line)) return false;
    if (line.Has("--tables") || line.Has("--rows") || line.Has("--lang")) return false;
    const bool hasRange = line.Has("--from") || line.Has("--to");
    if (hasRange && !allowRange) return false;
    if (realtime) realtime->Read(line);
    const bool isRealtime = realtime && realtime->on;
    if (isRealtime && (!realtime->complete() || realtime->updateOnly)) return false;
    const std::string unset = "\x01";
    if (isRealtime) options->from = options->to = unset;
    if (!hasRange && !isRealtime) {
        options->from = "0";
        options->to = "4294967294";
    }
    *wholeLogs = !hasRange && !isRealtime;
    options->session.network = false;
    options->session.installAppData = true;
    const bool parsed = ReadRangeRunOptions(line, options);
    if (options->from == unset) options->from.clear();
    if (options->to == unset) options->to.clear();
    if (!parsed) return false;
    options->tables = "TopQueries";
    options->rows = 0;
    return true;
}

// The report engine of a realtime run: the two-parameter tables of the
// stored days.
const EngineExports* gPairsFn = nullptr;

int32_t PairsEngine(const char*, const char*, const char*, const char*, const char*, ZanReportRun* run, void*, void*,
                    void*) {
    if (!gPairsFn) return 1;
    ZanAnalyzeRun* counts = gPairsFn->ZAN_AnalyzeRun_OfReport(run);
    if (!counts) return 1;
    void* analysis = gPairsFn->ZAN_AnalyzeRun_QueryAnalysis(counts);
    if (analysis)
        PrintPairs(*gPairsFn, analysis);
    else
        std::printf("the run selects no query profile: it has no query analysis\n");
    gPairsFn->ZAN_AnalyzeRun_Free(counts);
    return 0;
}

}  // namespace

int RunQueriesTree(const std::vector<std::string>& args) {
    RangeRunOptions options;
    bool wholeLogs = false;
    if (!ParseOptions(args, &options, &wholeLogs, false)) return UsageError(kName);
    ReportRunSession report(kName, options);
    ReportRunSession::Request request;
    request.rangeOfLogs = true;
    if (int status = report.Open(request)) return status;
    const EngineExports& fn = report.fn();
    ZanAnalyzeRun* counts = report.Counts();
    void* analysis = counts ? fn.ZAN_AnalyzeRun_QueryAnalysis(counts) : nullptr;
    std::printf("profile: %s\n", report.profilePath().c_str());
    if (!analysis) {
        std::printf("the run selects no query profile: it has no query analysis\n");
        return 0;
    }
    PrintTree(fn, analysis);
    return 0;
}

int RunQueriesPairs(const std::vector<std::string>& args) {
    RangeRunOptions options;
    bool wholeLogs = false;
    RealtimeOptions realtime;
    if (!ParseOptions(args, &options, &wholeLogs, true, &realtime)) return UsageError(kName);
    ReportRunSession report(kName, options);
    ReportRunSession::Request request;
    request.rangeOfLogs = wholeLogs;
    if (realtime.on) {
        PrepareRealtimeRequest(realtime, options, &request);
        if (int status = report.Open(request)) return status;
        gPairsFn = &report.fn();
        const int status = RunRealtimeReport(report, realtime, 0, &PairsEngine);
        gPairsFn = nullptr;
        return status;
    }
    if (int status = report.Run(request)) return status;
    ZanAnalyzeRun* counts = report.Counts();
    if (!counts) return report.FailedRun();
    const EngineExports& fn = report.fn();
    std::printf("profile: %s\n", report.profilePath().c_str());
    void* analysis = fn.ZAN_AnalyzeRun_QueryAnalysis(counts);
    if (!analysis) {
        std::printf("the run selects no query profile: it has no query analysis\n");
        return 0;
    }
    PrintPairs(fn, analysis);
    return 0;
}

}  // namespace quorvane
