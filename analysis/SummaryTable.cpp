// The report tables of both engines, over the flavour's row.
#include "analysis/SummaryTable.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "analysis/AnalysisContextBase.h"
#include "analysis/TableNameSortWords.h"
#include "foundation/ProgressDispatch.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char kDefaultOthersName[] = "Others";

NameTableItem* At(const SummaryTable* table, int32_t row) { return table->items[static_cast<size_t>(row)]; }

bool HasOthersRow(const SummaryTable* table) {
    return !table->items.empty() && table->items[0] && table->items[0]->isOther;
}

// The rows indexed under a name: its top row and its live row, -1 for none.
struct NameRows {
    int32_t top = -1;
    int32_t live = -1;
    int32_t first() const { return top >= 0 ? top : live; }
};

// True when the length bytes at a and b are the same, without a call for
// the short names most rows have (a host, a company, a visitor's key).
inline bool SameShortBytes(const char* a, const char* b, size_t length) {
    if (length >= 4 && length < 8) return SameHalfWords(a, b, length);
    return SameBytes(a, b, length);
}

// True when the row's name is the key's (any case); mostly the very
// spelling, compared whole before any case folding.
inline bool NameIs(const NameTableItem* item, const TableNameKey& key) {
    return item->nameLength == key.length &&
           (SameShortBytes(item->name, key.text, key.length) ||
            TableNamesEqual(item->name, item->nameLength, key.text, key.length));
}

// Every lookup of a hit comes here: kept inline in its callers.
[[gnu::always_inline]] inline NameRows LookupKey(const SummaryTable* table, const TableNameKey& key) {
    NameRows found;
    table->names.ForEach(key.hash, [&](int32_t row) __attribute__((always_inline)) {
        const NameTableItem* item = At(table, row);
        if (!NameIs(item, key)) return false;
        int32_t& slot = item->isTop ? found.top : found.live;
        if (slot < 0) slot = row;
        // Without top rows no second row of the name can follow.
        return !table->mayHoldTopRows || (found.top >= 0 && found.live >= 0);
    });
    return found;
}

// LookupKey of an indexed row's own name: the row itself is met without
// comparing names (mostly it is the only row of the name).
NameRows LookupRowName(const SummaryTable* table, int32_t row) {
    NameRows found;
    const NameTableItem* named = At(table, row);
    table->names.ForEach(named->nameHash, [&](int32_t r) {
        const NameTableItem* item = At(table, r);
        if (r != row && (item->nameLength != named->nameLength ||
                         (std::memcmp(item->name, named->name, named->nameLength) != 0 &&
                          !TableNamesEqual(item->name, item->nameLength, named->name, named->nameLength))))
            return false;
        int32_t& slot = item->isTop ? found.top : found.live;
        if (slot < 0) slot = r;
        return !table->mayHoldTopRows || (found.top >= 0 && found.live >= 0);
    });
    return found;
}

// Drops the no-top-twin mark of every live row other than row indexed under
// row's name: row is, or is about to be, a top row of that name.
void DropTwinMarks(const SummaryTable* table, int32_t row) {
    const NameTableItem* named = At(table, row);
    if (!named->indexed || !named->name) return;
    table->names.ForEach(named->nameHash, [&](int32_t r) {
        NameTableItem* item = At(table, r);
        if (r != row && item->noTopTwin && NameIs(item, TableNameKey{named->name, named->nameLength, named->nameHash}))
            item->noTopTwin = 0;
        return false;
    });
}

// The pending rows listed before a table finds them by their flag instead.
constexpr size_t kPendingListRows = 4096;

// Puts the row into the name index under its current name (whose key may
// be given, and its row when the caller holds it); its entry in the sorted
// index waits among the pending ones.
// False when memory runs out. Every new row comes here: kept inline.
[[gnu::always_inline]] inline bool IndexAdd(SummaryTable* table, int32_t row, const TableNameKey* known = nullptr,
                                            NameTableItem* item = nullptr) {
    if (!item) item = At(table, row);
    TableNameKey key = known ? *known : MakeTableNameKey(item->name ? item->name : "");
    if (!table->names.Add(row, key.hash)) return false;
    if (!item->pendingIndex && !table->pendingByFlag) {
        const size_t listed = table->pendingIndex.size();
        if (listed >= kPendingListRows && listed * 16 >= table->items.size()) {
            std::vector<int32_t>().swap(table->pendingIndex);
            table->pendingByFlag = true;
        } else {
            try {
                table->pendingIndex.push_back(row);
            } catch (const std::bad_alloc&) {
                table->names.Remove(row, key.hash);
                return false;
            }
        }
    }
    item->nameHash = key.hash;
    item->nameLength = key.length;
    item->indexed = true;
    item->pendingIndex = true;
    ++table->count;
    return true;
}

// Takes the row's entry out of the index; count lowers by 1.
void IndexRemove(SummaryTable* table, int32_t row) {
    NameTableItem* item = At(table, row);
    if (!item->indexed) return;
    table->names.Remove(row, item->nameHash);
    item->indexed = false;
    table->sortedStale = true;
    --table->count;
}

// A cleared row on the free list.
void FreeRow(SummaryTable* table, int32_t row) {
    NameTableItem* item = At(table, row);
    NameTableItem_Clear(item);
    item->isFree = 1;
    item->list = NameTableItem::List::Free;
    item->next = table->freeHead;
    table->freeHead = row;
    ++table->freeCount;
}

// Takes the row out of the list whose ends are head and tail (the cache
// list or the top list): inline, since the expiry does it for every row
// that leaves the cache.
inline void UnlinkRow(SummaryTable* table, int32_t row, int32_t& head, int32_t& tail) {
    NameTableItem* item = At(table, row);
    if (item->prev >= 0)
        At(table, item->prev)->next = item->next;
    else if (head == row)
        head = item->next;
    if (item->next >= 0)
        At(table, item->next)->prev = item->prev;
    else if (tail == row)
        tail = item->prev;
    item->prev = item->next = -1;
    item->list = NameTableItem::List::None;
}

// Takes the row out of the cache list (_UnlinkItemFromList).
inline void UnlinkCacheRow(SummaryTable* table, int32_t row) {
    UnlinkRow(table, row, table->cacheHead, table->cacheTail);
}

// Takes a row out of the cache list, on the short road when it is the
// oldest (the expiry's case).
inline void UnlinkCacheTail(SummaryTable* table, int32_t row, NameTableItem* item) {
    if (item->next >= 0 || table->cacheTail != row) return UnlinkCacheRow(table, row);
    const int32_t prev = item->prev;
    if (prev >= 0)
        At(table, prev)->next = -1;
    else
        table->cacheHead = -1;
    table->cacheTail = prev;
    item->prev = item->next = -1;
    item->list = NameTableItem::List::None;
}

// The order of the sorted index: by name, a top row before the live row of
// the same name.
struct IndexOrder {
    const SummaryTable* table;
    bool operator()(int32_t a, int32_t b) const {
        const NameTableItem* ra = At(table, a);
        const NameTableItem* rb = At(table, b);
        int order = CompareTableNames(ra->name ? ra->name : "", ra->nameLength, rb->name ? rb->name : "",
                                      rb->nameLength);
        if (order != 0) return order < 0;
        if (ra->isTop != rb->isTop) return ra->isTop > rb->isTop;
        return a < b;
    }
};

// Sorts rows in the order of IndexOrder with each name folded once into
// sort words, so that a comparison mostly costs one or two word compares.
void SortPending(const SummaryTable* table, std::vector<int32_t>::iterator begin,
                 std::vector<int32_t>::iterator end) {
    const size_t n = static_cast<size_t>(end - begin);
    if (n < 2) return;
    struct Entry {
        uint64_t lead;   // the first sort word
        uint32_t rest;   // where the further words start in words
        uint32_t count;  // the further words
        int32_t row;
        int32_t isTop;
    };
    std::vector<uint64_t> words;
    std::vector<Entry> entries;
    entries.reserve(n);
    for (auto at = begin; at != end; ++at) {
        const NameTableItem* item = At(table, *at);
        const size_t start = words.size();
        AppendTableNameSortWords(item->name ? item->name : "", item->nameLength, &words);
        entries.push_back(Entry{words[start], static_cast<uint32_t>(start + 1),
                                static_cast<uint32_t>(words.size() - start - 1), *at, item->isTop ? 1 : 0});
    }
    const uint64_t* w = words.data();
    std::sort(entries.begin(), entries.end(), [w](const Entry& a, const Entry& b) {
        if (a.lead != b.lead) return a.lead < b.lead;
        const uint32_t common = std::min(a.count, b.count);
        for (uint32_t i = 0; i < common; ++i) {
            const uint64_t x = w[a.rest + i], y = w[b.rest + i];
            if (x != y) return x < y;
        }
        if (a.count != b.count) return a.count < b.count;  // the longer has a word past the other's end
        if (a.isTop != b.isTop) return a.isTop > b.isTop;
        return a.row < b.row;
    });
    for (const Entry& e : entries) *begin++ = e.row;
}

// Merges the sorted rows from middle on into the sorted rows from first to
// middle. A few rows into many are each placed by a binary search (from the
// place of the one before), many by one pass over both.
void MergePending(const SummaryTable* table, std::vector<int32_t>* kept, size_t first, size_t middle) {
    const size_t end = kept->size();
    if (middle <= first || middle >= end) return;
    const size_t pending = end - middle, sorted = middle - first;
    IndexOrder order{table};
    size_t probes = 1;
    while ((size_t{1} << probes) <= sorted) ++probes;
    if (pending * probes >= sorted) {
        std::inplace_merge(kept->begin() + static_cast<std::ptrdiff_t>(first),
                           kept->begin() + static_cast<std::ptrdiff_t>(middle), kept->end(), order);
        return;
    }
    // From the back: the last pending row goes after every sorted row that
    // orders before it, and so on down.
    std::vector<int32_t> moving(kept->begin() + static_cast<std::ptrdiff_t>(middle), kept->end());
    auto base = kept->begin();
    size_t sortedEnd = middle;  // the sorted rows not yet moved are [first, sortedEnd)
    size_t out = end;           // the places from out on are filled
    for (size_t j = pending; j-- > 0;) {
        const int32_t row = moving[j];
        auto at = std::upper_bound(base + static_cast<std::ptrdiff_t>(first),
                                   base + static_cast<std::ptrdiff_t>(sortedEnd), row, order);
        const size_t place = static_cast<size_t>(at - base);
        std::move_backward(at, base + static_cast<std::ptrdiff_t>(sortedEnd), base + static_cast<std::ptrdiff_t>(out));
        out -= sortedEnd - place;
        sortedEnd = place;
        (*kept)[--out] = row;
    }
}

// Brings the sorted index up to date: entries of rows that left the index
// (or moved to another name) go, pending rows are sorted and merged in.
void SettleIndexNow(const SummaryTable* table) {
    std::vector<int32_t> kept;
    kept.reserve(table->count);
    bool others = HasOthersRow(table);
    if (others) kept.push_back(0);
    for (int32_t row : table->sortedIndex) {
        if (others && row == 0) continue;
        const NameTableItem* item = At(table, row);
        if (item->indexed && !item->pendingIndex) kept.push_back(row);
    }
    size_t middle = kept.size();
    auto pendingHere = [&](int32_t row, const NameTableItem* item) {
        return item->indexed && item->pendingIndex && !(others && row == 0);
    };
    if (table->pendingByFlag) {
        size_t pending = 0;
        for (size_t i = 0; i < table->items.size(); ++i)
            pending += pendingHere(static_cast<int32_t>(i), table->items[i]) ? 1 : 0;
        kept.reserve(middle + pending);  // the pushes below do not allocate
        for (size_t i = 0; i < table->items.size(); ++i) {
            NameTableItem* item = table->items[i];
            if (pendingHere(static_cast<int32_t>(i), item)) kept.push_back(static_cast<int32_t>(i));
            item->pendingIndex = false;
        }
    } else {
        kept.reserve(middle + table->pendingIndex.size());  // the pushes below do not allocate
        for (int32_t row : table->pendingIndex) {
            NameTableItem* item = At(table, row);
            if (pendingHere(row, item)) kept.push_back(row);
            item->pendingIndex = false;
        }
    }
    SortPending(table, kept.begin() + static_cast<std::ptrdiff_t>(middle), kept.end());
    MergePending(table, &kept, others ? 1 : 0, middle);
    table->sortedIndex.swap(kept);
    table->pendingIndex.clear();
    table->pendingByFlag = false;
    table->sortedStale = false;
}

bool SettleIndex(const SummaryTable* table) {
    if (!table->sortedStale && table->pendingIndex.empty() && !table->pendingByFlag) return true;
    try {
        SettleIndexNow(table);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Makes room for one more row by the growth rule of the item array.
bool GrowItemArray(SummaryTable* table) {
    uint32_t rows = static_cast<uint32_t>(table->items.size());
    uint32_t capacity = table->capacity;
    if (capacity == 0) {
        capacity = kTableFirstCapacity;
    } else if (capacity == 100) {
        // Tables read with room for a hundred rows grow at each hundred.
        if ((rows + 1) % 100 == 1) capacity = std::max(capacity, 2 * (rows + 2));
    } else if (rows + 1 > capacity) {
        capacity *= 2;
    }
    if (capacity < rows + 1) capacity = rows + 1;
    try {
        table->items.reserve(capacity);
    } catch (const std::bad_alloc&) {
        return false;
    }
    table->capacity = capacity;
    return true;
}

// The same, inline while the room the rule gave is still free (the rule
// then keeps the capacity, and the array holds it already).
inline bool GrowForOneRow(SummaryTable* table) {
    const uint32_t capacity = table->capacity;
    if (capacity != 0 && capacity != 100 && table->items.size() < capacity && table->items.capacity() >= capacity)
        return true;
    return GrowItemArray(table);
}

// Indexes the row under a new name; false when memory runs out.
bool RenameRow(SummaryTable* table, int32_t row, const TableNameKey& key) {
    NameTableItem* item = At(table, row);
    item->noTopTwin = 0;
    IndexRemove(table, row);
    if (!NameTableItem_SetName(item, key.text)) {
        IndexAdd(table, row);
        return false;
    }
    if (!IndexAdd(table, row, &key)) return false;
    if (item->isTop) DropTwinMarks(table, row);
    return true;
}

// 1 + the live row of the name, 0 when there is none or the name's first
// row (its top row, else its live row) is a closed visitor: the lookup
// without an alias, inline in the finds that most hits make.
[[gnu::always_inline]] inline uint32_t FindByName(const SummaryTable* table, const TableNameKey& name) {
    NameRows byName = LookupKey(table, name);
    if (byName.first() >= 0 && (At(table, byName.first())->flags & kRowClosed)) return 0;
    return byName.live < 0 ? 0 : 1 + static_cast<uint32_t>(byName.live);
}

// SummaryTable_Find with the name and the alias (null: none) measured.
uint32_t FindKeyed(SummaryTable* table, const TableNameKey& name, const TableNameKey* alias, uint32_t* flags) {
    if (!alias) return FindByName(table, name);
    {
        NameRows byAlias = LookupKey(table, *alias);
        if (byAlias.first() >= 0) {
            if (At(table, byAlias.first())->flags & kRowClosed) return 0;
            *flags |= kLookupByAlias;
            // A top row of the alias counts only through its live twin.
            if (byAlias.live >= 0) return 1 + static_cast<uint32_t>(byAlias.live);
        }
    }
    uint32_t found = FindByName(table, name);
    if (found == 0) return 0;
    if (!RenameRow(table, static_cast<int32_t>(found - 1), *alias)) return 0;
    *flags |= kLookupRenamed;
    return found;
}

// SummaryTable_Insert of the row named by key (the alias when byAlias).
// Every new row of a hit comes here: kept inline in its callers.
[[gnu::always_inline]] inline uint32_t InsertKeyed(SummaryTable* table, const TableNameKey& key, bool byAlias,
                                                  uint32_t time, bool link, uint32_t* flags) {
    int32_t row;
    NameTableItem* added;
    if (table->freeHead >= 0) {
        row = table->freeHead;
        added = At(table, row);
        if (!NameTableItem_SetName(added, key.text, key.length)) return 0;
        if (!IndexAdd(table, row, &key, added)) return 0;
        table->freeHead = added->next;
        --table->freeCount;
        added->isFree = 0;
        // Off every list until linked below (which sets all three).
        if (!link) {
            added->prev = added->next = -1;
            added->list = NameTableItem::List::None;
        }
    } else {
        if (!GrowForOneRow(table)) return 0;
        // A new row is off every list.
        added = NameTableItem_New(key.text, key.length, table->shortRows);
        if (!added) return 0;
        row = static_cast<int32_t>(table->items.size());
        table->items.push_back(added);  // room was reserved
        if (!IndexAdd(table, row, &key, added)) {
            table->items.pop_back();
            NameTableItem_Destroy(added, 0);
            return 0;
        }
    }
    *flags |= byAlias ? kLookupNewRow | kLookupByAlias : kLookupNewRow;
    added->lastUse = time;
    if (link) {
        // Mostly used after every cached row: it goes in at the head here.
        const int32_t head = table->cacheHead;
        NameTableItem* newest = head >= 0 ? At(table, head) : nullptr;
        if (newest && newest->lastUse < time) {
            added->list = NameTableItem::List::Cache;
            added->prev = -1;
            added->next = head;
            newest->prev = row;
            table->cacheHead = row;
        } else {
            _InsertLinkListItem(table, row);
        }
    }
    return 1 + static_cast<uint32_t>(row);
}

// The top row with the fewest hits, the first met from the head of the top
// list among equals (the most recently added).
int32_t ScanFewestTopRow(const SummaryTable* table) {
    int32_t fewest = table->topHead;
    for (int32_t r = At(table, fewest)->next; r >= 0; r = At(table, r)->next)
        if (At(table, r)->hits < At(table, fewest)->hits) fewest = r;
    return fewest;
}

// Heap order: an entry that should go later sorts before. A type rather
// than a function, so that the heap operations inline the comparison.
struct GoesLater {
    bool operator()(const SummaryTable::TopEntry& a, const SummaryTable::TopEntry& b) const {
        return a.hits != b.hits ? a.hits > b.hits : a.order < b.order;
    }
};

// The top order of a row numbered since the table was last emptied (every
// row an entry of a valid heap names was): the orders are never cut.
uint32_t TopOrderOf(const SummaryTable* table, int32_t row) {
    assert(static_cast<size_t>(row) < table->topOrders.size());
    return table->topOrders[row];
}

// Makes room for the order of the row; false when memory runs out.
[[gnu::noinline]] bool GrowTopOrders(SummaryTable* table, int32_t row) {
    try {
        // Doubled, so that rows entering one by one grow it seldom.
        table->topOrders.resize(std::max<size_t>(static_cast<size_t>(row) + 1, 2 * table->topOrders.size()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Numbers the row after every row in the top list; when memory runs out the
// row has no order of its own, and the heap is marked not valid (to be
// rebuilt from the list).
void NumberTopRow(SummaryTable* table, int32_t row) {
    const uint32_t order = ++table->topOrder;
    if (static_cast<size_t>(row) >= table->topOrders.size() && !GrowTopOrders(table, row)) [[unlikely]] {
        table->topHeapValid = false;
        return;
    }
    table->topOrders[row] = order;
}

bool PushTopEntry(SummaryTable* table, SummaryTable::TopEntry entry) {
    try {
        table->topHeap.push_back(entry);
    } catch (const std::bad_alloc&) {
        table->topHeapValid = false;
        return false;
    }
    std::push_heap(table->topHeap.begin(), table->topHeap.end(), GoesLater{});
    return true;
}

// Builds the heap from the top list, numbering its rows from the tail.
bool RebuildTopHeap(SummaryTable* table) {
    table->topHeap.clear();
    table->topOrder = 0;
    table->topHeapValid = true;
    for (int32_t r = table->topTail; r >= 0; r = At(table, r)->prev) {
        NumberTopRow(table, r);
        if (!table->topHeapValid || !PushTopEntry(table, {At(table, r)->hits, table->topOrder, r})) {
            table->topHeapValid = false;
            return false;
        }
    }
    return true;
}

// The row to give up from a full top list (not empty). When the heap is
// valid its entry stays at the front (*atFront set), so that the caller can
// put the row that takes its place there (ReplaceFewestTopRow) instead of
// taking it out and adding the new one.
int32_t FindFewestTopRow(SummaryTable* table, bool* atFront) {
    *atFront = false;
    if (table->topHeapValid || RebuildTopHeap(table)) {
        auto& heap = table->topHeap;
        while (!heap.empty()) {
            SummaryTable::TopEntry entry = heap.front();
            const NameTableItem* item = SummaryTable_Row(table, entry.row);
            if (item && item->list == NameTableItem::List::Top && TopOrderOf(table, entry.row) == entry.order &&
                item->hits == entry.hits) {
                assert(entry.row == ScanFewestTopRow(table));
                *atFront = true;
                return entry.row;
            }
            std::pop_heap(heap.begin(), heap.end(), GoesLater{});
            heap.pop_back();
            if (!item || item->list != NameTableItem::List::Top || TopOrderOf(table, entry.row) != entry.order) continue;
            // Its hits grew (a live twin merged into it): in again.
            entry.hits = item->hits;
            if (!PushTopEntry(table, entry)) break;
        }
        table->topHeapValid = false;
    }
    return ScanFewestTopRow(table);
}

// Links the row at the head of the top list, numbered after every row
// there; the heap is the caller's.
void LinkTopRow(SummaryTable* table, int32_t row) {
    NameTableItem* item = At(table, row);
    item->list = NameTableItem::List::Top;
    NumberTopRow(table, row);
    item->prev = -1;
    item->next = table->topHead;
    if (table->topHead >= 0)
        At(table, table->topHead)->prev = row;
    else
        table->topTail = row;
    table->topHead = row;
}

// Puts the row into the top list with its heap entry in place of the front
// one (that of the row FindFewestTopRow found, which has left the list).
// The newest row with the fewest hits comes first, so the entry mostly
// stays at the front: no walk up and down the heap for each row that ends
// in a full top list.
void ReplaceFewestTopRow(SummaryTable* table, int32_t row) {
    LinkTopRow(table, row);
    const NameTableItem* item = At(table, row);
    auto& heap = table->topHeap;
    // The order LinkTopRow gave it (the heap is rebuilt anyway when that
    // failed).
    const SummaryTable::TopEntry entry{item->hits, table->topOrder, row};
    const GoesLater later;
    const size_t n = heap.size();
    size_t at = 0;
    for (;;) {
        size_t child = 2 * at + 1;
        if (child >= n) break;
        if (child + 1 < n && later(heap[child], heap[child + 1])) ++child;
        if (!later(entry, heap[child])) break;
        heap[at] = heap[child];
        at = child;
    }
    heap[at] = entry;
}

// An item array of this many bytes or more is mapped pages of its own.
constexpr size_t kMappedRowArrayBytes = size_t{1} << 20;

// Asked at each mapping, which costs a system call anyway.
size_t PageBytes() {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<size_t>(page) : size_t{4096};
}

}  // namespace

void RowArray::Reallocate(size_t rows) {
    constexpr size_t kRowBytes = sizeof(NameTableItem*);
    if (rows > (SIZE_MAX >> 1) / kRowBytes) throw std::bad_alloc();
    size_t bytes = rows * kRowBytes;
    if (bytes < kMappedRowArrayBytes && mappedBytes_ == 0) {
        void* grown = std::realloc(rows_, bytes);
        if (!grown) throw std::bad_alloc();
        rows_ = static_cast<NameTableItem**>(grown);
        capacity_ = rows;
        return;
    }
    const size_t page = PageBytes();
    bytes = (bytes + page - 1) / page * page;
    void* mapped;
    if (mappedBytes_ != 0) {
        // The pages move to their new place as they are: nothing is copied.
        mapped = mremap(rows_, mappedBytes_, bytes, MREMAP_MAYMOVE);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
    } else {
        mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        if (size_ != 0) std::memcpy(mapped, rows_, size_ * kRowBytes);
        std::free(rows_);
    }
    rows_ = static_cast<NameTableItem**>(mapped);
    mappedBytes_ = bytes;
    capacity_ = bytes / kRowBytes;
}

void RowArray::Release() {
    if (mappedBytes_ != 0)
        munmap(rows_, mappedBytes_);
    else
        std::free(rows_);
    rows_ = nullptr;
    size_ = capacity_ = mappedBytes_ = 0;
}

SummaryTable::~SummaryTable() { NameTableItem_DestroyRows(items.data(), items.size(), 0); }

SummaryTable* SummaryTable_NewArray(uint32_t n) { return new (std::nothrow) SummaryTable[n ? n : 1]; }

void SummaryTable_DeleteArray(SummaryTable* tables) { delete[] tables; }

int SummaryTable_Init(AnalysisContextBase* context, SummaryTable* table, bool withOther) {
    if (table->items.empty() && table->names.size() == 0) table->mayHoldTopRows = false;
    table->freeHead = table->cacheHead = table->cacheTail = table->topHead = table->topTail = -1;
    if (!withOther) return 1;
    // The streaming-media engine names the row from the run's vocabulary.
#if ZAN_FLAVOR_STREAM
    const char* othersName = nullptr;
    if (context && context->reportStrings) {
        const std::string& text = context->reportStrings->generic[kGenericOthers];
        if (!text.empty()) othersName = text.c_str();
    }
#else
    static_cast<void>(context);
    const char* othersName = nullptr;
#endif
    NameTableItem* others = NameTableItem_New(othersName ? othersName : kDefaultOthersName);
    if (!others) return 0;
    try {
        table->items.reserve(std::max<size_t>(kTableFirstCapacity, table->items.size() + 1));
        table->sortedIndex.reserve(kTableFirstCapacity);
    } catch (const std::bad_alloc&) {
        NameTableItem_Destroy(others, 0);
        return 0;
    }
    if (table->capacity < kTableFirstCapacity) table->capacity = kTableFirstCapacity;
    others->isOther = 1;
    others->lastUse = 0xFFFFFFFFu;
    others->indexed = true;  // in the sorted index, never in the name index
    table->items.push_back(others);
    table->sortedIndex.insert(table->sortedIndex.begin(), 0);
    table->count = 1;
    return 1;
}

int SummaryTable_Search(const char* name, const SummaryTable* table, uint32_t start, uint32_t* position) {
    uint32_t lo = start, hi = table->count;
    if (table->count != 0 && HasOthersRow(table) && lo < 1) lo = 1;
    *position = lo;
    if (!name || lo >= hi || !SettleIndex(table)) return 0;
    const std::vector<int32_t>& index = table->sortedIndex;
    size_t length = std::strlen(name);
    auto nameAt = [&](uint32_t i) { return At(table, index[i])->name; };
    auto compare = [&](uint32_t i) {
        const NameTableItem* item = At(table, index[i]);
        return CompareTableNames(name, length, item->name, item->nameLength);
    };
    while (hi - lo > 4) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (!nameAt(mid)) return 0;
        int order = compare(mid);
        if (order < 0) {
            hi = mid;
        } else if (order > 0) {
            lo = mid;
        } else {
            uint32_t found = mid;
            if (!At(table, index[mid])->isTop && mid > 0) {
                const NameTableItem* before = At(table, index[mid - 1]);
                if (before->isTop && before->name && TableNamesEqual(before->name, name)) found = mid - 1;
            }
            *position = found;
            return 1;
        }
    }
    for (uint32_t i = lo; i < hi; ++i) {
        if (!nameAt(i)) return 0;
        int order = compare(i);
        if (order <= 0) {
            *position = i;
            return order == 0;
        }
    }
    *position = hi;
    return 0;
}

uint32_t SummaryTable_Find(SummaryTable* table, const char* name, const char* alias, uint32_t* flags) {
    if (!table) return 0;
    uint32_t ignored = 0;
    TableNameKey aliasKey{};
    bool hasAlias = alias && *alias;
    if (hasAlias) aliasKey = MakeTableNameKey(alias);
    return FindKeyed(table, MakeTableNameKey(name ? name : ""), hasAlias ? &aliasKey : nullptr,
                     flags ? flags : &ignored);
}

uint32_t SummaryTable_Insert(SummaryTable* table, const char* name, const char* alias, uint32_t time, bool link,
                             uint32_t* flags) {
    uint32_t ignored = 0;
    bool hasAlias = alias && *alias;
    return InsertKeyed(table, MakeTableNameKey(hasAlias ? alias : name ? name : ""), hasAlias, time, link,
                       flags ? flags : &ignored);
}

uint32_t SummaryTable_FindKeyIn(SummaryTable* table, const TableNameKey& name, const TableNameKey* alias,
                                uint32_t* flags) {
    if (!table || table->count == 0) return 0;
    uint32_t ignored = 0;
    bool hasAlias = alias && alias->length != 0;
    return FindKeyed(table, name, hasAlias ? alias : nullptr, flags ? flags : &ignored);
}

uint32_t SummaryTable_InsertKey(SummaryTable* table, const TableNameKey& name, const TableNameKey* alias,
                                uint32_t time, bool link, uint32_t* flags) {
    uint32_t ignored = 0;
    bool hasAlias = alias && alias->length != 0;
    return InsertKeyed(table, hasAlias ? *alias : name, hasAlias, time, link, flags ? flags : &ignored);
}

uint32_t SummaryTable_FindOrAdd(int mode, uint32_t* flags, AnalysisContextBase* context, SummaryTable* table,
                                const char* name, const char* alias, uint32_t time, uint32_t cacheTime,
                                uint32_t cacheLimit, uint32_t topLimit) {
    // The name and the alias are measured and hashed once for the lookup
    // and the insert.
    bool hasAlias = alias && *alias;
    TableNameKey nameKey = MakeTableNameKey(name ? name : ""), aliasKey{};
    if (hasAlias) aliasKey = MakeTableNameKey(alias);
    return SummaryTable_FindOrAddKey(mode, flags, context, table, nameKey, hasAlias ? &aliasKey : nullptr, time,
                                     cacheTime, cacheLimit, topLimit);
}

uint32_t SummaryTable_FindOrAddKey(int mode, uint32_t* flags, AnalysisContextBase* context, SummaryTable* table,
                                   const TableNameKey& name, const TableNameKey* alias, uint32_t time,
                                   uint32_t cacheTime, uint32_t cacheLimit, uint32_t topLimit) {
    uint32_t ignored = 0;
    if (!flags) flags = &ignored;
    *flags = 0;
    if (!table) return 0;
    if (table->count == 0 && table->freeCount == 0 && table->items.empty() &&
        !SummaryTable_Init(context, table, cacheTime != 0))
        return 0;
    if (!SummaryTable_ExpireItems(mode, context, table, time, cacheTime, cacheLimit, topLimit)) return 0;
    bool hasAlias = alias && alias->length != 0;
    if (hasAlias) {
        if (table->count != 0) {
            if (uint32_t found = FindKeyed(table, name, alias, flags)) {
                SummaryTable_TouchItem(table, static_cast<int32_t>(found - 1), cacheTime != 0, time);
                return found;
            }
        }
        return InsertKeyed(table, *alias, true, time, cacheTime != 0, flags);
    }
    // FindByName, keeping what the walk saw: a name it found no top row of
    // gets a row marked as having none.
    bool topTwin = false;
    if (table->count != 0) {
        NameRows byName = LookupKey(table, name);
        if (byName.live >= 0 && !(At(table, byName.first())->flags & kRowClosed)) {
            SummaryTable_TouchItem(table, byName.live, cacheTime != 0, time);
            return 1 + static_cast<uint32_t>(byName.live);
        }
        topTwin = byName.top >= 0;
    }
    uint32_t added = InsertKeyed(table, name, false, time, cacheTime != 0, flags);
    if (added != 0 && !topTwin) At(table, static_cast<int32_t>(added - 1))->noTopTwin = 1;
    return added;
}

uint32_t SummaryTable_FindOrAddName(SummaryTable* table, const char* name) {
    // SummaryTable_FindOrAdd without cache, alias or expiry, on the short
    // road: most accumulators come here for every hit.
    if (!table) return 0;
    return SummaryTable_FindOrAddNameKey(table, MakeTableNameKey(name ? name : ""));
}

uint32_t SummaryTable_FindOrAddNameKey(SummaryTable* table, const TableNameKey& key) {
    if (!table) return 0;
    if (table->count == 0 && table->freeCount == 0 && table->items.empty()) SummaryTable_Init(nullptr, table, false);
    uint32_t flags = 0;
    if (table->count != 0) {
        if (uint32_t found = FindByName(table, key)) return found;
    }
    return InsertKeyed(table, key, false, 0, false, &flags);
}

namespace {

// A due row that stays in no top list leaves: into Others when the table
// has that row (a streaming-media visitor whose visit was never counted
// adds nothing to it), then freed.
[[gnu::always_inline]] inline void LeaveIntoOthers(int mode, SummaryTable* table, int32_t row, NameTableItem* item,
                                                   bool others) {
    bool merge = others;
#if ZAN_FLAVOR_STREAM
    merge = merge && (mode != kTableModeVisitors || item->visitCounted);
#else
    static_cast<void>(mode);
#endif
    if (merge) NameTableItem_Merge(At(table, 0), item);
    IndexRemove(table, row);
    FreeRow(table, row);
}

// The expiry of a table that holds no top row and keeps none (a visitor
// table, whose every line's visitor leaves it in turn): each due row has
// its visit closed (a visitor row), goes into Others when the table has
// that row, and is freed. Apart from the loop below, so that these rows
// pay nothing for the top list's bookkeeping.
int ExpireRowsWithoutTop(int mode, AnalysisContextBase* context, SummaryTable* table, uint32_t now,
                         uint32_t cacheTime) {
    const bool others = HasOthersRow(table);
    const VisitCloser* close = mode == kTableModeVisitors && context ? context->visitCloser : nullptr;
    for (int32_t row = table->cacheTail; row >= 0; row = table->cacheTail) {
        NameTableItem* item = At(table, row);
        if (!(static_cast<uint32_t>(item->lastUse + cacheTime) < now)) break;
        if (close) close->Close(context, item);
        UnlinkCacheTail(table, row, item);
        if (!item->name || !item->indexed) return 0;
#if ZAN_FLAVOR_STREAM
        NameTableItem_ReleaseSubEntries(item);
#endif
        LeaveIntoOthers(mode, table, row, item, others);
    }
    return 1;
}

// Flattened: the helpers of a row's leaving (its merge into another row,
// the top list's and the heap's bookkeeping) are inlined here, where every
// row that leaves a cache of a table with top rows passes.
[[gnu::flatten]] int ExpireRowsWithTop(int mode, AnalysisContextBase* context, SummaryTable* table, uint32_t now,
                                       uint32_t cacheTime, uint32_t topLimit) {
    bool others = HasOthersRow(table);
    const VisitCloser* close = mode == kTableModeVisitors && context ? context->visitCloser : nullptr;
    while (table->cacheTail >= 0) {
        int32_t row = table->cacheTail;
        NameTableItem* item = At(table, row);
        if (!(static_cast<uint32_t>(item->lastUse + cacheTime) < now)) break;
        if (close) close->Close(context, item);
        UnlinkCacheTail(table, row, item);
        if (!item->name || !item->indexed) return 0;
        // A streaming-media row leaves the cache without its sub-list.
#if ZAN_FLAVOR_STREAM
        NameTableItem_ReleaseSubEntries(item);
#endif
        // A table that never held a top row (a visitor table) has no top
        // twin to look for: an indexed row is in the name index.
        if (table->mayHoldTopRows && !item->noTopTwin) {
            NameRows rows = LookupRowName(table, row);
            if (rows.first() < 0) return 0;
            if (rows.top >= 0 && rows.top != row) {
                // The name has a top row: the live row ends in it.
                NameTableItem_Merge(At(table, rows.top), item);
                IndexRemove(table, row);
                FreeRow(table, row);
                continue;
            }
        }
        if (topLimit) {
            table->mayHoldTopRows = true;
            // A live row of the name added alongside this one (not through a
            // lookup) may carry the mark: it has a top twin from now on.
            if (!item->noTopTwin) DropTwinMarks(table, row);
            item->noTopTwin = 0;
            if (table->topCount + 1 < topLimit) {
                item->isTop = 1;
                ++table->topCount;
                _InsertTopItemIntoList(table, row);
                continue;
            }
            if (table->topHead < 0) return 0;
            item->isTop = 1;
            // The top list is full: its row with the fewest hits (the most
            // recently added among equals) goes into Others.
            bool atFront = false;
            int32_t fewest = FindFewestTopRow(table, &atFront);
            _UnlinkItemFromTopTableList(table, fewest);
            if (others) NameTableItem_Merge(At(table, 0), At(table, fewest));
            IndexRemove(table, fewest);
            if (atFront)
                ReplaceFewestTopRow(table, row);
            else
                _InsertTopItemIntoList(table, row);
            FreeRow(table, fewest);
            continue;
        }
        LeaveIntoOthers(mode, table, row, item, others);
    }
    return 1;
}

}  // namespace

int SummaryTable_ExpireDueItems(int mode, AnalysisContextBase* context, SummaryTable* table, uint32_t now,
                                uint32_t cacheTime, uint32_t /*cacheLimit*/, uint32_t topLimit) {
    if (cacheTime == 0) return 1;
    // A top limit of n keeps n - 1 top rows: 1 keeps none, like 0.
    if (topLimit == 1) topLimit = 0;
    // A table that never held a top row and keeps none has none to look for.
    if (topLimit == 0 && !table->mayHoldTopRows) return ExpireRowsWithoutTop(mode, context, table, now, cacheTime);
    return ExpireRowsWithTop(mode, context, table, now, cacheTime, topLimit);
}

void MergeDuplicateItems(SummaryTable* table) {
    bool others = HasOthersRow(table);
    for (size_t i = others ? 1 : 0; i < table->items.size(); ++i) {
        int32_t row = static_cast<int32_t>(i);
        NameTableItem* item = At(table, row);
        if (item->isTop || item->isFree || item->isOther || !item->name || !item->indexed) continue;
        NameRows rows = LookupKey(table, TableNameKey{item->name, item->nameLength, item->nameHash});
        if (rows.top < 0 || rows.top == row) continue;
        NameTableItem* top = At(table, rows.top);
        top->lastUse = item->lastUse;
        NameTableItem_Merge(top, item);
        if (item->list == NameTableItem::List::Cache) _UnlinkItemFromList(table, row);
        IndexRemove(table, row);
        FreeRow(table, row);
    }
}

int SummaryTable_MakeAllRowsLive(SummaryTable* table) {
    for (size_t i = 0; i < table->items.size(); ++i) {
        NameTableItem* item = table->items[i];
        if (!item->isFree) continue;
        if (!IndexAdd(table, static_cast<int32_t>(i))) return 0;
        item->isFree = 0;
        item->noTopTwin = 0;
        item->list = NameTableItem::List::None;
        item->prev = item->next = -1;
        --table->freeCount;
    }
    table->freeCount = 0;
    table->freeHead = -1;
    return 1;
}

void SummaryTable_Swap(SummaryTable* a, SummaryTable* b) {
    using std::swap;
    swap(a->topCount, b->topCount);
    swap(a->count, b->count);
    swap(a->freeCount, b->freeCount);
    swap(a->freeHead, b->freeHead);
    swap(a->cacheHead, b->cacheHead);
    swap(a->cacheTail, b->cacheTail);
    swap(a->topHead, b->topHead);
    swap(a->topTail, b->topTail);
    swap(a->capacity, b->capacity);
    swap(a->items, b->items);
    swap(a->snapshot, b->snapshot);
    swap(a->hasSnapshot, b->hasSnapshot);
    swap(a->names, b->names);
    swap(a->sortedIndex, b->sortedIndex);
    swap(a->pendingIndex, b->pendingIndex);
    swap(a->sortedStale, b->sortedStale);
    swap(a->pendingByFlag, b->pendingByFlag);
    swap(a->topHeap, b->topHeap);
    swap(a->topOrder, b->topOrder);
    swap(a->topOrders, b->topOrders);
    swap(a->topHeapValid, b->topHeapValid);
    swap(a->mayHoldTopRows, b->mayHoldTopRows);
}

void SummaryTable_DropIdleItems(AnalysisContextBase* /*context*/, SummaryTable* table, uint32_t now, uint32_t timeout) {
    while (table->cacheTail >= 0) {
        int32_t row = table->cacheTail;
        NameTableItem* item = At(table, row);
        if (!(static_cast<uint32_t>(item->lastUse + timeout) < now)) break;
        // The closed visitor keeps its data for the stored period; it leaves
        // the index so that it is never found again and hides no other row,
        // and it stays off the free list so that no new visitor takes it.
        _UnlinkItemFromList(table, row);
        item->flags |= kRowClosed;
        item->isFree = 1;
        item->list = NameTableItem::List::Closed;
        ++table->freeCount;
        IndexRemove(table, row);
    }
}

void SummaryTable_TouchItem(SummaryTable* table, int32_t row, bool link, uint32_t time) {
    NameTableItem* item = SummaryTable_Row(table, row);
    if (!item || !link || item->lastUse >= time) return;
    item->lastUse = time;
    if (item->list == NameTableItem::List::Cache) {
        _UnlinkItemFromList(table, row);
        _InsertLinkListItem(table, row);
    } else if (item->list == NameTableItem::List::None && !item->isOther) {
        _InsertLinkListItem(table, row);
    }
}

void _InsertLinkListItem(SummaryTable* table, int32_t row) {
    NameTableItem* item = At(table, row);
    item->list = NameTableItem::List::Cache;
    if (table->cacheHead < 0) {
        item->prev = item->next = -1;
        table->cacheHead = table->cacheTail = row;
        return;
    }
    // The row goes before the newest row used before it, after the rows used
    // at the same time or later (they keep their order). The place is looked
    // for from both ends at once, so that a log in time order (the place is
    // near the head) and one in reverse order (near the tail) each find it in
    // a few steps.
    const uint32_t lastUse = item->lastUse;
    int32_t fromHead = table->cacheHead, fromTail = table->cacheTail, before = -1;
    for (;;) {
        if (fromHead < 0) break;  // every row was used at that time or later
        if (At(table, fromHead)->lastUse < lastUse) {
            before = fromHead;
            break;
        }
        if (fromTail < 0) {  // every row was used before it
            before = table->cacheHead;
            break;
        }
        if (At(table, fromTail)->lastUse >= lastUse) {
            before = At(table, fromTail)->next;
            break;
        }
        fromHead = At(table, fromHead)->next;
        fromTail = At(table, fromTail)->prev;
    }
    if (before < 0) {
        item->prev = table->cacheTail;
        item->next = -1;
        At(table, table->cacheTail)->next = row;
        table->cacheTail = row;
        return;
    }
    NameTableItem* after = At(table, before);
    item->next = before;
    item->prev = after->prev;
    if (after->prev >= 0)
        At(table, after->prev)->next = row;
    else
        table->cacheHead = row;
    after->prev = row;
}

void _UnlinkItemFromList(SummaryTable* table, int32_t row) { UnlinkCacheRow(table, row); }

void _InsertTopItemIntoList(SummaryTable* table, int32_t row) {
    LinkTopRow(table, row);
    const NameTableItem* item = At(table, row);
    if (table->topHeapValid) PushTopEntry(table, {item->hits, table->topOrder, row});
}

void _UnlinkItemFromTopTableList(SummaryTable* table, int32_t row) {
    UnlinkRow(table, row, table->topHead, table->topTail);
}

int SummaryTable_Snapshot(SummaryTable* table) {
    try {
        table->snapshot.assign(table->items.begin(), table->items.end());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    table->hasSnapshot = true;
    return 1;
}

void SummaryTable_Free(SummaryTable* table, uint32_t tableNumber, bool pump) {
    // The rows go a batch at a time; the host's callback still runs once
    // for each.
    constexpr size_t kBatch = 1024;
    for (size_t first = 0; first < table->items.size(); first += kBatch) {
        const size_t count = std::min(kBatch, table->items.size() - first);
        NameTableItem_DestroyRows(table->items.data() + first, count, tableNumber);
        if (pump)
            for (size_t i = 0; i < count; ++i) DispatchProgress(1, nullptr, "", 0, 0, 0);
    }
    RowArray().swap(table->items);
    std::vector<NameTableItem*>().swap(table->snapshot);
    std::vector<int32_t>().swap(table->sortedIndex);
    std::vector<int32_t>().swap(table->pendingIndex);
    table->names.Clear();
    std::vector<SummaryTable::TopEntry>().swap(table->topHeap);
    std::vector<uint32_t>().swap(table->topOrders);
    table->topOrder = 0;
    table->topHeapValid = true;
    table->mayHoldTopRows = true;
    table->hasSnapshot = false;
    table->sortedStale = false;
    table->pendingByFlag = false;
    table->topCount = table->count = table->freeCount = table->capacity = 0;
    table->freeHead = table->cacheHead = table->cacheTail = table->topHead = table->topTail = -1;
}

const std::vector<int32_t>* SummaryTable_SortedIndex(const SummaryTable* table) {
    return SettleIndex(table) ? &table->sortedIndex : nullptr;
}

int SummaryTable_RenameRow(SummaryTable* table, int32_t row, const char* name) {
    NameTableItem* item = SummaryTable_Row(table, row);
    if (!item || !name) return 0;
    if (!item->indexed) return NameTableItem_SetName(item, name);
    return RenameRow(table, row, MakeTableNameKey(name)) ? 1 : 0;
}

ZAN_NAMESPACE_END
