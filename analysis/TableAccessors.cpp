/*
 * Turns rows and sub-entries of a summary table into report texts, counter pointers and server
 * ranks. Most sub-entry reads go through EntryOf, which checks row, kind and entry number before
 * the untyped sub-entry list is cast. Search details and query values are sorted in place when the
 * name accessor is asked for entry 0, so a caller that wants them by hits reads that name first
 * and the other columns and entries after it. Path steps are not sorted by hits here, and
 * per-server counters are ranked on a copy.
 */
#include "analysis/TableAccessors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "foundation/ValueFormat.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Null text becomes the empty text, longer text is cut to size - 1 characters, and a null or
// zero-sized buffer is left alone.
void Copy(const char* text, char* out, size_t size) {
    if (!out || size == 0) return;
    std::snprintf(out, size, "%s", text ? text : "");
}

template <class Entry>
Entry* EntryOf(const SummaryTable* table, int64_t row, int64_t entry, SubEntryKind kind) {
    // The kind must match before the cast below, since subEntries carries no type of its own. The
    // sign of entry is tested as well, so a negative number never indexes the list.
    const NameTableItem* item = SummaryTable_Row(table, row);
    if (!item || item->subKind != kind || entry < 0 || entry >= item->subCount) return nullptr;
    // Path steps are read in name order.
    if constexpr (std::is_same_v<Entry, SubEntry>) return SubEntries(item)[entry];
    return static_cast<Entry**>(item->subEntries)[entry];
}

// Reorders the row's own pointer list, so entry numbers mean different entries afterwards. Equal
// hits keep their earlier order, which makes a repeated sort harmless. The caller must have
// checked that the row's kind matches Entry.
template <class Entry>
void SortByHits(NameTableItem* row) {
    Entry** entries = static_cast<Entry**>(row->subEntries);
    std::stable_sort(entries, entries + row->subCount, [](const Entry* a, const Entry* b) { return a->hits > b->hits; });
}

// The row's name for entry 0, after sorting its details; else empty.
void SearchRowName(SummaryTable* table, int64_t row, int64_t entry, char* out, size_t size) {
    Copy("", out, size);
    NameTableItem* item = SummaryTable_Row(table, row);
    if (!item || entry != 0) return;
    // Sorting here, before the first detail is read, lets the calls for entries 0, 1, 2 and on
    // walk the details from most hits to fewest.
    SortSearchDetails(item);
    Copy(item->name, out, size);
}

}  // namespace

void PathTable_MainEntryText(const SummaryTable* table, int64_t row, char* out, size_t size) {
    const NameTableItem* item = SummaryTable_Row(table, row);
    Copy(item ? item->name : "", out, size);
}

void PathTable_SubEntryText(const SummaryTable* table, int64_t row, int64_t step, char* out, size_t size) {
    const SubEntry* entry = EntryOf<SubEntry>(table, row, step, SubEntryKind::PathSteps);
    Copy(entry ? entry->name : "", out, size);
}

void PathTable_SubEntryHitsText(const SummaryTable* table, int64_t row, int64_t step, char* out, size_t size) {
    const SubEntry* entry = EntryOf<SubEntry>(table, row, step, SubEntryKind::PathSteps);
    Copy("", out, size);
    // This writes without Copy, so it repeats the buffer test.
    if (entry && out && size) std::snprintf(out, size, "%d", static_cast<int>(entry->hits));
}

void PathTable_SubEntryUsersText(const SummaryTable* table, int64_t row, int64_t step, char* out, size_t size) {
    const SubEntry* entry = EntryOf<SubEntry>(table, row, step, SubEntryKind::PathSteps);
    Copy("", out, size);
    if (entry && out && size) std::snprintf(out, size, "%d", static_cast<int>(entry->users));
}

void PathTable_SubEntryPercentText(const SummaryTable* table, int64_t row, int64_t step, char* out, size_t size) {
    const SubEntry* entry = EntryOf<SubEntry>(table, row, step, SubEntryKind::PathSteps);
    Copy("", out, size);
    // The row needs no null test: an entry was found in it just above.
    if (entry) FormatPercent(out, size, entry->users, SummaryTable_Row(table, row)->visits);
}

// Rows of another kind stay as they are; row itself must not be null.
void SortSearchDetails(NameTableItem* row) {
    if (row->subKind == SubEntryKind::SearchDetails) SortByHits<SearchDetail>(row);
}

void SearchEngineDetail_EngineName(SummaryTable* table, int64_t row, int64_t entry, char* out, size_t size) {
    SearchRowName(table, row, entry, out, size);
}

void SearchKeywordDetail_KeywordName(SummaryTable* table, int64_t row, int64_t entry, char* out, size_t size) {
    SearchRowName(table, row, entry, out, size);
}

void SearchEngineDetail_KeywordName(const SummaryTable* table, int64_t row, int64_t entry, char* out, size_t size) {
    const SearchDetail* detail = EntryOf<SearchDetail>(table, row, entry, SubEntryKind::SearchDetails);
    Copy(detail ? detail->name : "", out, size);
}

// Both search tables keep their details as SearchDetail, so one reader serves both.
void SearchKeywordDetail_EngineName(const SummaryTable* table, int64_t row, int64_t entry, char* out, size_t size) {
    SearchEngineDetail_KeywordName(table, row, entry, out, size);
}

// The pointer leads to the live counter, not a copy. A later sort moves only the list's pointers,
// so it still belongs to the same detail.
uint32_t* SearchEngineDetail_Hits(const SummaryTable* table, int64_t row, int64_t entry) {
    SearchDetail* detail = EntryOf<SearchDetail>(table, row, entry, SubEntryKind::SearchDetails);
    return detail ? &detail->hits : nullptr;
}

uint32_t* SearchEngineDetail_Users(const SummaryTable* table, int64_t row, int64_t entry) {
    SearchDetail* detail = EntryOf<SearchDetail>(table, row, entry, SubEntryKind::SearchDetails);
    return detail ? &detail->visits : nullptr;
}

uint32_t* SearchKeywordDetail_Hits(const SummaryTable* table, int64_t row, int64_t entry) {
    return SearchEngineDetail_Hits(table, row, entry);
}

uint32_t* SearchKeywordDetail_Users(const SummaryTable* table, int64_t row, int64_t entry) {
    return SearchEngineDetail_Users(table, row, entry);
}

uint32_t* QueryDetail_ValueHits(const SummaryTable* table, int64_t row, int64_t entry) {
    QueryValueEntry* value = EntryOf<QueryValueEntry>(table, row, entry, SubEntryKind::QueryValues);
    return value ? &value->hits : nullptr;
}

uint32_t* QueryDetail_ValueUsers(const SummaryTable* table, int64_t row, int64_t entry) {
    QueryValueEntry* value = EntryOf<QueryValueEntry>(table, row, entry, SubEntryKind::QueryValues);
    return value ? &value->users : nullptr;
}

void QueryDetail_ValueName(SummaryTable* table, int64_t row, int64_t entry, char* out, size_t size) {
    NameTableItem* item = SummaryTable_Row(table, row);
    // Sorted before the lookup below, so entry 0 is already the value with the most hits.
    if (entry == 0 && item && item->subKind == SubEntryKind::QueryValues) SortByHits<QueryValueEntry>(item);
    const QueryValueEntry* value = EntryOf<QueryValueEntry>(table, row, entry, SubEntryKind::QueryValues);
    Copy(value ? value->name : "", out, size);
}

int32_t NameTableItem_NthLargestSubEntry(const SummaryTable* table, int64_t row, bool reversed, int64_t k) {
    if (!table) return -1;
    // Counts from the end: with 10 rows, row 0 becomes 9. The cast keeps the subtraction signed,
    // so a row past the start turns negative instead of wrapping.
    if (reversed) row = static_cast<int64_t>(table->count) - row - 1;
    const NameTableItem* item = SummaryTable_Row(table, row);
    if (!item || item->subKind != SubEntryKind::ServerCounts || k < 0 || k >= item->subCount) return -1;
    // Server counters are a flat array of numbers, not a list of pointers like the details. A
    // counter's position is its identity, so it is paired with its value in a copy and the row
    // keeps its order.
    const uint32_t* counts = static_cast<const uint32_t*>(item->subEntries);
    std::vector<std::pair<uint32_t, int32_t>> entries;
    for (uint32_t i = 0; i < item->subCount; ++i) entries.emplace_back(counts[i], static_cast<int32_t>(i));
    // Largest first; among equal values the highest index first.
    auto before = [](const std::pair<uint32_t, int32_t>& a, const std::pair<uint32_t, int32_t>& b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    };
    // Only the first k + 1 places need their order, and k < subCount keeps that range inside the
    // list. Counters 5, 9, 5 rank as indexes 1, 2, 0, so k = 1 answers 2.
    std::partial_sort(entries.begin(), entries.begin() + k + 1, entries.end(), before);
    return entries[static_cast<size_t>(k)].second;
}

ZAN_NAMESPACE_END
