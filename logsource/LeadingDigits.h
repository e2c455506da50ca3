// The leading decimal digits of four bytes of text read as one word (the
// first byte lowest), without a loop over the bytes. The word may hold any
// bytes behind the digits: they are never looked at.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// How many of the word's bytes, from its first on, are digits: 0 to 4.
// Taken '0'..'9' to 0..9 by the xor, a byte is a digit when it stays below
// ten, so that plus 0x76 it sets no high bit (nor has one). A carry leaves
// a byte only for the bytes behind it, which are behind the first one that
// is no digit.
inline unsigned LeadingDigitsIn4(uint32_t word) {
    const uint32_t values = word ^ 0x30303030u;
    const uint32_t stops = ((values + 0x76767676u) | values) & 0x80808080u;
    return stops ? static_cast<unsigned>(__builtin_ctz(stops)) >> 3 : 4;
}

// The value of the word's first n bytes, all digits (n from 1 to 4): they
// are moved to the top of the word, so that the bytes behind them drop out;
// then pairs and both pairs become their values.
inline uint32_t DigitsValueIn4(uint32_t word, unsigned n) {
    uint32_t values = (word ^ 0x30303030u) << (8 * (4 - n));
    values = (values * 2561) >> 8 & 0x00FF00FFu;
    return (values * 6553601) >> 16;
}

ZAN_NAMESPACE_END
