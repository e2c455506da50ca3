/*
 * Prints a finished run as plain text, pulling everything from the engine through its table of
 * exported functions. For each table it first gathers the rows worth showing, then prints the
 * heading, then each row followed by its paths and query values. The row limit cuts rows and paths
 * alike, but query values are printed in full. Names from the engine pass through OneLine, so a
 * control character in a name cannot break the line layout.
 */
#include "host/AnalysisPrint.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>

namespace quorvane {

// A null name gives an empty text.
std::string OneLine(const char* name) {
    std::string text;
    for (const char* c = name; c && *c; ++c) {
        if (*c == '\t')
            text += "  <- ";
        else if (static_cast<unsigned char>(*c) < 0x20)
            text += ' ';
        else
            text += *c;
    }
    return text;
}

void PrintDay(std::FILE* out, const char* what, const char* day, uint32_t value, bool none) {
    if (none)
        std::fprintf(out, "  %-14s (none)\n", what);
    else
        std::fprintf(out, "  %-14s %s (%" PRIu32 ")\n", what, day, value);
}

// The name is tested too because PrintTableRow has nothing else to show for the row.
bool RowShown(const ZanAnalyzeRow& row) {
    return row.State != ZAN_RUN_ROW_FREE && row.State != ZAN_RUN_ROW_CLOSED && row.Name;
}

void PrintDayLines(std::FILE* out, const ZanDayRecord& day) {
    std::fprintf(out, "day record:\n");
    std::fprintf(out, "  %-14s %" PRIu32 " (weekdays %" PRIu32 ", weekend days %" PRIu32 ")\n", "days:", day.DayCount,
                 day.WeekdayCount, day.WeekendCount);
    PrintDay(out, "most hits:", day.MostHitsDay, day.MostHits, day.MostHits == 0);
    // The two kinds of line have different signs for "no day": a most value is missing when it is
    // 0, a fewest value when it equals ZAN_DAY_NONE.
    PrintDay(out, "fewest hits:", day.FewestHitsDay, day.FewestHits, day.FewestHits == ZAN_DAY_NONE);
    PrintDay(out, "most visits:", day.MostVisitsDay, day.MostVisits, day.MostVisits == 0);
    PrintDay(out, "fewest visits:", day.FewestVisitsDay, day.FewestVisits, day.FewestVisits == ZAN_DAY_NONE);
    std::fprintf(out, "  %-14s %" PRIu32 " hits, %" PRIu32 " visits\n", "weekdays:", day.WeekdayHits,
                 day.WeekdayVisits);
    std::fprintf(out, "  %-14s %" PRIu32 " hits, %" PRIu32 " visits\n", "weekend days:", day.WeekendHits,
                 day.WeekendVisits);
}

void PrintDayRecord(const EngineExports& fn, const ZanAnalyzeRun* run, std::FILE* out) {
    ZanDayRecord day{};
    // Without a day record nothing is printed, not even the heading.
    if (!fn.ZAN_AnalyzeRun_GetDayRecord(run, &day)) return;
    PrintDayLines(out, day);
    std::fprintf(out, "  %-14s %" PRIu32 " (%" PRIu32 " seconds of page views)\n", "timed visits:", day.TimedVisits,
                 day.VisitSeconds);
}

// The paths of a TopPaths or TopReversePaths row, most followed first as the
// end of the run sorts them: "users  page > page > page".
static void PrintPaths(const EngineExports& fn, const ZanAnalyzeRun* run, int32_t table, uint32_t row, uint32_t maxRows,
                std::FILE* out) {
    int32_t count = fn.ZAN_AnalyzeRun_PathCount(run, table, row);
    // A limit of 0 means every path. With 5 paths and a limit of 3, three are printed and the last
    // line reports 2 more.
    int32_t shown = maxRows ? std::min<int32_t>(count, static_cast<int32_t>(maxRows)) : count;
    for (int32_t i = 0; i < shown; ++i) {
        ZanAnalyzePath path{};
        char text[8192];
        if (!fn.ZAN_AnalyzeRun_GetPath(run, table, row, static_cast<uint32_t>(i), &path, text, sizeof text)) continue;
        // The report text is titles, names, names (separated by character
        // 29); the steps of a part are separated by character 30.
        std::string names;
        // Takes the part between the first and second character 29, or up to the end of the text
        // if there is no second one. If that part is "a", character 30, "b", the result is "a >
        // b". A text without any character 29 leaves names empty.
        const char* first = std::strchr(text, 29);
        if (first) {
            const char* end = std::strchr(first + 1, 29);
            for (const char* c = first + 1; c != end && *c; ++c) names += *c == 30 ? std::string(" > ") : std::string(1, *c);
        }
        // Uses the column widths of PrintTableRow with the others left blank, so the users stand
        // under "visits" and the path is set in from the name.
        std::fprintf(out, "  %4s %10s %8" PRIu32 " %14s    %s\n", "", "", path.Users, "",
                     names.empty() ? "(pages no longer known)" : OneLine(names.c_str()).c_str());
    }
    if (shown < count) std::fprintf(out, "  %4s %10s %8s %14s    (%d more paths)\n", "", "", "", "", count - shown);
}

// The values of a TopQueries row as the run counted them: "users  value".
static void PrintQueryValues(const EngineExports& fn, const ZanAnalyzeRun* run, int32_t table, uint32_t row,
                             std::FILE* out) {
    // The pointer is tested first because an engine may lack this export; the row then has no
    // value lines.
    uint32_t count = fn.ZAN_AnalyzeRun_QueryValueCount ? fn.ZAN_AnalyzeRun_QueryValueCount(run, table, row) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        ZanQueryValue value{};
        if (!fn.ZAN_AnalyzeRun_GetQueryValue(run, table, row, i, &value)) continue;
        std::fprintf(out, "  %4s %10" PRIu32 " %8" PRIu32 " %14s    = %s\n", "", value.Hits, value.Visits, "",
                     OneLine(value.Value).c_str());
    }
}

size_t PrintTableHeading(std::FILE* out, const char* name, size_t rows, uint32_t maxRows) {
    std::fprintf(out, "\n== %s: %zu row%s", name, rows, rows == 1 ? "" : "s");
    // With 12 rows and a limit of 5 the heading reads "12 rows, the first 5". With no rows it
    // reads "0 rows" and the column line is left out.
    const size_t shown = maxRows ? std::min<size_t>(maxRows, rows) : rows;
    if (shown < rows) std::fprintf(out, ", the first %zu", shown);
    std::fprintf(out, "\n");
    if (shown > 0) std::fprintf(out, "  %4s %10s %8s %14s  %s\n", "#", "hits", "visits", "bytes", "name");
    return shown;
}

void PrintTableRow(std::FILE* out, size_t number, const ZanAnalyzeRow& row) {
    std::fprintf(out, "  %4zu %10" PRIu32 " %8" PRIu32 " %14.0f  %s\n", number, row.Hits, row.Visits, row.Bytes,
                 OneLine(row.Name).c_str());
}

void PrintReportTables(const EngineExports& fn, const ZanAnalyzeRun* run, const std::vector<int32_t>& tables,
                       uint32_t maxRows, std::FILE* out) {
    std::vector<int32_t> all;
    // An empty list stands for every table: numbers are tried from 0 until the engine has no name
    // for one.
    if (tables.empty())
        for (int32_t n = 0; fn.ZAN_GetReportTableName(n); ++n) all.push_back(n);
    for (int32_t table : tables.empty() ? all : tables) {
        if (!fn.ZAN_AnalyzeRun_TableEnabled(run, table)) continue;
        std::vector<ZanAnalyzeRow> rows;
        // Skipped rows make the printed position differ from the engine's row number, and paths
        // and query values are looked up by the latter. If row 1 of 0 to 2 is closed, numbers
        // holds 0 and 2, and the row printed as 2 asks for the paths of row 2.
        std::vector<uint32_t> numbers;  // each shown row's number
        uint32_t count = fn.ZAN_AnalyzeRun_RowCount(run, table);
        for (uint32_t i = 0; i < count; ++i) {
            ZanAnalyzeRow row{};
            if (fn.ZAN_AnalyzeRun_GetRow(run, table, i, &row) && RowShown(row)) {
                rows.push_back(row);
                numbers.push_back(i);
            }
        }
        const size_t shown = PrintTableHeading(out, fn.ZAN_GetReportTableName(table), rows.size(), maxRows);
        for (size_t i = 0; i < shown; ++i) {
            PrintTableRow(out, i + 1, rows[i]);
            // Asked for each shown row of whatever table; nothing is printed where the engine
            // counts no paths.
            PrintPaths(fn, run, table, numbers[i], maxRows, out);
            PrintQueryValues(fn, run, table, numbers[i], out);
        }
    }
}

}  // namespace quorvane
