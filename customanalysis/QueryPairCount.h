#pragma once

// The count of one pair of query values into its profile's table, made part
// of the analysis of a page (a hit counts a pair or two per profile and the
// call cost as much as a count found among the known pairs); the tables' own
// file calls it too.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "analysis/NameTableItem.h"
#include "customanalysis/QueryMapFiles.h"
#include "customanalysis/QueryPairTables.h"
#include "customanalysis/QueryTree.h"
#include "foundation/Flavor.h"
#include "foundation/StringPool.h"
#include "webanalysis/AccumulatorSupport.h"

ZAN_NAMESPACE_BEGIN

namespace querypair {

using accumulate::VisitKey;

// The visitor's key lists, made when it has none yet; false when memory ran
// out. *lists is null for no visitor (each key then counts as new).
inline bool KeyListsOf(NameTableItem* visitor, SubKeyList** lists) {
    *lists = nullptr;
    if (!visitor) return true;
    if (visitor->subKind != SubEntryKind::KeyLists && !NameTableItem_EnsureSubKeyLists(visitor)) return false;
    *lists = static_cast<SubKeyList*>(visitor->subEntries);
    return true;
}

// Adds id to key list `list` of the lists KeyListsOf gave; kNew when the
// visit had not counted it. A pair's keys all go to one visitor's lists,
// which are looked for once.
inline VisitKey AddListKey(SubKeyList* lists, uint32_t list, int32_t id) {
    return lists ? accumulate::AddKeyToList(lists[list], id) : VisitKey::kNew;
}

// Looks up the value names of "page?name" in the counting's map files
// (null: no map) and keeps them with the node or entry that asks (seen,
// names), so that the key is looked up once per map-files object.
const QueryValueNames* LookUpNames(QueryPairCounting& counting, const QueryMapFiles*& seen,
                                   const QueryValueNames*& names, std::string_view page, std::string_view name);

// The value names of "page?name": those kept with the node or entry that
// asks when they were found in the counting's map files, else LookUpNames.
inline const QueryValueNames* NamesOf(QueryPairCounting& counting, const QueryMapFiles*& seen,
                                      const QueryValueNames*& names, std::string_view page, std::string_view name) {
    if (!counting.maps) return nullptr;
    if (seen == counting.maps) return names;
    return LookUpNames(counting, seen, names, page, name);
}

// The pool index of a value as the tables show it (Translated), from the
// known values or the pool, put on the hit's list when the counting holds
// one; StringPool::kNoIndex when memory ran out.
uint32_t FindValueIndex(QueryPairCounting& counting, const QueryValueNames* names, std::string_view value,
                        std::string* out);

// The same, from the hit's list first when the counting holds one.
inline uint32_t ValueIndexOf(QueryPairCounting& counting, const QueryValueNames* names, std::string_view value,
                      std::string* out) {
    if (counting.holdValues)
        for (size_t i = 0; i < counting.heldValues; ++i) {
            const QueryPairCounting::ValueIndex& held = counting.held[i];
            if (held.text == value.data() && held.size == value.size() && held.names == names) return held.index;
        }
    return FindValueIndex(counting, names, value, out);
}

// The short form of a text of at most KnownPair::kRoom bytes: two words
// read from its two ends, which overlap when the text is shorter than two
// words (four bytes from each end for 4 to 7 bytes; the first, middle and
// last byte for 1 to 3). Texts of one size have one form only when they are
// the same, so the form and the size compare as the text does; each of the
// text's bytes is read, none beyond it.
struct ShortForm {
    uint64_t word[2] = {0, 0};
};

inline ShortForm ShortFormOf(std::string_view text) {
    static_assert(QueryPairCounting::KnownPair::kRoom < 2 * sizeof(uint64_t));
    const char* p = text.data();
    const size_t n = text.size();
    ShortForm form;
    if (n >= sizeof(uint64_t)) {
        std::memcpy(&form.word[0], p, sizeof(uint64_t));
        std::memcpy(&form.word[1], p + n - sizeof(uint64_t), sizeof(uint64_t));
    } else if (n >= sizeof(uint32_t)) {
        uint32_t head, tail;
        std::memcpy(&head, p, sizeof head);
        std::memcpy(&tail, p + n - sizeof tail, sizeof tail);
        form.word[0] = head;
        form.word[1] = tail;
    } else if (n != 0) {
        form.word[0] = uint64_t{static_cast<unsigned char>(p[0])} |
                       uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
                       uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
    }
    return form;
}

// The place of the pair (the table with mark, the two values as names
// translate them) among the counting's known pairs; its row is set when the
// place holds the pair, null when it is empty or holds another one. Null
// when a value is too long to be known. forms receives the values' short
// forms. Made part of CountPair (each pair of a hit asks it).
[[gnu::always_inline]] inline QueryPairCounting::KnownPair* KnownPairOf(QueryPairCounting& counting, uint64_t mark,
                                                                        const QueryValueNames* const names[2],
                                                                        const QueryPairVector& pairs,
                                                                        ShortForm forms[2]) {
    constexpr size_t kRoom = QueryPairCounting::KnownPair::kRoom;
    const std::string_view first = pairs[0].value, second = pairs[1].value;
    if (first.size() > kRoom || second.size() > kRoom) return nullptr;
    if (counting.pairMaps != counting.maps) {
        for (QueryPairCounting::KnownPair& pair : counting.knownPairs) pair.mark = 0;
        counting.pairMaps = counting.maps;
    }
    forms[0] = ShortFormOf(first);
    forms[1] = ShortFormOf(second);
    constexpr uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
    uint64_t hash = (mark * 0x9E3779B97F4A7C15ull) ^ (first.size() << 8 | second.size());
    hash = (hash ^ forms[0].word[0]) * kMultiplier;
    hash = (hash ^ forms[0].word[1]) * kMultiplier;
    hash = (hash ^ forms[1].word[0]) * kMultiplier;
    hash = (hash ^ forms[1].word[1]) * kMultiplier;
    hash ^= (reinterpret_cast<uintptr_t>(names[0]) >> 4) * 0xC2B2AE3D27D4EB4Full;
    hash ^= (reinterpret_cast<uintptr_t>(names[1]) >> 4) * 0x165667B19E3779F9ull;
    auto holds = [&](const QueryPairCounting::KnownPair& known) {
        return known.mark == mark && known.names[0] == names[0] && known.names[1] == names[1] &&
               known.size[0] == first.size() && known.size[1] == second.size() &&
               ((known.form[0][0] ^ forms[0].word[0]) | (known.form[0][1] ^ forms[0].word[1]) |
                (known.form[1][0] ^ forms[1].word[0]) | (known.form[1][1] ^ forms[1].word[1])) == 0;
    };
    // Two places for each hash, the even one and the odd one beside it: a
    // pair is looked for in both, and a new one takes the first place after
    // the pair that held it moved to the second (in place of the pair held
    // there), so that two pairs of one hash are both kept.
    const size_t at = (hash ^ (hash >> 29)) % QueryPairCounting::kKnownPairs;
    QueryPairCounting::KnownPair& known = counting.knownPairs[at];
    if (holds(known)) return &known;
    QueryPairCounting::KnownPair& other = counting.knownPairs[at ^ 1];
    if (holds(other)) return &other;
    if (known.row) other = known;
    known.row = nullptr;
    return &known;
}

// Puts the pair's row and cell into its place among the known pairs.
void Remember(QueryPairCounting::KnownPair& known, uint64_t mark, const QueryValueNames* const names[2],
              const QueryPairVector& pairs, const ShortForm forms[2], QueryPairRow* row, QueryCountCell* cell);

// The common procedure of both counts; tableVisitId and tableVisitorId are
// the node's or the pattern entry's, names the value names of the two
// parameters. Made part of each of its two callers: a hit counts a pair or
// two per profile, and the call's setting up cost as much as a cached count.
[[gnu::always_inline]] inline int CountPair(QueryPairCounting& counting, int32_t profileIndex, int32_t& tableVisitId,
                                            int32_t& tableVisitorId, const QueryValueNames* const names[2],
                                            const QueryPairVector& pairs, NameTableItem* visitor) {
    if (tableVisitId == -1) tableVisitId = QueryAnalysis_NextID();
    SubKeyList* lists = nullptr;
    if (!KeyListsOf(visitor, &lists)) return -1;
    VisitKey tableKey = AddListKey(lists, kKeysCustom1, tableVisitId);
    if (tableKey == VisitKey::kNoMemory) return -1;

    // A pair counted before is found among the known pairs; any other one
    // gets its values' pool indexes and is looked up in its table.
    QueryPairCounting::KnownTable& knownTable =
        counting.knownTables[static_cast<uint32_t>(profileIndex) % QueryPairCounting::kKnownTables];
    const uint64_t tablesMark = counting.tables->mark();
    QueryPairTable* tableAt = nullptr;
    if (knownTable.tablesMark == tablesMark && knownTable.index == profileIndex) {
        tableAt = knownTable.table;
    } else {
        auto found = counting.tables->find(profileIndex);
        if (found != counting.tables->end()) {
            tableAt = &found->second;
            knownTable = {tablesMark, profileIndex, tableAt};
        }
    }
    ShortForm forms[2];
    QueryPairCounting::KnownPair* known =
        tableAt ? KnownPairOf(counting, tableAt->mark.value(), names, pairs, forms) : nullptr;
    QueryPairRow* counterRow = nullptr;
    QueryCountCell* counterCell = nullptr;
    if (known && known->row) {
        counterRow = known->row;
        counterCell = known->cell;
    } else {
        const uint32_t x = ValueIndexOf(counting, names[0], pairs[0].value, &counting.first);
        const uint32_t y = ValueIndexOf(counting, names[1], pairs[1].value, &counting.second);
        if (x == StringPool::kNoIndex || y == StringPool::kNoIndex) return -1;
        if (!tableAt) {
            tableAt = &(*counting.tables)[profileIndex];
            knownTable = {tablesMark, profileIndex, tableAt};
        }
        counterRow = &tableAt->rows[x];
        counterCell = &counterRow->cells[y];
        if (known) Remember(*known, tableAt->mark.value(), names, pairs, forms, counterRow, counterCell);
    }
    QueryPairTable& table = *tableAt;
    QueryPairRow& row = *counterRow;
    QueryCountCell& cell = *counterCell;

    // A new cell takes its ids here; a cell made for a visit handed on from
    // the day before (customanalysis/QueryPairHandOn.h) has them already.
    if (cell.visitId == -1) cell.visitId = QueryAnalysis_NextID();
    if (row.total.visitId == -1) row.total.visitId = QueryAnalysis_NextID();
    if (tableKey == VisitKey::kNew) ++table.total.counters[QueryCountCell::kVisits];
    ++cell.counters[QueryCountCell::kHits];
    VisitKey key = AddListKey(lists, kKeysCustom2, cell.visitId);
    if (key == VisitKey::kNoMemory) return -1;
    if (key == VisitKey::kNew) ++cell.counters[QueryCountCell::kVisits];
    key = AddListKey(lists, kKeysCustom2, row.total.visitId);
    if (key == VisitKey::kNoMemory) return -1;
    if (key == VisitKey::kNew) ++row.total.counters[QueryCountCell::kVisits];

    // First-time visitors: visits that began without the cookie and
    // received it later.
    if (!visitor || !(visitor->flags & kRowSentCookie) || (visitor->flags & kRowFirstHitCookie)) return 1;
    if (cell.visitorId == -1) cell.visitorId = QueryAnalysis_NextID();
    if (row.total.visitorId == -1) row.total.visitorId = QueryAnalysis_NextID();
    if (tableVisitorId == -1) tableVisitorId = QueryAnalysis_NextID();
    QueryCountCell* counted[3] = {&cell, &row.total, &table.total};
    const int32_t ids[3] = {cell.visitorId, row.total.visitorId, tableVisitorId};
    for (size_t i = 0; i < 3; ++i) {
        key = AddListKey(lists, kKeysCustom2, ids[i]);
        if (key == VisitKey::kNoMemory) return -1;
        if (key == VisitKey::kNew) ++counted[i]->counters[QueryCountCell::kFirstTimeVisitors];
    }
    return 1;
}

// QueryPair_CountAt (customanalysis/QueryPairTables.h).
[[gnu::always_inline]] inline int CountAt(QueryPairCounting& counting, std::string_view page, QueryTreeEntry* first,
                                          QueryTreeEntry& node, const QueryPairVector& pairs, NameTableItem* visitor) {
    if (pairs.size() != 2 || !counting.tables) return 0;
    const QueryValueNames* names[2] = {
        first ? NamesOf(counting, first->mapsSeen, first->valueNames, page, pairs[0].name)
              : NamesOf(counting, node.firstMapsSeen, node.firstValueNames, page, pairs[0].name),
        NamesOf(counting, node.mapsSeen, node.valueNames, page, pairs[1].name)};
    return CountPair(counting, node.profileIndex, node.tableVisitId, node.tableVisitorId, names, pairs, visitor);
}

}  // namespace querypair

ZAN_NAMESPACE_END
