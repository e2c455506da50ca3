// A quick hash of a short text, eight bytes a turn, for the small caches
// that pick a place by it (the text itself is always compared there: the
// hash only chooses where to look).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline uint64_t TextHash(std::string_view text) {
    constexpr uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
    const char* bytes = text.data();
    const size_t size = text.size();
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ size;
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        hash = (hash ^ word) * kMultiplier;
    }
    if (i < size) {
        // The last eight bytes (some hashed already) when there are eight.
        uint64_t word = 0;
        if (size >= sizeof word)
            std::memcpy(&word, bytes + size - sizeof word, sizeof word);
        else
            for (size_t shift = 0; i < size; ++i, shift += 8)
                word |= uint64_t{static_cast<unsigned char>(bytes[i])} << shift;
        hash = (hash ^ word) * kMultiplier;
    }
    return hash ^ (hash >> 29);
}

ZAN_NAMESPACE_END
