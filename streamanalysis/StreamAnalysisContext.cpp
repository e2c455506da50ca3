// The streaming-media engine's analysis context, its TemplateTables block
// and the closing of its visits. The list of its 66 tables is analysis/
// StreamReportTables.cpp.
#include "streamanalysis/StreamAnalysisContext.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <new>

#include "analysis/HandedInVisits.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/RunTempFiles.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTableSet.h"
#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The engine's own visit closer: the visit's exit page is counted.
class ExitPageCloser final : public VisitCloser {
public:
    void Close(AnalysisContextBase* context, NameTableItem* visitor) const override {
        CountVisitExitPage(static_cast<AnalysisContext*>(context), visitor);
    }
};
constexpr ExitPageCloser kExitPageCloser;
// The closer of an update's run, over the engine's own.
constexpr UpdateVisitCloser kUpdateVisitCloser{&kExitPageCloser};

// The 66 report tables; the visitor rows and a carry-over table's are
// released by the visitor table's number.
constexpr TemplateTableSet kStreamTables{StreamTable::kCount, StreamTable::kVisitors, StreamTable::kVisitors, true};

// Where an exit page's row was last found, at a place picked by the page's
// length and last bytes: a site's visits end on a few dozen pages, and a
// row tried at its place costs far less than a lookup by name. A place that
// no longer holds the page only sends it to the lookup.
struct ExitPlaces {
    static constexpr size_t kCount = 64;
    ExitPlaces() { std::fill(std::begin(places), std::end(places), -1); }
    int32_t places[kCount];
};

size_t ExitPlaceOf(const char* page, size_t length) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, page + (length >= 8 ? length - 8 : 0), length >= 8 ? 8 : length);
    return static_cast<size_t>(((bytes ^ length) * 0x9E3779B97F4A7C15u) >> 58);
}

}  // namespace

void CloseVisitsAsUpdate(AnalysisContextBase* context) {
    if (context) context->visitCloser = &kUpdateVisitCloser;
}

void TemplateTables_Reset(TemplateTables* block) { *block = TemplateTables{}; }

int TemplateTables_NewDescriptors(TemplateTables* block) {
    SummaryTable* tables = SummaryTable_NewArray(StreamTable::kCount);
    if (!tables) return 0;
    block->tables = tables;
    block->tableCount = StreamTable::kCount;
    return 1;
}

int TemplateTables_NewVisitorDescriptor(TemplateTables* block) {
    SummaryTable* visitors = SummaryTable_NewArray(1);
    if (!visitors) return 0;
    block->visitorTable = visitors;
    return 1;
}

int TemplateTables_AllocTables(TemplateTables* block) { return TemplateTables_AllocTableSet(block, kStreamTables); }

void TemplateTables_FreeTables(TemplateTables* block, SummaryTable* carryOver, bool pump) {
    TemplateTables_FreeTableSet(block, kStreamTables, carryOver, pump);
}

AnalysisContext::AnalysisContext() : AnalysisContextBase(kAnalysisContextSize, &kExitPageCloser) {}

AnalysisContext::~AnalysisContext() {
    CompanyFile_Close(this);
    RemoveRunTempFiles(this);
    if (templateTables.tables || templateTables.visitorTable) TemplateTables_FreeTables(&templateTables);
}

AnalysisContext* AnalysisContext_New() { return new (std::nothrow) AnalysisContext; }

void AnalysisContext_FreeContents(AnalysisContext* context, bool removeTempFile) {
    if (!context) return;
    context->documentTypes.clear();
    context->downloadTypes.clear();
    context->usDomains.clear();
    context->fetchTitleTypes.clear();
    context->orgTypes.clear();
    context->adEntries.clear();
    context->intranetEntries.clear();
    context->defaultPages.reset();
    CompanyFile_Close(context);
    if (removeTempFile)
        RemoveRunTempFiles(context);
    else
        context->ownsTempFiles = false;
}

void AnalysisContext_Free(AnalysisContext* context) {
    if (!context) return;
    AnalysisContext_FreeContents(context, true);
    TemplateTables_FreeTables(&context->templateTables);
    delete context;
}

int ReportRun_DestroyAnalysis(ReportRun* run) {
    if (!run) return 1;
    ReportRun_FreeStrings(run);
    AnalysisContext_Free(run->analysis);
    run->analysis = nullptr;
    return 1;
}

uint32_t StreamSlotOfTime(const AnalysisContext* context, uint32_t time) {
    if (!context) return 0;
    if (context->calendarSlots == 1 || context->calendarSlots == 2) {
        // By day of the month or by month of the year (GMT).
        std::time_t t = static_cast<std::time_t>(time);
        std::tm parts{};
        gmtime_r(&t, &parts);
        return static_cast<uint32_t>(context->calendarSlots == 1 ? parts.tm_mday - 1 : parts.tm_mon);
    }
    if (context->slotCount == 0 || context->slotLength == 0) return 0;
    uint64_t span = uint64_t{context->slotCount} * context->slotLength;
    uint64_t offset = (uint64_t{time} + span * 4 - context->startTime % span) % span;  // never negative
    uint32_t slot = static_cast<uint32_t>(offset / context->slotLength);
    return slot < 32 ? slot : 31;
}

void CountVisitExitPage(AnalysisContext* context, NameTableItem* visitor) {
    if (!context || !visitor || visitor->isOther || visitor->isFree) return;
    const char* lastPage = visitor->texts[kVisitLastPage];
    if (!lastPage || !*lastPage) return;
    TemplateTables& block = context->templateTables;
    if (!block.tables) return;
    SummaryTable* exits = &block.tables[StreamTable::TopExit];
    const TableNameKey page{lastPage, static_cast<uint32_t>(std::strlen(lastPage)), 0};
    int32_t& place = TheEngine().State<ExitPlaces>().places[ExitPlaceOf(page.text, page.length)];
    uint32_t found = 0;
    if (SummaryTable_RowAtPlace(exits, static_cast<size_t>(place), page)) {
        found = static_cast<uint32_t>(place) + 1;
    } else {
        found = SummaryTable_FindOrAddName(exits, lastPage);
        if (!found) return;
        place = static_cast<int32_t>(found - 1);
    }
    // The exit table has rows now: its report section stays.
    TheStreamTables()[StreamTable::TopExit].untouched = 0;
    NameTableItem* row = SummaryTable_Row(exits, found - 1);
    uint32_t slot = StreamSlotOfTime(context, visitor->lastPageTime);
    NameTableItem_CountSlotHit(row, slot);
    NameTableItem_CountSlotVisit(row, slot);
}

void CloseAllVisits(AnalysisContext* context) {
    if (!context || !context->templateTables.visitorTable) return;
    SummaryTable* visitors = context->templateTables.visitorTable;
    // Counting adds rows to TopExit only, never to the visitor table.
    for (NameTableItem* row : visitors->items) CountVisitExitPage(context, row);
}

void ReportRun_FreeStrings(ReportRun* run) {
    if (run && run->analysis) run->analysis->reportStrings.reset();
}

ZAN_NAMESPACE_END
