// Where the bytes that the Common parser looks for stand in one line: a
// bit per byte of the line for each class of byte (blank, double quote,
// ']'). The quick shape test of a Common line fills them while it reads the
// line's bytes anyway (LineKeepsCommonShape), so that the parser behind it
// finds the next blank, quote or bracket by the bits instead of reading the
// line again; where no shape test ran, the web engine's parser marks the
// line itself.
//
// Marks exist only for a line of printable bytes (' ' to '~'), as the quick
// test confirms and the parser's marking checks: it holds no tab, no
// control byte and no NUL, so a blank is always ' ' and every search ends at
// the line's end at the latest. Positions are byte indexes into the line,
// the same in the reader's buffer and in the record's copy of the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct LineMarks {
    // Lines up to this length are marked; a longer one is parsed without.
    static constexpr size_t kMaxLength = 512;
    // 32 bits per chunk, written one chunk for 32 bytes of the line, and
    // zero chunks behind the line up to the end of the 64-bit word that
    // holds its end.
    static constexpr size_t kChunks = kMaxLength / 32 + 2;
    enum Class { kBlank, kQuote, kClose, kClassCount };

    // False until a shape test marked the line; then length is the line's
    // length (without its line end).
    bool filled = false;
    size_t length = 0;
    uint32_t bits[kClassCount][kChunks];

    // The first position from i (at most length) on whose byte is of the
    // class, or length.
    size_t Next(Class c, size_t i) const { return NextIn<false>(bits[c], nullptr, i); }
    // The first position from i on whose byte is of class a or b, or length.
    size_t NextEither(Class a, Class b, size_t i) const { return NextIn<false>(bits[a], bits[b], i); }
    // The first position from i on whose byte is not of the class (the
    // line's end is of none), or length.
    size_t NextNot(Class c, size_t i) const { return NextIn<true>(bits[c], nullptr, i); }

    // The offset of the first blank or NUL among the eight bytes at p, a
    // place of a marked line before its end, or 8 when they hold none. The
    // bytes of a marked line lie between ' ' and '~' up to its NUL: plus
    // 0x5F, only a blank or a NUL lacks the high bit, and no byte before the
    // NUL carries into the next. The eight bytes may run behind the NUL
    // (into the buffer's spare bytes), which changes nothing.
    static size_t BlankOrEndIn8(const char* p) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const uint64_t stops = BlankOrEndBits(word);
        return stops ? static_cast<size_t>(__builtin_ctzll(stops)) >> 3 : 8;
    }
    // The high bit of each byte of word (eight bytes of a marked line, as
    // above) that is a blank or a NUL.
    static uint64_t BlankOrEndBits(uint64_t word) { return ~(word + 0x5F5F5F5F5F5F5F5Full) & 0x8080808080808080ull; }

private:
    static uint64_t Word(const uint32_t* chunks, size_t w) {
        uint64_t word;
        std::memcpy(&word, chunks + 2 * w, sizeof word);
        return word;
    }
    // The bits behind the line are zero: a search for a marked byte runs out
    // of words, one for an unmarked byte stops at the line's end.
    template <bool kUnmarked>
    size_t NextIn(const uint32_t* a, const uint32_t* b, size_t i) const {
        size_t w = i >> 6;
        auto load = [a, b](size_t at) {
            uint64_t word = Word(a, at) | (b ? Word(b, at) : 0);
            return kUnmarked ? ~word : word;
        };
        // The bits shifted in above the word's end stand for bytes of the
        // next word and are looked at there.
        if (const uint64_t word = load(w) >> (i & 63)) return i + static_cast<size_t>(__builtin_ctzll(word));
        for (const size_t last = length >> 6; ++w <= last;)
            if (const uint64_t word = load(w)) return (w << 6) + static_cast<size_t>(__builtin_ctzll(word));
        return length;
    }
};

ZAN_NAMESPACE_END
