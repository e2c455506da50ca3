// Where the value of a report token goes: the caller's buffer, always cut
// to its size and terminated, and the caller's marker flag, raised when the
// value is a marker ("%%Remove%%" and the like) rather than text. The token
// families and the element processor write their answers through it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/Flavor.h"
#include "foundation/ValueFormat.h"

ZAN_NAMESPACE_BEGIN

struct TokenValueWriter {
    char* value;
    uint32_t size;
    int* markerFlag;

    void Put(std::string_view text) const {
        if (!value || size == 0) return;
        size_t n = std::min<size_t>(text.size(), size - 1);
        std::memmove(value, text.data(), n);
        value[n] = '\0';
    }
    void Marker(const char* text) const {
        Put(text);
        if (markerFlag) *markerFlag = 1;
    }
    void Count(uint64_t n) const { Put(std::to_string(n)); }
    void Thousands(uint64_t n) const {
        char text[40];
        FormatThousandsU64(text, sizeof text, n);
        Put(text);
    }
    void Percent(uint64_t part, uint64_t whole) const {
        char text[40];
        FormatPercent64(text, sizeof text, part, whole);
        Put(text);
    }
    void PercentValue(double part, double whole) const {
        char text[64];
        FormatPercentValue(text, sizeof text, part, whole);
        Put(text);
    }
};

ZAN_NAMESPACE_END
