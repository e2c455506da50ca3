#include "customanalysis/QueryPairTables.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "analysis/NameTableItem.h"
#include "customanalysis/QueryMapFiles.h"
#include "customanalysis/QueryPairCount.h"
#include "customanalysis/QueryTree.h"
#include "foundation/Engine.h"
#include "foundation/StringPool.h"
#include "foundation/UniqueNumber.h"
#include "webanalysis/AccumulatorSupport.h"
#include "webanalysis/QueryStringHits.h"

ZAN_NAMESPACE_BEGIN

using accumulate::VisitKey;

namespace {

struct QueryIdCounter {
    int32_t last = 0;
};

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

}  // namespace

namespace querypair {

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

}  // namespace querypair

using querypair::CountPair;
using querypair::NamesOf;

uint64_t QueryPairTableMark::Next() { return NewUniqueNumber(); }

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
    return querypair::CountAt(counting, page, first, node, pairs, visitor);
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
