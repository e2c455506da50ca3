#include "foundation/StrMap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

ZAN_NAMESPACE_BEGIN

namespace {

// ASCII upper case; other bytes (and the user's locale) play no part.
inline unsigned char FoldCase(unsigned char c) {
    return static_cast<unsigned char>(c - 'a') < 26u ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// FoldCase on eight bytes at once: a byte of 'a'..'z' (and no other) loses
// 0x20. The high bits of the sums mark the bytes at or above 'a' and those
// above 'z'; no sum carries into the next byte.
inline uint64_t FoldCase8(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t low7 = word & (0x7F * kOnes);
    const uint64_t atLeastA = low7 + (0x80 - 'a') * kOnes;
    const uint64_t aboveZ = low7 + (0x80 - 'z' - 1) * kOnes;
    const uint64_t lower = atLeastA & ~aboveZ & ~word & (0x80 * kOnes);
    return word - (lower >> 2);
}

// Hash and equality both ignore ASCII letter case, so keys differing only in
// case always meet in one bucket and are one entry. The hash takes eight
// folded bytes per step (keys such as user agents are long and looked up
// once per hit).
struct FoldedHash {
    size_t operator()(const char* key) const noexcept {
        constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
        size_t length = std::strlen(key);
        uint64_t h = length * kMultiplier;
        const char* p = key;
        for (; length >= 8; p += 8, length -= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            h = (h ^ FoldCase8(word)) * kMultiplier;
            h ^= h >> 29;
        }
        if (length != 0) {
            uint64_t word = 0;
            std::memcpy(&word, p, length);
            h = (h ^ FoldCase8(word)) * kMultiplier;
        }
        return static_cast<size_t>(h ^ (h >> 32));
    }
};

struct FoldedEqual {
    bool operator()(const char* a, const char* b) const noexcept {
        // Keys that fold alike have the same length, and keys met again are
        // nearly always spelled the same way.
        const size_t length = std::strlen(a);
        if (std::strlen(b) != length) return false;
        if (std::memcmp(a, b, length) == 0) return true;
        size_t i = 0;
        for (; i + 8 <= length; i += 8) {
            uint64_t wa, wb;
            std::memcpy(&wa, a + i, 8);
            std::memcpy(&wb, b + i, 8);
            if (FoldCase8(wa) != FoldCase8(wb)) return false;
        }
        for (; i < length; ++i)
            if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i]))) return false;
        return true;
    }
};

}  // namespace

// Keys are malloc'ed copies owned by the map; a lookup hashes the caller's
// text in place, so finding an entry allocates nothing. Nodes of an
// unordered_map never move, which keeps the value places of StrMap_Insert
// valid until their entry goes.
struct StrMap {
    std::unordered_map<const char*, void*, FoldedHash, FoldedEqual> entries;
};

StrMap* StrMap_New() {
    return new (std::nothrow) StrMap;
}

void StrMap_Free(StrMap* map) {
    if (map == nullptr) return;
    // The keys are the map's own; freeing them here spares a leak when a
    // caller skipped StrMap_Clear. Values stay with the caller.
    for (auto& entry : map->entries) std::free(const_cast<char*>(entry.first));
    delete map;
}

size_t StrMap_Count(const StrMap* map) {
    return map == nullptr ? 0 : map->entries.size();
}

int StrMap_Contains(const StrMap* map, const char* key) {
    if (map == nullptr || key == nullptr) return 0;
    return map->entries.find(key) != map->entries.end() ? 1 : 0;
}

int StrMap_Get(const StrMap* map, const char* key, void** value) {
    if (map == nullptr || key == nullptr) return 0;
    auto it = map->entries.find(key);
    if (it == map->entries.end()) return 0;
    if (value != nullptr) *value = it->second;
    return 1;
}

void** StrMap_Insert(StrMap* map, const char* key, void* value) {
    if (map == nullptr || key == nullptr) return nullptr;
    auto it = map->entries.find(key);
    if (it != map->entries.end()) {
        it->second = value;
        return &it->second;
    }
    char* copy = ::strdup(key);
    if (copy == nullptr) return nullptr;
    try {
        it = map->entries.emplace(copy, value).first;
    } catch (const std::bad_alloc&) {
        std::free(copy);  // the map is as it was
        return nullptr;
    }
    return &it->second;
}

int StrMap_Remove(StrMap* map, const char* key, StrMapFreeFn freeValue) {
    if (map == nullptr || key == nullptr) return 0;
    auto it = map->entries.find(key);
    if (it == map->entries.end()) return 0;
    char* storedKey = const_cast<char*>(it->first);
    void* value = it->second;
    map->entries.erase(it);
    std::free(storedKey);
    if (freeValue != nullptr) freeValue(value);
    return 1;
}

int StrMap_Clear(StrMap* map, StrMapFreeFn freeValue) {
    if (map == nullptr) return 0;
    // Take the entries out first so that the map is already empty (and a
    // callback that looks at it sees no freed key) while values are freed.
    auto entries = std::move(map->entries);
    map->entries.clear();
    for (auto& entry : entries) {
        std::free(const_cast<char*>(entry.first));
        if (freeValue != nullptr) freeValue(entry.second);
    }
    return 0;
}

int StrMap_Copy(StrMap* destination, const StrMap* source, StrMapCopyFn makeValue) {
    if (destination == nullptr || source == nullptr) return 0;
    if (destination == source) {
        // Every key is already there: only the values can change.
        if (makeValue != nullptr) {
            for (auto& entry : destination->entries) makeValue(&entry.second, entry.second);
        }
        return 0;
    }
    for (const auto& entry : source->entries) {
        void** place = StrMap_Insert(destination, entry.first, entry.second);
        if (place != nullptr && makeValue != nullptr) makeValue(place, entry.second);
    }
    return 0;
}

ZAN_NAMESPACE_END
