// The query-pair tables: for each query profile with two (or more)
// parameters, how often each combination of a value of its first parameter
// (a row) and a value of another parameter (a cell of the row) occurred on
// the profile's page, in hits, in visits and in first-time visitors.
//
// The analysis context holds one QueryPairTables with a table per profile
// index; tables, rows and cells appear with their first pair and stay until
// the tables are freed. Rows and cells are keyed by the index of their value
// text in the engine's string pool (foundation/StringPool.h), which compares
// exactly: "Red" and "red" are two rows.
//
// Visits and first-time visitors are counted once per visit through ids
// that the counting puts into the visitor row's key lists 16 (tables) and 17
// (cells and totals); the ids come from one counter of the engine
// (QueryAnalysis_NextID: 1 to 2147483647, then 1 again). A visit that goes
// on past midnight takes its marks into the next day's tables
// (customanalysis/QueryPairHandOn.h), where the cells it counted are made
// with their ids and no counts; a cell takes new ids only while it has none.
//
// The counting leaves the hit column of the row and table totals alone:
// QueryPairTables_Finish sets it from the cells, and orders the rows (by
// their total hits, descending) and each row's cells (by hits, visits,
// first-time visitors, descending), leaving out the cells no hit counted
// (and rows and tables left empty). A finish may run again (after a merge,
// or a second summary of one run): it gives the same totals and orders.
//
// Once a pair's row and cell exist, counting it allocates nothing. Used on
// the thread that drives the run only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct NameTableItem;
struct QueryPatternEntry;
struct QueryTree;
struct QueryTreeEntry;
struct QueryMapFiles;

// The counters of a cell, a row total or a table total.
struct QueryCountCell {
    enum Counter : size_t { kHits = 0, kVisits = 1, kFirstTimeVisitors = 2 };
    int32_t counters[3] = {0, 0, 0};
    int32_t visitId = -1;
    int32_t visitorId = -1;

    int32_t hits() const { return counters[kHits]; }
    int32_t visits() const { return counters[kVisits]; }
    int32_t firstTimeVisitors() const { return counters[kFirstTimeVisitors]; }
};

struct QueryPairRow {
    using Cells = std::unordered_map<uint32_t, QueryCountCell>;  // by pool index of the value
    Cells cells;
    // The cells in report order; filled by the finish.
    std::vector<const Cells::value_type*> cellOrder;
    QueryCountCell total;
};

// A mark that tells one table object from every other one, ever: a table
// made, copied or assigned takes a new one, and Renew gives a table whose
// rows or cells were erased a new one. The counting remembers rows and
// cells under their table's mark (QueryPairCounting::KnownPair), so code
// that erases rows or cells of a table (or assigns its rows) must Renew its
// mark. 0 is never a mark.
class QueryPairTableMark {
public:
    QueryPairTableMark() : value_(Next()) {}
    QueryPairTableMark(const QueryPairTableMark&) : value_(Next()) {}
    QueryPairTableMark& operator=(const QueryPairTableMark&) {
        value_ = Next();
        return *this;
    }
    void Renew() { value_ = Next(); }
    uint64_t value() const { return value_; }

private:
    static uint64_t Next();
    uint64_t value_;
};

struct QueryPairTable {
    using Rows = std::unordered_map<uint32_t, QueryPairRow>;  // by pool index of the value
    Rows rows;
    // The rows in report order; filled by the finish.
    std::vector<const Rows::value_type*> rowOrder;
    QueryCountCell total;
    QueryPairTableMark mark;

    // The text of a row's or cell's value.
    static const char* ValueText(uint32_t index);
};

// The tables of a context, by profile index (ascending).
//
// The map keeps a mark of its own (a QueryPairTableMark) that it renews
// whenever a table may leave it: on every erase, clear, extract, swap and
// assignment, and on a move for both sides. A table pointer kept under the
// map's mark (QueryPairCounting::KnownTable) therefore still points at the
// map's table of that index while the mark is the same; adding tables keeps
// it. Every other member is std::map's.
class QueryPairTables : public std::map<int32_t, QueryPairTable> {
    using Base = std::map<int32_t, QueryPairTable>;

public:
    QueryPairTables() = default;
    QueryPairTables(const QueryPairTables& other) : Base(other) {}
    QueryPairTables(QueryPairTables&& other) noexcept : Base(std::move(other)) { other.mark_.Renew(); }
    QueryPairTables& operator=(const QueryPairTables& other) {
        Base::operator=(other);
        mark_.Renew();
        return *this;
    }
    QueryPairTables& operator=(QueryPairTables&& other) noexcept {
        Base::operator=(std::move(other));
        mark_.Renew();
        other.mark_.Renew();
        return *this;
    }
    ~QueryPairTables() = default;

    void clear() noexcept {
        Base::clear();
        mark_.Renew();
    }
    iterator erase(const_iterator at) {
        mark_.Renew();
        return Base::erase(at);
    }
    iterator erase(iterator at) {
        mark_.Renew();
        return Base::erase(at);
    }
    iterator erase(const_iterator first, const_iterator last) {
        mark_.Renew();
        return Base::erase(first, last);
    }
    size_type erase(const key_type& key) {
        mark_.Renew();
        return Base::erase(key);
    }
    node_type extract(const_iterator at) {
        mark_.Renew();
        return Base::extract(at);
    }
    node_type extract(const key_type& key) {
        mark_.Renew();
        return Base::extract(key);
    }
    void swap(QueryPairTables& other) noexcept {
        Base::swap(other);
        mark_.Renew();
        other.mark_.Renew();
    }
    // Not a mark of any table: the two kinds of mark share one counter.
    uint64_t mark() const { return mark_.value(); }

private:
    QueryPairTableMark mark_;
};

// One (parameter name, value) of a pair. The texts are views into the hit's
// query parameters (or the profile's names) and live as long as the hit.
struct QueryPair {
    std::string_view name;
    std::string_view value;
};
using QueryPairVector = std::vector<QueryPair>;

// An empty map (QueryPairTables_NewLike ignores its argument).
QueryPairTables* QueryPairTables_New();
QueryPairTables* QueryPairTables_NewLike(const QueryPairTables* tables);
// Frees the map *tables holds and clears the pointer; null is allowed.
void QueryPairTables_Release(QueryPairTables** tables);
// Frees the map; null is allowed.
void QueryPairTables_Free(QueryPairTables* tables);
// Drops the cells without hits (then rows without cells and tables without
// rows), sets the hit column of every row total and table total from the
// cells and fills the row and cell orders. The visit and first-time-visitor totals
// keep what the counting gave them. Null does nothing.
void QueryPairTables_Finish(QueryPairTables* tables);

// What the counting of a pair works with: the run's tree, map files and
// tables, and texts it reuses from pair to pair. The map files must not
// change while the tree's nodes remember what they found in them.
struct QueryPairCounting {
    QueryTree* tree = nullptr;
    const QueryMapFiles* maps = nullptr;
    QueryPairTables* tables = nullptr;
    std::string key;      // "page?parameter" of a translation
    std::string first;    // the translated first value
    std::string second;   // the translated second value
    // The pool indexes of the values of the hit being analysed, as their
    // value names translated them: a value that takes part in several pairs
    // of one hit is translated and looked up in the pool once. Values are
    // known by where they lie in the hit's parameters, so the list holds
    // for one hit only: kept while holdValues is set (the analysis of a hit
    // sets it and empties the list), unused otherwise.
    struct ValueIndex {
        const char* text = nullptr;
        size_t size = 0;
        const void* names = nullptr;
        uint32_t index = 0;
    };
    static constexpr size_t kHeldValues = 8;
    bool holdValues = false;
    size_t heldValues = 0;
    ValueIndex held[kHeldValues];
    // The pool indexes of short values, by their text and the value names
    // that translated them (none, or those of the map files in knownMaps),
    // one place for each text's hash: a value met again (as most are) is
    // not translated and looked up in the pool again. The pool keeps its
    // indexes for good; the places of value names are emptied when the
    // counting's map files change.
    struct KnownValue {
        static constexpr size_t kRoom = 23;
        uint8_t size = 0;
        bool used = false;
        uint32_t index = 0;
        char text[kRoom];
        const void* names = nullptr;
    };
    static constexpr size_t kKnownValues = 1024;
    KnownValue known[kKnownValues];
    const QueryMapFiles* knownMaps = nullptr;
    // The row and cell of pairs of short values counted before, by their
    // table's mark, the two texts and the value names that translated them,
    // two places for each hash: a pair met again (as most are) is counted
    // without looking its values up in the pool and its row and cell up in
    // the table. A place holds only while its table bears the mark (tables
    // erase nothing while they are counted); the places are emptied when
    // the counting's map files change.
    // A text is kept as two words that, with its size, tell it from every
    // other text of up to kRoom bytes (see the counting's ShortForm).
    struct KnownPair {
        static constexpr size_t kRoom = 15;
        uint64_t mark = 0;  // 0: empty
        const void* names[2] = {nullptr, nullptr};
        uint8_t size[2] = {0, 0};
        uint64_t form[2][2] = {{0, 0}, {0, 0}};
        QueryPairRow* row = nullptr;
        QueryCountCell* cell = nullptr;
    };
    static constexpr size_t kKnownPairs = 4096;  // even: places go in twos
    KnownPair knownPairs[kKnownPairs];
    const QueryMapFiles* pairMaps = nullptr;
    // The tables of profile indexes counted before, by the mark of the map
    // of tables that held them (QueryPairTables::mark), one place per index:
    // a pair finds its table here instead of searching the map.
    struct KnownTable {
        uint64_t tablesMark = 0;  // 0: empty
        int32_t index = 0;
        QueryPairTable* table = nullptr;
    };
    static constexpr size_t kKnownTables = 64;
    KnownTable knownTables[kKnownTables];
};

// Counts the pair of a plain profile on page into the table of the node
// (page, pairs[0].name, pairs[1].name). 1 counted; 0 when pairs does not
// hold exactly two entries; -1 when memory ran out. visitor may be null
// (every hit its own visit, no first-time visitor).
int QueryPair_Count(QueryPairCounting& counting, std::string_view page, const QueryPairVector& pairs,
                    NameTableItem* visitor);
// QueryPair_Count with the nodes at hand: first the node (page, first
// parameter, first parameter) (null when absent), node the pair's node.
int QueryPair_CountAt(QueryPairCounting& counting, std::string_view page, QueryTreeEntry* first, QueryTreeEntry& node,
                      const QueryPairVector& pairs, NameTableItem* visitor);
// The same for a pattern profile: the ids of the entry, its profile's
// table, translation keys made from the pattern. 0 also for a null entry.
int QueryPair_CountRegExp(QueryPairCounting& counting, std::string_view pattern, QueryPatternEntry* entry,
                          const QueryPairVector& pairs, NameTableItem* visitor);

// The next id of the engine's counter: 1 after 2147483647.
int32_t QueryAnalysis_NextID();
// Sets the counter, so that the next id is last + 1 (for tests).
void QueryAnalysis_SetLastID(int32_t last);

// The value of a parameter as the query tables show it: with a map for the
// key, its display name or "(not recognized)"; then every '+' made a blank.
// The result is written into *out (its storage reused).
void QueryValue_Translate(const QueryMapFiles* maps, std::string_view key, std::string_view value,
                          std::string* out);

ZAN_NAMESPACE_END
