// A report table: a set of named rows (NameTableItem) that every count of a
// run goes into. Rows live in the item array (a row's number is its index);
// the sorted index lists the rows that can be found, in the name order of
// TableNameOrder.h; three lists run through the rows:
//   - the cache list: rows in use, newest first by the time of their last
//     hit (cached tables only);
//   - the top list: rows that left the cache but keep a row of their own;
//   - the free list: rows ready for reuse.
// Row 0 of a cached table is the Others row, which absorbs the rows that
// leave the cache when the top list has no room; it is never found by name.
//
// Lookups go through a hash of the names, so that finding or adding a name
// costs the same whatever the table's size; the sorted index itself is put
// in order only when someone reads it (SummaryTable_Search,
// SummaryTable_SortedIndex, the stored form), and then exactly as inserting
// each name at its place would have left it: a name held by a top row and a
// live row has the top row's entry first.
//
// Operations that answer "1 + row" answer 0 when they fail. Every operation
// that allocates answers 0 when memory runs out and leaves the table as it
// was. A table belongs to one run and is used on one thread.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "analysis/NameTableItem.h"
#include "analysis/TableNameOrder.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContextBase;

// Lookup flags (the in/out flags of the find and insert operations).
enum TableLookupFlags : uint32_t {
    kLookupNewRow = 0x1,      // the row was inserted
    kLookupByAlias = 0x2,     // the row was found or named by the alias
    kLookupRenamed = 0x4,     // the row found by its name took the alias as its name
};

// Modes of SummaryTable_FindOrAdd and SummaryTable_ExpireItems.
enum TableMode : int {
    kTableModeRows = 0,
    kTableModeVisitors = 1,  // rows are visitors: an expiring row's visit is closed first
};

// Slots of the item array and the index of a new table.
inline constexpr uint32_t kTableFirstCapacity = 102;

// The item array of a table: the rows in row-number order, used as a
// vector of row pointers. A large array is mapped pages of its own and
// grows by moving them rather than by copying into a new block, so that a
// table of a million rows never holds its old and new arrays at once, and
// the room it has not used yet costs no memory. reserve and push_back throw
// std::bad_alloc when memory runs out, and leave the array as it was.
class RowArray {
public:
    using value_type = NameTableItem*;
    using iterator = NameTableItem**;
    using const_iterator = NameTableItem* const*;

    RowArray() = default;
    ~RowArray() { Release(); }
    RowArray(const RowArray&) = delete;
    RowArray& operator=(const RowArray&) = delete;
    RowArray(RowArray&& other) noexcept { swap(other); }
    RowArray& operator=(RowArray&& other) noexcept {
        RowArray(std::move(other)).swap(*this);
        return *this;
    }
    RowArray& operator=(std::initializer_list<NameTableItem*> rows) {
        reserve(rows.size());
        size_ = 0;
        for (NameTableItem* row : rows) rows_[size_++] = row;
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    NameTableItem** data() { return rows_; }
    NameTableItem* const* data() const { return rows_; }
    NameTableItem*& operator[](size_t i) { return rows_[i]; }
    NameTableItem* operator[](size_t i) const { return rows_[i]; }
    NameTableItem*& back() { return rows_[size_ - 1]; }
    NameTableItem* back() const { return rows_[size_ - 1]; }
    iterator begin() { return rows_; }
    iterator end() { return rows_ + size_; }
    const_iterator begin() const { return rows_; }
    const_iterator end() const { return rows_ + size_; }

    void reserve(size_t rows) {
        if (rows > capacity_) Reallocate(rows);
    }
    void push_back(NameTableItem* row) {
        if (size_ == capacity_) Reallocate(capacity_ ? 2 * capacity_ : 1);
        rows_[size_++] = row;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    void swap(RowArray& other) noexcept {
        std::swap(rows_, other.rows_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(mappedBytes_, other.mappedBytes_);
    }

private:
    void Reallocate(size_t rows);
    void Release();

    NameTableItem** rows_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t mappedBytes_ = 0;  // 0: the array is a heap block
};

inline void swap(RowArray& a, RowArray& b) noexcept { a.swap(b); }

struct SummaryTable {
    SummaryTable() = default;
    ~SummaryTable();
    SummaryTable(const SummaryTable&) = delete;
    SummaryTable& operator=(const SummaryTable&) = delete;

    uint32_t topCount = 0;   // rows placed in the top list so far
    uint32_t count = 0;      // entries of the sorted index: row 0, the cached rows and the top rows
    uint32_t freeCount = 0;  // free rows (and closed visitors)
    int32_t freeHead = -1;
    int32_t cacheHead = -1;  // newest
    int32_t cacheTail = -1;  // oldest
    int32_t topHead = -1;
    int32_t topTail = -1;
    uint32_t capacity = 0;   // row slots the table has room for
    RowArray items;  // count + freeCount rows
    std::vector<NameTableItem*> snapshot;
    bool hasSnapshot = false;

    // The name index (see above). A row pending a place in the sorted index
    // has its pendingIndex flag set and is listed in pendingIndex; a table
    // whose index is not read while rows pour in (a run's visitors) would
    // list nearly every row there, so past a few thousand rows, and past a
    // sixteenth of the table, the list is dropped (pendingByFlag) and the
    // pending rows are found by their flag when the index is next read.
    TableNameIndex names;
    mutable std::vector<int32_t> sortedIndex;
    mutable std::vector<int32_t> pendingIndex;
    mutable bool sortedStale = false;
    mutable bool pendingByFlag = false;

    // The top rows by hits, fewest first and among equals the most recently
    // added, so that a full top list finds the row to give up at once. An
    // entry whose hits grew since is put right when it comes first.
    struct TopEntry {
        uint32_t hits;
        uint32_t order;  // the row's place in the top list: higher is nearer the head
        int32_t row;
    };
    std::vector<TopEntry> topHeap;
    uint32_t topOrder = 0;
    // The order each top row entered the top list in (its entry's order), by
    // row number; grown only as rows enter the top list, so that a table
    // with no top rows (a run's visitors) does not pay for it in every row.
    std::vector<uint32_t> topOrders;
    bool topHeapValid = true;  // false: rebuilt from the top list when next needed
    // False only while no row of the table can be a top row (a table begun
    // empty whose rows never entered the top list): a name lookup then stops
    // at the first row of the name. Rows read from a stored table may be top
    // rows, so a table filled any other way keeps it true.
    bool mayHoldTopRows = true;
    // The table's new rows are short rows (analysis/NameTableItem.h), without
    // the fields only visitor, page, form and directory rows use: set for a
    // table with a row per visitor of the run. Rows read from a stored table
    // are full rows.
    bool shortRows = false;
};

// What closes a visitor's visit when its row expires from a run's visitor
// table (mode 1 of SummaryTable_ExpireItems). Each run's context carries
// one (AnalysisContextBase::visitCloser), set when the context or its run is
// made: the engine's own, or another for a run that closes its visits its
// own way (the periods of a range read day by day, the runs of the update of
// stored days: analysis/HandedInVisits.h). Close is given the context that
// carries the closer, an engine's context (its closer knows which).
// Close leaves the row where it is; the table frees it afterwards. A
// context without a closer (or no context) leaves the visit as it is.
class VisitCloser {
public:
    virtual void Close(AnalysisContextBase* context, NameTableItem* visitor) const = 0;

protected:
    ~VisitCloser() = default;
};

// n new tables with no rows and every list empty; null when memory runs
// out. Free with SummaryTable_DeleteArray.
SummaryTable* SummaryTable_NewArray(uint32_t n);
void SummaryTable_DeleteArray(SummaryTable* tables);

// Empties the lists; with withOther, makes room for 102 rows and creates
// row 0, the Others row (never found by name, last used 0xFFFFFFFF), in the
// index. 0 when memory runs out.
int SummaryTable_Init(AnalysisContextBase* context, SummaryTable* table, bool withOther);

// The exact binary search of the sorted index from position start: 1 when a
// row of that name (any case) is found, with position the entry found (the
// top row of the name when there are two), else 0 with position the place
// of the name. Row 0 of a cached table is never matched or passed.
int SummaryTable_Search(const char* name, const SummaryTable* table, uint32_t start, uint32_t* position);

// 1 + the live row of the name; with a non-empty alias (a visitor's cookie)
// the alias is looked up first, and a row found by its name then takes the
// alias as its name (flag 4). Flag 2: found or named by the alias. A closed
// visitor is never found. 0 when no live row has the name or the alias.
uint32_t SummaryTable_Find(SummaryTable* table, const char* name, const char* alias, uint32_t* flags);

// Adds a row named by the alias when one is given (flag 2), else by name,
// at its place in the sorted index (flag 1), last used at time; a free row
// is reused when there is one. With link the row enters the cache list.
uint32_t SummaryTable_Insert(SummaryTable* table, const char* name, const char* alias, uint32_t time, bool link,
                             uint32_t* flags);

// Finds the live row of the name (or alias), else adds it. With a cache time
// the table keeps its Others row, and before the lookup the rows idle for
// longer than the cache time leave the cache (SummaryTable_ExpireItems); a
// found row is touched. The cache limit is not used: the cache is bounded by
// time alone. flags (may be null) receives the lookup flags.
uint32_t SummaryTable_FindOrAdd(int mode, uint32_t* flags, AnalysisContextBase* context, SummaryTable* table,
                                const char* name, const char* alias, uint32_t time, uint32_t cacheTime,
                                uint32_t cacheLimit, uint32_t topLimit);
// The same without cache, alias or expiry: the lookup-or-insert of most
// accumulators. No allocation when the name exists.
uint32_t SummaryTable_FindOrAddName(SummaryTable* table, const char* name);
// The same with the name measured and hashed already, for a name that
// several tables of one hit count.
uint32_t SummaryTable_FindOrAddNameKey(SummaryTable* table, const TableNameKey& name);
// The row at place when it is a live row of exactly that name that is
// neither a top row nor the Others row: a counter that knows where its row
// usually stands tries there first, and looks the name up when this is null.
inline NameTableItem* SummaryTable_RowAtPlace(SummaryTable* table, size_t place, const char* name) {
    if (place >= table->items.size()) return nullptr;
    NameTableItem* row = table->items[place];
    if (row && row->indexed && !row->isFree && !row->isTop && !row->isOther && row->name &&
        std::strcmp(row->name, name) == 0)
        return row;
    return nullptr;
}
// The same for a name measured already: only a row name of its length is
// compared.
inline NameTableItem* SummaryTable_RowAtPlace(SummaryTable* table, size_t place, const TableNameKey& name) {
    if (place >= table->items.size()) return nullptr;
    NameTableItem* row = table->items[place];
    if (row && row->indexed && !row->isFree && !row->isTop && !row->isOther && row->name &&
        row->nameLength == name.length && SameBytesByWords(row->name, name.text, name.length))
        return row;
    return nullptr;
}
// SummaryTable_Find, SummaryTable_Insert and SummaryTable_FindOrAdd with the
// name and the alias measured and hashed already (MakeTableNameKey, or a
// row's own name, length and hash), so that a name met by several tables in
// one hit is hashed once. A null alias, or one of length 0, is no alias.
uint32_t SummaryTable_FindKeyIn(SummaryTable* table, const TableNameKey& name, const TableNameKey* alias,
                                uint32_t* flags);
// A table without indexed rows finds nothing, without a call: the
// carry-over visitor table, asked on every hit, is mostly empty.
inline uint32_t SummaryTable_FindKey(SummaryTable* table, const TableNameKey& name, const TableNameKey* alias,
                                     uint32_t* flags) {
    return table && table->count != 0 ? SummaryTable_FindKeyIn(table, name, alias, flags) : 0;
}
uint32_t SummaryTable_InsertKey(SummaryTable* table, const TableNameKey& name, const TableNameKey* alias,
                                uint32_t time, bool link, uint32_t* flags);
uint32_t SummaryTable_FindOrAddKey(int mode, uint32_t* flags, AnalysisContextBase* context, SummaryTable* table,
                                   const TableNameKey& name, const TableNameKey* alias, uint32_t time,
                                   uint32_t cacheTime, uint32_t cacheLimit, uint32_t topLimit);

// Moves every cached row idle for longer than the cache time (last use +
// cache time < now) out of the cache: into its top twin when the name has
// a top row; else into the top list while it has room (a top limit of n
// keeps n - 1 top rows; when full, the top row with the fewest hits, the
// most recent one among equals, is merged into Others to make room); else
// into Others. A top limit of 0 or 1 merges every expiring row into Others.
// Merged rows are cleared and freed. Visitor rows (mode 1) have their visit
// closed first; a table without Others frees them without merging. 1, or 0
// when the table is inconsistent (a cached row without a name or not in the
// index).
// Most calls come with nothing due (the oldest cached row was used within
// the cache time) and answer at once, without a call.
int SummaryTable_ExpireDueItems(int mode, AnalysisContextBase* context, SummaryTable* table, uint32_t now,
                                uint32_t cacheTime, uint32_t cacheLimit, uint32_t topLimit);
inline int SummaryTable_ExpireItems(int mode, AnalysisContextBase* context, SummaryTable* table, uint32_t now,
                                    uint32_t cacheTime, uint32_t cacheLimit, uint32_t topLimit) {
    if (cacheTime == 0 || table->cacheTail < 0 ||
        !(static_cast<uint32_t>(table->items[static_cast<size_t>(table->cacheTail)]->lastUse + cacheTime) < now))
        return 1;
    return SummaryTable_ExpireDueItems(mode, context, table, now, cacheTime, cacheLimit, topLimit);
}

// Folds every cached row whose name (any case) also has a top row into that
// top row: the top row takes the cached row's last use and counts, and the
// cached row is cleared and freed. Rows without a name are left alone.
void MergeDuplicateItems(SummaryTable* table);

// Makes every free row (a free or a closed visitor) a live row again, off
// every list but found by its name, so that a table handed on to the next
// period holds all its rows; free count 0. 0 when memory runs out (the rows
// made live so far stay live).
int SummaryTable_MakeAllRowsLive(SummaryTable* table);

// Exchanges the whole contents of two tables.
void SummaryTable_Swap(SummaryTable* a, SummaryTable* b);

// Closes the visitors of the carry-over visitor table idle for longer than
// the time-out: each gets flag 8, leaves the cache and the index (it is
// never found again) and counts as free, but keeps its name, counts and key
// lists until the period is stored, and is never handed to a new visitor.
void SummaryTable_DropIdleItems(AnalysisContextBase* context, SummaryTable* table, uint32_t now, uint32_t timeout);

// With link and a last use before time: the row's last use becomes time and
// it moves to its place in the cache list.
void SummaryTable_TouchItem(SummaryTable* table, int32_t row, bool link, uint32_t time);

// The first half of SummaryTable_FindOrAddKey for a name whose row the
// caller remembers at row number `place`: the due rows leave the cache
// (false when that finds the table inconsistent: the lookup answers 0),
// then *found is 1 + place when a live row there is named exactly the alias
// (when one is given) or else the name, and is neither a top row nor the
// Others row: the row the lookup would answer, touched as the lookup
// touches a row it finds. Else *found is 0 (no row there, one freed, reused
// by another name or moved to the top list, or a number past the table)
// and the name is for the lookup, whose expiry then finds nothing due. The
// name need not be hashed. For the tables whose rows are never closed (the
// report tables).
inline bool SummaryTable_FindAtPlace(int mode, uint32_t* flags, AnalysisContextBase* context, SummaryTable* table,
                                     size_t place, const TableNameKey& name, const TableNameKey* alias,
                                     uint32_t time, uint32_t cacheTime, uint32_t cacheLimit, uint32_t topLimit,
                                     uint32_t* found) {
    *found = 0;
    if (!table) return true;
    if (!SummaryTable_ExpireItems(mode, context, table, time, cacheTime, cacheLimit, topLimit)) return false;
    const bool hasAlias = alias && alias->length != 0;
    if (!SummaryTable_RowAtPlace(table, place, hasAlias ? *alias : name)) return true;
    if (flags) *flags = hasAlias ? uint32_t{kLookupByAlias} : 0u;
    if (cacheTime != 0) SummaryTable_TouchItem(table, static_cast<int32_t>(place), true, time);
    *found = 1 + static_cast<uint32_t>(place);
    return true;
}
// SummaryTable_FindOrAddKey, trying the row at `place` first as above.
inline uint32_t SummaryTable_FindOrAddKeyAt(int mode, uint32_t* flags, AnalysisContextBase* context,
                                            SummaryTable* table, size_t place, const TableNameKey& name,
                                            const TableNameKey* alias, uint32_t time, uint32_t cacheTime,
                                            uint32_t cacheLimit, uint32_t topLimit) {
    uint32_t found = 0;
    if (!SummaryTable_FindAtPlace(mode, flags, context, table, place, name, alias, time, cacheTime, cacheLimit,
                                  topLimit, &found))
        return 0;
    if (found != 0) return found;
    return SummaryTable_FindOrAddKey(mode, flags, context, table, name, alias, time, cacheTime, cacheLimit, topLimit);
}

// The list operations.
void _InsertLinkListItem(SummaryTable* table, int32_t row);
void _UnlinkItemFromList(SummaryTable* table, int32_t row);
void _InsertTopItemIntoList(SummaryTable* table, int32_t row);
void _UnlinkItemFromTopTableList(SummaryTable* table, int32_t row);

// Keeps a copy of the row pointers in row-number order; 0 when memory runs
// out.
int SummaryTable_Snapshot(SummaryTable* table);

// Frees every row (sub-entries by the table's number), the arrays and the
// index, leaving an empty table; with pump the host's progress callback runs
// once per row.
void SummaryTable_Free(SummaryTable* table, uint32_t tableNumber, bool pump);

// The sorted index, in order (count row numbers); null when memory runs out
// while it is put in order.
const std::vector<int32_t>* SummaryTable_SortedIndex(const SummaryTable* table);

// Gives the row a copy of name as its new name, keeping the name index in
// step when the row is indexed. 0 when memory runs out (the old name stays)
// or the row does not exist.
int SummaryTable_RenameRow(SummaryTable* table, int32_t row, const char* name);

// The row, or null when the number is not a row of the table. Inline: a
// closing visit reads its pages' rows so.
inline NameTableItem* SummaryTable_Row(const SummaryTable* table, int64_t row) {
    if (!table || row < 0 || static_cast<uint64_t>(row) >= table->items.size()) return nullptr;
    return table->items[static_cast<size_t>(row)];
}

ZAN_NAMESPACE_END
