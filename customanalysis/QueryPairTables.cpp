#include "customanalysis/QueryPairTables.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <limits>

#include "analysis/NameTableItem.h"
#include "customanalysis/QueryMapFiles.h"
#include "customanalysis/QueryTree.h"
#include "foundation/Engine.h"
#include "foundation/StringPool.h"
#include "webanalysis/AccumulatorSupport.h"
#include "webanalysis/QueryStringHits.h"

ZAN_NAMESPACE_BEGIN

using accumulate::VisitKey;

namespace {

struct QueryIdCounter {
    int32_t last = 0;
};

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
    if (!lists) return VisitKey::kNew;
    SubKeyList& keys = lists[list];
    for (uint32_t i = 0; i < keys.count; ++i)
        if (keys.keys[i] == id) return VisitKey::kKnown;
    if (keys.count >= static_cast<uint32_t>(keys.capacity) &&
        !SubKeyList_Reserve(keys, static_cast<size_t>(keys.capacity) + 16))
        return VisitKey::kNoMemory;
    keys.keys[keys.count++] = id;
    return VisitKey::kNew;
}

bool CellBefore(const QueryPairRow::Cells::value_type* a, const QueryPairRow::Cells::value_type* b) {
    for (size_t i = 0; i < 3; ++i)
        if (a->second.counters[i] != b->second.counters[i]) return a->second.counters[i] > b->second.counters[i];
    // Cells equal in all counters: by their text, so that a report reads the
    // same from run to run.
    return std::strcmp(StringPool_GetString(a->first), StringPool_GetString(b->first)) < 0;
}

bool RowBefore(const QueryPairTable::Rows::value_type* a, const QueryPairTable::Rows::value_type* b) {
    if (a->second.total.hits() != b->second.total.hits()) return a->second.total.hits() > b->second.total.hits();
    return std::strcmp(StringPool_GetString(a->first), StringPool_GetString(b->first)) < 0;
}

// Looks up the value names of "page?name" in the counting's map files
// (null: no map) and keeps them with the node or entry that asks (seen,
// names), so that the key is looked up once per map-files object.
const QueryValueNames* LookUpNames(QueryPairCounting& counting, const QueryMapFiles*& seen,
                                   const QueryValueNames*& names, std::string_view page, std::string_view name) {
    counting.key.assign(page);
    counting.key += '?';
    counting.key.append(name);
    seen = counting.maps;
    names = counting.maps->MapOf(counting.key);
    return names;
}

// The value names of "page?name": those kept with the node or entry that
// asks when they were found in the counting's map files, else LookUpNames.
inline const QueryValueNames* NamesOf(QueryPairCounting& counting, const QueryMapFiles*& seen,
                                      const QueryValueNames*& names, std::string_view page, std::string_view name) {
    if (!counting.maps) return nullptr;
    if (seen == counting.maps) return names;
    return LookUpNames(counting, seen, names, page, name);
}

// The value as the tables show it, with the value names of its parameter.
void Translate(const QueryValueNames* names, std::string_view value, std::string* out) {
    if (names) {
        auto found = names->find(value);
        out->assign(found != names->end() ? std::string_view(found->second) : std::string_view(kQueryValueNotRecognized));
    } else {
        out->assign(value);
    }
    std::replace(out->begin(), out->end(), '+', ' ');
}

// The display text of a value as Translate gives it, without a copy when
// the text needs no change (out holds it otherwise).
std::string_view Translated(const QueryValueNames* names, std::string_view value, std::string* out) {
    std::string_view text = value;
    if (names) {
        auto found = names->find(value);
        text = found != names->end() ? std::string_view(found->second) : std::string_view(kQueryValueNotRecognized);
    }
    if (text.find('+') == std::string_view::npos) return text;
    out->assign(text);
    std::replace(out->begin(), out->end(), '+', ' ');
    return *out;
}

// The pool index of a value as the tables show it (Translated), from the
// known values or the pool, put on the hit's list when the counting holds
// one; StringPool::kNoIndex when memory ran out.
uint32_t FindValueIndex(QueryPairCounting& counting, const QueryValueNames* names, std::string_view value,
                        std::string* out) {
    uint32_t index = StringPool::kNoIndex;
    if (value.size() <= QueryPairCounting::KnownValue::kRoom) {
        if (names && counting.knownMaps != counting.maps) {
            for (QueryPairCounting::KnownValue& known : counting.known)
                if (known.names) known.used = false;
            counting.knownMaps = counting.maps;
        }
        uint32_t hash = 2166136261u;
        for (const char c : value) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        if (names) hash ^= static_cast<uint32_t>(reinterpret_cast<uintptr_t>(names) >> 4) * 2654435761u;
        QueryPairCounting::KnownValue& known = counting.known[(hash ^ (hash >> 16)) % QueryPairCounting::kKnownValues];
        if (known.used && known.names == names && known.size == value.size() &&
            std::memcmp(known.text, value.data(), value.size()) == 0) {
            index = known.index;
        } else {
            index = TheStringPool().Intern(Translated(names, value, out));
            if (index != StringPool::kNoIndex) {
                known.used = true;
                known.names = names;
                known.size = static_cast<uint8_t>(value.size());
                known.index = index;
                if (!value.empty()) std::memcpy(known.text, value.data(), value.size());
            }
        }
    } else {
        index = TheStringPool().Intern(Translated(names, value, out));
    }
    if (counting.holdValues && index != StringPool::kNoIndex && counting.heldValues < QueryPairCounting::kHeldValues)
        counting.held[counting.heldValues++] = {value.data(), value.size(), names, index};
    return index;
}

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
              const QueryPairVector& pairs, const ShortForm forms[2], QueryPairRow* row, QueryCountCell* cell) {
    known.mark = mark;
    for (size_t i = 0; i < 2; ++i) {
        known.names[i] = names[i];
        known.size[i] = static_cast<uint8_t>(pairs[i].value.size());
        known.form[i][0] = forms[i].word[0];
        known.form[i][1] = forms[i].word[1];
    }
    known.row = row;
    known.cell = cell;
}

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

}  // namespace

uint64_t QueryPairTableMark::Next() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

const char* QueryPairTable::ValueText(uint32_t index) { return StringPool_GetString(index); }

QueryPairTables* QueryPairTables_New() { return new QueryPairTables(); }

QueryPairTables* QueryPairTables_NewLike(const QueryPairTables*) { return new QueryPairTables(); }

void QueryPairTables_Release(QueryPairTables** tables) {
    if (!tables) return;
    delete *tables;
    *tables = nullptr;
}

void QueryPairTables_Free(QueryPairTables* tables) { delete tables; }

void QueryPairTables_Finish(QueryPairTables* tables) {
    if (!tables) return;
    // Cells that no hit counted (made for a visit handed on from the day
    // before that never came back to them) are no part of the report; nor
    // are rows and tables left without cells.
    for (auto t = tables->begin(); t != tables->end();) {
        QueryPairTable& table = t->second;
        for (auto r = table.rows.begin(); r != table.rows.end();) {
            std::erase_if(r->second.cells, [](const auto& cell) { return cell.second.hits() == 0; });
            r = r->second.cells.empty() ? table.rows.erase(r) : std::next(r);
        }
        // The rows and cells counted before are no longer all there.
        table.mark.Renew();
        t = table.rows.empty() ? tables->erase(t) : std::next(t);
    }
    for (auto& [index, table] : *tables) {
        int32_t tableHits = 0;
        table.rowOrder.clear();
        table.rowOrder.reserve(table.rows.size());
        for (auto& entry : table.rows) {
            QueryPairRow& row = entry.second;
            int32_t rowHits = 0;
            row.cellOrder.clear();
            row.cellOrder.reserve(row.cells.size());
            for (const auto& cell : row.cells) {
                rowHits += cell.second.hits();
                row.cellOrder.push_back(&cell);
            }
            std::sort(row.cellOrder.begin(), row.cellOrder.end(), CellBefore);
            // Set, not added to: a second finish gives the same totals.
            row.total.counters[QueryCountCell::kHits] = rowHits;
            tableHits += rowHits;
            table.rowOrder.push_back(&entry);
        }
        table.total.counters[QueryCountCell::kHits] = tableHits;
        std::sort(table.rowOrder.begin(), table.rowOrder.end(), RowBefore);
    }
}

int QueryPair_Count(QueryPairCounting& counting, std::string_view page, const QueryPairVector& pairs,
                    NameTableItem* visitor) {
    if (pairs.size() != 2 || !counting.tree) return 0;
    QueryTreeEntry& node = counting.tree->FindOrAdd(page, pairs[0].name, pairs[1].name);
    return QueryPair_CountAt(counting, page, counting.tree->Find(page, pairs[0].name, pairs[0].name), node, pairs,
                             visitor);
}

int QueryPair_CountAt(QueryPairCounting& counting, std::string_view page, QueryTreeEntry* first, QueryTreeEntry& node,
                      const QueryPairVector& pairs, NameTableItem* visitor) {
    if (pairs.size() != 2 || !counting.tables) return 0;
    const QueryValueNames* names[2] = {
        first ? NamesOf(counting, first->mapsSeen, first->valueNames, page, pairs[0].name)
              : NamesOf(counting, node.firstMapsSeen, node.firstValueNames, page, pairs[0].name),
        NamesOf(counting, node.mapsSeen, node.valueNames, page, pairs[1].name)};
    return CountPair(counting, node.profileIndex, node.tableVisitId, node.tableVisitorId, names, pairs, visitor);
}

int QueryPair_CountRegExp(QueryPairCounting& counting, std::string_view pattern, QueryPatternEntry* entry,
                          const QueryPairVector& pairs, NameTableItem* visitor) {
    if (pairs.size() != 2 || !entry || !counting.tables) return 0;
    const QueryValueNames* names[2];
    for (size_t i = 0; i < 2; ++i) {
        // Both parameters' names are found together, so the entry keeps one
        // mark of the map files they were found in.
        const QueryMapFiles* seen = entry->mapsSeen;
        names[i] = NamesOf(counting, seen, entry->valueNames[i], pattern, pairs[i].name);
    }
    entry->mapsSeen = counting.maps;
    return CountPair(counting, entry->profileIndex, entry->tableVisitId, entry->tableVisitorId, names, pairs, visitor);
}

int32_t QueryAnalysis_NextID() {
    int32_t& last = TheEngine().State<QueryIdCounter>().last;
    last = last >= std::numeric_limits<int32_t>::max() ? 1 : last + 1;
    return last;
}

void QueryAnalysis_SetLastID(int32_t last) { TheEngine().State<QueryIdCounter>().last = last; }

void QueryValue_Translate(const QueryMapFiles* maps, std::string_view key, std::string_view value,
                          std::string* out) {
    Translate(maps ? maps->MapOf(key) : nullptr, value, out);
}

ZAN_NAMESPACE_END
