#include "host/TableChoice.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/ScanCommand.h"

namespace quorvane {
namespace {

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
            if (!name.empty()) {
                int32_t n = TableNumber(fn, name);
                if (n < 0) {
                    std::fprintf(stderr, "quorvane %s: no report table is named %s\n", command, name.c_str());
                    return false;
                }
                names.push_back(fn.ZAN_GetReportTableName(n));
            }
            start = end + 1;
        }
    }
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

bool ParseRangeRunOptions(const std::vector<std::string>& args, RangeRunOptions* options,
                          const std::function<bool(const std::string&)>& ownSwitch) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if (ownSwitch && ownSwitch(a))
            continue;
        else if (a == "--from" && hasValue)
            options->from = args[++i];
        else if (a == "--to" && hasValue)
            options->to = args[++i];
        else if (a == "--tables" && hasValue)
            options->tables = args[++i];
        else if (a == "--rows" && hasValue) {
            char* end = nullptr;
            options->rows = std::strtol(args[++i].c_str(), &end, 10);
            if (*end || options->rows < 0 || options->rows > 65535) return false;
        } else if (a == "--lang" && hasValue)
            options->language = args[++i];
        else
            rest.push_back(a);
    }
    std::vector<std::string> positional;
    if (!ParseProfileOptions(rest, &options->session, &positional) || positional.size() != 1) return false;
    options->profile = positional[0];
    return !options->from.empty() && !options->to.empty();
}

}  // namespace quorvane
