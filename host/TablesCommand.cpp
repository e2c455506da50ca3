// quorvane tables: lists the web engine's 54 report tables by number and
// name with the row limit each has in the "MaxTableSizes" section of the
// module INI ("none": the table grows without limit). With --set-limit TABLE
// LIMIT it writes one table's limit first (TABLE is a name in any case, or a
// number; a LIMIT of -1 empties the key, so the table has no limit again).
// --app names the application folder (default: the engine's own folder).
//
// Exit status: 0 done, 1 when the engine cannot be used or the INI cannot be
// written, 2 for a usage error (an unknown table included).
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommandOptions.h"
#include "host/EngineSession.h"
#include "host/EngineLibrary.h"
#include "host/SharedOptions.h"
#include "zanthor/Environment.h"
#include "zanthor/ReportTables.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = "[--app DIR] [--set-limit TABLE LIMIT]";

// A decimal number that fits 32 bits, or false.
bool ParseNumber(const std::string& text, long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (*end || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    *out = value;
    return true;
}

// The table named (any case) or numbered by text, or -1.
int32_t FindTable(const EngineExports& fn, const std::string& text) {
    long number;
    if (ParseNumber(text, &number)) return fn.ZAN_GetReportTableName(static_cast<int32_t>(number)) ? static_cast<int32_t>(number) : -1;
    for (int32_t n = 0; n < ZAN_REPORT_TABLE_COUNT; ++n) {
        const char* name = fn.ZAN_GetReportTableName(n);
        if (name && strcasecmp(name, text.c_str()) == 0) return n;
    }
    return -1;
}

std::string LimitText(int32_t limit) { return limit == -1 ? "none" : std::to_string(limit); }

int RunTables(const std::vector<std::string>& args) {
    EngineSession::Options options;
    options.network = false;
    CommandLine line;
    if (!ReadCheckedCommandLine("tables", args, &line) || !line.arguments().empty()) return UsageError("tables");
    options.applicationFolder = line.Value("--app");
    const bool set = line.Has("--set-limit");
    const std::string table = line.Value("--set-limit"), limit = line.Second("--set-limit");

    EngineLibrary engine(kWebEngine);
    const EngineExports& fn = engine.exports();
    auto session = OpenSession("tables", engine, options);
    if (!session) return 1;
    char ini[260];
    fn.ZAN_GetIniFilePath(1, ini);

    if (set) {
        int32_t number = FindTable(fn, table);
        long value;
        if (number < 0) {
            std::fprintf(stderr, "quorvane tables: no report table %s (see quorvane tables)\n", table.c_str());
            return 2;
        }
        if (!ParseNumber(limit, &value) || value < -1) {
            std::fprintf(stderr, "quorvane tables: the limit must be a number of rows, or -1 for none\n");
            return 2;
        }
        if (!fn.MaxTableSizes_SetLimit(number, static_cast<int32_t>(value))) {
            std::fprintf(stderr, "quorvane tables: cannot write [MaxTableSizes] %s in %s\n", fn.ZAN_GetReportTableName(number), ini);
            return 1;
        }
        std::printf("%s: limit %s written to [MaxTableSizes] in %s\n", fn.ZAN_GetReportTableName(number),
                    LimitText(fn.MaxTableSizes_GetLimit(number)).c_str(), ini);
        return 0;
    }

    std::printf("report tables of %s, limits from [MaxTableSizes] in %s\n", kWebEngine, ini);
    std::printf("%3s  %-32s  %s\n", "n", "table", "limit");
    for (int32_t n = 0; n < ZAN_REPORT_TABLE_COUNT; ++n)
        std::printf("%3d  %-32s  %s\n", n, fn.ZAN_GetReportTableName(n), LimitText(fn.MaxTableSizes_GetLimit(n)).c_str());
    return 0;
}

}  // namespace

const std::vector<Option> kTablesOptions = {
    shared::kApp,
    {"--set-limit", "TABLE", "first write the row limit of TABLE (a name in any case, or a number): LIMIT rows, -1 for none", nullptr, nullptr, "LIMIT"}};

QUORVANE_COMMAND("tables", kUsage, "list the report tables with their row limits, or set a limit", RunTables, kTablesOptions);

}  // namespace quorvane
