// The making and freeing of a run's tables that both engines share: each
// engine's TemplateTables_AllocTables and TemplateTables_FreeTables
// (analysis/TemplateTables.h) pass their own set.
#pragma once

#include <cstdint>

#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// What an engine's tables are.
struct TemplateTableSet {
    uint32_t count = 0;            // the report tables
    uint32_t visitorNumber = 0;    // the number the visitor table's rows are released by
    uint32_t carryOverNumber = 0;  // the number a carry-over visitor table's rows are released by
    // False: visitors never enter a top list, so that a name lookup in
    // their table stops at the first row of the name.
    bool visitorsMayHoldTopRows = true;
};
// Makes set.count empty report tables and the visitor table (table count
// set.count); 0 when memory runs out (nothing is kept then).
int TemplateTables_AllocTableSet(TemplateTables* block, const TemplateTableSet& set);
// Frees the rows of each table (released by its number, the visitor rows by
// set.visitorNumber), the tables and, when given, the rows of a carry-over
// visitor table (by set.carryOverNumber; the array stays the caller's), and
// clears the count and the references; with pump the host's progress
// callback runs once per row.
void TemplateTables_FreeTableSet(TemplateTables* block, const TemplateTableSet& set, SummaryTable* carryOver,
                                 bool pump);

ZAN_NAMESPACE_END
