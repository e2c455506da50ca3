/*
 * Reads and writes the row limit of each report table in one section of the module's ini file,
 * keyed by the table's name, with kNoTableLimit standing for a table without a limit. The load
 * takes in every table at once, while the single read and write open the file on each call and
 * hold no state. MarkTableFull is separate from the ini file: it sets the full flags in the shared
 * table descriptors.
 */
#include "analysis/MaxTableSizes.h"

#include <cstdio>
#include <initializer_list>
#include <new>
#include <string>

#include "foundation/EngineEnvironment.h"
#include "platform/ini/Ini.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char kSection[] = "MaxTableSizes";

}  // namespace

std::unique_ptr<MaxTableSizes> MaxTableSizes_Load() {
    std::unique_ptr<MaxTableSizes> limits(new (std::nothrow) MaxTableSizes);
    if (!limits) return nullptr;
    std::string ini = ModuleIniPath();
    limits->anyLimit = false;
    for (uint16_t n = 0; n < kReportTableCount; ++n) {
        limits->limit[n] = GetPrivateProfileInt(kSection, ReportTableName(n), kNoTableLimit, ini.c_str());
        // A missing entry yields kNoTableLimit, so anyLimit stays false until some table has a
        // limit of its own.
        if (limits->limit[n] != kNoTableLimit) limits->anyLimit = true;
    }
    return limits;
}

int32_t MaxTableSizes_ReadLimit(uint32_t table) {
    const char* name = ReportTableName(table);
    if (!name) return kNoTableLimit;
    return GetPrivateProfileInt(kSection, name, kNoTableLimit, ModuleIniPath().c_str());
}

int32_t MaxTableSizes_WriteLimit(uint32_t table, int32_t limit) {
    const char* name = ReportTableName(table);
    if (!name) return 0;
    char text[16] = "";
    if (limit != kNoTableLimit) std::snprintf(text, sizeof text, "%d", limit);
    return WritePrivateProfileString(kSection, name, text, ModuleIniPath().c_str());
}

void MarkTableFull(uint16_t table) {
    ReportTableDescriptors& descriptors = TheReportTableDescriptors();
    if (table >= kReportTableCount) return;
    descriptors[table].full = 1;
    if (table != TopDocuments && table != TopForms) return;
    // The pages' own tables stop taking rows, and so do the tables that
    // refer to their rows.
    for (uint16_t follower : {TopPaths, TopReversePaths, TopEntryPage, TopExit, TopSinglePage})
        descriptors[follower].full = 1;
    // A full TopDocuments thus closes seven tables, a full TopForms six.
    if (table == TopDocuments) descriptors[TopBottom].full = 1;
}

ZAN_NAMESPACE_END
