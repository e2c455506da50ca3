#include "analysis/StoredTableBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "analysis/TableNameOrder.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Row slots reserved beyond a table's rows at most, whatever its stored
// capacity says.
constexpr uint64_t kMaxReservedRoom = 1 << 16;

bool Bad(const char** why, const char* text) {
    if (why) *why = text;
    return false;
}

// Walks a list from its head through next links, at most n steps, marking
// each row; false for a link past the rows, a loop, or a row that may not be
// on the list. A doubly linked list (cache, top) must also have its prev
// links right and end at its tail.
template <class Allowed>
bool WalkList(std::vector<StoredRowPtr>& rows, int32_t head, int32_t tail, NameTableItem::List list, bool doubly,
              Allowed&& allowed) {
    int32_t last = -1;
    size_t steps = 0;
    for (int32_t r = head; r >= 0;) {
        if (static_cast<size_t>(r) >= rows.size() || ++steps > rows.size()) return false;
        NameTableItem* row = rows[static_cast<size_t>(r)].get();
        if (row->list != NameTableItem::List::None || !allowed(*row)) return false;
        if (doubly && row->prev != last) return false;
        row->list = list;
        last = r;
        r = row->next;
    }
    return !doubly || last == tail;
}

// The order of a table's sort index: by name, a top row before the live row
// of its name, then by row number.
bool IndexedBefore(const SummaryTable& table, int32_t a, int32_t b) {
    const NameTableItem* ra = table.items[static_cast<size_t>(a)];
    const NameTableItem* rb = table.items[static_cast<size_t>(b)];
    int order = CompareTableNames(ra->name ? ra->name : "", ra->nameLength, rb->name ? rb->name : "", rb->nameLength);
    if (order != 0) return order < 0;
    if (ra->isTop != rb->isTop) return ra->isTop > rb->isTop;
    return a < b;
}

// True when index (entries within the rows) holds every row that is not
// free exactly once, the Others row first when the table has one, the
// others in index order: what sorting the rows would give.
bool StoredIndexInOrder(const SummaryTable& table, const std::vector<int32_t>& index, bool others) {
    size_t live = 0;
    for (const NameTableItem* row : table.items) live += row->isFree ? 0 : 1;
    if (index.size() != live) return false;
    if (!table.items.empty() && (table.items[0]->isOther != 0) != others) return false;
    size_t first = 0;
    if (others) {
        if (index.empty() || index[0] != 0) return false;
        first = 1;
    }
    std::vector<uint8_t> seen(table.items.size(), 0);
    for (size_t i = first; i < index.size(); ++i) {
        int32_t row = index[i];
        if ((others && row == 0) || table.items[static_cast<size_t>(row)]->isFree || seen[static_cast<size_t>(row)])
            return false;
        seen[static_cast<size_t>(row)] = 1;
        if (i > first && !IndexedBefore(table, index[i - 1], row)) return false;
    }
    return true;
}

// Gives the table the checked rows and the stored index, then names and
// sorts them in. Throws bad_alloc when memory runs out.
void FillTable(const StoredTableHeader& header, std::vector<StoredRowPtr>& rows, std::vector<int32_t>& storedIndex,
               uint32_t tableNumber, SummaryTable* table) {
    uint64_t n = rows.size();
    SummaryTable_Free(table, tableNumber, false);
    SummaryTable_TakeStoredLists(table, header);
    table->topHeapValid = false;  // numbered from the stored top list when first needed
    table->capacity = header.capacity == 100 ? static_cast<uint32_t>((n + 1) / 100 + 1) * 100 : header.capacity;
    // The room a stored capacity asks for, but never far beyond the rows
    // the image holds: a damaged capacity must not allocate gigabytes.
    size_t room = static_cast<size_t>(std::min<uint64_t>(table->capacity, n + kMaxReservedRoom));
    table->items.reserve(room);
    table->sortedIndex.reserve(room);
    for (StoredRowPtr& row : rows) table->items.push_back(row.release());
    // The index holds every row that is not free, row 0 first when it is
    // the Others row, the others in name order.
    bool others = !table->items.empty() && table->items[0]->isOther && !table->items[0]->isFree;
    if (others) table->items[0]->indexed = true;
    for (size_t i = others ? 1 : 0; i < table->items.size(); ++i) {
        NameTableItem* row = table->items[i];
        if (row->isFree) continue;
        TableNameKey key = MakeTableNameKey(row->name ? row->name : "");
        row->nameHash = key.hash;
        row->nameLength = key.length;
        if (!table->names.Add(static_cast<int32_t>(i), key.hash)) throw std::bad_alloc();
        row->indexed = true;
    }
    // The stored index is taken as it stands when it is the one sorting
    // would give; otherwise (an older or damaged file) every row is sorted
    // in again.
    if (StoredIndexInOrder(*table, storedIndex, others)) {
        table->sortedIndex.assign(storedIndex.begin(), storedIndex.end());
    } else {
        if (others) table->sortedIndex.push_back(0);
        for (size_t i = others ? 1 : 0; i < table->items.size(); ++i) {
            NameTableItem* row = table->items[i];
            if (row->isFree) continue;
            row->pendingIndex = true;
            table->pendingIndex.push_back(static_cast<int32_t>(i));
        }
    }
    table->count = header.count;
    if (!SummaryTable_SortedIndex(table)) throw std::bad_alloc();
}

}  // namespace

StoredTableHeader SummaryTable_ToStored(const SummaryTable& table, uint32_t rowsRef, uint32_t indexRef) {
    StoredTableHeader header;
    header.topCount = table.topCount;
    header.count = table.count;
    header.freeCount = table.freeCount;
    header.freeHead = table.freeHead;
    header.cacheHead = table.cacheHead;
    header.cacheTail = table.cacheTail;
    header.topHead = table.topHead;
    header.topTail = table.topTail;
    header.capacity = table.capacity;
    header.rowsRef = rowsRef;
    header.indexRef = indexRef;
    return header;
}

void SummaryTable_TakeStoredLists(SummaryTable* table, const StoredTableHeader& header) {
    table->topCount = header.topCount;
    table->freeCount = header.freeCount;
    table->freeHead = header.freeHead;
    table->cacheHead = header.cacheHead;
    table->cacheTail = header.cacheTail;
    table->topHead = header.topHead;
    table->topTail = header.topTail;
}

void WriteStoredTableHeader(ByteWriter& out, const StoredTableHeader& h) {
    FieldOut f(out.PutSpace(kStoredTableHeaderSize));
    f.U32(h.size);
    f.U32(h.version);
    f.U32(h.topCount);
    f.U32(h.count);
    f.U32(h.freeCount);
    f.I32(h.freeHead);
    f.I32(h.cacheHead);
    f.I32(h.cacheTail);
    f.I32(h.topHead);
    f.I32(h.topTail);
    f.U32(h.capacity);
    f.U32(h.reserved[0]);
    f.U32(h.reserved[1]);
    f.U32(h.rowsRef);
    f.U32(h.indexRef);
}

StoredTableHeader DecodeStoredTableHeader(const uint8_t* p) {
    FieldIn f(p);
    StoredTableHeader h;
    h.size = f.U32();
    h.version = f.U32();
    h.topCount = f.U32();
    h.count = f.U32();
    h.freeCount = f.U32();
    h.freeHead = f.I32();
    h.cacheHead = f.I32();
    h.cacheTail = f.I32();
    h.topHead = f.I32();
    h.topTail = f.I32();
    h.capacity = f.U32();
    h.reserved[0] = f.U32();
    h.reserved[1] = f.U32();
    h.rowsRef = f.U32();
    h.indexRef = f.U32();
    return h;
}

bool ReadStoredTableHeader(ByteReader& in, StoredTableHeader* header) {
    if (in.remaining() < kStoredTableHeaderSize) {
        in.MarkFailed();
        return false;
    }
    StoredTableHeader read = DecodeStoredTableHeader(in.current());
    if (read.size != kStoredTableHeaderSize) {
        in.MarkFailed();
        return false;
    }
    in.Skip(kStoredTableHeaderSize);
    *header = read;
    return true;
}

void WriteStoredIndex(ByteWriter& out, const std::vector<int32_t>& index) {
    FieldOut f(out.PutSpace(index.size() * 4));
    for (int32_t row : index) f.I32(row);
}

bool StoredTextAt(const ByteReader& image, uint32_t ref, const char** text) {
    if (ref >= image.size()) return false;
    ByteReader at = image.Sub(ref, image.size() - ref);
    const void* zero = std::memchr(at.current(), 0, at.remaining());
    if (!zero) return false;
    *text = reinterpret_cast<const char*>(at.current());
    return true;
}

char* StoredText_Copy(const char* text) {
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

bool ReadStoredTableBlock(const ByteReader& image, const StoredTableHeader& header, uint32_t rowSize,
                          uint32_t tableNumber, SummaryTable* table, const StoredRowReader& readRow,
                          const char** why) {
    if (header.size != kStoredTableHeaderSize) return Bad(why, "the table header is not 60 bytes");
    uint64_t n = static_cast<uint64_t>(header.count) + header.freeCount;
    if (n > image.size() / rowSize) return Bad(why, "more rows than the image can hold");
    if (header.capacity != 100 && n > header.capacity) return Bad(why, "more rows than the table's capacity");
    // Growth at most doubles the room for the rows there are: a capacity far
    // beyond that was not written by a table, and is not allocated.
    if (header.capacity > 4 * (n + kTableFirstCapacity)) return Bad(why, "a capacity far beyond the rows");
    for (int32_t link : {header.freeHead, header.cacheHead, header.cacheTail, header.topHead, header.topTail})
        if (!StoredLinkFits(link, n)) return Bad(why, "a list head past the rows");

    std::vector<StoredRowPtr> rows;
    try {
        rows.reserve(static_cast<size_t>(n));
        ByteReader rowsIn = image.Sub(header.rowsRef, static_cast<size_t>(n) * rowSize);
        if (n && (!rowsIn.ok() || header.rowsRef == 0)) return Bad(why, "the rows run past the image");
        uint32_t live = 0;
        for (uint64_t i = 0; i < n; ++i) {
            StoredRowPtr row(nullptr, StoredRowDeleter{tableNumber});
            bool ok = readRow(rowsIn.current() + i * rowSize, i, n, &row);
            if (row) rows.push_back(std::move(row));
            if (!ok || rows.size() != i + 1) return Bad(why, "a bad row");
            if (!rows.back()->isFree) ++live;
        }
        if (live != header.count) return Bad(why, "the live rows do not match the count");
        std::vector<int32_t> storedIndex;
        if (header.indexRef) {
            ByteReader indexIn = image.Sub(header.indexRef, static_cast<size_t>(header.count) * 4);
            if (!indexIn.ok()) return Bad(why, "the sort index runs past the image");
            storedIndex.resize(header.count);
            FieldIn entries(indexIn.current());
            for (int32_t& entry : storedIndex) {
                entry = entries.I32();
                if (entry < 0 || entry >= static_cast<int64_t>(n)) return Bad(why, "a sort index entry past the rows");
            }
        }
        using List = NameTableItem::List;
        if (!WalkList(rows, header.cacheHead, header.cacheTail, List::Cache, true,
                      [](const NameTableItem& r) { return !r.isFree && !r.isTop && !r.isOther; }) ||
            !WalkList(rows, header.topHead, header.topTail, List::Top, true,
                      [](const NameTableItem& r) { return !r.isFree && r.isTop; }) ||
            !WalkList(rows, header.freeHead, -1, List::Free, false, [](const NameTableItem& r) { return r.isFree; }))
            return Bad(why, "a broken row list");
        // Free rows off the free list are closed visitors: kept, never reused.
        for (StoredRowPtr& row : rows)
            if (row->isFree && row->list == List::None) row->list = List::Closed;
        FillTable(header, rows, storedIndex, tableNumber, table);
    } catch (const std::bad_alloc&) {
        SummaryTable_Free(table, tableNumber, false);
        return Bad(why, "no memory for the table");
    }
    return true;
}

ZAN_NAMESPACE_END
