// quorvane table count NAMES-FILE: counts one hit per line of a text file
// into a report table of the web engine and prints every row: its number,
// state (live, top, Others, free), hits, flags, last use and name, then the
// sorted index and the names that were merged into "Others". A line holds a
// name and, after a blank, an optional time in seconds (a line without one
// takes the time of the line before it; the first such line 0).
//
//   --cache-seconds S  rows idle for more than S seconds leave the cache (0,
//                      the default: no cache, rows are never merged)
//   --top-limit N      of them, up to N - 1 keep a row of their own in the
//                      top list (default 500); the others go into "Others"
//   --stored OUT       also writes the table in its stored form to OUT,
//                      reads it back and prints the same rows again
//   --stream           the streaming-media engine's table and rows (no
//                      stored form)
//   --sort KEY         with --stream: sorts the rows by a report key (0
//                      hits, 1 users, 2 average, 3 name, 5 wait, 6 third
//                      statistics group, 7 total clients, 8 view percent, 9
//                      CPU, 10 quality, 11 quality ascending, 12 packets)
//                      before printing them
//
// Exit status: 0 done, 1 when the file cannot be read, a hit cannot be
// counted or the stored form cannot be written or read back, 2 for a usage
// error.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/SharedOptions.h"
#include "zanthor/ReportTables.h"

namespace quorvane {
namespace {

constexpr const char* kUsage =
    "count NAMES-FILE [--cache-seconds S] [--top-limit N] [--stored OUT | --stream [--sort KEY]]";

struct Hit {
    std::string name;
    uint32_t time;
};

bool ParseUnsigned(const std::string& text, uint32_t* out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

// The hits of the file, or false when it cannot be read.
bool ReadHits(const std::string& path, std::vector<Hit>* hits) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    uint32_t time = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t blank = line.find_last_of(" \t");
        uint32_t stamp;
        if (blank != std::string::npos && ParseUnsigned(line.substr(blank + 1), &stamp)) {
            time = stamp;
            line.erase(line.find_last_not_of(" \t", blank) + 1);
            if (line.empty()) continue;
        }
        hits->push_back({line, time});
    }
    return !in.bad();
}

const char* StateText(int32_t state) {
    switch (state) {
        case ZAN_TABLE_ROW_OTHERS: return "Others";
        case ZAN_TABLE_ROW_TOP: return "top";
        case ZAN_TABLE_ROW_FREE: return "free";
        case ZAN_TABLE_ROW_CLOSED: return "closed";
        default: return "live";
    }
}

void PrintTable(const EngineExports& fn, const ZanReportTable* table, const std::vector<Hit>& hits,
                bool sorted = false) {
    std::printf("%5s  %-6s  %8s  %8s  %-8s  %10s  %s\n", "row", "state", "hits", "visits", "flags", "last use",
                "name");
    std::set<std::string> held;
    uint32_t rows = fn.ZAN_ReportTable_Rows(table);
    for (uint32_t r = 0; r < rows; ++r) {
        ZanTableRow row;
        if (!fn.ZAN_ReportTable_GetRow(table, r, &row)) continue;
        char flags[16], lastUse[16];
        std::snprintf(flags, sizeof flags, "0x%" PRIx32, row.flags);
        if (row.state == ZAN_TABLE_ROW_FREE || row.lastUse == UINT32_MAX)
            std::snprintf(lastUse, sizeof lastUse, "-");
        else
            std::snprintf(lastUse, sizeof lastUse, "%" PRIu32, row.lastUse);
        std::printf("%5" PRIu32 "  %-6s  %8" PRIu32 "  %8" PRIu32 "  %-8s  %10s  %s\n", r, StateText(row.state),
                    row.hits, row.visits, flags, lastUse, row.name ? row.name : "-");
        if (row.name && row.state != ZAN_TABLE_ROW_OTHERS && row.state != ZAN_TABLE_ROW_FREE) held.insert(row.name);
    }
    // After a sort the rows stand in report order and the index names the
    // places they had before.
    if (!sorted) {
        std::printf("sorted index:");
        uint32_t entries = fn.ZAN_ReportTable_IndexCount(table);
        for (uint32_t i = 0; i < entries; ++i) std::printf(" %" PRId32, fn.ZAN_ReportTable_IndexEntry(table, i));
        std::printf("\n");
    }
    // A name no row holds any more was merged into "Others" (names are
    // compared as the table compares them, without regard to case).
    std::set<std::string> merged;
    auto fold = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return text;
    };
    std::set<std::string> heldFolded;
    for (const std::string& name : held) heldFolded.insert(fold(name));
    std::vector<std::string> mergedNames;
    for (const Hit& hit : hits)
        if (!heldFolded.count(fold(hit.name)) && merged.insert(fold(hit.name)).second) mergedNames.push_back(hit.name);
    if (!mergedNames.empty()) {
        std::printf("merged into Others:");
        for (const std::string& name : mergedNames) std::printf(" %s", name.c_str());
        std::printf("\n");
    }
}

int Count(const std::vector<std::string>& args) {
    uint32_t cacheSeconds = 0, topLimit = 500;
    CommandLine line;
    if (!ReadCheckedCommandLine("table", std::vector<std::string>(args.begin() + 1, args.end()), &line))
        return UsageError("table");
    for (const std::string& value : line.Values("--cache-seconds"))
        if (!ParseUnsigned(value, &cacheSeconds)) return UsageError("table");
    for (const std::string& value : line.Values("--top-limit"))
        if (!ParseUnsigned(value, &topLimit)) return UsageError("table");
    const std::string stored = line.Value("--stored");
    const bool stream = line.Has("--stream");
    uint32_t sortKey = 0;
    const bool sort = line.Has("--sort");
    for (const std::string& value : line.Values("--sort"))
        if (!ParseUnsigned(value, &sortKey) || sortKey > 12 || sortKey == 4) return UsageError("table");
    // The stored form is the web engine's; a sort is the stream report's.
    if ((stream && !stored.empty()) || (sort && !stream)) return UsageError("table");
    // FILE, the one argument (an empty word before it is passed over).
    std::string file;
    for (const std::string& argument : line.arguments()) {
        if (!file.empty()) return UsageError("table");
        file = argument;
    }
    if (file.empty()) return UsageError("table");

    std::vector<Hit> hits;
    if (!ReadHits(file, &hits)) {
        std::fprintf(stderr, "quorvane table: cannot read %s\n", file.c_str());
        return 1;
    }
    const char* engineName = stream ? kStreamEngine : kWebEngine;
    EngineLibrary engine(engineName);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane table: cannot use the %s engine: %s\n", engineName, engine.error().c_str());
        return 1;
    }
    const EngineExports& fn = engine.exports();
    ZanReportTable* table = fn.ZAN_ReportTable_New(cacheSeconds, topLimit);
    if (!table) {
        std::fprintf(stderr, "quorvane table: out of memory\n");
        return 1;
    }
    int status = 0;
    for (const Hit& hit : hits) {
        if (!fn.ZAN_ReportTable_CountHit(table, hit.name.c_str(), hit.time)) {
            std::fprintf(stderr, "quorvane table: cannot count %s at %" PRIu32 "\n", hit.name.c_str(), hit.time);
            status = 1;
            break;
        }
    }
    if (cacheSeconds)
        std::printf("%zu hits counted into a table with a cache of %" PRIu32 " seconds and a top limit of %" PRIu32
                    "\n",
                    hits.size(), cacheSeconds, topLimit);
    else
        std::printf("%zu hits counted into a table without cache\n", hits.size());
    if (sort) {
        fn.ZAN_ReportTable_Sort(table, static_cast<int32_t>(sortKey));
        std::printf("sorted by key %" PRIu32 "\n", sortKey);
    }
    PrintTable(fn, table, hits, sort);

    if (status == 0 && !stored.empty()) {
        ZanReportTable* back = nullptr;
        if (!fn.ZAN_ReportTable_Save(table, stored.c_str())) {
            std::fprintf(stderr, "quorvane table: cannot write %s\n", stored.c_str());
            status = 1;
        } else if (!(back = fn.ZAN_ReportTable_Load(stored.c_str(), cacheSeconds, topLimit))) {
            std::fprintf(stderr, "quorvane table: %s does not read back as a stored table\n", stored.c_str());
            status = 1;
        } else {
            std::printf("\nread back from %s:\n", stored.c_str());
            PrintTable(fn, back, hits);
            fn.ZAN_ReportTable_Free(back);
        }
    }
    fn.ZAN_ReportTable_Free(table);
    return status;
}

int RunTable(const std::vector<std::string>& args) {
    if (args.empty() || args[0] != "count") return UsageError("table");
    return Count(args);
}

}  // namespace

const std::vector<Option> kTableOptions = {
    {"--cache-seconds", "S", "rows idle for more than S seconds leave the cache (0, the default: no cache, rows are never merged)"},
    {"--top-limit", "N", "of them, up to N - 1 keep a row of their own in the top list (default 500); the others go into Others"},
    {"--stored", "OUT", "also write the table in its stored form to OUT, read it back and print the same rows again"},
    shared::kStream,
    {"--sort", "KEY", "with --stream: sort the rows by a key of the stream report (0 hits, 1 users, 2 average, 3 name, "
                      "5 wait, 6 third statistics group, 7 total clients, 8 view percent, 9 CPU, 10 quality, 11 quality "
                      "ascending, 12 packets) before printing them", "--stream"}};

QUORVANE_COMMAND("table", kUsage, "count names into a report table, show its rows and its stored form", RunTable, kTableOptions);

}  // namespace quorvane
