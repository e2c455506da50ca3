// The web engine's end-of-run sort; the streaming-media engine sorts its own
// tables.
#include "webanalysis/TableSorting.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStrings.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "analysis/TableNameOrder.h"
#include "analysis/TemplateTables.h"
#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "platform/ini/Ini.h"

// Reorders the rows of report tables by swapping or sorting the row pointers in each item array,
// and switches tables on or off through the shared descriptors. Each sort first gathers the live
// rows, then picks either a selection over a separate array of keys or a full stable sort.
// SortAllTables drives a run: whatever needs creation order (dump, snapshots, row numbers) comes
// first, then the sorts, with row counts taken from the descriptors. ApplyBigTableCutoff moves no
// rows; it only reads the tables and sets the descriptors' enabled and empty fields.
ZAN_NAMESPACE_BEGIN

namespace {

// Above this many rows, SortTopRows and SortBottomRows sort fully.
constexpr uint32_t kSelectionLimit = 200;
constexpr int kDefaultBigTableCutoff = 10000;
constexpr size_t kTablesToDumpSize = 1024;

// A key not listed here, kSortByName included, falls back to hits.
uint32_t KeyOf(const NameTableItem* row, int key) {
    switch (key) {
        case kSortByVisits: return row->visits;
        case kSortByAverageTime: {
            const uint32_t seconds = NameTableItem_ViewSeconds(row), views = NameTableItem_ViewCount(row);
            // Whole seconds, rounded down: 100 seconds over 4 views give 25, 7 over 2 give 3. The
            // test for 0 views also prevents a division by zero.
            return seconds != 0 && views != 0 ? seconds / views : 0;
        }
        default: return row->hits;
    }
}

// Name order: case-insensitive ascending, rows without a name last.
bool NameBefore(const NameTableItem* a, const NameTableItem* b) {
    // Two nameless rows compare as equal. Answering true for both directions would break the
    // strict ordering std::stable_sort requires.
    if (!a->name || !b->name) return a->name && !b->name;
    return CompareTableNames(a->name, b->name) < 0;
}

// The smaller of the two counts, so that a loop up to it stays inside items. Positions below it
// are exactly the live rows only after GatherLiveRows.
uint32_t LiveCount(const SummaryTable* table) {
    return static_cast<uint32_t>(std::min<size_t>(table->count, table->items.size()));
}

// Moves the free rows behind the live rows, each group in its order, so
// that the live rows are exactly the positions below count.
void GatherLiveRows(SummaryTable* table) {
    // freeCount is not reset here, so nested calls partition again; that changes nothing once the
    // free rows are at the back.
    if (table->freeCount == 0) return;
    std::stable_partition(table->items.begin(), table->items.end(),
                          [](const NameTableItem* row) { return !row->isFree; });
}

// Stable full sort of positions first .. last - 1.
void SortRange(SummaryTable* table, int key, uint32_t first, uint32_t last) {
    // Compares with first + 1 rather than last - 1, which would wrap around when last is 0.
    if (last <= first + 1) return;
    auto begin = table->items.begin() + first;
    auto end = table->items.begin() + last;
    try {
        if (key == kSortByName)
            std::stable_sort(begin, end, NameBefore);
        else
            std::stable_sort(begin, end, [key](const NameTableItem* a, const NameTableItem* b) {
                // Strictly greater: equal keys answer false both ways, so the stable sort leaves
                // ties in their order.
                return KeyOf(a, key) > KeyOf(b, key);
            });
    } catch (const std::bad_alloc&) {
        // The table keeps its order.
    }
}

// The selection loops compare keys and never look at the rows again, so both arrays must move in
// step.
void SwapRows(SummaryTable* table, std::vector<uint32_t>& keys, size_t a, size_t b) {
    std::swap(table->items[a], table->items[b]);
    std::swap(keys[a], keys[b]);
}

// The keys of the live rows, or an empty array when memory is short.
std::vector<uint32_t> Keys(const SummaryTable* table, int key, uint32_t live) {
    // Callers ask only with live above 0, so an empty result can only mean that memory ran out;
    // they then leave the table as it is.
    std::vector<uint32_t> keys;
    try {
        keys.resize(live);
    } catch (const std::bad_alloc&) {
        return {};
    }
    for (uint32_t i = 0; i < live; ++i) keys[i] = KeyOf(table->items[i], key);
    return keys;
}

ReportTableDescriptor& Descriptor(uint32_t table) { return TheReportTableDescriptors()[table]; }

// A negative keepRows becomes 0, which sorts nothing. Cast directly, -1 would turn into 4294967295
// and force a full sort.
uint32_t KeepRows(uint32_t table) { return static_cast<uint32_t>(std::max(0, Descriptor(table).keepRows)); }

bool ShowsOnlyJoinedRows(const JoinwellTable* join) { return join && join->Enabled && join->ShowOnlyJoinwell; }

// The engine's cut-off, once read (0: not yet).
struct BigTableCutoff {
    int rows = 0;
};

}  // namespace

void SortTableRows(SummaryTable* table, int key) {
    GatherLiveRows(table);
    SortRange(table, key, 0, LiveCount(table));
}

void SortTopRows(SummaryTable* table, int key, uint32_t n, uint32_t start, uint32_t limit) {
    GatherLiveRows(table);
    n = std::min(n, limit);
    uint32_t live = LiveCount(table);
    if (n == 0 || start >= live) return;
    // Names have no numeric key for the selection to compare, so they take the full sort whatever
    // n is. Rows before start stay put on either path.
    if (key == kSortByName || n > kSelectionLimit) {
        SortRange(table, key, start, live);
        return;
    }
    std::vector<uint32_t> keys = Keys(table, key, live);
    if (keys.empty()) return;
    uint32_t end = std::min(live, start + n);
    for (uint32_t i = start; i < end; ++i) {
        uint32_t best = i;
        uint32_t bestKey = 0;
        for (uint32_t j = i; j < live; ++j) {
            // Strictly greater, so the first of equal keys is chosen. Keys 3, 8, 8 become 8, 3, 8
            // after the first pass and 8, 8, 3 after the second.
            if (keys[j] > bestKey) {
                bestKey = keys[j];
                best = j;
            }
        }
        if (bestKey == 0) break;  // only rows with a key of 0 are left: none moves
        if (best != i) SwapRows(table, keys, i, best);
    }
}

void SortBottomRows(SummaryTable* table, int key, uint32_t n, uint32_t limit) {
    GatherLiveRows(table);
    n = std::min(n, limit);
    uint32_t live = LiveCount(table);
    if (n == 0 || live < 2) return;
    if (n > kSelectionLimit) {
        SortRange(table, key, 1, live);
        return;
    }
    std::vector<uint32_t> keys = Keys(table, key, live);
    if (keys.empty()) return;
    // The bound i + 1 < live keeps target at 1 or more, so position 0 is never a target either.
    for (uint32_t i = 0; i < n && i + 1 < live; ++i) {
        uint32_t target = live - 1 - i;
        uint32_t smallest = target;
        // Scans from the back with a strict comparison, so of equal keys the one nearest the end
        // wins. Hits 7, 1, 4, 1, 9, 4 with n = 3 end as 7, 9, 4, 4, 1, 1.
        for (uint32_t j = target; j >= 1; --j)
            if (keys[j] < keys[smallest]) smallest = j;
        if (smallest != target) SwapRows(table, keys, smallest, target);
    }
}

void SortTable(SummaryTable* table, int key, uint32_t n) {
    if (table->items.empty()) return;
    GatherLiveRows(table);
    SortTopRows(table, key, n, 0, LiveCount(table));
}

void SortTableBottom(SummaryTable* table, int key, uint32_t n) {
    if (table->items.empty()) return;
    GatherLiveRows(table);
    SortBottomRows(table, key, n, LiveCount(table));
}

void SortCompanies(SummaryTable* table, int key, bool merge, uint32_t n) {
    if (table->items.empty()) return;
    // Must precede LiveCount, because merging can free rows and lower count.
    if (merge) MergeDuplicateItems(table);
    GatherLiveRows(table);
    uint32_t live = LiveCount(table);
    // The limit leaves out row 0; the test for 0 live rows keeps live - 1 from wrapping.
    SortTopRows(table, key, n, 1, live > 0 ? live - 1 : 0);
}

// Call before sorting: the number travels with the row and so records its earlier position. Hits
// 1, 5, 3 sorted descending then carry the numbers 1, 2, 0.
void NumberTableRows(SummaryTable* table) {
    for (size_t i = 0; i < table->items.size(); ++i) table->items[i]->rowNumber = static_cast<uint32_t>(i);
}

void DumpTables(const SummaryTable* tables, const std::string& folder) {
    if (!tables) return;
    char list[kTablesToDumpSize] = "";
    GetPrivateProfileString("Defaults", "TablesToDump", "", list, sizeof list, ModuleIniPath().c_str());
    const char* separators = " ;,\t";
    // strtok_r writes into list and treats a run of separators as one, so a comma followed by a
    // blank yields no empty name.
    for (char* save = nullptr, *token = strtok_r(list, separators, &save); token;
         token = strtok_r(nullptr, separators, &save)) {
        int number = ReportTableByName(token);
        if (number < 0) continue;
        // The file takes the table's own name, not the spelling in the INI. Nothing is put between
        // folder and name, so folder must end with a separator.
        std::string path = folder + ReportTableName(static_cast<uint32_t>(number)) + ".txt";
        std::FILE* file = std::fopen(path.c_str(), "w+");
        if (!file) continue;
        const SummaryTable& table = tables[number];
        uint32_t live = LiveCount(&table);
        for (uint32_t i = 0; i < live; ++i) {
            const NameTableItem* row = table.items[i];
            // A nameless row writes no line but still uses up its number, so the numbers remain
            // item-array positions.
            if (row->name) std::fprintf(file, "%9d\t%s\n", static_cast<int>(i), row->name);
        }
        std::fclose(file);
    }
}

uint32_t GetBigTableCutoff() {
    // A reference into the current engine's state, so the value read below is kept for later
    // calls.
    int& cutoff = TheEngine().State<BigTableCutoff>().rows;
    if (cutoff == 0)
        cutoff = GetPrivateProfileInt("Defaults", "BigTableCutoff", kDefaultBigTableCutoff, ModuleIniPath().c_str());
    // A negative setting is stored and not read again, but counts as 0: any row at all then
    // exceeds the cut-off.
    return static_cast<uint32_t>(std::max(0, cutoff));
}

void SortAllTables(ReportRun* run, bool mergeCompanies) {
    if (!run || !run->analysis || !run->analysis->templateTables.tables) return;
    SummaryTable* tables = run->analysis->templateTables.tables;
    int key = run->analysis->sortBy == 2 ? kSortByVisits : kSortByHits;

    DumpTables(tables, run->mainFolder);
    // Snapshots are taken before any sort, so they hold the creation order.
    for (uint32_t t = 0; t < kReportTableCount; ++t)
        if (Descriptor(t).wantsSnapshot) SummaryTable_Snapshot(&tables[t]);
    NumberTableRows(&tables[TopDocuments]);
    NumberTableRows(&tables[TopForms]);

    auto sort = [&](uint32_t t) { SortTable(&tables[t], key, KeepRows(t)); };
    sort(TopDocuments);
    sort(TopContentGroups);
    // Works on TopDocuments with the row count of TopBottom, after the top rows are placed. Hits
    // 3, 1, 8, 0, 5 with 2 top rows and 1 bottom row go to 8, 5, 3, 0, 1 and then 8, 5, 3, 1, 0.
    SortTableBottom(&tables[TopDocuments], key, KeepRows(TopBottom));
    for (uint32_t t : {Top404Errors, TopBandwidth, TopForms, TopDownloads, TopExtensions, TopDirectory, TopCountries,
                       TopGeoRegions, TopSuffixes, TopReferers, TopBrowsers, TopPlatforms})
        sort(t);
    SortCompanies(&tables[TopCompanies], key, mergeCompanies, KeepRows(TopCompanies));
    for (uint32_t t : {TopCities, TopStates, TopVisitors, TopServerErrors, TopClientErrors, TopFormErrors}) sort(t);
    // By visits, whatever key the run has chosen.
    SortTable(&tables[TopReferingSites], kSortByVisits, KeepRows(TopReferingSites));
    // Passing the table's count as n orders every row, not just the first keepRows.
    for (uint32_t t : {TopEntryPage, TopEntryRequest}) SortTable(&tables[t], key, tables[t].count);
    for (uint32_t t : {TopExit, TopSinglePage, TopAds, TopAdClicks, TopAdViews, TopSpiders, TopNetscape, TopExplorer,
                       TopUploads, TopQueries, TopSearchKeywords, TopSearchEngines, TopSearchKeyPhrases,
                       TopSearchEnginesKeyPhraseDetail})
        sort(t);
    SortTable(&tables[TopHours], kSortByName, KeepRows(TopHours));
    // The rows of the path tables keep their places here; only SubEntry_Sort is applied to each.
    for (uint32_t t : {TopPaths, TopReversePaths})
        for (NameTableItem* row : tables[t].items) SubEntry_Sort(row, 1);

    const AnalysisProfile* profile = run->profile;
    auto joinedRows = [&](uint32_t t, const JoinwellTable* join) {
        // When only joined rows are shown, the whole table is ordered, since such a row may lie
        // beyond the first keepRows.
        SortTable(&tables[t], key, ShowsOnlyJoinedRows(join) ? tables[t].count : KeepRows(t));
    };
    joinedRows(VisitorTracking, profile ? profile->JoinwellIP : nullptr);
    joinedRows(TopAuthUsers, profile ? profile->JoinwellAuthUser : nullptr);
}

namespace {

// Whether NewVsReturningUsers holds a row of visitors known by a cookie
// (new or returning), not only the row of visitors without one.
bool CookieVisitorsCounted(const AnalysisContext* context, const SummaryTable& table) {
    // The run's own text for unknown visitors is used when it is set, else the default one. The
    // comparison below is exact, including case.
    const std::string_view unknown = context && context->reportStrings &&
                                             !context->reportStrings->generic[kGenericUnknownVisitors].empty()
                                         ? std::string_view(context->reportStrings->generic[kGenericUnknownVisitors])
                                         : std::string_view(DefaultGenericText(kGenericUnknownVisitors));
    for (const NameTableItem* row : table.items)
        if (row && !row->isFree && !row->isOther && row->name && unknown != row->name) return true;
    return false;
}

}  // namespace

void ApplyBigTableCutoff(ReportRun* run) {
    // The reset comes before the checks on run, so a call without tables leaves every table on and
    // none marked empty.
    EnableAllTables();
    for (ReportTableDescriptor& descriptor : TheReportTableDescriptors()) descriptor.empty = 0;
    if (!run || !run->analysis || !run->analysis->templateTables.tables) return;
    const SummaryTable* tables = run->analysis->templateTables.tables;
    uint32_t cutoff = GetBigTableCutoff();
    // The one row of a table is its Others row (or no row at all).
    auto onlyOthers = [](const SummaryTable& table) {
        const NameTableItem* row = table.items.empty() ? nullptr : table.items[0];
        return !row || row->isOther || !row->name;
    };
    for (uint32_t t = 0; t < kReportTableCount; ++t) {
        uint32_t count = tables[t].count;
        bool off = count == 0;
        // Strictly more: with a cut-off of 10000, a table of 10000 rows stays and one of 10001
        // goes.
        if ((t == TopCompanies || t == TopPaths || t == TopReversePaths) && count > cutoff) off = true;
        if ((t == TopReferers || t == TopBrowsers || t == TopPlatforms || t == TopReferingSites) && count == 1 &&
            onlyOthers(tables[t]))
            off = true;
        // New and returning visitors are told apart by their cookies: a run
        // shows the table once a visitor sent one, so do the stored days.
        if (t == NewVsReturningUsers && !CookieVisitorsCounted(run->analysis, tables[t])) off = true;
        if (off) {
            Descriptor(t).enabled = 0;
            // Also set for a table that is too big, so empty here means switched off, not
            // necessarily without rows.
            Descriptor(t).empty = 1;
        }
    }
}

// Leaves the empty field alone; ApplyBigTableCutoff clears that itself.
void EnableAllTables() {
    for (ReportTableDescriptor& descriptor : TheReportTableDescriptors()) descriptor.enabled = 1;
}

ZAN_NAMESPACE_END
