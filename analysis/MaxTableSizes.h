// The row limits of the report tables: the module INI section
// "MaxTableSizes" holds one key per table (the table's name) with the number
// of rows at which the table stops growing; a missing or empty key means no
// limit (-1). A report run loads the limits once and keeps them for its life;
// before every hit the run marks the tables that reached their limit full,
// and a full mark stays until the next run is prepared.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "analysis/ReportTableDescriptors.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline constexpr int32_t kNoTableLimit = -1;

// The limits of a run, in table-number order.
struct MaxTableSizes {
    std::array<int32_t, kReportTableCount> limit;
    // False when no table has a limit (the usual case): the test before
    // every hit is then skipped at once.
    bool anyLimit = true;
};

// Reads the 54 limits from the module INI of the process's engine; null when
// memory runs out (the run then has no limits and no table is ever full).
std::unique_ptr<MaxTableSizes> MaxTableSizes_Load();

// The limit of one table as the module INI holds it now; -1 for no limit and
// for a table number of 54 or more.
int32_t MaxTableSizes_ReadLimit(uint32_t table);
// Writes the limit of one table: -1 writes the empty text (the default
// applies again), any other limit its decimal number. Answers the INI
// write's result (non-zero: written); 0 for a table number of 54 or more.
int32_t MaxTableSizes_WriteLimit(uint32_t table, int32_t limit);

// Marks the table full, and with TopDocuments or TopForms the tables that
// follow their rows (TopPaths, TopReversePaths, TopEntryPage, TopExit,
// TopSinglePage; TopBottom too for TopDocuments).
void MarkTableFull(uint16_t table);

// Marks full every enabled table, not full yet, with a limit, whose index
// entries (Others row included) reached its limit. entryCount(table) answers
// a table's entries. Nothing happens when limits is null. Called before the
// analysis of every hit: no allocation.
template <class EntryCount>
void ApplyMaxTableSizes(const MaxTableSizes* limits, EntryCount&& entryCount) {
    if (!limits || !limits->anyLimit) return;
    ReportTableDescriptors& descriptors = TheReportTableDescriptors();
    for (uint16_t n = 0; n < kReportTableCount; ++n) {
        const ReportTableDescriptor& d = descriptors[n];
        int32_t limit = limits->limit[n];
        if (!d.enabled || d.full || limit == kNoTableLimit) continue;
        if (static_cast<int64_t>(entryCount(n)) < limit) continue;
        MarkTableFull(n);
    }
}

ZAN_NAMESPACE_END
