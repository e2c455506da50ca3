/*
 * ORs arrays of bit words, tests them for zero and compares blocks of bytes, each in a portable
 * form and, where the build allows, a form with 32-byte registers. The dispatchers at the end pick
 * the wide form when the input fills at least one register and the processor has them. The tests
 * gather bits with OR and look at the result after the loops. The portable forms finish a
 * remainder in smaller steps, the wide ones with a register that may overlap earlier work.
 */
#include "foundation/BitWords.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(QV_BIT_WORDS_WIDE)
#include <immintrin.h>
#endif

ZAN_NAMESPACE_BEGIN

namespace bitwords {

bool DetectWideRegisters() {
#if defined(QV_BIT_WORDS_WIDE)
    // Fills in the feature data that the checks below read, which matters if the first call comes
    // very early in program start.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
#else
    return false;
#endif
}

namespace portable {

bool NoBitSet(const uint32_t* words, size_t count) {
    uint32_t seen = 0;
    // The OR of all words is 0 only if each word is; with count 0 the loop is skipped and the
    // answer is true.
    for (size_t i = 0; i < count; ++i) seen |= words[i];
    return seen == 0;
}

void OrWords(uint32_t* words, const uint32_t* mask, size_t count) {
    // Shared by both loops, so the second goes on where the first stops: with SSE2 and count 21,
    // words 0 to 15 go by register and 16 to 20 singly.
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        auto* to = reinterpret_cast<__m128i*>(words + i);
        const auto* from = reinterpret_cast<const __m128i*>(mask + i);
        // Unaligned loads and stores, because a uint32_t pointer promises only 4-byte alignment.
        const __m128i a = _mm_or_si128(_mm_loadu_si128(to), _mm_loadu_si128(from));
        const __m128i b = _mm_or_si128(_mm_loadu_si128(to + 1), _mm_loadu_si128(from + 1));
        _mm_storeu_si128(to, a);
        _mm_storeu_si128(to + 1, b);
    }
#endif
    for (; i < count; ++i) words[i] |= mask[i];
}

// Four 16-byte pieces a turn, then words, then bytes.
bool SameBytes(const void* a, const void* b, size_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    size_t i = 0;
#if defined(__SSE2__)
    auto piece = [](const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // Two accumulators, so that the ORs of one turn do not all wait on each other in a single
    // chain.
    __m128i d0 = _mm_setzero_si128(), d1 = _mm_setzero_si128();
    for (; i + 64 <= count; i += 64) {
        d0 = _mm_or_si128(d0, _mm_xor_si128(piece(x + i), piece(y + i)));
        d1 = _mm_or_si128(d1, _mm_xor_si128(piece(x + i + 16), piece(y + i + 16)));
        d0 = _mm_or_si128(d0, _mm_xor_si128(piece(x + i + 32), piece(y + i + 32)));
        d1 = _mm_or_si128(d1, _mm_xor_si128(piece(x + i + 48), piece(y + i + 48)));
    }
    for (; i + 16 <= count; i += 16) d0 = _mm_or_si128(d0, _mm_xor_si128(piece(x + i), piece(y + i)));
    // Equal bytes XOR to 0, compare as 0xFF and give a 1 in the mask. 0xFFFF therefore means no
    // difference; one in byte 3 alone would give 0xFFF7.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(d0, d1), _mm_setzero_si128())) != 0xFFFF) return false;
#endif
    uint64_t differ = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t u, v;
        // memcpy reads 8 bytes at any alignment without breaking the aliasing rules.
        std::memcpy(&u, x + i, 8);
        std::memcpy(&v, y + i, 8);
        differ |= u ^ v;
    }
    for (; i < count; ++i) differ |= static_cast<uint64_t>(x[i] ^ y[i]);
    return differ == 0;
}

}  // namespace portable

#if defined(QV_BIT_WORDS_WIDE)
namespace wide {

// 32-byte pieces; the words after the last whole piece are taken as the 8
// words that end the array, OR-ing again words already done (which changes
// nothing).
__attribute__((target("avx2"))) void OrWords(uint32_t* words, const uint32_t* mask, size_t count) {
    // Needs count >= 8, or the unsigned subtraction wraps. With count 21 last is 13, so the pieces
    // start at 0, 8 and 13, and words 13 to 15 are done twice.
    const size_t last = count - kMinWords;
    for (size_t i = 0;; i += 8) {
        // The last piece ends with the last word.
        const size_t at = i < last ? i : last;
        auto* to = reinterpret_cast<__m256i*>(words + at);
        const auto* from = reinterpret_cast<const __m256i*>(mask + at);
        _mm256_storeu_si256(to, _mm256_or_si256(_mm256_loadu_si256(to), _mm256_loadu_si256(from)));
        if (at == last) return;
    }
}

// The last 8 words taken as one piece, as in OrWords.
__attribute__((target("avx2"))) bool NoBitSet(const uint32_t* words, size_t count) {
    const size_t last = count - kMinWords;
    __m256i seen = _mm256_setzero_si256();
    for (size_t i = 0;; i += 8) {
        const size_t at = i < last ? i : last;
        seen = _mm256_or_si256(seen, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + at)));
        // testz answers 1 when the AND of its operands is all zero, and seen AND seen is just
        // seen.
        if (at == last) return _mm256_testz_si256(seen, seen) != 0;
    }
}

namespace {
// Carries the avx2 target itself: the intrinsic needs it, and inlining works only into functions
// that have it too.
__attribute__((target("avx2"), always_inline)) inline __m256i Piece(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
}  // namespace

// The bytes after the last whole piece are read as the 32 bytes that end
// the texts (which overlap pieces already compared).
__attribute__((target("avx2"))) bool SameBytes(const void* a, const void* b, size_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    __m256i d0 = _mm256_setzero_si256(), d1 = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        d0 = _mm256_or_si256(d0, _mm256_xor_si256(Piece(x + i), Piece(y + i)));
        d1 = _mm256_or_si256(d1, _mm256_xor_si256(Piece(x + i + 32), Piece(y + i + 32)));
    }
    if (i + 32 <= count) {
        d0 = _mm256_or_si256(d0, _mm256_xor_si256(Piece(x + i), Piece(y + i)));
        i += 32;
    }
    // Needs count >= 32, or the address would lie before the block. With count 100 the steps above
    // cover bytes 0 to 95 and this one reads 68 to 99.
    if (i < count) d1 = _mm256_or_si256(d1, _mm256_xor_si256(Piece(x + count - 32), Piece(y + count - 32)));
    const __m256i d = _mm256_or_si256(d0, d1);
    return _mm256_testz_si256(d, d) != 0;
}

}  // namespace wide
#endif

void OrWords(uint32_t* words, const uint32_t* mask, size_t count) {
#if defined(QV_BIT_WORDS_WIDE)
    // The length test is a precondition of the wide form, not just a matter of speed.
    if (count >= wide::kMinWords && HasWideRegisters()) return wide::OrWords(words, mask, count);
#endif
    portable::OrWords(words, mask, count);
}

bool NoBitSet(const uint32_t* words, size_t count) {
#if defined(QV_BIT_WORDS_WIDE)
    if (count >= wide::kMinWords && HasWideRegisters()) return wide::NoBitSet(words, count);
#endif
    return portable::NoBitSet(words, count);
}

bool SameBytes(const void* a, const void* b, size_t count) {
#if defined(QV_BIT_WORDS_WIDE)
    // Counted in bytes, not words: 31 goes to the portable form, 32 may go to the wide one.
    if (count >= wide::kMinBytes && HasWideRegisters()) return wide::SameBytes(a, b, count);
#endif
    return portable::SameBytes(a, b, count);
}

}  // namespace bitwords

ZAN_NAMESPACE_END
