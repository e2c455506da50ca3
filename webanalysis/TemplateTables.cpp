// The web engine's tables; the streaming-media engine has a form of its own
// (both make and free them through analysis/TemplateTableSet.cpp).
#include "analysis/TemplateTables.h"

#include "analysis/ReportTableDescriptors.h"
#include "analysis/TemplateTableSet.h"

ZAN_NAMESPACE_BEGIN

void TemplateTables_Reset(TemplateTables* block) { *block = TemplateTables(); }

namespace {

// Visitors never enter a top list (their table expires them with no top
// limit), so a name lookup there stops at the first row of the name.
constexpr TemplateTableSet kWebTables{kReportTableCount, kVisitorTableNumber, kCarryOverVisitorTableNumber, false};

}  // namespace

int TemplateTables_AllocTables(TemplateTables* block) {
    if (!TemplateTables_AllocTableSet(block, kWebTables)) return 0;
    // A row per host (or alias) of the run, nearly one per line when most
    // lines bring a new visitor: its rows count hits and visits and keep
    // the last hit's time, and need none of the extra fields.
    block->tables[VisitorTracking].shortRows = true;
    return 1;
}

void TemplateTables_FreeTables(TemplateTables* block, SummaryTable* carryOver, bool pump) {
    TemplateTables_FreeTableSet(block, kWebTables, carryOver, pump);
}

ZAN_NAMESPACE_END
