// The web engine's per-hit analysis; the streaming-media engine keeps its
// own.
#include "webanalysis/HitAnalysis.h"

#include <time.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "webanalysis/AnalysisContext.h"
#include "analysis/HitFilters.h"
#include "analysis/HitSteps.h"
#include "analysis/MaxTableSizes.h"
#include "analysis/MonthSlots.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "analysis/TimeSlots.h"
#include "analysis/CompanyDatabase.h"
#include "analysis/SearchEngines.h"
#include "webanalysis/AccumulatorSupport.h"
#include "webanalysis/TableAccumulators.h"
#include "webanalysis/VisitClosing.h"
#include "foundation/StringHelpers.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Log formats of the referrer and agent logs, and the run's format before
// its first hit.
constexpr uint16_t kReferrerLogFormat = 7;
constexpr uint16_t kAgentLogFormat = 8;
constexpr uint16_t kAnyLogFormat = 1;

// Room for the label of a missing page and its referrer.
constexpr size_t kMissingPageLabelSize = 1562;

bool Enabled(const ReportTableDescriptors& d, uint16_t table) { return d[table].enabled != 0; }
bool Open(const ReportTableDescriptors& d, uint16_t table) { return d[table].enabled && !d[table].full; }

const ServerList* ServersOf(const ReportRun* run) { return run && run->profile ? &run->profile->Servers : nullptr; }

// The status codes with a counter of their own, and the table of each.
struct StatusCounter {
    uint32_t status;
    uint32_t TemplateTables::*counter;
    uint16_t table;
};
constexpr StatusCounter kStatusCounters[] = {
    {500, &TemplateTables::status500Count, TopServerErrors}, {501, &TemplateTables::status501Count, TopServerErrors},
    {502, &TemplateTables::status502Count, TopServerErrors}, {503, &TemplateTables::status503Count, TopServerErrors},
    {400, &TemplateTables::status400Count, TopClientErrors}, {401, &TemplateTables::status401Count, TopClientErrors},
    {402, &TemplateTables::status402Count, TopClientErrors}, {403, &TemplateTables::status403Count, TopClientErrors},
    {404, &TemplateTables::status404Count, TopClientErrors},
};

// Counts a hit (no visit) and a hit of its log source into an error row;
// 0 when there is no row (memory ran out) or memory runs out.
int CountErrorRow(NameTableItem* row, const ZanRecord* record, uint32_t slot, const ServerList* servers) {
    if (!row) return 0;
    NameTableItem_CountHit(row, slot);
    return servers ? NameTableItem_CountPerServer(row, record->wServer, servers) : 1;
}

// A failed hit: its status counter, then its row in TopServerErrors or
// TopClientErrors, and a 404 in Top404Errors.
int CountFailedHit(ReportRun* run, AnalysisContext* context, const ZanRecord* record, uint32_t slot) {
    TemplateTables& block = context->templateTables;
    ReportTableDescriptors& d = TheReportTableDescriptors();
    const ServerList* servers = ServersOf(run);
    uint16_t table = TopClientErrors;
    for (const StatusCounter& known : kStatusCounters) {
        if (known.status != record->dwStatus) continue;
        ++(block.*known.counter);
        table = known.table;
        break;
    }
    if (!block.tables) return 1;
    if (Open(d, table)) {
        // The vocabulary's text of the status; any other status gets the
        // "undefined" text with its number put in.
        std::string other;
        const char* name;
        int status = static_cast<int>(record->dwStatus);
        if (!context->reportStrings) {
            other = std::to_string(status);
            name = other.c_str();
        } else if (size_t position = ReturnCodePositionOf(status); position != kReturnCodeOther) {
            name = context->reportStrings->returnCodes[position].c_str();
        } else {
            other = ReturnCodeText(*context->reportStrings, status);
            name = other.c_str();
        }
        // Mostly the row of the status met last: found first where the
        // table's last row was.
        if (!CountErrorRow(accumulate::Row(context, table, name).row, record, slot, servers)) return 0;
        d[table].empty = 0;
    }
    if (record->dwStatus == 404 && Open(d, Top404Errors)) {
        char label[kMissingPageLabelSize];
        FormatURLReferrerLabel(record->lpszURLPath, record->lpszReferrer, label, sizeof label);
        if (!CountErrorRow(accumulate::Row(&block.tables[Top404Errors], label).row, record, slot, servers)) return 0;
        d[Top404Errors].empty = 0;
    }
    return 1;
}

// TopBandwidth: the hit (and a new visit) on the row of its log source, and
// its bytes per slot unless it was answered from a cache.
int CountBandwidth(ReportTableDescriptors& d, ReportRun* run, AnalysisContext* context, const ZanRecord* record,
                   uint32_t slot, int newVisitor) {
    const ServerList* servers = ServersOf(run);
    if (!servers || !context->templateTables.tables) return 1;
    // The source's name is read where the list holds it (cut to its room,
    // as a copy of it would be), not copied out for every hit.
    const ServerInfo* source = ServerList_Get(servers, record->wServer);
    const char* name = source ? source->Name : "";
    constexpr size_t kRoom = sizeof source->Name - 1;
    SummaryTable* table = &context->templateTables.tables[TopBandwidth];
    // The rows are made as the log sources first appear, so the source's
    // number is where its row usually is: taken when a live, non-top row of
    // that very name is there, else looked up by name. The row's name is
    // compared over its length with the list's room, which holds every byte
    // read: a shorter name ends where the row's goes on (a row's name holds
    // no zero byte), so the source's name is not measured.
    NameTableItem* row = nullptr;
    if (source && record->wServer < table->items.size()) {
        NameTableItem* at = table->items[record->wServer];
        if (at && at->indexed && !at->isFree && !at->isTop && !at->isOther && at->name && at->nameLength <= kRoom &&
            (at->nameLength == kRoom || name[at->nameLength] == '\0') && SameBytes(at->name, name, at->nameLength))
            row = at;
    }
    if (!row) {
        TableNameKey key{name, static_cast<uint32_t>(source ? strnlen(name, kRoom) : 0), 0};
        key.hash = TableNameHash(key.text, key.length);
        uint32_t found = SummaryTable_FindOrAddNameKey(table, key);
        if (!found) return 0;
        row = table->items[found - 1];
    }
    NameTableItem_CountHitAndVisit(row, slot, newVisitor != 0);
    if (record->dwStatus != 304 && record->dwBytes != 0) {
        double* bytes = NameTableItem_SlotBytes(row);
        if (!bytes) return 0;
        bytes[slot] += record->dwBytes;
        row->bytes += record->dwBytes;
    }
    d[TopBandwidth].empty = 0;
    return 1;
}

// The visitor of a successful hit: found in the carry-over table, else in
// the visitor table (after its idle visitors were expired), else inserted
// as a new visit into the table ChooseVisitorTable picks; hit.newVisitor
// tells which, and the hit keeps the host's and the alias's keys. Null when
// memory runs out.
NameTableItem* FindVisitor(AnalysisContext* context, const ZanRecord* record, HitAnalysis& hit) {
    TemplateTables& block = context->templateTables;
    const char* key = record->szHost;
    const char* alias = record->szSessionId[0] ? record->szSessionId : record->lpszCookie ? record->lpszCookie : "";
    uint32_t time = record->tTime;
    uint32_t timeout = context->cachedTime;
    SummaryTable* carryOver = context->carryOverVisitorTable.get();
    SummaryTable* table = nullptr;
    uint32_t flags = 0;
    uint32_t found = 0;
    // The host and the alias are measured and hashed once for every table,
    // the hit's later tables included.
    TableNameKey& keyKey = hit.hostKey;
    TableNameKey& aliasKey = hit.aliasKey;
    keyKey = MakeTableNameKey(key);
    aliasKey = alias[0] ? MakeTableNameKey(alias) : TableNameKey{alias, 0, 0};
    hit.keyed = true;
    if (carryOver) {
        SummaryTable_DropIdleItems(context, carryOver, time, timeout);
        found = SummaryTable_FindKey(carryOver, keyKey, &aliasKey, &flags);
        if (found) table = carryOver;
    }
    if (!found) {
        if (!SummaryTable_ExpireItems(kTableModeVisitors, context, block.visitorTable, time, timeout, 0, 0))
            return nullptr;
        flags = 0;
        found = SummaryTable_FindKey(block.visitorTable, keyKey, &aliasKey, &flags);
        if (found) table = block.visitorTable;
    }
    if (found) {
        SummaryTable_TouchItem(table, static_cast<int32_t>(found - 1), true, time);
    } else {
        table = ChooseVisitorTable(record, block.visitorTable, carryOver, time, timeout);
        flags = 0;
        found = SummaryTable_InsertKey(table, keyKey, &aliasKey, time, true, &flags);
        if (!found) return nullptr;
    }
    hit.newVisitor = (flags & kLookupNewRow) ? 1 : 0;
    NameTableItem* visitor = table->items[found - 1];
    // A new visitor is followed by the run's attachment that follows
    // visitors (the commerce analysis), when it has one.
    if (hit.newVisitor) {
        NameTableItem_FreeVisitorState(visitor);
        visitor->visitorState = AnalysisContext_NewVisitorState(context);
    }
    return visitor;
}

// The context's description of the hit being analysed, made with its first
// hit; null when memory runs out.
HitAnalysis* ContextHitAnalysis(AnalysisContext* context) {
    if (!context->hitAnalysis) [[unlikely]]
        context->hitAnalysis.reset(new (std::nothrow) HitAnalysis);
    return context->hitAnalysis.get();
}


// TimeSlotOfTime with the realtime month mode already read.
uint32_t SlotOfTimeIn(const AnalysisContext* context, uint32_t time, MonthMode mode) {
    if (!context || context->slotCount == 0 || context->slotLength == 0) return 0;
    // In a month mode the slot is the calendar month of the realtime range.
    switch (mode) {
        case MonthMode::kTwelve: return MonthSlotOfTime(time);
        case MonthMode::kTwentyFour: return MonthSlotOfTime24(time);
        case MonthMode::kNone: break;
    }
    return EvenSlotOfTime(context->firstSlotStart, context->slotCount, context->slotLength, time);
}

}  // namespace

uint32_t TimeSlotOfTime(const AnalysisContext* context, uint32_t time) {
    return SlotOfTimeIn(context, time, RealtimeMonthMode());
}

uint32_t SecondsSinceMidnight(uint32_t time) { return time % kDaySeconds; }

SummaryTable* ChooseVisitorTable(const ZanRecord* record, SummaryTable* visitorTable, SummaryTable* carryOverTable,
                                 uint32_t time, uint32_t timeout) {
    if (carryOverTable && record->fIncremental && timeout >= SecondsSinceMidnight(time)) return carryOverTable;
    return visitorTable;
}

void CountTotals(TemplateTables* block, const ZanRecord* record, uint32_t slot) {
    if (record->wMethod == REC_METHOD_OTHER) ++block->otherMethodBySlot[slot];
    if (record->bSuccess == 1) ++block->dayHits;
    ++block->hitsBySlot[slot];
    if (record->dwStatus == 304)
        ++block->cachedHitsBySlot[slot];
    else if (record->bSuccess == 1)
        block->bytesBySlot[slot] += record->dwBytes;
    else
        ++block->failedHitsBySlot[slot];
}

int AnalyzeRunRecord(ReportRun* run, ZanRecord* record) {
    if (!run || !run->analysis) return 0;
    return AnalyzeRecord(run, run->analysis, record);
}

int AnalyzeRecord(ReportRun* run, AnalysisContext* context, ZanRecord* record) {
    if (!context || !record) return 0;
    if (auto characterize = TheHitSteps().characterizeRecord; characterize && characterize(record)) return 1;
    if (!record->fParsed) return 1;
    TemplateTables& block = context->templateTables;
    ReportTableDescriptors& d = TheReportTableDescriptors();

    // The limits, then the slot: a hit before the first slot is not counted.
    if (run && block.tables)
        ApplyMaxTableSizes(run->tableLimits.get(), [&](uint16_t n) { return block.tables[n].count; });
    const MonthMode monthMode = RealtimeMonthMode();
    if (monthMode == MonthMode::kNone && record->tTime < context->firstSlotStart) return 1;
    uint32_t slot = SlotOfTimeIn(context, record->tTime, monthMode);

    // Referrer and agent logs are analysed only while the run reads no
    // other kind of log.
    if (record->wLogFormat == kReferrerLogFormat) {
        if (context->runLogFormat != kAnyLogFormat && context->runLogFormat != kReferrerLogFormat) return 1;
        context->runLogFormat = kReferrerLogFormat;
        d[TopReferers].enabled = 1;
        d[TopReferingSites].enabled = 1;
    } else if (record->wLogFormat == kAgentLogFormat) {
        if (context->runLogFormat != kAnyLogFormat && context->runLogFormat != kAgentLogFormat) return 1;
        context->runLogFormat = kAgentLogFormat;
        for (uint16_t table : {TopBrowsers, TopPlatforms, TopSpiders, TopNetscape, TopExplorer}) d[table].enabled = 1;
    } else {
        context->runLogFormat = record->wLogFormat;
    }

    // One description of the hit for every step, reused from hit to hit so
    // that its texts keep their storage.
    HitAnalysis* described = ContextHitAnalysis(context);
    if (!described) return 0;
    HitAnalysis& hit = *described;
    hit.run = run;
    hit.descriptors = &d;
    hit.context = context;
    hit.record = record;
    hit.slot = slot;
    hit.visitor = nullptr;
    hit.newVisitor = 0;
    hit.keyed = false;
    hit.intranetCompany.clear();
    hit.companyLooked = false;
    // Only a lookup that found the domain leaves company texts.
    if (hit.companyFound) {
        hit.company.company.clear();
        hit.company.city.clear();
        hit.company.state.clear();
        hit.company.country.clear();
    }
    hit.companyFound = false;
    hit.referringSiteRow = -1;
    hit.referrerStop = nullptr;

    if (!AdvanceDayRecordStep(hit)) return 0;

    bool success = record->bSuccess == 1;
    if (success && block.visitorTable) {
        NameTableItem* visitor = FindVisitor(context, record, hit);
        if (!visitor) return 0;
        if (hit.newVisitor || record->wLogFormat == kReferrerLogFormat) {
            if (run && !Filters_PassVisit(run, record)) {
                visitor->flags |= kRowFailedVisitFilters;
                return 1;
            }
            ++block.dayVisits;
            ++block.visitsBySlot[slot];
        } else if (visitor->flags & kRowFailedVisitFilters) {
            return 1;  // every later hit of an excluded visit is ignored
        }
        hit.visitor = visitor;
        NameTableItem_CountHit(visitor, slot);
        visitor->bytes += record->dwBytes;
        if (record->lpszCookie && record->lpszCookie[0]) {
            visitor->flags |= kRowSentCookie;
            if (hit.newVisitor) visitor->flags |= kRowFirstHitCookie;
        }
        // The run's attachments see the hit once its visitor row is known
        // and before the visitor tracking (the query analysis may re-class
        // it as a form).
        for (auto& attachment : context->attachments)
            if (attachment && !attachment->Hit(hit)) return 0;
        if (!VisitorTrackingStep(hit)) return 0;
    }

    if (success && Enabled(d, TopBandwidth) && !CountBandwidth(d, run, context, record, slot, hit.newVisitor)) return 0;
    if (!success && !CountFailedHit(run, context, record, slot)) return 0;

    if (success && (Enabled(d, TopSearchKeywords) || Enabled(d, TopSearchKeyPhrases) || Enabled(d, TopSearchEngines) ||
                    Enabled(d, TopSearchEnginesKeyPhraseDetail))) {
        if (!SearchKeywordsStep(hit) || !SearchPhraseStep(hit)) return 0;
    }
    if (!IntranetMatchStep(hit)) return 0;
    // The lookup asks itself whether a table wants the company.
    if (hit.newVisitor && !CompanyLookupStep(hit)) return 0;

    CountTotals(&block, record, slot);
    if (record->wMethod == REC_METHOD_OTHER) return 1;

    if (success && !SuccessfulHitTablesStep(hit)) return 0;
    if (record->dwHitClass & REC_FORM) {
        if (!FormsStep(hit)) return 0;
        if (hit.visitor) hit.visitor->flags |= kRowCountedPage;
    }
    return 1;
}

ZAN_NAMESPACE_END
