// quorvane rows: one report run of a profile over a time range (as analyze
// runs it, host/ReportRunSession.h), then the rows of one report table as
// the report shows them: each row's hits, users and bytes in the report's
// number format ("1,234"), its hits as a percentage of the hits of all the
// table's rows ("12.5%"), and its name.
//
//   rows [--app DIR] [--data DIR] PROFILE TABLE --from TIME --to TIME
//        [--reversed] [--rows N] [--lang NAME]
//
// TABLE is a report table's name in any case. The report keeps and shows N
// rows of the table (--rows, default 10; 0: every row the report keeps);
// --reversed counts them from the last row, as the report's bottom lists
// do. PROFILE is a profile file's path or a name in the profile folder; TIME
// is a date "YYYY-MM-DD[ HH:MM[:SS]]" (UTC) or seconds since 1970.
//
// Exit status: 0 shown; 1 when the engine, the profile, its logs or the run
// cannot be used; 2 usage error (also for a name that is no table); 130
// interrupted.
#include <strings.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/ReportRunSession.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kName = "rows";
constexpr const char* kUsage =
    "[--app DIR] [--data DIR] PROFILE TABLE --from TIME --to TIME [--reversed] [--rows N] [--lang NAME]";

struct Options : RangeRunOptions {
    std::string table;
    bool reversed = false;
};

// TABLE is the argument after PROFILE; the rest are the options of a range
// run.
bool ReadOptions(const std::vector<std::string>& args, Options* options) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line) || !ReadRangeRunOptions(line, options, 1)) return false;
    options->reversed = line.Has("--reversed");
    options->table = line.arguments()[1];
    if (options->table.empty()) return false;
    options->tables = options->table;
    return true;
}

int32_t TableNumber(const EngineExports& fn, const std::string& name) {
    for (int32_t n = 0; fn.ZAN_GetReportTableName(n); ++n)
        if (strcasecmp(fn.ZAN_GetReportTableName(n), name.c_str()) == 0) return n;
    return -1;
}

int RunRows(const std::vector<std::string>& args) {
    Options options;
    options.session.installAppData = true;
    if (!ReadOptions(args, &options)) return UsageError(kName);

    ReportRunSession report(kName, options);
    if (int status = report.Run()) return status;
    ZanAnalyzeRun* counts = report.Counts();

    const EngineExports& fn = report.fn();
    int32_t table = TableNumber(fn, options.table);
    uint32_t count = fn.ZAN_ReportValues_RowCount(counts, table);
    uint32_t shown = options.rows > 0 ? std::min<uint32_t>(count, static_cast<uint32_t>(options.rows)) : count;
    std::printf("profile: %s (%s)\n", report.profilePath().c_str(), report.profile()->Description);
    std::printf("range: %s - %s\n", UtcTimeText(report.from()).c_str(), UtcTimeText(report.to()).c_str());
    std::printf("table: %s, %" PRIu32 " of %" PRIu32 " rows%s\n", fn.ZAN_GetReportTableName(table), shown, count,
                options.reversed ? ", last row first" : "");
    std::printf("%5s  %13s  %13s  %17s  %8s  %s\n", "row", "hits", "users", "bytes", "percent", "name");
    for (uint32_t row = 0; row < shown; ++row) {
        ZanReportRowValues values;
        if (!fn.ZAN_ReportValues_GetRow(counts, table, options.reversed ? 1 : 0, row, &values)) break;
        std::printf("%5" PRIu32 "  %13s  %13s  %17s  %8s  %s\n", row, values.Hits, values.Users, values.Bytes,
                    values.HitsPercent, values.Name);
    }
    return 0;
}

const std::vector<Option> kRowsOptions = {
    shared::kApp,
    shared::kData,
    shared::kFrom,
    shared::kTo,
    {"--reversed", nullptr, "count the rows from the last one, as the report's bottom lists do"},
    shared::kRows,
    shared::kLang};

QUORVANE_COMMAND("rows", kUsage,
                 "run a report of a profile over a time range and print one table's rows as the report shows them "
                 "(hits, users, bytes, percent of hits; --reversed: last row first)",
                 RunRows, kRowsOptions);

}  // namespace
}  // namespace quorvane
