/*
 * Reads values out of summary tables for reports, without changing them. Rows are asked for by
 * position, optionally counted from the end, by range or by name, and RowCount sets the limit for
 * each of these ways. SummaryTable_ValueRow turns a position into a row, and the functions for
 * single values build on it. A row that does not exist gives 0, a null pointer or a null name to
 * copy, so callers need not check positions first.
 */
#include "webanalysis/SummaryTableValues.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The rows that can be read: the sorted rows, never the free ones behind
// them.
uint32_t RowCount(const SummaryTable* table) {
    if (!table) return 0;
    // The smaller of the two numbers is taken, so a count larger than the array cannot lead past
    // its end. With a count of 3 and 5 items, only items 0 to 2 are read.
    return static_cast<uint32_t>(std::min<size_t>(table->count, table->items.size()));
}

// The first row of each name (ASCII case folded) of a table, for the sums by
// name.
class FirstRowByName {
public:
    // Keeps pointers to the table's rows, so the table must stay unchanged while this object is in
    // use.
    explicit FirstRowByName(const SummaryTable* table) {
        uint32_t count = RowCount(table);
        rows_.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const NameTableItem* row = table->items[i];
            // emplace leaves an existing entry alone, so of two rows named "/A" and "/a" the
            // earlier one is kept, the same row that FirstRowNamed finds.
            if (row && row->name) rows_.emplace(qv::text::AsciiLower(std::string(row->name)), row);
        }
    }
    const NameTableItem* Find(const char* name) const {
        auto found = rows_.find(qv::text::AsciiLower(std::string(name)));
        return found == rows_.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<std::string, const NameTableItem*> rows_;
};

// Goes through the rows in order and needs no hash. It must choose the same row as FirstRowByName,
// because SumByName uses either one for the same sum.
const NameTableItem* FirstRowNamed(const SummaryTable* table, const char* name) {
    if (!name) return nullptr;
    uint32_t count = RowCount(table);
    for (uint32_t i = 0; i < count; ++i) {
        const NameTableItem* row = table->items[i];
        if (row && row->name && qv::text::EqualsNoCase(row->name, name)) return row;
    }
    return nullptr;
}

// Takes the names from rows from up to, but not including, end of one table and adds up the values
// of the rows with those names in the other. With 5 rows, from 2 and end 10, rows 2, 3 and 4 are
// used. A name that occurs twice in the range adds its match twice; rows without a name or without
// a match add nothing.
template <typename Value>
uint64_t SumByName(const SummaryTable* table, uint32_t end, uint32_t from, const SummaryTable* other, Value value) {
    if (!table || !other) return 0;
    uint32_t stop = std::min(end, RowCount(table));
    if (from >= stop) return 0;
    try {
        // Hashing the other table once avoids going through it again for each row of the range.
        FirstRowByName byName(other);
        uint64_t sum = 0;
        for (uint32_t i = from; i < stop; ++i) {
            const NameTableItem* row = table->items[i];
            if (!row || !row->name || !row->name[0]) continue;
            if (const NameTableItem* match = byName.Find(row->name)) sum += value(match);
        }
        return sum;
    } catch (...) {
        // Memory ran out for the hash: read the other table row by row.
        uint64_t sum = 0;
        // Starts again from the first row with a new sum, so whatever was added before the failure
        // is not counted twice.
        for (uint32_t i = from; i < stop; ++i) {
            const NameTableItem* row = table->items[i];
            if (!row || !row->name || !row->name[0]) continue;
            if (const NameTableItem* match = FirstRowNamed(other, row->name)) sum += value(match);
        }
        return sum;
    }
}

// Adds up in 64 bits, so the sum of many 32-bit counts does not wrap. A null table has 0 rows, so
// the loop does not run and the table is not touched.
template <typename Value>
uint64_t SumRange(const SummaryTable* table, uint32_t end, uint32_t from, Value value) {
    uint32_t stop = std::min(end, RowCount(table));
    uint64_t sum = 0;
    for (uint32_t i = from; i < stop; ++i)
        if (const NameTableItem* row = table->items[i]) sum += value(row);
    return sum;
}

void CopyName(const NameTableItem* row, char* out, size_t size) {
    if (!out || size == 0) return;
    QVUI_BufCopy(out, row ? row->name : nullptr, size);
}

}  // namespace

uint32_t SummaryTable_RowCount(const SummaryTable* table) { return RowCount(table); }

// Position 0 of a reversed table with 5 rows is item 4. The range check comes first, since count -
// 1 - row would wrap around for a row past the end.
const NameTableItem* SummaryTable_ValueRow(const SummaryTable* table, bool reversed, uint32_t row) {
    uint32_t count = RowCount(table);
    if (row >= count) return nullptr;
    return table->items[reversed ? count - 1 - row : row];
}

void SummaryTable_RowName(const SummaryTable* table, bool reversed, uint32_t row, char* out, size_t size) {
    CopyName(SummaryTable_ValueRow(table, reversed, row), out, size);
}

// Takes the name from the table's snapshot and not from its present rows; without a snapshot there
// is no name.
void SummaryTable_TopRowName(const SummaryTable* table, bool reversed, uint32_t row, char* out, size_t size) {
    const NameTableItem* item = nullptr;
    if (table && table->hasSnapshot) {
        // Reversing counts from the end of the smaller number: with 10 rows and a snapshot of 4,
        // reversed row 0 is snapshot entry 3.
        uint32_t count = static_cast<uint32_t>(std::min<size_t>(RowCount(table), table->snapshot.size()));
        if (row < count) item = table->snapshot[reversed ? count - 1 - row : row];
    }
    CopyName(item, out, size);
}

uint32_t SummaryTable_SlotHits(const SummaryTable* table, bool reversed, uint32_t row, uint32_t slot) {
    const NameTableItem* item = SummaryTable_ValueRow(table, reversed, row);
    return item ? item->hitSlots.Get(slot) : 0;
}

uint32_t SummaryTable_SlotUsers(const SummaryTable* table, bool reversed, uint32_t row, uint32_t slot) {
    const NameTableItem* item = SummaryTable_ValueRow(table, reversed, row);
    return item ? item->visitSlots.Get(slot) : 0;
}

uint32_t SummaryTable_SlotHitsTotal(const SummaryTable* table, bool reversed, uint32_t row) {
    const NameTableItem* item = SummaryTable_ValueRow(table, reversed, row);
    return item ? item->hitSlots.Total() : 0;
}

uint32_t SummaryTable_Hits(const SummaryTable* table, bool reversed, uint32_t row) {
    const NameTableItem* item = SummaryTable_ValueRow(table, reversed, row);
    return item ? item->hits : 0;
}

uint32_t SummaryTable_Users(const SummaryTable* table, bool reversed, uint32_t row) {
    const NameTableItem* item = SummaryTable_ValueRow(table, reversed, row);
    return item ? item->visits : 0;
}

double SummaryTable_Bytes(const SummaryTable* table, bool reversed, uint32_t row) {
    const NameTableItem* item = SummaryTable_ValueRow(table, reversed, row);
    return item ? item->bytes : 0.0;
}

uint32_t SummaryTable_NonCachedHits(const SummaryTable* table, bool reversed, uint32_t row) {
    const NameTableItem* item = SummaryTable_ValueRow(table, reversed, row);
    return item ? NameTableItem_Transfers(item) : 0;
}

uint32_t SummaryTable_Average(const SummaryTable* table, bool reversed, uint32_t row) {
    const NameTableItem* item = SummaryTable_ValueRow(table, reversed, row);
    if (!item) return 0;
    const uint32_t seconds = NameTableItem_ViewSeconds(item), views = NameTableItem_ViewCount(item);
    // Whole seconds, rounded down: 7 seconds over 2 views give 3. Without views the answer is 0
    // and nothing is divided.
    return seconds != 0 && views != 0 ? seconds / views : 0;
}

// The result has no type of its own, so the caller must cast it by the row's subKind. Counts,
// bytes, key lists and text counts lie in the array itself and the result points into it; for the
// other kinds the array holds pointers and the stored pointer is returned.
const void* SummaryTable_SubItem(const SummaryTable* table, bool reversed, uint32_t row, uint32_t item) {
    const NameTableItem* entry = SummaryTable_ValueRow(table, reversed, row);
    if (!entry || !entry->subEntries) return nullptr;
    switch (entry->subKind) {
        case SubEntryKind::None: return nullptr;
        case SubEntryKind::ServerCounts:
            return item < entry->subCount ? static_cast<const uint32_t*>(entry->subEntries) + item : nullptr;
        case SubEntryKind::SlotBytes:
            return item < entry->subCount && item < SlotCounter::kSlots
                       ? static_cast<const double*>(entry->subEntries) + item
                       : nullptr;
        case SubEntryKind::KeyLists:
            // The limit here is the fixed number of key lists and not the row's subCount.
            return item < kSubKeyListCount ? static_cast<const SubKeyList*>(entry->subEntries) + item : nullptr;
        case SubEntryKind::PathSteps: return item < entry->subCount ? SubEntries(entry)[item] : nullptr;
        case SubEntryKind::SearchDetails:
        case SubEntryKind::QueryValues:
            return item < entry->subCount ? static_cast<void* const*>(entry->subEntries)[item] : nullptr;
        case SubEntryKind::TextCounts:
            return item < entry->subCount ? static_cast<const TextCount*>(entry->subEntries) + item : nullptr;
    }
    return nullptr;
}

double SummaryTable_SlotBytes(const SummaryTable* table, uint32_t row, uint32_t slot) {
    const void* value = SummaryTable_SubItem(table, false, row, slot);
    const NameTableItem* item = SummaryTable_ValueRow(table, false, row);
    // A value was found, so the row exists and item is not null. The kind still has to be checked,
    // because SummaryTable_SubItem also answers for other kinds, whose memory must not be read as
    // a double.
    if (!value || item->subKind != SubEntryKind::SlotBytes) return 0.0;
    return *static_cast<const double*>(value);
}

double SummaryTable_SlotBytesTotal(const SummaryTable* table, bool reversed, uint32_t row) {
    const NameTableItem* item = SummaryTable_ValueRow(table, reversed, row);
    if (!item || item->subKind != SubEntryKind::SlotBytes || !item->subEntries) return 0.0;
    const double* bytes = static_cast<const double*>(item->subEntries);
    double sum = 0;
    // Stops at the smaller of the slot count and the row's own subCount, so a short array is not
    // read past its end.
    for (uint32_t slot = 0; slot < SlotCounter::kSlots && slot < item->subCount; ++slot) sum += bytes[slot];
    return sum;
}

uint64_t SummaryTable_SumHits(const SummaryTable* table, uint32_t end, uint32_t from) {
    return SumRange(table, end, from, [](const NameTableItem* row) { return row->hits; });
}

uint64_t SummaryTable_SumUsers(const SummaryTable* table, uint32_t end, uint32_t from) {
    return SumRange(table, end, from, [](const NameTableItem* row) { return row->visits; });
}

// Has its own loop because SumRange adds into an integer, which would cut off fractions at each
// step: 1.5 and 1.5 would give 2.
double SummaryTable_SumBytes(const SummaryTable* table, uint32_t end, uint32_t from) {
    uint32_t stop = std::min(end, RowCount(table));
    double sum = 0;
    for (uint32_t i = from; i < stop; ++i)
        if (const NameTableItem* row = table->items[i]) sum += row->bytes;
    return sum;
}

uint64_t SummaryTable_SlotHitsOfRows(const SummaryTable* table, uint32_t slot, uint32_t from) {
    // The largest end stands for all rows from the given one on, as SumRange cuts it down to the
    // row count.
    return SumRange(table, UINT32_MAX, from, [slot](const NameTableItem* row) { return row->hitSlots.Get(slot); });
}

// Only the first row with the name counts, in any mix of upper and lower case. The answer 0 can
// mean an unknown name as well as a row without hits.
uint32_t SummaryTable_HitsByName(const SummaryTable* table, const char* name) {
    const NameTableItem* row = FirstRowNamed(table, name);
    return row ? row->hits : 0;
}

uint32_t SummaryTable_UsersByName(const SummaryTable* table, const char* name) {
    const NameTableItem* row = FirstRowNamed(table, name);
    return row ? row->visits : 0;
}

// The table gives only the names and the range; the hits added up are those of the other table's
// rows.
uint64_t SummaryTable_SumHitsByName(const SummaryTable* table, uint32_t end, uint32_t from, const SummaryTable* other) {
    return SumByName(table, end, from, other, [](const NameTableItem* row) { return row->hits; });
}

uint64_t SummaryTable_SumUsersByName(const SummaryTable* table, uint32_t end, uint32_t from,
                                     const SummaryTable* other) {
    return SumByName(table, end, from, other, [](const NameTableItem* row) { return row->visits; });
}

ZAN_NAMESPACE_END
