// The web engine's tables; the streaming-media engine has a form of its own.
#include "analysis/TemplateTables.h"

#include "analysis/ReportTableDescriptors.h"

ZAN_NAMESPACE_BEGIN

void TemplateTables_Reset(TemplateTables* block) { *block = TemplateTables(); }

int TemplateTables_AllocTables(TemplateTables* block) {
    SummaryTable* tables = SummaryTable_NewArray(kReportTableCount);
    if (!tables) return 0;
    SummaryTable* visitors = SummaryTable_NewArray(1);
    if (!visitors) {
        SummaryTable_DeleteArray(tables);
        return 0;
    }
    // Visitors never enter a top list (their table expires them with no
    // top limit), so a name lookup there stops at the first row of the name.
    visitors->mayHoldTopRows = false;
    block->tables = tables;
    block->visitorTable = visitors;
    block->tableCount = kReportTableCount;
    return 1;
}

void TemplateTables_FreeTables(TemplateTables* block, SummaryTable* carryOver, bool pump) {
    if (block->tables) {
        for (uint32_t n = 0; n < block->tableCount; ++n) SummaryTable_Free(&block->tables[n], n, pump);
        SummaryTable_DeleteArray(block->tables);
    }
    if (block->visitorTable) {
        SummaryTable_Free(block->visitorTable, kVisitorTableNumber, pump);
        SummaryTable_DeleteArray(block->visitorTable);
    }
    if (carryOver) SummaryTable_Free(carryOver, kCarryOverVisitorTableNumber, pump);
    block->tableCount = 0;
    block->tables = nullptr;
    block->visitorTable = nullptr;
}

ZAN_NAMESPACE_END
