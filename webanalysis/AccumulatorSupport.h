// Small helpers the report-table accumulators share: the table of a number,
// its descriptor's flags, the find-or-add of a row, the per-visit count
// through a visitor's key lists and the vocabulary's row names. Web engine
// only; used by the accumulator modules, not by callers of the analysis.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "foundation/Flavor.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN
namespace accumulate {

inline ReportTableDescriptor& Descriptor(uint16_t table) { return TheReportTableDescriptors()[table]; }
inline bool Enabled(uint16_t table) { return Descriptor(table).enabled != 0; }
inline bool Full(uint16_t table) { return Descriptor(table).full != 0; }
inline void ClearEmpty(uint16_t table) { Descriptor(table).empty = 0; }
// The same on descriptors fetched once, for the accumulators that ask about
// several tables on every hit.
inline bool Enabled(const ReportTableDescriptors& d, uint16_t table) { return d[table].enabled != 0; }
inline bool Full(const ReportTableDescriptors& d, uint16_t table) { return d[table].full != 0; }
inline void ClearEmpty(ReportTableDescriptors& d, uint16_t table) { d[table].empty = 0; }

inline SummaryTable* Table(AnalysisContext* context, uint16_t table) {
    return &context->templateTables.tables[table];
}

// A row found or added: the row and its number; a null row when memory ran
// out.
struct RowRef {
    NameTableItem* row = nullptr;
    int32_t number = -1;
    bool created = false;  // the row is new
};

inline RowRef Row(SummaryTable* table, const char* name) {
    uint32_t before = table->count;
    uint32_t found = SummaryTable_FindOrAddName(table, name);
    if (found == 0) return {};
    return {table->items[found - 1], static_cast<int32_t>(found - 1), table->count != before};
}
// The same for a name measured and hashed already.
inline RowRef Row(SummaryTable* table, const TableNameKey& name) {
    uint32_t before = table->count;
    uint32_t found = SummaryTable_FindOrAddNameKey(table, name);
    if (found == 0) return {};
    return {table->items[found - 1], static_cast<int32_t>(found - 1), table->count != before};
}

// The row of name in report table `table` (index: its number, at most
// kReportTableCount) when it is not where the table's last row was: tried
// where the last name of the same sketch (its length and first and last
// bytes mixed) was found, then looked up. Out of line: most calls find the
// row at the last place.
RowRef RowBySketch(AnalysisContext* context, size_t index, SummaryTable* table, const char* name);
// The same for a name measured already (its hash not made: key.hash is
// not read).
RowRef RowBySketch(AnalysisContext* context, size_t index, SummaryTable* table, TableNameKey name);
// The same for a name measured and hashed already: the hint is picked by
// its hash.
RowRef RowByHash(AnalysisContext* context, size_t index, SummaryTable* table, const TableNameKey& name);

// The row of name in report table `table`: tried first where the table's
// last row was found, then where the last name of the same sketch was (a
// live, non-top row of that very name there is the row the lookup would
// answer), so that a table counting one name, or a few by turns, hit after
// hit does not hash them each time.
inline RowRef Row(AnalysisContext* context, uint16_t table, const char* name) {
    SummaryTable* t = Table(context, table);
    size_t index = std::min<size_t>(table, kReportTableCount);
    size_t place = context->lastRowPlace[index];
    if (NameTableItem* row = SummaryTable_RowAtPlace(t, place, name)) return {row, static_cast<int32_t>(place), false};
    return RowBySketch(context, index, t, name);
}
// The same for a name whose length the caller knows: it is not measured
// again (nor read past its length: it may be the head of a longer text),
// and the row at a place is compared by length first.
[[gnu::always_inline]] inline RowRef Row(AnalysisContext* context, uint16_t table, const char* name, size_t length) {
    SummaryTable* t = Table(context, table);
    size_t index = std::min<size_t>(table, kReportTableCount);
    size_t place = context->lastRowPlace[index];
    TableNameKey key{name, static_cast<uint32_t>(length), 0};
    if (NameTableItem* row = SummaryTable_RowAtPlace(t, place, key)) return {row, static_cast<int32_t>(place), false};
    return RowBySketch(context, index, t, key);
}
[[gnu::always_inline]] inline RowRef Row(AnalysisContext* context, uint16_t table, std::string_view name) {
    return Row(context, table, name.data(), name.size());
}
inline RowRef Row(AnalysisContext* context, uint16_t table, const TableNameKey& name) {
    SummaryTable* t = Table(context, table);
    size_t index = std::min<size_t>(table, kReportTableCount);
    size_t place = context->lastRowPlace[index];
    if (NameTableItem* row = SummaryTable_RowAtPlace(t, place, name)) return {row, static_cast<int32_t>(place), false};
    return RowByHash(context, index, t, name);
}

enum class VisitKey { kKnown, kNew, kNoMemory };

// Adds row to a visitor's key list when it is not there yet.
inline VisitKey AddKeyToList(SubKeyList& keys, int32_t row) {
    for (uint32_t i = 0; i < keys.count; ++i)
        if (keys.keys[i] == row) return VisitKey::kKnown;
    // Not there: appended without a second look, the list grown by 16 keys
    // when it is full.
    if (keys.count >= static_cast<uint32_t>(keys.capacity) &&
        !SubKeyList_Reserve(keys, static_cast<size_t>(keys.capacity) + 16))
        return VisitKey::kNoMemory;
    keys.keys[keys.count++] = row;
    return VisitKey::kNew;
}

// Adds row to the visitor's key list `list` when it is not there yet: the
// visit counts the row once. Without a visitor every hit is its own visit.
inline VisitKey AddVisitKey(NameTableItem* visitor, uint32_t list, int32_t row) {
    if (!visitor) return VisitKey::kNew;
    // Most calls find the lists made by an earlier hit of the visit.
    if (visitor->subKind != SubEntryKind::KeyLists && !NameTableItem_EnsureSubKeyLists(visitor))
        return VisitKey::kNoMemory;
    return AddKeyToList(static_cast<SubKeyList*>(visitor->subEntries)[list], row);
}

// Counts a visit of the row once per visit (key list `list`); false when
// memory ran out. newVisit (may be null) tells whether a visit was counted.
inline bool CountVisitPerVisit(NameTableItem* visitor, uint32_t list, int32_t rowNumber, NameTableItem* row,
                               uint32_t slot, bool* newVisit = nullptr) {
    VisitKey key = AddVisitKey(visitor, list, rowNumber);
    if (key == VisitKey::kNoMemory) return false;
    if (key == VisitKey::kNew) NameTableItem_CountVisit(row, slot);
    if (newVisit) *newVisit = key == VisitKey::kNew;
    return true;
}

inline uint32_t KeyCount(const NameTableItem* visitor, uint32_t list) {
    const SubKeyList* lists = visitor ? visitor->keyLists() : nullptr;
    return lists ? lists[list].count : 0;
}

// The place in the context's visitorRowPlaces of a visitor row's rows:
// picked by the row's address.
inline size_t VisitorRowPlaceOf(const NameTableItem* visitor) {
    uint64_t address = reinterpret_cast<uintptr_t>(visitor) >> 4;
    return static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> (64 - AnalysisContext::kVisitorRowPlaceBits));
}
// The rows remembered for the visitor row (made on the first call; null
// when memory runs out, or without a context or a visitor). Hints only:
// another visitor row may share the place, and a row remembered may since
// have expired, been freed, reused or moved.
inline AnalysisContext::VisitorRowPlaces* VisitorRowPlacesOf(AnalysisContext* context, const NameTableItem* visitor) {
    if (!context || !visitor) return nullptr;
    std::vector<AnalysisContext::VisitorRowPlaces>& places = context->visitorRowPlaces;
    if (places.empty()) [[unlikely]] {
        try {
            places.resize(size_t{1} << AnalysisContext::kVisitorRowPlaceBits);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return &places[VisitorRowPlaceOf(visitor)];
}
// Remembers that the visitor row's hit counted in VisitorTracking row `row`,
// for its next hit and the close of its visit (nothing when memory runs
// out: they then look the row up).
inline void RememberVisitorTrackingRow(AnalysisContext* context, const NameTableItem* visitor, uint32_t row) {
    if (AnalysisContext::VisitorRowPlaces* places = VisitorRowPlacesOf(context, visitor)) places->tracking = row;
}

// Row names of the run's vocabulary, with the English text when the
// context has no vocabulary.
inline const char* GenericText(const AnalysisContext* context, GenericPosition position, const char* english) {
    return context->reportStrings ? context->reportStrings->generic[position].c_str() : english;
}
inline const char* LegendText(const AnalysisContext* context, LegendPosition position, const char* english) {
    return context->reportStrings ? context->reportStrings->legends[position].c_str() : english;
}
// The same with their lengths.
inline std::string_view GenericView(const AnalysisContext* context, GenericPosition position,
                                    std::string_view english) {
    return context->reportStrings ? std::string_view(context->reportStrings->generic[position]) : english;
}
inline std::string_view LegendView(const AnalysisContext* context, LegendPosition position, std::string_view english) {
    return context->reportStrings ? std::string_view(context->reportStrings->legends[position]) : english;
}
inline const char* OthersText(const AnalysisContext* context) {
    return GenericText(context, kGenericOthers, "Others");
}

// Copies at most limit characters of text into out (room limit + 1).
inline size_t CopyCut(char* out, const char* text, size_t limit) {
    size_t n = text ? strnlen(text, limit) : 0;
    std::memcpy(out, text ? text : "", n);
    out[n] = '\0';
    return n;
}

using qv::text::StartsWithNoCase;

}  // namespace accumulate
ZAN_NAMESPACE_END
