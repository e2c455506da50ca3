// The bytes a 32-byte-register loop compares its blocks with, each filled
// across a whole register: a loop names the table by its bytes,
//
//     using Marks = WideByteTable<' ', '"', ']'>;
//     const Marks marks;                // once, before the loop
//     ... _mm256_cmpeq_epi8(v, marks[1]) ...
//
// and every use reads its register from memory. The table is reached
// through a pointer the compiler cannot follow, so that it does not build
// the registers again in the loop (a broadcast of a constant it can see is
// rebuilt where it is used, at a cost of an instruction or two each time);
// a compare that reads its operand from memory costs nothing more.
#pragma once

#include <array>
#include <cstddef>

#include "foundation/BitWords.h"

#if defined(QV_BIT_WORDS_WIDE)
#include <immintrin.h>

ZAN_NAMESPACE_BEGIN

namespace bitwords {

template <char... Bytes>
class WideByteTable {
public:
    WideByteTable() : rows_(kRows.data()) { asm("" : "+r"(rows_)); }

    // A register of 32 copies of the table's byte `i`.
    __attribute__((target("avx2"), always_inline)) __m256i operator[](size_t i) const {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(rows_[i].data()));
    }

private:
    using Row = std::array<char, 32>;
    alignas(32) static constexpr std::array<Row, sizeof...(Bytes)> kRows = [] {
        std::array<Row, sizeof...(Bytes)> rows{};
        const char bytes[] = {Bytes...};
        for (size_t i = 0; i < sizeof...(Bytes); ++i) rows[i].fill(bytes[i]);
        return rows;
    }();

    const Row* rows_;
};

}  // namespace bitwords

ZAN_NAMESPACE_END

#endif
