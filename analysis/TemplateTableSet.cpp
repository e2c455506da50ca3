// The making and freeing of a run's tables, for either engine's set.
#include "analysis/TemplateTableSet.h"

// Makes the report tables and the visitor table as two separate arrays owned by the block, and
// later frees each table's rows before its array.
ZAN_NAMESPACE_BEGIN

int TemplateTables_AllocTableSet(TemplateTables* block, const TemplateTableSet& set) {
    SummaryTable* tables = SummaryTable_NewArray(set.count);
    if (!tables) return 0;
    SummaryTable* visitors = SummaryTable_NewArray(1);
    if (!visitors) {
        SummaryTable_DeleteArray(tables);
        return 0;
    }
    visitors->mayHoldTopRows = set.visitorsMayHoldTopRows;
    // Stored only once both arrays exist, so a failure leaves the block unchanged; earlier tables
    // must already be freed, as these stores overwrite their references.
    block->tables = tables;
    block->visitorTable = visitors;
    block->tableCount = set.count;
    return 1;
}

void TemplateTables_FreeTableSet(TemplateTables* block, const TemplateTableSet& set, SummaryTable* carryOver,
                                 bool pump) {
    if (block->tables) {
        // The bound is the block's own count, and a table's index is its release number.
        for (uint32_t n = 0; n < block->tableCount; ++n) SummaryTable_Free(&block->tables[n], n, pump);
        SummaryTable_DeleteArray(block->tables);
    }
    if (block->visitorTable) {
        SummaryTable_Free(block->visitorTable, set.visitorNumber, pump);
        SummaryTable_DeleteArray(block->visitorTable);
    }
    if (carryOver) SummaryTable_Free(carryOver, set.carryOverNumber, pump);
    block->tableCount = 0;
    // Null references make a repeated call skip both arrays.
    block->tables = nullptr;
    block->visitorTable = nullptr;
}

ZAN_NAMESPACE_END
