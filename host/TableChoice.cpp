#include "host/TableChoice.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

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

}  // namespace quorvane
