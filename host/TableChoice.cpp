/*
 * Turns the table options of a command line into the content list of a report. ReadRangeRunOptions
 * checks the line but keeps the table list as text; BuildTableContentList matches that text
 * against the engine's table names and appends an entry per table. An unknown table name therefore
 * shows up only in the second step, which needs the engine's exports.
 */
#include "host/TableChoice.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/ScanCommand.h"

namespace quorvane {
namespace {

// Tries the numbers from 0 until the engine returns a null name, which ends its list.
int32_t TableNumber(const EngineExports& fn, const std::string& name) {
    for (int32_t n = 0; fn.ZAN_GetReportTableName(n); ++n)
        if (strcasecmp(fn.ZAN_GetReportTableName(n), name.c_str()) == 0) return n;
    return -1;
}

}  // namespace

bool BuildTableContentList(const EngineExports& fn, const char* command, const std::string& tables, uint16_t rows,
                           std::vector<ContentListEntry>* out) {
    std::vector<std::string> names;
    if (strcasecmp(tables.c_str(), "all") == 0) {
        for (int32_t n = 0; fn.ZAN_GetReportTableName(n); ++n) names.push_back(fn.ZAN_GetReportTableName(n));
    } else {
        size_t start = 0;
        while (start <= tables.size()) {
            size_t end = tables.find(',', start);
            if (end == std::string::npos) end = tables.size();
            std::string name = tables.substr(start, end - start);
            // Empty pieces are skipped, so "A,,B" and "A,B," both give A and B.
            if (!name.empty()) {
                int32_t n = TableNumber(fn, name);
                if (n < 0) {
                    std::fprintf(stderr, "quorvane %s: no report table is named %s\n", command, name.c_str());
                    return false;
                }
                // Keeps the engine's spelling, not the user's, for the section name built below.
                names.push_back(fn.ZAN_GetReportTableName(n));
            }
            start = end + 1;
        }
    }
    // Runs after every name has been matched, so an unknown name leaves out untouched.
    for (const std::string& name : names) {
        ContentListEntry entry;
        std::memset(&entry, 0, sizeof entry);
        entry.Include = 1;
        std::snprintf(entry.ElementName, sizeof entry.ElementName, "%sBeginSection", name.c_str());
        entry.SectionKind = SECTION_KIND_TABLE;
        entry.RowLimit = rows;
        out->push_back(entry);
    }
    return true;
}

bool ReadRangeRunOptions(const CommandLine& line, RangeRunOptions* options, size_t ownArguments) {
    options->from = line.Value("--from", options->from);
    options->to = line.Value("--to", options->to);
    options->tables = line.Value("--tables", options->tables);
    if (line.Has("--rows")) {
        const std::string rows = line.Value("--rows");
        char* end = nullptr;
        options->rows = std::strtol(rows.c_str(), &end, 10);
        // The upper bound is the largest value the uint16_t rows of BuildTableContentList can
        // hold.
        if (*end || options->rows < 0 || options->rows > 65535) return false;
    }
    options->language = line.Value("--lang", options->language);
    ReadProfileOptions(line, &options->session);
    if (line.arguments().size() != 1 + ownArguments) return false;
    options->profile = line.arguments()[0];
    return !options->from.empty() && !options->to.empty();
}

}  // namespace quorvane
