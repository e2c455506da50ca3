// The web engine's table rows; the streaming-media engine has a form of its own.
#include "analysis/NameTableItem.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "analysis/ReportTableDescriptors.h"
#include "analysis/TableNameOrder.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Called through NameTableItem_FreeVisitorState only, so this code never needs to know the state's
// type.
VisitorStateFreeFn gFreeVisitorState = nullptr;

char* CopyText(const char* text) {
    if (!text) return nullptr;
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

// A row and its name share one allocation: the name is kept in the room
// after the row (the rest of the block the allocator gave), so a table of
// many short-named rows, such as one row per client, costs one block per
// row, and a row reused under a name that fits that room allocates nothing.
// A name too long for the room has a heap copy of its own.
char* NameRoom(NameTableItem* row) { return reinterpret_cast<char*>(row + 1); }

// The allocator may round a block up, so the room can be larger than the name asked for. If a row
// took 200 bytes and its block had 216, the room would be 16: a name of 15 characters and its
// terminator. The test before the subtraction keeps the unsigned result from wrapping.
size_t NameRoomSize(NameTableItem* row) {
    size_t block = malloc_usable_size(row);
    return block > sizeof(NameTableItem) ? block - sizeof(NameTableItem) : 0;
}

// Frees the row's name unless it lives in the row's own room.
void FreeName(NameTableItem* row) {
    // A name in the room is an address inside the row's own block, which must never reach free.
    if (row->name != NameRoom(row)) std::free(row->name);
    row->name = nullptr;
}

// Frees an array of heap entries, each with a heap name.
template <class Entry>
void FreeEntries(void* array, uint32_t count) {
    // The releases mirror how SubEntry_FindOrAdd builds its steps: the entry comes from new, its
    // name from malloc and the pointer array from realloc.
    Entry** entries = static_cast<Entry**>(array);
    for (uint32_t i = 0; i < count; ++i) {
        if (!entries[i]) continue;
        std::free(entries[i]->name);
        delete entries[i];
    }
    std::free(array);
}

// Case-insensitive order of step names (no first-character step).
int CompareStepNames(const char* a, const char* b) {
    // Folds ASCII letters only and compares the rest as unsigned bytes, so "/Cart" equals "/cart".
    // A name that is the start of another sorts first, because its terminator is the smaller byte:
    // "/a" comes before "/ab". Neither name may be null.
    for (size_t i = 0;; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca += 32;
        if (cb >= 'A' && cb <= 'Z') cb += 32;
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

}  // namespace

// The fallback for NameTableItem_FreeSubEntries when a row holds sub-entries but records no kind.
// A table whose entries own further memory must be listed here, since None releases just the
// array.
SubEntryKind SubEntryKindOfTable(uint32_t tableNumber) {
    switch (tableNumber) {
        case TopCountries:
        case TopServerErrors:
        case TopClientErrors:
        case Top404Errors: return SubEntryKind::ServerCounts;
        case TopBandwidth: return SubEntryKind::SlotBytes;
        case TopPaths:
        case TopReversePaths: return SubEntryKind::PathSteps;
        case TopSearchKeywords:
        case TopSearchKeyPhrases:
        case TopSearchEngines:
        case TopSearchEnginesKeyPhraseDetail: return SubEntryKind::SearchDetails;
        case TopQueries: return SubEntryKind::QueryValues;
        case kVisitorTableNumber:
        case kCarryOverVisitorTableNumber: return SubEntryKind::KeyLists;
        default: return SubEntryKind::None;
    }
}

void SetVisitorStateFree(VisitorStateFreeFn fn) { gFreeVisitorState = fn; }

void NameTableItem_FreeVisitorState(NameTableItem* row) {
    if (row->visitorState && gFreeVisitorState) gFreeVisitorState(row->visitorState);
    // Cleared even when there is nothing to free, so a second call does nothing.
    row->visitorState = nullptr;
}

// Row and name come from one malloc with the row constructed in place, so a row must be released
// by NameTableItem_Destroy and not by delete.
NameTableItem* NameTableItem_New(const char* name) {
    size_t nameSize = name ? std::strlen(name) + 1 : 0;
    void* block = std::malloc(sizeof(NameTableItem) + nameSize);
    if (!block) return nullptr;
    NameTableItem* row = new (block) NameTableItem;
    if (name) {
        std::memcpy(NameRoom(row), name, nameSize);
        row->name = NameRoom(row);
    }
    return row;
}

// Returns 0 only when a heap copy cannot be made, and the row then still has its old name. A null
// name is accepted and leaves the row unnamed.
int NameTableItem_SetName(NameTableItem* row, const char* name) {
    if (name) {
        size_t size = std::strlen(name) + 1;
        if (size <= NameRoomSize(row)) {
            // name may be the row's own name or a part of it.
            std::memmove(NameRoom(row), name, size);
            // The old heap copy is freed only after the move, because name may point into it.
            if (row->name != NameRoom(row)) std::free(row->name);
            row->name = NameRoom(row);
            return 1;
        }
    }
    // Copied before FreeName for the same reason: the source may be the name about to be freed.
    char* copy = CopyText(name);
    if (name && !copy) return 0;
    FreeName(row);
    row->name = copy;
    return 1;
}

// The array must come from new[] and each key array from malloc or realloc. A half-built set may
// be passed too, as long as its unfilled lists have null keys.
void SubKeyLists_Free(SubKeyList* lists, uint32_t count) {
    if (!lists) return;
    for (uint32_t i = 0; i < count; ++i) std::free(lists[i].keys);
    delete[] lists;
}

namespace {

// The key lists of visitors whose visit closed, kept as new for the next
// visitors: a run makes and drops a set with every visit, 19 allocations.
// Only sets of unused size are kept, and a few of them.
constexpr size_t kSpareKeyListsLimit = 256;
// Both the capacity given to a new list and the test for reuse in DropKeyLists, so the two cannot
// drift apart.
constexpr int32_t kNewKeyListCapacity = 16;

// Set when the thread's spare sets are gone (at its exit): rows cleared
// later free their sets.
thread_local bool gSparesGone = false;

// One thread's stock of spare sets, which it owns. The room reserved up front covers the limit, so
// keeping a set never makes the vector grow.
struct SpareKeyLists {
    std::vector<SubKeyList*> sets;
    SpareKeyLists() { sets.reserve(kSpareKeyListsLimit); }
    ~SpareKeyLists() {
        for (SubKeyList* lists : sets) SubKeyLists_Free(lists, kSubKeyListCount);
        // The flag is a plain bool without a destructor, so it can still be read while the thread
        // winds down, when Spares() must not be used again.
        gSparesGone = true;
    }
};

// Built on a thread's first use and private to it, so taking and keeping sets needs no lock.
SpareKeyLists& Spares() {
    thread_local SpareKeyLists spares;
    return spares;
}

// Keeps a visitor's set of lists for reuse when it is as a new one but for
// its counts, else frees it.
void DropKeyLists(SubKeyList* lists, uint32_t listCount) {
    if (!lists) return;
    if (gSparesGone || listCount != kSubKeyListCount) return SubKeyLists_Free(lists, kSubKeyListCount);
    SpareKeyLists& spares = Spares();
    bool asNew = spares.sets.size() < kSpareKeyListsLimit;
    // Stops at the first list that fails. One list grown from 16 to 32 keys is enough to have the
    // whole set freed, which bounds the memory the spares hold.
    for (uint32_t i = 0; asNew && i < kSubKeyListCount; ++i)
        asNew = lists[i].keys && lists[i].capacity == kNewKeyListCapacity;
    if (!asNew) return SubKeyLists_Free(lists, kSubKeyListCount);
    // The key arrays stay allocated with their old contents, and a count of 0 puts those keys out
    // of reach. Size and version return to the defaults of a fresh SubKeyList.
    for (uint32_t i = 0; i < kSubKeyListCount; ++i) {
        lists[i].size = SubKeyList{}.size;
        lists[i].version = SubKeyList{}.version;
        lists[i].count = 0;
    }
    spares.sets.push_back(lists);
}

// Null means there is no spare and the caller has to allocate. A set handed out leaves the stock,
// so the row becomes its owner.
SubKeyList* TakeSpareKeyLists() {
    if (gSparesGone) return nullptr;
    SpareKeyLists& spares = Spares();
    if (spares.sets.empty()) return nullptr;
    SubKeyList* lists = spares.sets.back();
    spares.sets.pop_back();
    return lists;
}

}  // namespace

// Readies a row for reuse without freeing the row itself. Sub-entries other than key lists, and
// the visitor state, are not touched here; NameTableItem_FreeSubEntries releases those.
void NameTableItem_Clear(NameTableItem* row) {
    FreeName(row);
    if (row->subKind == SubEntryKind::KeyLists) {
        DropKeyLists(static_cast<SubKeyList*>(row->subEntries), row->subCount);
        // The set may now belong to the spares, so the row must forget it or two rows could share
        // one set.
        row->subEntries = nullptr;
        row->subCount = 0;
        row->subCapacity = 0;
        row->subKind = SubEntryKind::None;
    }
    row->hitSlots.Reset();
    row->visitSlots.Reset();
    row->isOther = row->isTop = row->isFree = 0;
    row->lastUse = row->rowNumber = row->hits = row->visits = row->transfers = 0;
    row->bytes = 0;
    row->lastPageIsForm = row->lastPageTime = 0;
    row->lastPageRow = 0;
    row->viewSeconds = row->viewCount = 0;
    row->flags = 0;
    row->prev = row->next = -1;
}

// Adds up counters and slots only. The row keeps its own name and sub-entries, and the other row
// is left as it was.
void NameTableItem_Merge(NameTableItem* row, const NameTableItem* other) {
    row->hits += other->hits;
    row->visits += other->visits;
    row->transfers += other->transfers;
    row->bytes += other->bytes;
    row->hitSlots.Merge(other->hitSlots);
    row->visitSlots.Merge(other->visitSlots);
}

void NameTableItem_CountHit(NameTableItem* row, uint32_t slot) {
    ++row->hits;
    row->hitSlots.Increment(slot);
}

void NameTableItem_CountVisit(NameTableItem* row, uint32_t slot) {
    ++row->visits;
    row->visitSlots.Increment(slot);
}

// Three hits in one slot, the first of them opening a visit, give 3 hits and 1 visit. The visit
// falls in the slot of the hit that opened it.
void NameTableItem_CountHitAndVisit(NameTableItem* row, uint32_t slot, bool newVisit) {
    NameTableItem_CountHit(row, slot);
    if (newVisit) NameTableItem_CountVisit(row, slot);
}

// Returns 0 only when the counters cannot be allocated; a hit that is not counted for lack of
// servers still returns 1.
int NameTableItem_CountPerServer(NameTableItem* row, uint32_t serverIndex, const ServerList* servers) {
    uint32_t sources = servers ? ServerList_Count(servers) : 0;
    if (sources == 0) return 1;
    if (!row->subEntries) {
        uint32_t* counts = static_cast<uint32_t*>(std::calloc(sources, sizeof(uint32_t)));
        if (!counts) return 0;
        row->subEntries = counts;
        row->subCount = sources;
        row->subKind = SubEntryKind::ServerCounts;
    }
    // The array keeps the size it got at the row's first count. With three servers, indexes 0 to 2
    // are counted and 3 is passed over, as is a row holding another kind of sub-entries.
    if (row->subKind != SubEntryKind::ServerCounts || serverIndex >= row->subCount) return 1;
    ++static_cast<uint32_t*>(row->subEntries)[serverIndex];
    return 1;
}

// The array is made zeroed on first use and stays owned by the row. Null means either that memory
// ran out or that the row already holds another kind, so callers must test the result.
double* NameTableItem_SlotBytes(NameTableItem* row) {
    if (!row->subEntries) {
        double* bytes = static_cast<double*>(std::calloc(SlotCounter::kSlots, sizeof(double)));
        if (!bytes) return nullptr;
        row->subEntries = bytes;
        row->subCount = SlotCounter::kSlots;
        row->subKind = SubEntryKind::SlotBytes;
    }
    return row->subKind == SubEntryKind::SlotBytes ? static_cast<double*>(row->subEntries) : nullptr;
}

// Can be called before every use: a row that has its lists returns at once. The row's fields are
// set only when the whole set exists, so a failure leaves the row unchanged.
int NameTableItem_EnsureSubKeyLists(NameTableItem* row) {
    if (row->subKind == SubEntryKind::KeyLists) return 1;
    if (row->subEntries) return 0;  // the row holds other sub-entries
    // A spare set already has empty lists with key arrays of the standard capacity, so it skips
    // the setup below.
    SubKeyList* lists = TakeSpareKeyLists();
    if (!lists) {
        lists = new (std::nothrow) SubKeyList[kSubKeyListCount];
        if (!lists) return 0;
        for (uint32_t i = 0; i < kSubKeyListCount; ++i) {
            lists[i].keys = static_cast<int32_t*>(std::malloc(kNewKeyListCapacity * sizeof(int32_t)));
            if (!lists[i].keys) {
                SubKeyLists_Free(lists, kSubKeyListCount);
                return 0;
            }
            lists[i].capacity = kNewKeyListCapacity;
        }
    }
    row->subEntries = lists;
    row->subCount = kSubKeyListCount;
    row->subCapacity = kSubKeyListCount;
    row->subKind = SubEntryKind::KeyLists;
    return 1;
}

// Returns 1 only when the key was added, which lets a caller count distinct keys. A duplicate, a
// list number out of range and a failed allocation all return 0 alike.
int NameTableItem_AddUniqueKey(NameTableItem* row, uint32_t list, int32_t key) {
    if (list >= kSubKeyListCount || !NameTableItem_EnsureSubKeyLists(row)) return 0;
    SubKeyList& keys = row->keyLists()[list];
    for (uint32_t i = 0; i < keys.count; ++i)
        if (keys.keys[i] == key) return 0;
    // Grows by 16 keys at a time, so the 17th key takes a new list to 32. The old array stays in
    // place if realloc fails, because the pointer is replaced only afterwards.
    if (keys.count >= static_cast<uint32_t>(keys.capacity)) {
        size_t capacity = static_cast<size_t>(keys.capacity) + 16;
        int32_t* grown = static_cast<int32_t*>(std::realloc(keys.keys, capacity * sizeof(int32_t)));
        if (!grown) return 0;
        keys.keys = grown;
        keys.capacity = static_cast<int32_t>(capacity);
    }
    keys.keys[keys.count++] = key;
    return 1;
}

void NameTableItem_FreeSubEntries(NameTableItem* row, uint32_t tableNumber) {
    if (row->subEntries) {
        // The kind recorded on the row wins over the table number, since it was set when the array
        // was made.
        SubEntryKind kind = row->subKind != SubEntryKind::None ? row->subKind : SubEntryKindOfTable(tableNumber);
        switch (kind) {
            case SubEntryKind::None:
            case SubEntryKind::ServerCounts:
            case SubEntryKind::SlotBytes: std::free(row->subEntries); break;
            case SubEntryKind::PathSteps: FreeEntries<SubEntry>(row->subEntries, row->subCount); break;
            case SubEntryKind::SearchDetails: FreeEntries<SearchDetail>(row->subEntries, row->subCount); break;
            case SubEntryKind::QueryValues: FreeEntries<QueryValueEntry>(row->subEntries, row->subCount); break;
            case SubEntryKind::KeyLists:
                // Freed outright here, whereas NameTableItem_Clear offers the set to the spares.
                SubKeyLists_Free(static_cast<SubKeyList*>(row->subEntries), row->subCount);
                break;
        }
    }
    row->subEntries = nullptr;
    row->subCount = 0;
    row->subCapacity = 0;
    row->subKind = SubEntryKind::None;
    NameTableItem_FreeVisitorState(row);
}

void NameTableItem_Destroy(NameTableItem* row, uint32_t tableNumber) {
    if (!row) return;
    NameTableItem_FreeSubEntries(row, tableNumber);
    // Must come before the destructor and the free, as it reads the row and compares the name with
    // the room inside it.
    FreeName(row);
    row->~NameTableItem();
    std::free(row);
}

// Needs the steps in CompareStepNames order. On a miss, position is where the name would have to
// go: with "/a", "/c" and "/e", looking for "/d" returns 0 and position 2.
int SubEntry_Search(const NameTableItem* row, const char* name, uint32_t* position) {
    SubEntry** steps = SubEntries(row);
    *position = 0;
    if (!steps || row->subCount == 0) return 0;
    uint32_t lo = 0, hi = row->subCount;
    // Halves the range until at most four steps are left for the scan. Steps before lo sort below
    // the name and those from hi on above it, so hi is the right place when the scan finds
    // nothing.
    while (hi - lo > 4) {
        uint32_t mid = lo + (hi - lo) / 2;
        int order = CompareStepNames(name, steps[mid]->name);
        if (order == 0) {
            *position = mid;
            return 1;
        }
        (order < 0 ? hi : lo) = mid;
    }
    for (uint32_t i = lo; i < hi; ++i) {
        int order = CompareStepNames(name, steps[i]->name);
        if (order == 0 || order < 0) {
            *position = i;
            return order == 0;
        }
    }
    *position = hi;
    return 0;
}

// Returns the step's position counted from 1, which leaves 0 free for failure or a row of another
// kind. An insertion shifts the later steps, so a number kept from an earlier call may no longer
// fit.
uint32_t SubEntry_FindOrAdd(NameTableItem* row, const char* name) {
    if (row->subEntries && row->subKind != SubEntryKind::PathSteps) return 0;
    uint32_t position;
    if (SubEntry_Search(row, name, &position)) return position + 1;
    if (row->subCount >= static_cast<uint32_t>(row->subCapacity)) {
        // Capacity runs 16, 32, 64 and so on; the first realloc gets a null pointer and acts as
        // malloc.
        uint32_t capacity = row->subCapacity ? 2 * static_cast<uint32_t>(row->subCapacity) : 16;
        void* grown = std::realloc(row->subEntries, capacity * sizeof(SubEntry*));
        if (!grown) return 0;
        row->subEntries = grown;
        row->subCapacity = static_cast<int32_t>(capacity);
        row->subKind = SubEntryKind::PathSteps;
    }
    SubEntry* step = new (std::nothrow) SubEntry{};
    if (!step) return 0;
    if (!(step->name = CopyText(name))) {
        delete step;
        return 0;
    }
    SubEntry** steps = static_cast<SubEntry**>(row->subEntries);
    // Opens the gap that keeps the steps in name order. With five steps and position 2, three
    // pointers move up by one; the ranges overlap, hence memmove.
    std::memmove(steps + position + 1, steps + position, (row->subCount - position) * sizeof(SubEntry*));
    steps[position] = step;
    ++row->subCount;
    return position + 1;
}

// Puts the largest first, with equal steps keeping their order. This gives up the name order
// SubEntry_Search depends on, so finding and adding steps has to be finished before sorting.
void SubEntry_Sort(NameTableItem* row, int key) {
    SubEntry** steps = SubEntries(row);
    if (!steps) return;
    auto by = [key](const SubEntry* a, const SubEntry* b) {
        switch (key) {
            case 0: return a->hits > b->hits;
            case 1: return a->users > b->users;
            default: return a->value > b->value;
        }
    };
    // Keys 0, 1 and 4 sort by hits, users and value; another key leaves the steps as they are.
    if (key == 0 || key == 1 || key == 4) std::stable_sort(steps, steps + row->subCount, by);
}

ZAN_NAMESPACE_END
