#include "webanalysis/QueryStringHits.h"

#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "webanalysis/AccumulatorSupport.h"
#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN

using namespace accumulate;

namespace {

char* CopyText(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// strcasecmp's order without its call in the common case: bytes below 0x80
// are folded here as the C and UTF-8 locales fold them; from the first byte
// of 0x80 or above on (where a locale may fold otherwise) strcasecmp
// decides.
int CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const auto x = static_cast<unsigned char>(*a);
        const auto y = static_cast<unsigned char>(*b);
        if ((x | y) >= 0x80) return strcasecmp(a, b);
        const unsigned char lx = x >= 'A' && x <= 'Z' ? static_cast<unsigned char>(x + ('a' - 'A')) : x;
        const unsigned char ly = y >= 'A' && y <= 'Z' ? static_cast<unsigned char>(y + ('a' - 'A')) : y;
        if (lx != ly) return lx < ly ? -1 : 1;
        if (x == 0) return 0;
    }
}

// Where a row's value was last found: the position, in a table of places
// picked by the row's address and the value's first bytes. A value met again
// is mostly found at its place without a search. A place is only a hint: it
// is taken when the entry now at that position of the row's list bears the
// value byte for byte (a list holds one entry per case-folded name, so that
// entry is the one the search would find, whichever row or list the place
// was written for); after an insertion moved the entries, or when a freed
// row's memory holds another row, the check fails and the search runs. The
// table is the engine's: a place another thread wrote is checked the same
// way.
constexpr size_t kValuePlaceBits = 13;
struct ValuePlaces {
    std::atomic<uint32_t> places[size_t{1} << kValuePlaceBits];
};

std::atomic<uint32_t>& PlaceOf(const NameTableItem* row, const char* value) {
    uint64_t h = reinterpret_cast<uintptr_t>(row) >> 4;
    for (size_t i = 0; i < 8 && value[i]; ++i) h = (h ^ static_cast<unsigned char>(value[i])) * 0x100000001B3ull;
    return TheEngine().State<ValuePlaces>().places[(h * 0x9E3779B97F4A7C15ull) >> (64 - kValuePlaceBits)];
}

// Whether two texts are the same, and whether a text holds a '+', byte by
// byte in line: the values of query parameters are mostly a few bytes
// long, shorter than the call of the library's vector scans pays for.
inline bool SameText(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (*a == '\0') return true;
    }
}

inline bool HasPlus(const char* text) {
    for (; *text != '\0'; ++text)
        if (*text == '+') return true;
    return false;
}


// The search of SortedNameList_FindOrAdd when the value is not at its
// place: out of line, as most values are found there.
[[gnu::noinline]] QueryValueEntry* SearchOrAdd(NameTableItem* row, const char* value, int32_t* number,
                                               std::atomic<uint32_t>& place) {
    auto** entries = static_cast<QueryValueEntry**>(row->subEntries);
    uint32_t lo = 0, hi = row->subCount;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int order = CompareNoCase(value, entries[mid]->name);
        if (order == 0) {
            place.store(mid, std::memory_order_relaxed);
            *number = static_cast<int32_t>(entries[mid]->id);
            return entries[mid];
        }
        (order < 0 ? hi : lo) = order < 0 ? mid : mid + 1;
    }
    QueryValueEntry* entry = SortedNameList_Insert(row, value, lo);
    if (entry) {
        place.store(lo, std::memory_order_relaxed);
        *number = static_cast<int32_t>(entry->id);
    }
    return entry;
}

inline QueryValueEntry* FindOrAddValue(NameTableItem* row, const char* value, int32_t* number) {
    if (row->subEntries && row->subKind != SubEntryKind::QueryValues) return nullptr;
    auto** entries = static_cast<QueryValueEntry**>(row->subEntries);
    std::atomic<uint32_t>& place = PlaceOf(row, value);
    const uint32_t at = place.load(std::memory_order_relaxed);
    if (at < row->subCount && SameText(entries[at]->name, value)) {
        *number = static_cast<int32_t>(entries[at]->id);
        return entries[at];
    }
    return SearchOrAdd(row, value, number, place);
}

}  // namespace

QueryValueEntry* SortedNameList_FindOrAdd(NameTableItem* row, const char* value, int32_t* number) {
    return FindOrAddValue(row, value ? value : "", number);
}

QueryValueEntry* SortedNameList_Insert(NameTableItem* row, const char* value, uint32_t position) {
    if (row->subEntries && row->subKind != SubEntryKind::QueryValues) return nullptr;
    if (!value) value = "";
    auto* entry = new (std::nothrow) QueryValueEntry{};
    if (!entry) return nullptr;
    if (!(entry->name = CopyText(value))) {
        delete entry;
        return nullptr;
    }
    auto** entries = static_cast<QueryValueEntry**>(row->subEntries);
    if (row->subCount >= static_cast<uint32_t>(row->subCapacity)) {
        uint32_t capacity = row->subCapacity ? 2 * static_cast<uint32_t>(row->subCapacity) : 8;
        void* grown = std::realloc(row->subEntries, capacity * sizeof(QueryValueEntry*));
        if (!grown) {
            std::free(entry->name);
            delete entry;
            return nullptr;
        }
        row->subEntries = grown;
        row->subCapacity = static_cast<int32_t>(capacity);
        row->subKind = SubEntryKind::QueryValues;
        entries = static_cast<QueryValueEntry**>(grown);
    }
    if (position > row->subCount) position = row->subCount;
    entry->id = row->subCount;
    std::memmove(entries + position + 1, entries + position, (row->subCount - position) * sizeof(QueryValueEntry*));
    entries[position] = entry;
    ++row->subCount;
    return entry;
}

int AddQueryStringHit(AnalysisContext* context, const char* page, const char* parameter, const char* value,
                      NameTableItem* visitor, uint32_t slot) {
    return AddQueryStringHitAt(context, page, parameter, value, visitor, slot, nullptr);
}

namespace {

// "page?parameter" into name (room kQueryRowNameSize): the page cut to
// kQueryPageLength characters, the whole to the room.
void MakeRowName(char (&name)[kQueryRowNameSize], const char* page, const char* parameter) {
    size_t n = CopyCut(name, page, kQueryPageLength);
    name[n++] = '?';
    CopyCut(name + n, parameter, sizeof name - 1 - n);
}

// Counts the value's display text (mapped, '+' made blanks) in the row's
// value list: a hit, and a user once per visit.
inline int CountValue(NameTableItem* row, int32_t rowNumber, const char* display, NameTableItem* visitor) {
    int32_t id = 0;
    QueryValueEntry* entry = FindOrAddValue(row, display, &id);
    if (!entry) return 0;
    ++entry->hits;
    VisitKey user = AddVisitKey(visitor, kKeysQueryValues, static_cast<int32_t>((static_cast<uint32_t>(rowNumber) << 20) + static_cast<uint32_t>(id)));
    if (user == VisitKey::kNoMemory) return 0;
    if (user == VisitKey::kNew) ++entry->users;
    return 1;
}

// The same for a display text with a '+': every '+' made a blank, in a
// copy. Out of line, so that the common text needs no string of its own.
[[gnu::noinline]] int CountBlankedValue(NameTableItem* row, int32_t rowNumber, const char* display,
                                        NameTableItem* visitor) {
    std::string blanked(display);
    for (char& c : blanked)
        if (c == '+') c = ' ';
    return CountValue(row, rowNumber, blanked.c_str(), visitor);
}

// Counts the row and the value's display text (mapped, "+" not yet made
// blanks).
inline int CountQueryValue(AnalysisContext* context, const char* name, const char* display, NameTableItem* visitor,
                           uint32_t slot, size_t* place) {
    RowRef row;
    if (!place) {
        row = Row(context, TopQueries, name);
    } else if (NameTableItem* at = SummaryTable_RowAtPlace(Table(context, TopQueries), *place, name)) {
        row = {at, static_cast<int32_t>(*place), false};
    } else {
        row = Row(Table(context, TopQueries), name);
        if (row.row) *place = static_cast<size_t>(row.number);
    }
    if (!row.row) return 0;
    NameTableItem_CountHit(row.row, slot);
    if (!CountVisitPerVisit(visitor, kKeysQueries, row.number, row.row, slot)) return 0;
    if (HasPlus(display)) [[unlikely]]
        return CountBlankedValue(row.row, row.number, display, visitor);
    return CountValue(row.row, row.number, display, visitor);
}

}  // namespace

std::string QueryStringRowName(const char* page, const char* parameter) {
    char name[kQueryRowNameSize];
    MakeRowName(name, page, parameter);
    return name;
}

int AddQueryStringHitAt(AnalysisContext* context, const char* page, const char* parameter, const char* value,
                        NameTableItem* visitor, uint32_t slot, size_t* place) {
    ReportTableDescriptors& descriptors = TheReportTableDescriptors();
    if (!Enabled(descriptors, TopQueries)) return 1;
    ClearEmpty(descriptors, TopQueries);
    char name[kQueryRowNameSize];
    MakeRowName(name, page, parameter);
    // The value's display text (mapped), copied only when it differs from
    // the value.
    const char* display = value ? value : "";
    std::string changed;
    // The value maps of the run's attachments (the query analysis's): the
    // first that keeps a map for the row's name says what the value shows.
    for (const auto& attachment : context->attachments) {
        if (!attachment) continue;
        const QueryValueMap mapped = attachment->ValueMap(name, display, &changed);
        if (mapped == QueryValueMap::kMapped) display = changed.c_str();
        if (mapped == QueryValueMap::kNotInMap) display = kQueryValueNotRecognized;
        if (mapped != QueryValueMap::kNoMap) break;
    }
    return CountQueryValue(context, name, display, visitor, slot, place);
}

int AddQueryStringDisplayAt(AnalysisContext* context, const char* name, const char* display, NameTableItem* visitor,
                            uint32_t slot, size_t* place) {
    ReportTableDescriptors& descriptors = TheReportTableDescriptors();
    if (!Enabled(descriptors, TopQueries)) return 1;
    ClearEmpty(descriptors, TopQueries);
    return CountQueryValue(context, name, display ? display : "", visitor, slot, place);
}

ZAN_NAMESPACE_END
