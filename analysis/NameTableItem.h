// One row of a report table: a name, its hits, visits, bytes and the two
// per-slot counters, the fields the visit analysis keeps in visitor rows, and
// the row's sub-entries, whose kind depends on the table (one counter per log
// source, the bytes of each time slot, path steps, search details, query
// values, or the 18 integer key lists of a visitor).
//
// A row owns its name and its sub-entries; rows are created and destroyed
// through the functions below, which answer 0 or null when memory runs out
// and then leave the row as it was.
#pragma once

#include <cstdint>

#include "analysis/SlotCounter.h"
#include "foundation/Flavor.h"

struct ServerList;

ZAN_NAMESPACE_BEGIN

inline constexpr uint32_t kStoredFormVersion = 1296;

// Row flags.
enum RowFlags : uint32_t {
    kRowFailedVisitFilters = 0x1,  // visitor rows: later hits are ignored
    kRowFoundByAlias = 0x2,        // (lookup flag) the row was found or named by the alias
    kRowForwardPathRoot = 0x4,     // TopDocuments and TopForms rows
    kRowClosed = 0x8,              // visitor rows: closed as idle; data kept until the period is stored
    kRowFirstHitCookie = 0x20,     // the visit's first hit carried a cookie
    kRowSentCookie = 0x40,         // the visitor sent a cookie
    kRowReversePathRoot = 0x80,    // TopDocuments and TopForms rows
    kRowCountedPage = 0x100,       // the visit has counted a page or a form
};

// What a row's subEntries point to.
enum class SubEntryKind : uint8_t {
    None,
    ServerCounts,   // uint32_t[subCount], one per log source
    SlotBytes,      // double[32], bytes per time slot
    PathSteps,      // SubEntry*[subCount], in name order
    SearchDetails,  // SearchDetail*[subCount], in name order
    QueryValues,    // QueryValueEntry*[subCount]
    KeyLists,       // SubKeyList[18]
};

// The kind of sub-entries the rows of a table carry; the two visitor tables
// use the numbers 0xFFFF and 0xFFFE.
SubEntryKind SubEntryKindOfTable(uint32_t tableNumber);

inline constexpr uint32_t kVisitorTableNumber = 0xFFFF;
inline constexpr uint32_t kCarryOverVisitorTableNumber = 0xFFFE;

// A path step of the paths tables.
struct SubEntry {
    uint32_t reserved[2];
    uint32_t hits;
    uint32_t users;
    uint32_t time;
    double value;
    char* name;
};

// A search engine of a keyword row, or a keyword of a search engine row.
struct SearchDetail {
    uint32_t reserved[2];
    uint32_t hits;
    uint32_t visits;
    char* name;
};

// A parameter value of a TopQueries row.
struct QueryValueEntry {
    uint32_t reserved[2];
    uint32_t id;
    uint32_t hits;
    uint32_t users;
    char* name;
};

// One of a visitor's 18 integer key lists: the row numbers (or combined
// keys) the current visit has counted in one table.
struct SubKeyList {
    uint32_t size = 20;
    uint32_t version = kStoredFormVersion;
    uint32_t count = 0;
    int32_t capacity = 0;
    int32_t* keys = nullptr;  // capacity entries
};
inline constexpr uint32_t kSubKeyListCount = 18;
// Key lists in use: pages, downloads, uploads, forms, directories, ad views,
// ad clicks, path steps, content groups, queries, query values, reverse path
// steps, and two of the custom analyses.
enum SubKeyListNumber : uint32_t {
    kKeysDocuments = 0,
    kKeysDownloads = 1,
    kKeysUploads = 2,
    kKeysForms = 3,
    kKeysDirectories = 4,
    kKeysAdViews = 8,
    kKeysAdClicks = 9,
    kKeysPathSteps = 11,
    kKeysContentGroups = 12,
    kKeysQueries = 13,
    kKeysQueryValues = 14,
    kKeysReversePathSteps = 15,
    kKeysCustom1 = 16,
    kKeysCustom2 = 17,
};

// The fields a lookup and a count touch come first, so that they share the
// row's first cache line; the stored row keeps its own order.
struct NameTableItem {
    // Kept by the table: which list the row is on, and the length and hash
    // of the name it is indexed under.
    enum class List : uint8_t { None, Cache, Top, Free, Closed };

    char* name = nullptr;
    uint32_t nameLength = 0;
    uint32_t nameHash = 0;
    uint32_t hits = 0;
    int32_t isTop = 0;  // 1 while the row is in the top list
    uint32_t flags = 0;
    uint32_t lastUse = 0;
    SlotCounter hitSlots;
    int32_t prev = -1;  // previous row in the cache or top list
    int32_t next = -1;  // next row in the cache, top or free list
    List list = List::None;
    bool indexed = false;
    bool pendingIndex = false;
    SubEntryKind subKind = SubEntryKind::None;
    int32_t isOther = 0;  // 1 only for row 0 of a cached table, the Others row

    int32_t isFree = 0;      // 1 while the row is free (or a closed visitor)
    uint32_t rowNumber = 0;  // TopDocuments and TopForms: the number before the end-of-run sort
    uint32_t visits = 0;
    uint32_t transfers = 0;  // TopDirectory: hits other than 304
    SlotCounter visitSlots;
    double bytes = 0;
    uint32_t lastPageIsForm = 0;
    uint32_t lastPageTime = 0;
    int32_t lastPageRow = 0;
    uint32_t viewSeconds = 0;
    uint32_t viewCount = 0;
    uint32_t subCount = 0;
    int32_t subCapacity = 0;
    uint32_t topOrder = 0;  // when it entered the top list (SummaryTable::TopEntry)
    void* subEntries = nullptr;
    // Visitor rows: the visitor's commerce state (in the stored row it takes
    // the place of `visits`), owned by the row.
    void* visitorState = nullptr;

    SubKeyList* keyLists() const {
        return subKind == SubEntryKind::KeyLists ? static_cast<SubKeyList*>(subEntries) : nullptr;
    }
};

// Frees a visitor row's commerce state. The commerce analysis installs it;
// until then states are left alone.
using VisitorStateFreeFn = void (*)(void* state);
void SetVisitorStateFree(VisitorStateFreeFn fn);
// Frees a visitor row's commerce state (when it has one) and clears it.
void NameTableItem_FreeVisitorState(NameTableItem* row);

// A new row with a copy of name (null allowed), zero counts, prev and next
// -1; null when memory runs out.
NameTableItem* NameTableItem_New(const char* name);
// A copy of name becomes the row's name; 0 when memory runs out (the old
// name stays).
int NameTableItem_SetName(NameTableItem* row, const char* name);
// Frees the name and the key lists, resets both counters (width kept), and
// zeroes the marks, counts, the five visit fields and the flags; prev and
// next -1. Other sub-entries are left to the caller.
void NameTableItem_Clear(NameTableItem* row);
// Adds hits, visits, transfers, bytes and both counters of other.
void NameTableItem_Merge(NameTableItem* row, const NameTableItem* other);
void NameTableItem_CountHit(NameTableItem* row, uint32_t slot);
void NameTableItem_CountVisit(NameTableItem* row, uint32_t slot);
void NameTableItem_CountHitAndVisit(NameTableItem* row, uint32_t slot, bool newVisit);
// Adds 1 to the row's counter of a log source of the list, making the
// zeroed counters (one per source) at the first call. Nothing when the list
// is empty or the source is not in it; 0 when memory runs out.
int NameTableItem_CountPerServer(NameTableItem* row, uint32_t serverIndex, const ServerList* servers);
// The 32 per-slot byte values of a TopBandwidth row, made zeroed at the
// first call; null when memory runs out.
double* NameTableItem_SlotBytes(NameTableItem* row);
// Makes sure the row has its 18 key lists; 0 when memory runs out.
int NameTableItem_EnsureSubKeyLists(NameTableItem* row);
// 1 when key was added to key list `list`, 0 when it was there already, the
// list number is not below 18, or memory ran out.
int NameTableItem_AddUniqueKey(NameTableItem* row, uint32_t list, int32_t key);
// Frees the sub-entries (by the kind the row holds, else by the table's) and
// a visitor's commerce state.
void NameTableItem_FreeSubEntries(NameTableItem* row, uint32_t tableNumber);
// Frees the sub-entries, the name and the row; null does nothing.
void NameTableItem_Destroy(NameTableItem* row, uint32_t tableNumber);

// The row's path steps (PathSteps sub-entries), in name order.
inline SubEntry** SubEntries(const NameTableItem* row) {
    return row->subKind == SubEntryKind::PathSteps ? static_cast<SubEntry**>(row->subEntries) : nullptr;
}
// 1 when a step of that name (any case) exists; position is the step found
// or the place to insert it.
int SubEntry_Search(const NameTableItem* row, const char* name, uint32_t* position);
// 1 + the index of the step of that name, inserted zeroed in name order when
// new; 0 when memory runs out.
uint32_t SubEntry_FindOrAdd(NameTableItem* row, const char* name);
// Sorts the steps by hits (key 0), users (1) or value (4), largest first;
// any other key leaves them.
void SubEntry_Sort(NameTableItem* row, int key);

// Frees key lists made by the functions of this module or by the stored
// forms (count lists, each with its keys).
void SubKeyLists_Free(SubKeyList* lists, uint32_t count);

ZAN_NAMESPACE_END
