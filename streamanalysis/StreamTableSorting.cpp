/*
 * Puts the rows of the streaming report's tables in order. SortAllTables goes through the tables
 * of an analysis context, and each sort ends in SortRows, which reorders the item pointers in
 * place by name or by the figure KeyOf works out. Numbering has to come before a table's sort and
 * cutting after it, so the order of calls matters. The functions open to other files accept a null
 * table or context and then do nothing.
 */
#include "streamanalysis/StreamTableSorting.h"

#include <algorithm>
#include <initializer_list>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TableNameOrder.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Key 4 is the one gap between 0 and 12.
bool IsKnownKey(int key) { return (key >= 0 && key <= 3) || (key >= 5 && key <= 12); }

// A zero count gives 0 instead of a division by zero, which puts such rows behind those with a
// positive ratio when the largest comes first.
double Ratio(double sum, double count) { return count != 0 ? sum / count : 0; }

// The value a row is ordered by (the name key aside).
double KeyOf(const NameTableItem* row, int key) {
    const RowMediaFigures& f = NameTableItem_Figures(row);
    switch (key) {
        case kStreamSortHits: return row->hits;
        case kStreamSortUsers: return row->visits;
        case kStreamSortAverage: return row->viewCount ? row->viewSeconds / row->viewCount : 0;
        case kStreamSortWait: return Ratio(f.bufferTime, row->hits);
        case kStreamSortStat3: return f.stat3Count;
        case kStreamSortClients: return f.maxTotalClients;
        case kStreamSortViewPercent:
            if (!f.views || !f.clipLength) return 0;
            // The average time per view as a percentage of the clip length: 600 seconds over 4
            // views is 150, and for a clip of 300 that gives 50.
            return static_cast<double>(f.viewedSeconds / f.views) * 100.0 / f.clipLength;
        case kStreamSortCpu: return Ratio(f.cpuSum, f.cpuCount);
        case kStreamSortQuality: return Ratio(f.qualitySum, f.qualityCount);
        // This key is sorted upwards, so 101 puts rows without a quality figure behind every
        // average of up to 100.
        case kStreamSortQualityUp: return f.qualityCount ? Ratio(f.qualitySum, f.qualityCount) : 101;
        case kStreamSortPackets:
            // The cast comes first so that the additions are done in double and cannot overflow an
            // integer type.
            return static_cast<double>(f.packetsSent) + f.packetsReceived + f.packetsResent;
        default: return 0;
    }
}

// Leaves the rows before first in place and sorts the rest; rows with equal keys keep their
// earlier order.
void SortRows(SummaryTable* table, int key, size_t first) {
    // Fewer than two rows to sort means no work. The test also keeps begin from being set past the
    // end, as with an empty table and first = 1.
    if (table->items.size() <= first + 1) return;
    auto begin = table->items.begin() + static_cast<std::ptrdiff_t>(first);
    auto end = table->items.end();
    if (key == kStreamSortName) {
        std::stable_sort(begin, end, [](const NameTableItem* a, const NameTableItem* b) {
            // Rows without a name go last. Two of them compare as equal, which the sort needs for
            // a consistent order.
            if (!a->name || !b->name) return a->name && !b->name;
            return CompareTableNames(a->name, b->name) < 0;
        });
    } else if (key == kStreamSortQualityUp) {
        std::stable_sort(begin, end, [](const NameTableItem* a, const NameTableItem* b) {
            return KeyOf(a, kStreamSortQualityUp) < KeyOf(b, kStreamSortQualityUp);
        });
    } else {
        std::stable_sort(begin, end,
                         [key](const NameTableItem* a, const NameTableItem* b) { return KeyOf(a, key) > KeyOf(b, key); });
    }
}

// The numbers are used as indexes unchecked; SortAllTables tests the table count beforehand.
void SortEach(SummaryTable* tables, int key, std::initializer_list<uint32_t> numbers) {
    for (uint32_t n : numbers) SortTableByKey(&tables[n], key);
}

}  // namespace

void SortTableByKey(SummaryTable* table, int key) {
    if (!table || table->items.empty() || !IsKnownKey(key)) return;
    SortRows(table, key, 0);
}

// Row 0 keeps its place. Duplicates are merged before the key is tested, so the merge takes place
// even if the key is outside 0 to 2 and no sort follows.
void SortTableWithCache(SummaryTable* table, int key, bool mergeDuplicates) {
    if (!table) return;
    if (mergeDuplicates) MergeDuplicateItems(table);
    if (key < 0 || key > 2) return;
    SortRows(table, key, 1);
}

// Ends the table at its first row without hits. With 10 rows and the first zero at index 7, count
// becomes 7, freeCount grows by 3 and 7 is returned. The items themselves stay in the vector.
uint32_t CutTableAtFirstEmpty(SummaryTable* table) {
    if (!table) return 0;
    uint32_t rows = table->count;
    // count may be larger than the number of items, so the loop stops at the smaller of the two.
    uint32_t end = std::min<uint32_t>(rows, static_cast<uint32_t>(table->items.size()));
    for (uint32_t i = 0; i < end; ++i) {
        if (table->items[i]->hits != 0) continue;
        table->freeCount += rows - i;
        table->count = i;
        return i;
    }
    return rows;
}

void NumberTableRows(SummaryTable* table) {
    if (!table) return;
    for (size_t i = 0; i < table->items.size(); ++i) table->items[i]->rowNumber = static_cast<uint32_t>(i);
}

void SortAllTables(AnalysisContext* context, bool mergeDuplicates) {
    // The indexes below are not checked one by one, so a context with fewer than kCount tables is
    // left untouched.
    if (!context || !context->templateTables.tables || context->templateTables.tableCount < StreamTable::kCount) return;
    using T = StreamTable;
    SummaryTable* tables = context->templateTables.tables;
    // 2 selects users; any other value means hits.
    const int k = context->sortBy == 2 ? kStreamSortUsers : kStreamSortHits;
    // Path references keep the row numbers of the analysis.
    NumberTableRows(&tables[T::TopDocuments]);
    NumberTableRows(&tables[T::TopForms]);
    SortEach(tables, k,
             {T::TopDocuments, T::Top404Errors, T::TopBandwidth, T::TopForms, T::TopDownloads, T::TopExtensions,
              T::TopDirectory, T::TopCountries, T::TopSuffixes, T::TopReferers, T::TopPlayers, T::TopBrowsers,
              T::TopPlatforms, T::TopUsers});
    // Must follow the sort above, which moves the rows with hits to the front when hits are the
    // key.
    CutTableAtFirstEmpty(&tables[T::TopUsers]);
    SortTableWithCache(&tables[T::TopCompanies], k, mergeDuplicates);
    SortEach(tables, k,
             {T::TopCities, T::TopStates, T::TopVisitors, T::TopServerErrors, T::TopClientErrors, T::TopFormErrors});
    // The referring sites go by users whatever sortBy says; the wait, client and stream page
    // tables below have fixed keys too.
    SortTableByKey(&tables[T::TopReferingSites], kStreamSortUsers);
    SortEach(tables, k,
             {T::TopEntry, T::TopExit, T::TopSinglePage, T::TopPaths, T::TopAds, T::TopAdClicks, T::TopAdViews,
              T::TopSpiders, T::TopNetShow, T::TopRealNetwork, T::TopNetscape, T::TopExplorer, T::TopUploads});
    SortTableByKey(&tables[T::TopWaitStream], kStreamSortWait);
    SortTableByKey(&tables[T::TopTotalClients], kStreamSortClients);
    SortTableByKey(&tables[T::TopPagesWithStreams], kStreamSortHits);
    SortTableByKey(&tables[T::TopReturnCodes], k);
    SortEach(tables, k,
             {T::TopAuthUsers, T::TopSearchEngines, T::TopSearchKeywords, T::TopSearchKeyPhrases,
              T::TopSearchPhraseEngines});
    // Hours come in name order.
    SortTableByKey(&tables[T::TopHours], kStreamSortName);
}

ZAN_NAMESPACE_END
