/*
 * Keeps the texts of all entries in one growing buffer and a sorted array of slots that point into
 * it by offset, so lookups are binary searches and adding an entry moves only slots. Parsing and
 * copying take a map from the pool, or a new one when the pool is empty, and fill it through
 * AddExact. Freeing clears the map and returns it to the pool within the two limits. The pool is a
 * single list without a lock.
 */
#include "logsource/QueryParamMap.h"

#include <cstring>
#include <new>

#include "foundation/StringHelpers.h"
#include "logsource/zanrecFields.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Maps given back, kept with their storage for the next parse or copy.
// The spares go with the library when it is unloaded.
struct SpareMaps {
    std::vector<QueryParamMap*> maps;
    ~SpareMaps() {
        for (QueryParamMap* map : maps) delete map;
    }
};

std::vector<QueryParamMap*>& Spares() {
    static SpareMaps spares;
    return spares.maps;
}

// Spares kept at most; more are freed.
constexpr size_t kMaxSpares = 4096;
// A map whose text grew beyond this is not kept.
constexpr size_t kMaxSpareText = 64 * 1024;

// A spare was cleared when it was given back, so it comes out empty but with its old capacity.
QueryParamMap* NewMap() {
    std::vector<QueryParamMap*>& spares = Spares();
    if (!spares.empty()) {
        QueryParamMap* map = spares.back();
        spares.pop_back();
        return map;
    }
    return new QueryParamMap;
}

// The length of a stored text as a reader of its NUL-terminated copy sees it.
uint32_t TextLength(const char* text, size_t length) {
    const void* nul = length ? std::memchr(text, '\0', length) : nullptr;
    return static_cast<uint32_t>(nul ? static_cast<const char*>(nul) - text : static_cast<std::ptrdiff_t>(length));
}

}  // namespace

// Binary search over the sorted slots. With the names alpha, id, ID, id, Zeta, a search for "id"
// answers 1, or 4 with upper set; the difference is the count of 3.
size_t QueryParamMap::Bound(const char* name, bool upper) const {
    size_t low = 0, high = slots_.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        int compared = AsciiCompareNoCase(text_.data() + slots_[middle].name, name);
        if (compared < 0 || (upper && compared == 0))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

const char* QueryParamMap::Find(const char* name) const {
    if (!name) return nullptr;
    size_t first = Bound(name, false);
    // Bound answers a position even for a name that is missing, possibly one past the last slot,
    // so the name found there has to be compared.
    if (first == slots_.size() || AsciiCompareNoCase(text_.data() + slots_[first].name, name) != 0) return nullptr;
    return text_.data() + slots_[first].value;
}

size_t QueryParamMap::Count(const char* name) const {
    if (!name) return 0;
    return Bound(name, true) - Bound(name, false);
}

void QueryParamMap::Add(const char* name, size_t nameLength, const char* value, size_t valueLength) {
    // The cut comes before the search for a NUL, so a NUL beyond the kept part has no effect.
    if (nameLength > kNameSize - 1) nameLength = kNameSize - 1;
    if (valueLength > kValueSize - 1) valueLength = kValueSize - 1;
    AddExact(name, TextLength(name, nameLength), value, TextLength(value, valueLength));
}

// Slots hold offsets, not pointers, because the buffer may move when it grows.
void QueryParamMap::AddExact(const char* name, size_t nameLength, const char* value, size_t valueLength) {
    Slot slot;
    slot.name = static_cast<uint32_t>(text_.size());
    text_.insert(text_.end(), name, name + nameLength);
    text_.push_back('\0');
    slot.value = static_cast<uint32_t>(text_.size());
    text_.insert(text_.end(), value, value + valueLength);
    text_.push_back('\0');
    slot.nameLength = static_cast<uint32_t>(nameLength);
    slot.valueLength = static_cast<uint32_t>(valueLength);
    // The name must already be in the buffer with its NUL, since Bound compares terminated texts.
    // The upper bound places the slot behind equal names, which keeps them in text order.
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(Bound(text_.data() + slot.name, true)), slot);
}

void QueryParamMap::Clear() {
    slots_.clear();
    text_.clear();
}

void QueryParamMap_Parse(const char* text, QueryParamMap** map) {
    if (!text || !map) return;
    if (!*map) *map = NewMap();
    QueryParamMap& params = **map;
    params.Clear();

    char name[QueryParamMap::kNameSize];
    char value[QueryParamMap::kValueSize];
    const char* p = text;
    while (*p) {
        size_t nameLength = 0;
        // Characters beyond the limit are passed over, not left for the next name.
        for (; *p && *p != '='; ++p)
            if (nameLength < sizeof name - 1) name[nameLength++] = *p;
        name[nameLength] = '\0';

        value[0] = '\0';
        if (*p == '=') {
            ++p;
            size_t run = std::strcspn(p, "&");
            if (run > 0) {
                size_t kept = run < sizeof value - 1 ? run : sizeof value - 1;
                std::memcpy(value, p, kept);
                value[kept] = '\0';
                DecodeURLEscapes(value);
                // Moves past the whole value, including what was cut off, so the rest is not read
                // as a name.
                p += run;
            }
            if (*p) ++p;  // the '&'
        }
        // The name holds no NUL (the text ends at one), the value ends at
        // its first (a %00 included).
        params.AddExact(name, nameLength, value, std::strlen(value));
    }
}

void QueryParams_Copy(QueryParamMap** target, const QueryParamMap* source) {
    if (!target) return;
    // The old map is given up before source is read, so source must not be the map that *target
    // holds.
    QueryParams_Free(*target);
    *target = nullptr;
    if (!source) return;
    QueryParamMap* copy = NewMap();
    copy->Clear();
    for (QueryParamMap::Entry entry : *source)
        copy->AddExact(entry.name, entry.nameLength, entry.value, entry.valueLength);
    *target = copy;
}

void QueryParams_Free(QueryParamMap* map) {
    if (!map) return;
    std::vector<QueryParamMap*>& spares = Spares();
    map->Clear();
    // Clearing keeps the capacity, so the capacity tells how much memory a spare would hold on to.
    if (spares.size() < kMaxSpares && map->TextCapacity() <= kMaxSpareText) {
        try {
            // Growing the list can throw; the map is then deleted below and the caller sees no
            // exception.
            spares.push_back(map);
            return;
        } catch (...) {
        }
    }
    delete map;
}

void QueryParams_FreePool() {
    std::vector<QueryParamMap*>& spares = Spares();
    for (QueryParamMap* map : spares) delete map;
    // Swapping with an empty vector releases the list's own storage too, which clear() would keep.
    std::vector<QueryParamMap*>().swap(spares);
}

size_t QueryParams_SpareCount() { return Spares().size(); }

ZAN_NAMESPACE_END
