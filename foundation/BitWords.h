// Whole arrays of bit words at once, and the one decision of which registers
// do it: the processor is asked once, at the first call of
// HasWideRegisters(), whether it has the 32-byte registers (AVX2, with
// POPCNT); every wide path of the engine, here and in the line parsers, is
// taken on that answer alone.
//
// Each operation has a portable path (16-byte registers where the build has
// them, else words) and a wide path; both give the same answer for every
// input. The dispatching forms choose the wide path where the processor has
// it and the array is long enough for a whole register; the two paths are
// declared apart so that a test can hold them against each other. Nothing
// here allocates, and no byte or word beyond `count` is read or written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Flavor.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QV_BIT_WORDS_WIDE 1
#endif

ZAN_NAMESPACE_BEGIN

namespace bitwords {

// Asks the processor; HasWideRegisters keeps its answer.
bool DetectWideRegisters();

// Whether the wide paths may run on this processor: false where the build
// has none.
inline bool HasWideRegisters() {
    static const bool wide = DetectWideRegisters();
    return wide;
}

// words[i] |= mask[i] for the count words. The arrays may be the same but
// must not overlap otherwise.
void OrWords(uint32_t* words, const uint32_t* mask, size_t count);

// Whether all count words are 0 (true for none).
bool NoBitSet(const uint32_t* words, size_t count);

// Whether the count bytes at a and at b are the same. Every byte is read,
// with no early way out on the first difference.
bool SameBytes(const void* a, const void* b, size_t count);

namespace portable {
void OrWords(uint32_t* words, const uint32_t* mask, size_t count);
bool NoBitSet(const uint32_t* words, size_t count);
bool SameBytes(const void* a, const void* b, size_t count);
}  // namespace portable

#if defined(QV_BIT_WORDS_WIDE)
// Only where HasWideRegisters() says so, and only for at least one whole
// register: 8 words, or 32 bytes for SameBytes.
namespace wide {
inline constexpr size_t kMinWords = 8;
inline constexpr size_t kMinBytes = 32;
void OrWords(uint32_t* words, const uint32_t* mask, size_t count);
bool NoBitSet(const uint32_t* words, size_t count);
bool SameBytes(const void* a, const void* b, size_t count);
}  // namespace wide
#endif

}  // namespace bitwords

ZAN_NAMESPACE_END
