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

int TemplateTables_AllocTables(TemplateTables* block) { return TemplateTables_AllocTableSet(block, kWebTables); }

void TemplateTables_FreeTables(TemplateTables* block, SummaryTable* carryOver, bool pump) {
    TemplateTables_FreeTableSet(block, kWebTables, carryOver, pump);
}

ZAN_NAMESPACE_END
