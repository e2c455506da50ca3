// One row of a report table: a name, its hits, visits, bytes and the two
// per-slot counters, the fields the visit analysis keeps in visitor rows, and
// the row's sub-entries, whose kind depends on the table (one counter per log
// source, the bytes of each time slot, path steps, search details, query
// values, or the 18 integer key lists of a visitor).
//
// The streaming-media engine's row keeps twelve key lists per visitor, the
// media figures (buffer time, packets, views, clip length, CPU, quality),
// the buffer time of each slot (held only by rows that have some), five
// visit texts, and for the page and status tables a list of (text, count)
// entries kept in text order.
//
// A row owns its name and its sub-entries; rows are created and destroyed
// through the functions below, which answer 0 or null when memory runs out
// and then leave the row as it was. A row and a short name (up to 62 bytes
// in a full web row) are one block of the rows' slabs (analysis/RowSlabs.h),
// shared by every thread; builds with the address sanitizer take each row from the heap, so
// that it sees every row's bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis/SlotCounter.h"
#include "foundation/Flavor.h"

struct ServerList;
struct ZanRecord;

ZAN_NAMESPACE_BEGIN

inline constexpr uint32_t kStoredFormVersion = Flavor::kStoredVersion;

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
    KeyLists,       // SubKeyList[kSubKeyListCount]
    TextCounts,     // TextCount[subCapacity], subCount in use, in text order (streaming-media engine)
};

// The kind of sub-entries the rows of a table carry; the two visitor tables
// use the numbers 0xFFFF and 0xFFFE.
SubEntryKind SubEntryKindOfTable(uint32_t tableNumber);

inline constexpr uint32_t kVisitorTableNumber = 0xFFFF;
inline constexpr uint32_t kCarryOverVisitorTableNumber = 0xFFFE;

struct AnalysisContext;

// What an analysis above the tables follows of one visitor (the commerce
// analysis's state of a visit): made for a new visitor row by the run's
// attachment that follows visitors (webanalysis/AnalysisContext.h), owned by
// the row, which releases it. Each call is given the context the row's run
// analyses with (null allowed).
class VisitorState {
public:
    // A hit of the visitor (newVisitor: it opens the visit), with the row
    // of the referring site it came from (-1: none); false when memory runs
    // out.
    virtual bool Hit(AnalysisContext* context, ZanRecord* record, uint32_t slot, bool newVisitor,
                     int32_t referringSiteRow) = 0;
    // The visit closed: what it holds is counted.
    virtual void Close(AnalysisContext* context) = 0;
    // A visit joined across midnight: source's marks (null: none) are added
    // to this state's, which is then counted as the closed visit.
    virtual void JoinAndClose(AnalysisContext* context, const VisitorState* source) = 0;
    // A copy for the next day, which holds the visit from its first slot
    // on; null when memory is short.
    virtual VisitorState* HandOn() const = 0;
    // Frees the state.
    virtual void Release() = 0;

protected:
    ~VisitorState() = default;
};

// A path step of the paths tables.
struct SubEntry {
    double value;
    // The step's name: in its own name room (from nameStart on) when the
    // step was made by SubEntry_New and the name fitted, else a heap copy.
    char* name;
    // Kept as stored; a step waiting out of order (SubEntry_FindOrAppend)
    // holds its place in reserved[0] meanwhile.
    uint32_t reserved[2];
    uint32_t hits;
    uint32_t users;
    uint32_t time;
    // The first bytes of a step's name room, which goes on to the end of
    // its block (the bytes that would be padding otherwise).
    char nameStart[4];
};
inline constexpr size_t kStepNameRoomOffset = offsetof(SubEntry, nameStart);
static_assert(sizeof(SubEntry) == 40 && kStepNameRoomOffset == 36, "a path step's name room moved");

// A zeroed step named a copy of name: one block holds the step and a name
// of up to a longest path's text, a longer name takes a heap copy of its
// own. Null when memory runs out.
SubEntry* SubEntry_New(const char* name);
// Frees a step made by SubEntry_New, or one made with new whose name (null
// allowed) is a heap copy; null does nothing.
void SubEntry_Free(SubEntry* step);

// A search engine of a keyword row, or a keyword of a search engine row.
struct SearchDetail {
    uint32_t reserved[2];
    uint32_t hits;
    uint32_t visits;
    char* name;
};

// A text of a row's (text, count) list.
struct TextCount {
    char* text;
    uint32_t count;
};

// A parameter value of a TopQueries row.
struct QueryValueEntry {
    uint32_t reserved[2];
    uint32_t id;
    uint32_t hits;
    uint32_t users;
    char* name;
};

// One of a visitor's integer key lists: the row numbers (or combined keys)
// the current visit has counted in one table. Keys are 32 bits wide in
// memory, so that rows past 65,535 never share a key.
struct SubKeyList {
    uint32_t size = 20;
    uint32_t version = kStoredFormVersion;
    uint32_t count = 0;
    int32_t capacity = 0;
    int32_t* keys = nullptr;  // capacity entries
    // A visitor's set made by NameTableItem_EnsureSubKeyLists is one block:
    // the lists and a room of 16 keys for each. inBlock marks every list of
    // such a set; keysInRoom a list whose keys are still in its room (they
    // are not freed on their own).
    bool inBlock = false;
    bool keysInRoom = false;
};
inline constexpr uint32_t kSubKeyListCount = Flavor::kStream ? 12 : 18;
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

// The per-slot counters of a row, in both engines: a bit mask that widens
// only when a slot is counted twice (analysis/SlotCounter.h).
using RowSlotCounter = SlotCounter;

// The visit texts of a streaming-media visitor row.
enum VisitTextNumber : uint32_t {
    kVisitEntryPage = 0,
    kVisitLastNonMediaPage = 1,  // the page that leads to the streams
    kVisitLastPage = 2,
    kVisitAgent = 3,
    kVisitReferrer = 4,
    kVisitTextCount = 5,
};

#if ZAN_FLAVOR_STREAM
// The media figures of a streaming-media row, in a block of their own that
// only the rows which count them make (the tables of streams, servers, hours
// and the like): a table of a row per client then holds none of them.
struct RowMediaFigures {
    uint32_t bufferTime = 0;  // sum of the records' buffer times (the wait)
    uint32_t stat3Count = 0;
    uint32_t maxTotalClients = 0;  // TopTotalClients
    uint32_t packetsReceived = 0;
    uint32_t packetsSent = 0;
    uint32_t packetsResent = 0;
    uint32_t spare = 0;
    uint32_t views = 0;  // TopPlayRewindForward
    uint64_t bytes64 = 0;
    // The buffer time of each of the 32 slots, sums that wrap at 32 bits as
    // bufferTime does: null while every slot is 0, made at the first
    // non-zero time (NameTableItem_AddBufferTime), owned by the block.
    uint32_t* bufferSlots = nullptr;
    uint32_t viewedSeconds = 0;
    uint32_t clipLength = 0;  // the last non-zero one
    uint32_t returnCode = 0;  // TopReturnCodes
    uint32_t cpuCount = 0;
    uint32_t cpuSum = 0;
    uint32_t cpuMax = 0;
    uint32_t extra = 0;
    uint32_t qualitySum = 0;
    uint32_t qualityCount = 0;
};
// The figures of a row without a block: all zero.
inline constexpr RowMediaFigures kNoMediaFigures{};
#endif

// The fields a lookup and a count touch come first, so that they share the
// row's first cache line; the stored row keeps its own order. The fields
// every row uses come before the extra ones, which a short row goes
// without: its name room starts right after its list, kind and marks
// (shortNameStart), so that a short web row and a name of up to 16 bytes
// take one 104-byte block. A full row's name room starts right after its
// extra fields (nameStart): a full web row and a name of up to 11 bytes
// take one 128-byte block.
struct NameTableItem {
    // Kept by the table: which list the row is on, and the length and hash
    // of the name it is indexed under.
    enum class List : uint8_t { None, Cache, Top, Free, Closed };

    // Made for a short row (NameTableItem_New): the extra fields at the end
    // are left alone, as its block ends before them.
    struct ShortRow {};

    // A full row: every field zero but prev and next.
    NameTableItem()
        : visitorState(nullptr), rowNumber(0), transfers(0), lastPageRow(0), viewSeconds(0), viewCount(0) {}
    explicit NameTableItem(ShortRow) : shortRow(1) {}

    char* name = nullptr;
    uint32_t nameLength = 0;
    uint32_t nameHash = 0;
    uint32_t hits = 0;
    uint32_t flags = 0;
    uint32_t lastUse = 0;
    int32_t prev = -1;  // previous row in the cache or top list
    RowSlotCounter hitSlots;
    int32_t next = -1;  // next row in the cache, top or free list
    uint32_t visits = 0;
    RowSlotCounter visitSlots;
    double bytes = 0;
    void* subEntries = nullptr;
    uint32_t lastPageTime = 0;
    uint32_t subCount = 0;
    // The entries subEntries has room for; for path steps, negative while
    // steps added since the list was last read wait out of name order at its
    // end (see SubEntry_FindOrAppend).
    int32_t subCapacity = 0;
#if ZAN_FLAVOR_STREAM
    // Visitor rows: 1 once the visit is counted (beside subCapacity, where
    // it takes the bytes that would be padding before the pointers).
    uint32_t visitCounted = 0;
    // The row's media figures: null until the row first counts one (most
    // rows, a client's among them, never do), owned by the row. Read them
    // with NameTableItem_Figures, which answers zeros for a row without.
    RowMediaFigures* figures = nullptr;
    char* texts[kVisitTextCount] = {};  // visitor rows, owned
    // Kept as stored: any value.
    uint32_t lastPageIsForm = 0;

    List list = List::None;
    SubEntryKind subKind = SubEntryKind::None;
    // The bytes of the row's block from its name room on, which hold its
    // name when it fits (set when the row is made).
    uint8_t nameRoom = 0;
    // The row's marks take one bit each (0 or 1), as in the web row; a mark
    // read from a stored row is any non-zero value.
    bool indexed : 1 = false;
    bool pendingIndex : 1 = false;
    uint32_t noTopTwin : 1 = 0;  // as the web row's mark below
    uint32_t isTop : 1 = 0;      // 1 while the row is in the top list
    uint32_t isOther : 1 = 0;    // 1 only for row 0 of a cached table, the Others row
    uint32_t isFree : 1 = 0;     // 1 while the row is free (or a closed visitor)
    uint32_t shortRow : 1 = 0;   // as the web row's mark below
#else
    // The list, the kind and the name room (as above) take the bits they
    // need, so that they share three bytes with the marks: the room, at most
    // kMaxRowNameRoom, is read only when a row is named, the kind when key
    // lists are.
    List list : 3 = List::None;
    SubEntryKind subKind : 3 = SubEntryKind::None;
    uint32_t nameRoom : 6 = 0;
    // The row's marks take one bit each (0 or 1), so that a row of a table
    // with a row per visitor of the month stays small; a mark read from a
    // stored row is any non-zero value.
    bool indexed : 1 = false;
    bool pendingIndex : 1 = false;
    uint32_t isTop : 1 = 0;           // 1 while the row is in the top list
    uint32_t isOther : 1 = 0;         // 1 only for row 0 of a cached table, the Others row
    uint32_t isFree : 1 = 0;          // 1 while the row is free (or a closed visitor)
    uint32_t lastPageIsForm : 1 = 0;  // visitor rows: the last page was a form
    // Set by the table on a live row added when no top row had its name, and
    // kept only while no row of that name can be in the top list: its expiry
    // then need not look for a top row to end in. Never stored.
    uint32_t noTopTwin : 1 = 0;
    // A short row: its block ends before the extra fields below, and its
    // name room starts at shortNameStart. Never stored.
    uint32_t shortRow : 1 = 0;
    // The rest of the marks' last byte: always 0, so that a new row's marks
    // are written whole rather than merged into what its block held.
    uint32_t spareMarks : 4 = 0;
#endif
#if !ZAN_FLAVOR_STREAM
    // The first byte of a short row's name room. The stream engine's tables
    // make no short rows: its rows go without the byte, and the padding
    // behind it.
    char shortNameStart[1];
#endif

    // The extra fields: only a full row has them (NameTableItem_HasExtras).
    // A table whose rows never use them (a row per visitor of the run, one
    // per host) makes short rows, whose blocks end before them: read them
    // through NameTableItem_HasExtras where the row may be short, and write
    // them only to rows of the tables that use them.
    //
    // Visitor rows: the visitor's commerce state (in the stored row it takes
    // the place of `visits`), owned by the row.
    VisitorState* visitorState;
    uint32_t rowNumber;  // TopDocuments and TopForms: the number before the end-of-run sort
    uint32_t transfers;  // TopDirectory: hits other than 304
    int32_t lastPageRow;
    uint32_t viewSeconds;
    uint32_t viewCount;
    // The first bytes of a full row's name room, which goes on to the end of
    // the row's block (the row's last bytes, which would be padding
    // otherwise).
    char nameStart[4];

    SubKeyList* keyLists() const {
        return subKind == SubEntryKind::KeyLists ? static_cast<SubKeyList*>(subEntries) : nullptr;
    }
};
// Where a row's name room starts, in a full row and in a short one. The row
// is not of standard layout (its counters have constructors), where offsetof
// is only conditionally supported; both compilers this builds with support
// it for a type without virtual bases, as this one is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline constexpr size_t kRowNameRoomOffset = offsetof(NameTableItem, nameStart);
#if ZAN_FLAVOR_STREAM
// The stream engine makes every row full (NameTableItem_New).
inline constexpr size_t kShortRowNameRoomOffset = kRowNameRoomOffset;
#else
inline constexpr size_t kShortRowNameRoomOffset = offsetof(NameTableItem, shortNameStart);
static_assert(offsetof(NameTableItem, visitorState) > kShortRowNameRoomOffset &&
                  offsetof(NameTableItem, viewCount) < kRowNameRoomOffset,
              "a short row's block ends before the extra fields");
#endif
#pragma GCC diagnostic pop
#if !ZAN_FLAVOR_STREAM
// A row and a host name of up to 11 bytes fit a 128-byte block; a short row
// and a name of up to 16 bytes a 104-byte one.
static_assert(sizeof(NameTableItem) <= 120, "a web row grew");
static_assert(kRowNameRoomOffset <= 116, "a web row's fields grew into its name room");
static_assert(kShortRowNameRoomOffset <= 87, "a short web row grew");
#else
static_assert(sizeof(NameTableItem) <= 176, "a stream row grew");
#endif
// The most name room a row records: a longer name takes a heap copy.
inline constexpr size_t kMaxRowNameRoom = Flavor::kStream ? 255 : 63;
// The row's name room: nameRoom bytes from its start on, in the row's block.
inline char* NameTableItem_NameRoom(NameTableItem* row) {
    // A branch rather than a choice of offsets: the rows renamed are those
    // reused from a table's free list, and the tables of short rows keep
    // their rows to the end of the run.
    if (row->shortRow) [[unlikely]]
        return reinterpret_cast<char*>(row) + kShortRowNameRoomOffset;
    return reinterpret_cast<char*>(row) + kRowNameRoomOffset;
}
// Whether the row's name is held in its room: told by the name's place in
// the row, without reading the short-row mark. A heap copy can stand at
// neither place, which are not 8-byte aligned, while heap blocks are.
inline bool NameTableItem_NameInRoom(const NameTableItem* row) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(row->name) - reinterpret_cast<uintptr_t>(row);
    static_assert(kRowNameRoomOffset % 8 != 0 && kShortRowNameRoomOffset % 8 != 0,
                  "a heap copy of a name could stand where a row's name room starts");
    return at == kRowNameRoomOffset || at == kShortRowNameRoomOffset;
}
// Whether the row has the extra fields (it is not a short row).
inline bool NameTableItem_HasExtras(const NameTableItem* row) { return !row->shortRow; }
// The extra fields of a row that may be short: zeros for a short row.
inline uint32_t NameTableItem_RowNumber(const NameTableItem* row) { return row->shortRow ? 0 : row->rowNumber; }
inline uint32_t NameTableItem_Transfers(const NameTableItem* row) { return row->shortRow ? 0 : row->transfers; }
inline int32_t NameTableItem_LastPageRow(const NameTableItem* row) { return row->shortRow ? 0 : row->lastPageRow; }
inline uint32_t NameTableItem_ViewSeconds(const NameTableItem* row) { return row->shortRow ? 0 : row->viewSeconds; }
inline uint32_t NameTableItem_ViewCount(const NameTableItem* row) { return row->shortRow ? 0 : row->viewCount; }
inline VisitorState* NameTableItem_VisitorState(const NameTableItem* row) {
    return row->shortRow ? nullptr : row->visitorState;
}

// Frees a visitor row's commerce state (when it has one) and clears it.
void NameTableItem_FreeVisitorState(NameTableItem* row);

// A new row with a copy of name (null allowed), zero counts, prev and next
// -1; null when memory runs out.
NameTableItem* NameTableItem_New(const char* name);
// The same with the name's length known: its first length bytes are the
// name. A short row (shortRow) has no extra fields.
NameTableItem* NameTableItem_New(const char* name, size_t length, bool shortRow = false);
// Moves length bytes (between one and two Words) as two Words that may
// overlap: both are read before either is written.
template <class Word>
inline void NameTableItem_MoveAsTwoWords(char* to, const char* from, size_t length) {
    Word first, last;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&last, from + length - sizeof last, sizeof last);
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + length - sizeof last, &last, sizeof last);
}
// Copies a name of length bytes to to, which it may overlap (a row renamed
// to a part of its own name): every byte is read before any is written.
// The names of most rows (a host, a visitor's key, a company) are moved as
// a few words that may overlap, without a call.
inline void NameTableItem_MoveName(char* to, const char* from, size_t length) {
    struct Words16 {
        uint64_t w[2];
    };
    // Each test counts from its shortest length: a shorter one wraps round.
    if (length - 8 <= 8) return NameTableItem_MoveAsTwoWords<uint64_t>(to, from, length);  // 8 to 16 bytes
    if (length - 8 <= 24) return NameTableItem_MoveAsTwoWords<Words16>(to, from, length);  // 17 to 32
    if (length - 4 < 4) return NameTableItem_MoveAsTwoWords<uint32_t>(to, from, length);   // 4 to 7
    std::memmove(to, from, length);
}
// A copy of name becomes the row's name; 0 when memory runs out (the old
// name stays).
int NameTableItem_SetName(NameTableItem* row, const char* name);
// NameTableItem_SetName of a name too long for the row's room: a heap copy.
int NameTableItem_SetHeapName(NameTableItem* row, const char* name, size_t length);
// The same with the name's length known: its first length bytes are the
// name. A name that fits the row's room (the bytes after the row, in its
// block) is copied there inline: every new row of a hit is named here.
inline int NameTableItem_SetName(NameTableItem* row, const char* name, size_t length) {
    if (length + 1 > row->nameRoom) return NameTableItem_SetHeapName(row, name, length);
    char* room = NameTableItem_NameRoom(row);
    NameTableItem_MoveName(room, name, length);
    room[length] = '\0';
    // A row reused from a table's free list has no name to free.
    if (row->name && row->name != room) std::free(row->name);
    row->name = room;
    return 1;
}
// Frees the name and the key lists, resets both counters (width kept), and
// zeroes the marks, counts, the five visit fields and the flags; prev and
// next -1. Other sub-entries are left to the caller. A streaming-media row
// loses its every sub-entry, its five texts and its media figures too.
void NameTableItem_Clear(NameTableItem* row);
// Adds hits, visits, transfers, bytes and both counters of other. Inline:
// every row that leaves a table's cache is merged into another.
inline void NameTableItem_Merge(NameTableItem* row, const NameTableItem* other) {
    row->hits += other->hits;
    row->visits += other->visits;
    if (NameTableItem_HasExtras(row)) row->transfers += NameTableItem_Transfers(other);
    row->bytes += other->bytes;
    row->hitSlots.Merge(other->hitSlots);
    row->visitSlots.Merge(other->visitSlots);
}
// The counts of a hit and of a visit: inline, as every accumulator makes
// several of them for each hit.
inline void NameTableItem_CountHit(NameTableItem* row, uint32_t slot) {
    ++row->hits;
    row->hitSlots.Increment(slot);
}
inline void NameTableItem_CountVisit(NameTableItem* row, uint32_t slot) {
    ++row->visits;
    row->visitSlots.Increment(slot);
}
inline void NameTableItem_CountHitAndVisit(NameTableItem* row, uint32_t slot, bool newVisit) {
    NameTableItem_CountHit(row, slot);
    if (newVisit) NameTableItem_CountVisit(row, slot);
}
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
#if ZAN_FLAVOR_STREAM
// NameTableItem_FreeSubEntries(row, 0), but a visitor's key lists are kept
// for the next new visitor where they can be: a visitor leaves a table's
// cache at every visit's close.
void NameTableItem_ReleaseSubEntries(NameTableItem* row);
#endif
// Frees the sub-entries, the name and the row; null does nothing.
void NameTableItem_Destroy(NameTableItem* row, uint32_t tableNumber);
// NameTableItem_Destroy of count rows (nulls are passed over), their blocks
// given back a batch at a time: a table freed whole goes so.
void NameTableItem_DestroyRows(NameTableItem* const* rows, size_t count, uint32_t tableNumber);

// Puts the steps that SubEntry_FindOrAppend left out of order at the end of
// the row's list in their places (nothing for a list in order): the list
// is then what adding each step in name order would have made. Needs no
// memory.
void SubEntry_PutInOrder(NameTableItem* row);
// The row's path steps (PathSteps sub-entries), in name order: steps left
// out of order are put in place first, which moves no step's counts (a
// row is read and counted on one thread).
inline SubEntry** SubEntries(const NameTableItem* row) {
    if (row->subKind != SubEntryKind::PathSteps) return nullptr;
    if (row->subCapacity < 0) [[unlikely]]
        SubEntry_PutInOrder(const_cast<NameTableItem*>(row));
    return static_cast<SubEntry**>(row->subEntries);
}
// The step at index as the list stands, in name order or not (an index
// SubEntry_FindOrAppend answered, while no step was added and the list was
// not read since); null past the end or for a row without path steps.
inline SubEntry* SubEntry_At(const NameTableItem* row, uint32_t index) {
    return row->subKind == SubEntryKind::PathSteps && index < row->subCount
               ? static_cast<SubEntry**>(row->subEntries)[index]
               : nullptr;
}
// 1 when a step of that name (any case) exists; position is the step found
// or the place to insert it.
int SubEntry_Search(const NameTableItem* row, const char* name, uint32_t* position);
// 1 + the index of the step of that name, inserted zeroed in name order when
// new; 0 when memory runs out.
uint32_t SubEntry_FindOrAdd(NameTableItem* row, const char* name);
// The step of that name (any case), added zeroed when new; null when memory
// runs out or the row holds other sub-entries. A new step may wait out of
// name order at the end of the list, so that a list that takes steps one by
// one (a run's paths) does not move its tail at each: the next reader of
// the list (SubEntries, SubEntry_Search, SubEntry_FindOrAdd) puts them in
// place. *index receives the step's index as the list stands (for
// SubEntry_At).
SubEntry* SubEntry_FindOrAppend(NameTableItem* row, const char* name, uint32_t* index);
// Sorts the steps by hits (key 0), users (1) or value (4), largest first;
// any other key leaves them.
void SubEntry_Sort(NameTableItem* row, int key);

// The search detail of a name (any case) in the row's details (kept in name
// order), inserted zero-filled at its place when missing; null when memory
// runs out or the row holds other sub-entries.
SearchDetail* SearchDetail_FindOrAdd(NameTableItem* row, const char* name);

#if ZAN_FLAVOR_STREAM
// The keyword detail of a search-engine row and the engine detail of a
// keyword row.
inline SearchDetail* EngineDetail_FindOrAdd(NameTableItem* engineRow, const char* keyword) {
    return SearchDetail_FindOrAdd(engineRow, keyword);
}
inline SearchDetail* KeywordDetail_FindOrAdd(NameTableItem* keywordRow, const char* engineName) {
    return SearchDetail_FindOrAdd(keywordRow, engineName);
}

// Adds 1 to the row's hits and to its hits of the slot; answers the new
// hits. Inline, as a record makes several of them.
inline uint32_t NameTableItem_CountSlotHit(NameTableItem* row, uint32_t slot) {
    row->hitSlots.Increment(slot);
    return ++row->hits;
}
// The same for visits.
inline uint32_t NameTableItem_CountSlotVisit(NameTableItem* row, uint32_t slot) {
    row->visitSlots.Increment(slot);
    return ++row->visits;
}
// The row's media figures, zeros for a row that has no block.
inline const RowMediaFigures& NameTableItem_Figures(const NameTableItem* row) {
    return row->figures ? *row->figures : kNoMediaFigures;
}
// The row's media figures to count into, the zeroed block made when the row
// has none; null when memory runs out.
RowMediaFigures* NameTableItem_MakeFiguresBlock(NameTableItem* row);
inline RowMediaFigures* NameTableItem_MakeFigures(NameTableItem* row) {
    return row->figures ? row->figures : NameTableItem_MakeFiguresBlock(row);
}
// Stores the figures of figures (its buffer slots aside) as the row's; a
// row without a block makes one only for a figure that is not 0. 0 when
// memory runs out.
int NameTableItem_SetFigures(NameTableItem* row, const RowMediaFigures& figures);
// Frees the row's media figures (and its buffer slots): every figure is 0
// again.
void NameTableItem_FreeFigures(NameTableItem* row);
// The row's buffer time of the slot; 0 for a slot of 32 or more.
inline uint32_t NameTableItem_BufferSlot(const NameTableItem* row, uint32_t slot) {
    const uint32_t* slots = row->figures ? row->figures->bufferSlots : nullptr;
    return slots && slot < 32 ? slots[slot] : 0;
}
// Adds time to the slot's buffer time (the sum wraps at 32 bits), making
// the row's figures and its 32 zeroed slots at its first non-zero time.
// Nothing for a time of 0 or a slot of 32 or more; 0 when memory runs out
// (nothing added).
int NameTableItem_AddBufferTime(NameTableItem* row, uint32_t slot, uint32_t time);
// Stores value as the slot's buffer time (the slots made when it is not
// 0); nothing for a slot of 32 or more; 0 when memory runs out.
int NameTableItem_SetBufferSlot(NameTableItem* row, uint32_t slot, uint32_t value);
// NameTableItem_CountPerServer of the streaming-media tables.
int NameTableItem_CountServerHit(NameTableItem* row, uint32_t serverIndex, const ServerList* servers);
// Gives the row's visit text n a copy of text (null clears it); 0 when
// memory runs out (the old text stays).
int NameTableItem_SetText(NameTableItem* row, uint32_t n, const char* text);
// Adds count to the entry of text (exact bytes) in the row's (text, count)
// list, inserting it at its place in text order (room for 16 at first,
// doubled when full); 1 + its position, 0 when memory runs out.
uint32_t NameTableItem_AddTextCount(NameTableItem* row, const char* text, uint32_t count);
// Appends (value | kind << 16) to a list of at most 6 entries unless the
// list is full or its last entry is the same; 1 when appended.
int AppendKindValue(uint32_t* count, uint32_t* list, uint32_t value, uint32_t kind);
#endif

// Frees key lists made by the functions of this module or by the stored
// forms (count lists, each with its keys).
void SubKeyLists_Free(SubKeyList* lists, uint32_t count);
// Gives the list room for capacity keys (its capacity becomes that), keeping
// its first keys; 0 when memory runs out (the list stays as it was). Every
// change of a list's room goes through here: a list may keep its keys in its
// set's block.
int SubKeyList_Reserve(SubKeyList& list, size_t capacity);

ZAN_NAMESPACE_END
