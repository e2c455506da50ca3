// The table rows of both engines; the streaming-media engine's row differs at
// the points marked.
#include "analysis/NameTableItem.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "analysis/ReportTableDescriptors.h"
#include "analysis/RowSlabs.h"
#include "analysis/StreamReportTables.h"
#include "analysis/TableNameOrder.h"
#include "foundation/FirstMade.h"
#include "foundation/ThreadExit.h"
#include "platform/text/Ascii.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN

namespace {

char* CopyText(const char* text) {
    if (!text) return nullptr;
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

// A row and its name share one block: the name is kept in the room after
// the row, so a table of many short-named rows, such as one row per client,
// costs one block per row, and a row reused under a name that fits that
// room allocates nothing. A name too long for the room has a heap copy of
// its own.


#if defined(__SANITIZE_ADDRESS__)
#define QV_ROWS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ROWS_FROM_HEAP 1
#endif
#endif

// The rows' memory, one object for the process: the slabs the rows are cut
// from and the set of key lists parked between a visit's close and the next
// new visitor (see ParkKeyLists). Constant-initialised, so that making a row
// or parking a set reaches it with one load and no first-use check.
struct RowMemory {
#ifndef QV_ROWS_FROM_HEAP
    // Made at the first row and never destroyed: rows may be freed by other
    // objects' destructors at exit.
    std::atomic<RowSlabs*> slabs{nullptr};
    // The same for path steps (SubEntry_New).
    std::atomic<RowSlabs*> stepSlabs{nullptr};
#endif
    std::atomic<SubKeyList*> parkedKeyLists{nullptr};

    // When the library goes the parked set is freed; the slabs stay.
    ~RowMemory();
};
constinit RowMemory gRowMemory;

#ifdef QV_ROWS_FROM_HEAP
// A heap block for a row and bytes of name room (its room: what the block
// holds past the row, at most 255 bytes; a longer name takes a heap copy of
// its own); null when memory runs out.
NameTableItem* NewRowBlock(size_t room, bool shortRow) {
    // A short row's block ends where its name room does, so that the
    // sanitizer sees any use of the extra fields it has not.
    const size_t offset = shortRow ? kShortRowNameRoomOffset : kRowNameRoomOffset;
    const size_t least = shortRow ? kShortRowNameRoomOffset + 1 : sizeof(NameTableItem);
    void* block = std::malloc(std::max(least, offset + std::min(room, kMaxRowNameRoom)));
    if (!block) return nullptr;
    NameTableItem* row = shortRow ? new (block) NameTableItem(NameTableItem::ShortRow{}) : new (block) NameTableItem;
    row->nameRoom = static_cast<uint8_t>(std::min(kMaxRowNameRoom, malloc_usable_size(block) - offset));
    return row;
}

void FreeRowBlock(NameTableItem* row) { std::free(row); }

void FreeRowBlocks(void* const* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) std::free(rows[i]);
}
#else
// Rows with their name room: the smallest block holds a short row and a
// name of 16 bytes, the largest a full row and a name of 64 bytes. A full
// web row takes a block that holds a name of 19 bytes at least: a row of
// the visitor table is named again for each new visitor it serves, and any
// client's address then fits its room.
constexpr size_t kSmallestFullRowBlock = sizeof(NameTableItem) + (Flavor::kStream ? 8 : 16);
// The stream engine's rows are all full: its smallest block is a full row's.
constexpr size_t kSmallestRowBlock = Flavor::kStream ? kSmallestFullRowBlock : kShortRowNameRoomOffset + 16;
constexpr uint32_t kRowBlockSizes =
    static_cast<uint32_t>((sizeof(NameTableItem) + 64 - kSmallestRowBlock) / RowSlabs::kSizeStep + 1);

// The first row's call: makes the slabs, unless another thread's first row
// made them at the same time.
[[gnu::noinline]] RowSlabs& MakeSlabs() {
    return KeepFirstMade(gRowMemory.slabs, new RowSlabs(kSmallestRowBlock, kRowBlockSizes));
}

inline RowSlabs& Slabs() {
    if (RowSlabs* slabs = gRowMemory.slabs.load(std::memory_order_acquire)) [[likely]]
        return *slabs;
    return MakeSlabs();
}

// Inline in NameTableItem_New, which every new row of a table passes.
[[gnu::always_inline]] inline NameTableItem* NewRowBlock(size_t room, bool shortRow) {
    RowSlabs& slabs = Slabs();
    // The smallest block holds a short row and more; a full row takes one
    // of its size at least.
    const size_t offset = shortRow ? kShortRowNameRoomOffset : kRowNameRoomOffset;
    const size_t least = shortRow ? kSmallestRowBlock : kSmallestFullRowBlock;
    size_t size = slabs.SizeNumberOf(std::max(least, offset + room));
    // A name beyond the largest block takes a heap copy of its own.
    if (size >= slabs.SizeCount()) size = slabs.SizeNumberOf(least);
    void* block = slabs.AllocateOfSize(static_cast<uint32_t>(size));
    if (!block) return nullptr;
    const size_t blockBytes = slabs.BlockBytesOfSize(static_cast<uint32_t>(size));
    NameTableItem* row = shortRow ? new (block) NameTableItem(NameTableItem::ShortRow{}) : new (block) NameTableItem;
    row->nameRoom = static_cast<uint8_t>(std::min(kMaxRowNameRoom, blockBytes - offset));
    return row;
}

void FreeRowBlock(NameTableItem* row) { Slabs().Free(row); }

void FreeRowBlocks(void* const* rows, size_t count) { Slabs().FreeMany(rows, count); }
#endif

// Frees the row's name unless it lives in the row's own room.
void FreeName(NameTableItem* row) {
    if (!NameTableItem_NameInRoom(row)) std::free(row->name);
    row->name = nullptr;
}

// Frees an array of heap entries, each with a heap name.
template <class Entry>
void FreeEntries(void* array, uint32_t count) {
    Entry** entries = static_cast<Entry**>(array);
    for (uint32_t i = 0; i < count; ++i) {
        if (!entries[i]) continue;
        std::free(entries[i]->name);
        delete entries[i];
    }
    std::free(array);
}
// Path steps may hold their names in their own blocks.
template <>
void FreeEntries<SubEntry>(void* array, uint32_t count) {
    SubEntry** steps = static_cast<SubEntry**>(array);
    for (uint32_t i = 0; i < count; ++i) SubEntry_Free(steps[i]);
    std::free(array);
}

// A path step and its name share one block, from slabs of their own: a
// month's paths are many steps of a few dozen bytes each, which then cost
// their own bytes in steps of 8 and no allocator's header each. The blocks
// hold a name of up to 172 bytes: a path text of 21 steps and its end.
constexpr size_t kLargestStepBlock = kStepNameRoomOffset + 172;
static_assert(kLargestStepBlock % RowSlabs::kSizeStep == 0);

#ifdef QV_ROWS_FROM_HEAP
void* NewStepBlock(size_t bytes) { return bytes <= kLargestStepBlock ? std::malloc(bytes) : nullptr; }
void FreeStepBlock(void* block) { std::free(block); }
#else
constexpr uint32_t kStepBlockSizes =
    static_cast<uint32_t>((kLargestStepBlock - sizeof(SubEntry)) / RowSlabs::kSizeStep + 1);

[[gnu::noinline]] RowSlabs& MakeStepSlabs() {
    return KeepFirstMade(gRowMemory.stepSlabs, new RowSlabs(sizeof(SubEntry), kStepBlockSizes));
}

inline RowSlabs& StepSlabs() {
    if (RowSlabs* slabs = gRowMemory.stepSlabs.load(std::memory_order_acquire)) [[likely]]
        return *slabs;
    return MakeStepSlabs();
}

void* NewStepBlock(size_t bytes) { return StepSlabs().Allocate(bytes); }
void FreeStepBlock(void* block) { StepSlabs().Free(block); }
#endif

// Case-insensitive order of step names (no first-character step), compared
// from byte `from` on: the caller knows the bytes before it to be the same
// in both (any case). Equal bytes (most of two step names: digits that
// share a prefix) pass without folding. *same receives where the names
// first differ (any case), or where both end.
int CompareStepNamesFrom(const char* a, const char* b, size_t from, size_t* same) {
    for (size_t i = from;; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca == cb) {
            if (ca) continue;
            *same = i;
            return 0;
        }
        if (ca >= 'A' && ca <= 'Z') ca += 32;
        if (cb >= 'A' && cb <= 'Z') cb += 32;
        if (ca != cb) {
            *same = i;
            return ca < cb ? -1 : 1;
        }
        if (!ca) {
            *same = i;
            return 0;
        }
    }
}

}  // namespace

SubEntryKind SubEntryKindOfTable(uint32_t tableNumber) {
    if constexpr (Flavor::kStream) {
        switch (tableNumber) {
            case StreamTable::TopCountries:
            case StreamTable::TopServerErrors:
            case StreamTable::TopClientErrors:
            case StreamTable::Top404Errors: return SubEntryKind::ServerCounts;
            case StreamTable::TopBandwidth: return SubEntryKind::SlotBytes;
            case StreamTable::TopSearchEngines:
            case StreamTable::TopSearchKeywords:
            case StreamTable::TopSearchKeyPhrases:
            case StreamTable::TopSearchPhraseEngines: return SubEntryKind::SearchDetails;
            case StreamTable::TopServerPackets:
            case StreamTable::TopStreamReturnCode: return SubEntryKind::TextCounts;
            case StreamTable::kVisitors: return SubEntryKind::KeyLists;
            default: return SubEntryKind::None;
        }
    }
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

void NameTableItem_FreeVisitorState(NameTableItem* row) {
    if (!NameTableItem_HasExtras(row)) return;
    if (row->visitorState) row->visitorState->Release();
    row->visitorState = nullptr;
}

NameTableItem* NameTableItem_New(const char* name) {
    if (!name) return NewRowBlock(0, false);
    return NameTableItem_New(name, std::strlen(name));
}

namespace {

// NameTableItem_New of a row of the kind given: each kind is made on a road
// of its own, where the block's size and the room's place are constants.
template <bool kShortRow>
[[gnu::always_inline]] inline NameTableItem* NewNamedRow(const char* name, size_t length) {
    NameTableItem* row = NewRowBlock(length + 1, kShortRow);
    if (!row) return nullptr;
    if (length + 1 <= row->nameRoom) [[likely]] {
        // The room's place from the kind asked for, not read back from the
        // row's marks.
        char* room = reinterpret_cast<char*>(row) + (kShortRow ? kShortRowNameRoomOffset : kRowNameRoomOffset);
        NameTableItem_MoveName(room, name, length);
        room[length] = '\0';
        row->name = room;
        return row;
    }
    if (NameTableItem_SetHeapName(row, name, length)) return row;
    FreeRowBlock(row);
    return nullptr;
}

}  // namespace

NameTableItem* NameTableItem_New(const char* name, size_t length, bool shortRow) {
    // The stream engine's rows are all full (its rows have no short form).
    if (!Flavor::kStream && shortRow) return NewNamedRow<true>(name, length);
    return NewNamedRow<false>(name, length);
}

int NameTableItem_SetName(NameTableItem* row, const char* name) {
    if (name) return NameTableItem_SetName(row, name, std::strlen(name));
    FreeName(row);
    return 1;
}

int NameTableItem_SetHeapName(NameTableItem* row, const char* name, size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return 0;
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    FreeName(row);
    row->name = copy;
    return 1;
}

namespace {

constexpr int32_t kNewKeyListCapacity = 16;

// A visitor's set of key lists as NameTableItem_EnsureSubKeyLists makes it:
// one allocation that holds the lists and the first keys of each, so that
// making and freeing a set is one call to the allocator, not 19.
struct KeyListBlock {
    SubKeyList lists[kSubKeyListCount];
    int32_t room[kSubKeyListCount][kNewKeyListCapacity];
};

KeyListBlock* BlockOf(SubKeyList* lists) { return reinterpret_cast<KeyListBlock*>(lists); }

}  // namespace

void SubKeyLists_Free(SubKeyList* lists, uint32_t count) {
    if (!lists) return;
    for (uint32_t i = 0; i < count; ++i)
        if (!lists[i].keysInRoom) std::free(lists[i].keys);
    if (count > 0 && lists[0].inBlock)
        delete BlockOf(lists);
    else
        delete[] lists;
}

int SubKeyList_Reserve(SubKeyList& list, size_t capacity) {
    if (list.keysInRoom) {
        if (capacity <= static_cast<size_t>(kNewKeyListCapacity)) {
            list.capacity = static_cast<int32_t>(capacity);
            return 1;
        }
        auto* keys = static_cast<int32_t*>(std::malloc(capacity * sizeof(int32_t)));
        if (!keys) return 0;
        std::memcpy(keys, list.keys, std::min<size_t>(list.count, capacity) * sizeof(int32_t));
        list.keys = keys;
        list.keysInRoom = false;
    } else {
        auto* keys = static_cast<int32_t*>(std::realloc(list.keys, capacity * sizeof(int32_t)));
        if (!keys) return 0;
        list.keys = keys;
    }
    list.capacity = static_cast<int32_t>(capacity);
    return 1;
}

namespace {

// The key lists of visitors whose visit closed, kept as new for the next
// visitors: a run makes and drops a set with every visit. A set of one
// block is kept whatever its lists grew to (grown keys go back to their
// rooms); another set only at its first size. A few of them are kept.
constexpr size_t kSpareKeyListsLimit = 256;

// The thread's spare sets, in one plain block: a visit's close and a new
// visitor reach it with one look-up of the thread's storage, without a
// first-use check. The first set kept arranges the release at the thread's
// end.
struct SpareKeyLists {
    SubKeyList* sets[kSpareKeyListsLimit];
    uint32_t count;
    bool releaseSet;  // the release at the thread's end is arranged
    bool gone;        // released: rows cleared later free their sets

    // Frees the spare sets; sets dropped later are freed at once.
    void Release() {
        for (uint32_t i = 0; i < count; ++i) SubKeyLists_Free(sets[i], kSubKeyListCount);
        count = 0;
        gone = true;
    }
};
constinit thread_local SpareKeyLists tSpares{};

// Out of line so that a caller looks the sets up once: the compiler looks a
// thread-local of a loaded library up again after every call.
[[gnu::noinline]] SpareKeyLists& Spares() { return tSpares; }

// One set parked outside the threads' spares (gRowMemory.parkedKeyLists): a
// visit's close parks its visitor's set there and the next new visitor,
// mostly one of the same hit, takes it back, each with one exchange and no
// look-up of the thread's storage. A parked set is as new, so any thread may
// take what another parked.
RowMemory::~RowMemory() { SubKeyLists_Free(parkedKeyLists.exchange(nullptr), kSubKeyListCount); }

// Puts a set (as new) among the thread's spares, or frees it when they are
// full or gone. Out of line: a parked set is mostly taken back before the
// next one is parked.
[[gnu::cold]] void KeepSpareKeyLists(SubKeyList* lists) {
    SpareKeyLists& spares = Spares();
    if (spares.gone || spares.count >= kSpareKeyListsLimit) return SubKeyLists_Free(lists, kSubKeyListCount);
    if (!spares.releaseSet) {
        ReleaseAtThreadExit(spares);
        spares.releaseSet = true;
    }
    spares.sets[spares.count++] = lists;
}

// Parks a set as new; the set parked before, if any, goes among the
// thread's spares.
inline void ParkKeyLists(SubKeyList* lists) {
    if (SubKeyList* before = gRowMemory.parkedKeyLists.exchange(lists, std::memory_order_acq_rel))
        KeepSpareKeyLists(before);
}

// A set of one block whose counts were written as new, with a list whose
// keys grew out of their room: those keys go back to their rooms, then the
// set is parked.
[[gnu::noinline]] void ParkWithKeysInRooms(SubKeyList* lists) {
    KeyListBlock* block = BlockOf(lists);
    for (uint32_t i = 0; i < kSubKeyListCount; ++i) {
        SubKeyList& list = lists[i];
        if (list.keysInRoom) continue;
        std::free(list.keys);
        list.keys = block->room[i];
        list.keysInRoom = true;
    }
    ParkKeyLists(lists);
}

// A set not of one block: kept when it is as new but for its counts, else
// freed.
[[gnu::noinline]] void DropLooseKeyLists(SubKeyList* lists, uint32_t listCount) {
    if (listCount != kSubKeyListCount) return SubKeyLists_Free(lists, kSubKeyListCount);
    if constexpr (Flavor::kStream) {
        // A streaming-media set is as new with no keys in a list, or keys
        // of the first size at most (a visit's path takes fewer): a list
        // whose keys grew past it lets them go.
        for (uint32_t i = 0; i < kSubKeyListCount; ++i) {
            SubKeyList& list = lists[i];
            if (list.keysInRoom) return SubKeyLists_Free(lists, kSubKeyListCount);
            if (list.capacity > kNewKeyListCapacity) {
                std::free(list.keys);
                list.keys = nullptr;
                list.capacity = 0;
            }
            list.size = SubKeyList{}.size;
            list.version = SubKeyList{}.version;
            list.count = 0;
        }
        return ParkKeyLists(lists);
    }
    // One pass without early exits: each list is checked and reset as new
    // (a set that fails the check is freed, so its reset does no harm).
    bool asNew = true;
    for (uint32_t i = 0; i < kSubKeyListCount; ++i) {
        SubKeyList& list = lists[i];
        asNew &= (list.keys != nullptr) & (list.capacity == kNewKeyListCapacity);
        list.size = SubKeyList{}.size;
        list.version = SubKeyList{}.version;
        list.count = 0;
    }
    if (!asNew) return SubKeyLists_Free(lists, kSubKeyListCount);
    ParkKeyLists(lists);
}

// Keeps a visitor's set of lists for reuse when it is as a new one but for
// its counts, else frees it. Every visit's close comes here: the usual set
// (one block, every list's keys in their room) is reset and parked without
// a call, the others are passed on.
inline void DropKeyLists(SubKeyList* lists, uint32_t listCount) {
    if (!lists) return;
    if (listCount != kSubKeyListCount || !lists[0].inBlock) return DropLooseKeyLists(lists, listCount);
    // The four counts that open a list (size, version, count, capacity)
    // are written as new in one go.
    static_assert(offsetof(SubKeyList, size) == 0 && offsetof(SubKeyList, version) == 4 &&
                  offsetof(SubKeyList, count) == 8 && offsetof(SubKeyList, capacity) == 12);
    static constexpr uint32_t kNewCounts[4] = {SubKeyList{}.size, SubKeyList{}.version, 0,
                                               static_cast<uint32_t>(kNewKeyListCapacity)};
    // The counts of all the lists are written in one pass without a branch
    // per list; only a set with a list whose keys grew out of their room
    // takes a second pass to give them their room back.
    bool allInRoom = true;
#pragma GCC unroll 18
    for (uint32_t i = 0; i < kSubKeyListCount; ++i) {
        allInRoom &= lists[i].keysInRoom;
        std::memcpy(static_cast<void*>(&lists[i]), kNewCounts, sizeof kNewCounts);
    }
    if (!allInRoom) return ParkWithKeysInRooms(lists);
    ParkKeyLists(lists);
}

SubKeyList* TakeSpareKeyLists() {
    std::atomic<SubKeyList*>& parkedKeyLists = gRowMemory.parkedKeyLists;
    if (parkedKeyLists.load(std::memory_order_relaxed)) {
        if (SubKeyList* parked = parkedKeyLists.exchange(nullptr, std::memory_order_acq_rel)) return parked;
    }
    SpareKeyLists& spares = Spares();
    if (spares.count == 0) return nullptr;
    return spares.sets[--spares.count];
}

// A visitor row's key lists go (kept for reuse when they can be): out of
// line, so that clearing any other row needs no room for them.
// The row lets go of them first, so that the set's own work ends the call.
[[gnu::noinline]] void DropRowKeyLists(NameTableItem* row) {
    auto* lists = static_cast<SubKeyList*>(row->subEntries);
    const uint32_t listCount = row->subCount;
    row->subEntries = nullptr;
    row->subCount = 0;
    row->subCapacity = 0;
    row->subKind = SubEntryKind::None;
    DropKeyLists(lists, listCount);
}

}  // namespace

void NameTableItem_Clear(NameTableItem* row) {
    FreeName(row);
#if ZAN_FLAVOR_STREAM
    // A streaming-media row is zeroed whole: sub-entries, texts and figures.
    if (row->subKind != SubEntryKind::KeyLists) NameTableItem_FreeSubEntries(row, 0);
    for (char*& text : row->texts) {
        std::free(text);
        text = nullptr;
    }
    NameTableItem_FreeFigures(row);
    row->visitCounted = 0;
#endif
    row->hitSlots.Reset();
    row->visitSlots.Reset();
    row->isOther = row->isTop = row->isFree = 0;
    row->noTopTwin = 0;
    row->lastUse = row->hits = row->visits = 0;
    row->bytes = 0;
    row->lastPageIsForm = row->lastPageTime = 0;
    if (NameTableItem_HasExtras(row)) {
        row->rowNumber = row->transfers = 0;
        row->lastPageRow = 0;
        row->viewSeconds = row->viewCount = 0;
    }
    row->flags = 0;
    row->prev = row->next = -1;
    // Last, so that the call ends the clearing.
    if (row->subKind == SubEntryKind::KeyLists) DropRowKeyLists(row);
}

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
    if (row->subKind != SubEntryKind::ServerCounts || serverIndex >= row->subCount) return 1;
    ++static_cast<uint32_t*>(row->subEntries)[serverIndex];
    return 1;
}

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

int NameTableItem_EnsureSubKeyLists(NameTableItem* row) {
    if (row->subKind == SubEntryKind::KeyLists) return 1;
    if (row->subEntries) return 0;  // the row holds other sub-entries
    SubKeyList* lists = TakeSpareKeyLists();
    if (!lists && Flavor::kStream) {
        // The streaming-media engine grows its lists with realloc: each
        // list's keys are an allocation of their own, made when the list
        // takes its first key (a visitor fills a few of its twelve lists).
        lists = new (std::nothrow) SubKeyList[kSubKeyListCount];
        if (!lists) return 0;
    } else if (!lists) {
        auto* block = new (std::nothrow) KeyListBlock;
        if (!block) return 0;
        lists = block->lists;
        for (uint32_t i = 0; i < kSubKeyListCount; ++i) {
            lists[i].keys = block->room[i];
            lists[i].capacity = kNewKeyListCapacity;
            lists[i].inBlock = true;
            lists[i].keysInRoom = true;
        }
    }
    row->subEntries = lists;
    row->subCount = kSubKeyListCount;
    row->subCapacity = kSubKeyListCount;
    row->subKind = SubEntryKind::KeyLists;
    return 1;
}

int NameTableItem_AddUniqueKey(NameTableItem* row, uint32_t list, int32_t key) {
    if (list >= kSubKeyListCount || !NameTableItem_EnsureSubKeyLists(row)) return 0;
    SubKeyList& keys = row->keyLists()[list];
    for (uint32_t i = 0; i < keys.count; ++i)
        if (keys.keys[i] == key) return 0;
    if (keys.count >= static_cast<uint32_t>(keys.capacity) &&
        !SubKeyList_Reserve(keys, static_cast<size_t>(keys.capacity) + 16))
        return 0;
    keys.keys[keys.count++] = key;
    return 1;
}

void NameTableItem_FreeSubEntries(NameTableItem* row, uint32_t tableNumber) {
    if (row->subEntries) {
        SubEntryKind kind = row->subKind != SubEntryKind::None ? row->subKind : SubEntryKindOfTable(tableNumber);
        switch (kind) {
            case SubEntryKind::None:
            case SubEntryKind::ServerCounts:
            case SubEntryKind::SlotBytes: std::free(row->subEntries); break;
            case SubEntryKind::PathSteps: FreeEntries<SubEntry>(row->subEntries, row->subCount); break;
            case SubEntryKind::SearchDetails: FreeEntries<SearchDetail>(row->subEntries, row->subCount); break;
            case SubEntryKind::QueryValues: FreeEntries<QueryValueEntry>(row->subEntries, row->subCount); break;
            case SubEntryKind::KeyLists:
                SubKeyLists_Free(static_cast<SubKeyList*>(row->subEntries), row->subCount);
                break;
            case SubEntryKind::TextCounts: {
                TextCount* entries = static_cast<TextCount*>(row->subEntries);
                for (uint32_t i = 0; i < row->subCount; ++i) std::free(entries[i].text);
                std::free(entries);
                break;
            }
        }
    }
    row->subEntries = nullptr;
    row->subCount = 0;
    row->subCapacity = 0;
    row->subKind = SubEntryKind::None;
    NameTableItem_FreeVisitorState(row);
}

#if ZAN_FLAVOR_STREAM
void NameTableItem_ReleaseSubEntries(NameTableItem* row) {
    if (row->subKind != SubEntryKind::KeyLists) return NameTableItem_FreeSubEntries(row, 0);
    DropRowKeyLists(row);
    NameTableItem_FreeVisitorState(row);
}
#endif

namespace {

// NameTableItem_Destroy but for the row's block.
inline void EmptyRow(NameTableItem* row, uint32_t tableNumber) {
    // Most rows own neither: a table freed at the end of a run passes them
    // without the call.
    if (row->subEntries || NameTableItem_VisitorState(row)) NameTableItem_FreeSubEntries(row, tableNumber);
    FreeName(row);
#if ZAN_FLAVOR_STREAM
    for (char* text : row->texts) std::free(text);
    NameTableItem_FreeFigures(row);
#endif
    row->~NameTableItem();
}

}  // namespace

void NameTableItem_Destroy(NameTableItem* row, uint32_t tableNumber) {
    if (!row) return;
    EmptyRow(row, tableNumber);
    FreeRowBlock(row);
}

void NameTableItem_DestroyRows(NameTableItem* const* rows, size_t count, uint32_t tableNumber) {
    // A batch is given back under one hold of the pool's lock, short enough
    // that another thread's rows wait little.
    constexpr size_t kBatch = 256;
    void* blocks[kBatch];
    size_t held = 0;
    for (size_t i = 0; i < count; ++i) {
        NameTableItem* row = rows[i];
        if (!row) continue;
        EmptyRow(row, tableNumber);
        blocks[held++] = row;
        if (held == kBatch) {
            FreeRowBlocks(blocks, held);
            held = 0;
        }
    }
    FreeRowBlocks(blocks, held);
}

SubEntry* SubEntry_New(const char* name) {
    const size_t size = std::strlen(name) + 1;
    if (void* block = NewStepBlock(std::max(sizeof(SubEntry), kStepNameRoomOffset + size))) {
        SubEntry* step = new (block) SubEntry{};
        step->name = reinterpret_cast<char*>(step) + kStepNameRoomOffset;
        std::memcpy(step->name, name, size);
        return step;
    }
    // A name beyond the largest block (or memory short, when this fails too).
    SubEntry* step = new (std::nothrow) SubEntry{};
    if (step && !(step->name = CopyText(name))) {
        delete step;
        return nullptr;
    }
    return step;
}

void SubEntry_Free(SubEntry* step) {
    if (!step) return;
    if (step->name == reinterpret_cast<char*>(step) + kStepNameRoomOffset) return FreeStepBlock(step);
    std::free(step->name);
    delete step;
}

namespace {

// The search of SubEntry_Search in the steps [0, count), which are in name
// order.
int SearchSteps(SubEntry* const* steps, uint32_t count, const char* name, uint32_t* position) {
    *position = 0;
    if (count == 0) return 0;
    // Every step between two that the name shares a prefix with (any case)
    // shares the shorter of the two prefixes, so a comparison in the search
    // starts past it. Paths share long prefixes (the steps' leading digits,
    // a first page in common), and the bytes passed so are not read again at
    // each halving. The steps met and the answer are those of a comparison
    // from the first byte.
    uint32_t lo = 0, hi = count;
    size_t sameLo = 0, sameHi = 0;  // the prefixes shared with the steps at lo and hi, once compared
    size_t same = 0;
    while (hi - lo > 4) {
        uint32_t mid = lo + (hi - lo) / 2;
        int order = CompareStepNamesFrom(name, steps[mid]->name, std::min(sameLo, sameHi), &same);
        if (order == 0) {
            *position = mid;
            return 1;
        }
        if (order < 0) {
            hi = mid;
            sameHi = same;
        } else {
            lo = mid;
            sameLo = same;
        }
    }
    const size_t from = std::min(sameLo, sameHi);
    for (uint32_t i = lo; i < hi; ++i) {
        int order = CompareStepNamesFrom(name, steps[i]->name, from, &same);
        if (order == 0 || order < 0) {
            *position = i;
            return order == 0;
        }
    }
    *position = hi;
    return 0;
}

// Steps that SubEntry_FindOrAppend adds out of order wait at the end of the
// list, in name order among themselves, each name unlike every other step's
// (any case). The steps before them stay as they are meanwhile, so each
// waiting step keeps its place among those in reserved[0] (0 again once it
// takes it): the waiting steps are in the order of their places, and a
// name is compared only with the waiting steps of its own place. While some
// wait, the row's capacity is -1 - the number of steps in order before
// them, and the list's room is implied: the least power of two, at least
// 16, that holds its steps.
uint32_t StepRoom(uint32_t count) { return std::max(uint32_t{16}, std::bit_ceil(count)); }

uint32_t StepsInOrder(const NameTableItem* row) {
    return row->subCapacity < 0 ? static_cast<uint32_t>(-1 - row->subCapacity) : row->subCount;
}

uint32_t& PlaceOfWaiting(SubEntry* step) { return step->reserved[0]; }

// The most steps that wait before they are merged into the list: about
// twice the root of the steps in order (a new one moves no more than the
// waiting ones, and a merge, which moves the whole list, comes seldom
// enough), never past what the merge holds aside.
constexpr uint32_t kMostWaitingSteps = 512;
uint32_t WaitingStepLimit(uint32_t inOrder) {
    return std::clamp(uint32_t{2} << (std::bit_width(inOrder) / 2), uint32_t{16}, kMostWaitingSteps);
}

// Among the count waiting steps, the one of that name whose place among the
// steps in order is `place` (1, *late its index), or where a new one goes
// (0, *late the index to insert it at).
int SearchWaitingSteps(SubEntry* const* waiting, uint32_t count, uint32_t place, const char* name, uint32_t* late) {
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (PlaceOfWaiting(waiting[mid]) < place)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (; lo < count && PlaceOfWaiting(waiting[lo]) == place; ++lo) {
        size_t same = 0;
        const int order = CompareStepNamesFrom(name, waiting[lo]->name, 0, &same);
        if (order <= 0) {
            *late = lo;
            return order == 0;
        }
    }
    *late = lo;
    return 0;
}

}  // namespace

void SubEntry_PutInOrder(NameTableItem* row) {
    if (row->subKind != SubEntryKind::PathSteps || row->subCapacity >= 0) return;
    SubEntry** steps = static_cast<SubEntry**>(row->subEntries);
    const uint32_t count = row->subCount;
    uint32_t inOrder = StepsInOrder(row);
    row->subCapacity = static_cast<int32_t>(StepRoom(count));
    // The waiting steps are set aside; from the last one down, each goes
    // after the steps in order from its place on, which move up to make way.
    SubEntry* waiting[kMostWaitingSteps];
    uint32_t left = count - inOrder;
    std::memcpy(waiting, steps + inOrder, left * sizeof(SubEntry*));
    uint32_t placed = count;  // steps [placed, count) are in their places
    while (left > 0) {
        SubEntry* step = waiting[--left];
        const uint32_t at = PlaceOfWaiting(step);
        PlaceOfWaiting(step) = 0;
        const uint32_t moved = inOrder - at;
        placed -= moved;
        std::memmove(steps + placed, steps + at, moved * sizeof(SubEntry*));
        steps[--placed] = step;
        inOrder = at;
    }
}

int SubEntry_Search(const NameTableItem* row, const char* name, uint32_t* position) {
    SubEntry** steps = SubEntries(row);
    *position = 0;
    if (!steps) return 0;
    return SearchSteps(steps, row->subCount, name, position);
}

uint32_t SubEntry_FindOrAdd(NameTableItem* row, const char* name) {
    if (row->subEntries && row->subKind != SubEntryKind::PathSteps) return 0;
    uint32_t position;
    if (SubEntry_Search(row, name, &position)) return position + 1;
    if (row->subCount >= static_cast<uint32_t>(row->subCapacity)) {
        uint32_t capacity = row->subCapacity ? 2 * static_cast<uint32_t>(row->subCapacity) : 16;
        void* grown = std::realloc(row->subEntries, capacity * sizeof(SubEntry*));
        if (!grown) return 0;
        row->subEntries = grown;
        row->subCapacity = static_cast<int32_t>(capacity);
        row->subKind = SubEntryKind::PathSteps;
    }
    SubEntry* step = SubEntry_New(name);
    if (!step) return 0;
    SubEntry** steps = static_cast<SubEntry**>(row->subEntries);
    std::memmove(steps + position + 1, steps + position, (row->subCount - position) * sizeof(SubEntry*));
    steps[position] = step;
    ++row->subCount;
    return position + 1;
}

SubEntry* SubEntry_FindOrAppend(NameTableItem* row, const char* name, uint32_t* index) {
    if (row->subEntries && row->subKind != SubEntryKind::PathSteps) return nullptr;
    SubEntry** steps = static_cast<SubEntry**>(row->subEntries);
    uint32_t inOrder = StepsInOrder(row);
    uint32_t waiting = row->subCount - inOrder;
    uint32_t at = 0;  // the place in the steps in order
    if (SearchSteps(steps, inOrder, name, &at)) {
        *index = at;
        return steps[at];
    }
    uint32_t late = 0;  // the place among the waiting steps
    if (waiting && SearchWaitingSteps(steps + inOrder, waiting, at, name, &late)) {
        *index = inOrder + late;
        return steps[inOrder + late];
    }
    if (waiting >= WaitingStepLimit(inOrder)) {
        SubEntry_PutInOrder(row);
        inOrder = row->subCount;
        waiting = late = 0;
        SearchSteps(steps, inOrder, name, &at);
    }
    // A step after every other keeps the list in order.
    const uint32_t count = row->subCount;
    const bool stayInOrder = waiting == 0 && at == count;
    const uint32_t room = row->subCapacity >= 0 ? static_cast<uint32_t>(row->subCapacity) : StepRoom(count);
    if (room < (stayInOrder ? count + 1 : StepRoom(count + 1))) {
        const uint32_t grownRoom = StepRoom(count + 1);
        void* grown = std::realloc(row->subEntries, grownRoom * sizeof(SubEntry*));
        if (!grown) return nullptr;
        row->subEntries = grown;
        steps = static_cast<SubEntry**>(grown);
        if (row->subCapacity >= 0) row->subCapacity = static_cast<int32_t>(grownRoom);
        row->subKind = SubEntryKind::PathSteps;
    }
    SubEntry* step = SubEntry_New(name);
    if (!step) return nullptr;
    const uint32_t place = stayInOrder ? count : inOrder + late;
    std::memmove(steps + place + 1, steps + place, (count - place) * sizeof(SubEntry*));
    steps[place] = step;
    ++row->subCount;
    if (!stayInOrder) {
        PlaceOfWaiting(step) = at;
        row->subCapacity = -1 - static_cast<int32_t>(inOrder);
    }
    *index = place;
    return step;
}

#if ZAN_FLAVOR_STREAM
RowMediaFigures* NameTableItem_MakeFiguresBlock(NameTableItem* row) {
    if (!row->figures) row->figures = new (std::nothrow) RowMediaFigures{};
    return row->figures;
}

int NameTableItem_SetFigures(NameTableItem* row, const RowMediaFigures& figures) {
    const RowMediaFigures& f = figures;
    if (!row->figures && !(f.bufferTime | f.stat3Count | f.maxTotalClients | f.packetsReceived | f.packetsSent |
                           f.packetsResent | f.spare | f.views | f.viewedSeconds | f.clipLength | f.returnCode |
                           f.cpuCount | f.cpuSum | f.cpuMax | f.extra | f.qualitySum | f.qualityCount | f.bytes64))
        return 1;
    RowMediaFigures* to = NameTableItem_MakeFigures(row);
    if (!to) return 0;
    uint32_t* slots = to->bufferSlots;
    *to = figures;
    to->bufferSlots = slots;
    return 1;
}

void NameTableItem_FreeFigures(NameTableItem* row) {
    if (!row->figures) return;
    std::free(row->figures->bufferSlots);
    delete row->figures;
    row->figures = nullptr;
}

namespace {

// The row's 32 buffer slots, made zeroed (with its figures) when it has
// none; null when memory runs out.
uint32_t* MakeBufferSlots(NameTableItem* row) {
    RowMediaFigures* figures = NameTableItem_MakeFigures(row);
    if (!figures) return nullptr;
    if (!figures->bufferSlots) figures->bufferSlots = static_cast<uint32_t*>(std::calloc(32, sizeof(uint32_t)));
    return figures->bufferSlots;
}

}  // namespace

int NameTableItem_AddBufferTime(NameTableItem* row, uint32_t slot, uint32_t time) {
    if (time == 0 || slot >= 32) return 1;
    uint32_t* slots = MakeBufferSlots(row);
    if (!slots) return 0;
    slots[slot] += time;
    return 1;
}

int NameTableItem_SetBufferSlot(NameTableItem* row, uint32_t slot, uint32_t value) {
    if (slot >= 32 || (value == 0 && !NameTableItem_Figures(row).bufferSlots)) return 1;
    uint32_t* slots = MakeBufferSlots(row);
    if (!slots) return 0;
    slots[slot] = value;
    return 1;
}

int NameTableItem_CountServerHit(NameTableItem* row, uint32_t serverIndex, const ServerList* servers) {
    return NameTableItem_CountPerServer(row, serverIndex, servers);
}

int NameTableItem_SetText(NameTableItem* row, uint32_t n, const char* text) {
    if (n >= kVisitTextCount) return 0;
    char*& slot = row->texts[n];
    if (!text) {
        std::free(slot);
        slot = nullptr;
        return 1;
    }
    size_t size = std::strlen(text) + 1;
    // A visitor's texts are set again with most of its hits: a text that
    // fits the block of the one it replaces (text may be that one or a part
    // of it) is copied into it.
    if (slot && size <= malloc_usable_size(slot)) {
        std::memmove(slot, text, size);
        return 1;
    }
    char* copy = static_cast<char*>(std::malloc(size));
    if (!copy) return 0;
    std::memcpy(copy, text, size);
    std::free(slot);
    slot = copy;
    return 1;
}

uint32_t NameTableItem_AddTextCount(NameTableItem* row, const char* text, uint32_t count) {
    if (!text || (row->subEntries && row->subKind != SubEntryKind::TextCounts)) return 0;
    TextCount* entries = static_cast<TextCount*>(row->subEntries);
    // The entries are in text order (bytes compared as strcmp does).
    uint32_t lo = 0, hi = row->subCount;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int order = std::strcmp(text, entries[mid].text);
        if (order == 0) {
            entries[mid].count += count;
            return mid + 1;
        }
        if (order < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (row->subCount >= static_cast<uint32_t>(row->subCapacity)) {
        uint32_t capacity = row->subCapacity ? 2 * static_cast<uint32_t>(row->subCapacity) : 16;
        void* grown = std::realloc(row->subEntries, capacity * sizeof(TextCount));
        if (!grown) return 0;
        row->subEntries = grown;
        row->subCapacity = static_cast<int32_t>(capacity);
        row->subKind = SubEntryKind::TextCounts;
        entries = static_cast<TextCount*>(grown);
    }
    char* copy = CopyText(text);
    if (!copy) return 0;
    std::memmove(entries + lo + 1, entries + lo, (row->subCount - lo) * sizeof(TextCount));
    entries[lo] = TextCount{copy, count};
    ++row->subCount;
    return lo + 1;
}

int AppendKindValue(uint32_t* count, uint32_t* list, uint32_t value, uint32_t kind) {
    constexpr uint32_t kMaxEntries = 6;
    uint32_t entry = value | kind << 16;
    if (*count >= kMaxEntries) return 0;
    if (*count > 0 && list[*count - 1] == entry) return 0;
    list[(*count)++] = entry;
    return 1;
}
#endif

namespace {

// qv::text::CompareNoCase's order of two texts ended by a zero byte, read
// to their first difference without measuring either: a text that ends
// first (its zero byte below any other) comes first, as the shorter of two
// texts alike to its length does.
int CompareTextsNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = qv::text::AsciiLower(static_cast<unsigned char>(*a));
        unsigned char cb = qv::text::AsciiLower(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

}  // namespace

SearchDetail* SearchDetail_FindOrAdd(NameTableItem* row, const char* name) {
    if (!row || !name) return nullptr;
    if (row->subEntries && row->subKind != SubEntryKind::SearchDetails) return nullptr;
    SearchDetail** details = static_cast<SearchDetail**>(row->subEntries);
    SearchDetail** end = details + row->subCount;
    SearchDetail** at = std::lower_bound(details, end, name, [](const SearchDetail* detail, const char* sought) {
        return CompareTextsNoCase(detail->name, sought) < 0;
    });
    if (at != end && CompareTextsNoCase((*at)->name, name) == 0) return *at;
    size_t position = static_cast<size_t>(at - details);
    if (row->subCount >= static_cast<uint32_t>(row->subCapacity)) {
        uint32_t capacity = row->subCapacity ? 2 * static_cast<uint32_t>(row->subCapacity) : 4;
        void* grown = std::realloc(row->subEntries, capacity * sizeof(SearchDetail*));
        if (!grown) return nullptr;
        row->subEntries = grown;
        row->subCapacity = static_cast<int32_t>(capacity);
        row->subKind = SubEntryKind::SearchDetails;
        details = static_cast<SearchDetail**>(grown);
    }
    SearchDetail* detail = new (std::nothrow) SearchDetail{};
    if (!detail) return nullptr;
    if (!(detail->name = CopyText(name))) {
        delete detail;
        return nullptr;
    }
    std::memmove(details + position + 1, details + position, (row->subCount - position) * sizeof(SearchDetail*));
    details[position] = detail;
    ++row->subCount;
    return detail;
}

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
    if (key == 0 || key == 1 || key == 4) std::stable_sort(steps, steps + row->subCount, by);
}

ZAN_NAMESPACE_END
