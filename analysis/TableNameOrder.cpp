#include "analysis/TableNameOrder.h"

#include <bit>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/TableNameSortWords.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

using qv::text::AsciiLower;
using qv::text::AsciiLower8;

inline uint64_t Mix(uint64_t h, uint64_t chunk) {
    h = (h ^ chunk) * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
}

}  // namespace

namespace {

inline uint64_t Load8(const char* p) {
    uint64_t chunk;
    std::memcpy(&chunk, p, 8);
    return chunk;
}

// The bytes at p as a number that orders like the bytes (first byte most
// significant).
inline uint64_t InByteOrder(uint64_t chunk) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(chunk);
    return chunk;
}

inline int8_t FirstKey(const char* name, size_t length) {
    unsigned char u = length ? static_cast<unsigned char>(name[0]) : 0;
    return static_cast<int8_t>(u >= 'a' && u <= 'z' ? u - 32 : u);
}

}  // namespace

int CompareTableNames(const char* a, size_t aLength, const char* b, size_t bLength) {
    int8_t fa = FirstKey(a, aLength), fb = FirstKey(b, bLength);
    if (fa != fb) return fa < fb ? -1 : 1;
    size_t common = aLength < bLength ? aLength : bLength;
    size_t i = 0;
    for (; i + 8 <= common; i += 8) {
        uint64_t x = AsciiLower8(Load8(a + i)), y = AsciiLower8(Load8(b + i));
        if (x != y) return InByteOrder(x) < InByteOrder(y) ? -1 : 1;
    }
    for (; i < common; ++i) {
        unsigned char ca = AsciiLower(static_cast<unsigned char>(a[i]));
        unsigned char cb = AsciiLower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

void AppendTableNameSortWords(const char* name, size_t length, std::vector<uint64_t>* words) {
    // The first byte orders by its signed first key: flipping the sign bit
    // makes that an unsigned order. Zero padding sorts a prefix first, as no
    // byte of a name folds to zero.
    const uint64_t first = static_cast<uint64_t>(static_cast<uint8_t>(FirstKey(name, length)) ^ 0x80u) << 56;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) words->push_back(InByteOrder(AsciiLower8(Load8(name + i))));
    if (i < length) {
        uint64_t chunk = 0;
        std::memcpy(&chunk, name + i, length - i);
        words->push_back(InByteOrder(AsciiLower8(chunk)));
    }
    if (length == 0) {
        words->push_back(first);
        return;
    }
    uint64_t& lead = (*words)[words->size() - (length + 7) / 8];
    lead = (lead & 0x00ffffffffffffffull) | first;
}

int CompareTableNames(const char* a, const char* b) {
    return CompareTableNames(a, std::strlen(a), b, std::strlen(b));
}

bool TableNamesEqual(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength) return false;
    if (std::memcmp(a, b, aLength) == 0) return true;  // mostly the same spelling
    size_t i = 0;
    for (; i + 8 <= aLength; i += 8)
        if (AsciiLower8(Load8(a + i)) != AsciiLower8(Load8(b + i))) return false;
    for (; i < aLength; ++i)
        if (AsciiLower(static_cast<unsigned char>(a[i])) != AsciiLower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

bool TableNamesEqual(const char* a, const char* b) { return TableNamesEqual(a, std::strlen(a), b, std::strlen(b)); }

uint32_t TableNameHash(const char* name, size_t length) {
    // Setting bit 0x20 of every byte makes A to Z equal to a to z (and a few
    // other pairs, which only adds collisions): names equal without regard
    // to case hash alike.
    constexpr uint64_t kCaseBits = 0x2020202020202020ull;
    uint64_t h = 0x243f6a8885a308d3ull ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) h = Mix(h, Load8(name + i) | kCaseBits);
    if (i < length) {
        // The last bytes, first byte lowest, as a copy into a zeroed word
        // would hold them (without a call to memcpy): a name of eight bytes
        // or more loads the eight that end it and drops those hashed above.
        uint64_t chunk = 0;
        if (length >= 8)
            chunk = Load8(name + length - 8) >> (8 * (8 - (length - i)));
        else
            for (size_t k = length; k-- > 0;) chunk = chunk << 8 | static_cast<unsigned char>(name[k]);
        h = Mix(h, chunk | kCaseBits);
    }
    h = Mix(h, length);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t TableNameHash(const char* name) { return TableNameHash(name, std::strlen(name)); }

TableNameKey MakeTableNameKey(const char* name) {
    size_t length = std::strlen(name);
    return TableNameKey{name, static_cast<uint32_t>(length), TableNameHash(name, length)};
}

namespace {

// Slots from which an index may fill 7/8 of its slots instead of half: the
// index of a table with a row per client of a month is one of a run's
// largest blocks, and its walks stay within a few cache lines even then.
// Below, a half-full index keeps the walks of names not there short (most
// walks of a table whose rows come and go, such as the companies').
constexpr size_t kLargeIndexSlots = size_t{1} << 16;

uint32_t RowsBeforeGrowth(size_t slots) {
    return static_cast<uint32_t>(slots < kLargeIndexSlots ? slots / 2 : slots / 8 * 7);
}

}  // namespace

// Marks every slot of a new array empty (all its bytes ones): eight slots
// a step, by wide stores where the processor has them rather than by the C
// library's fill, which may go a byte at a time.
void TableNameIndex::FillEmpty(Slot* slots, size_t count) {
    static_assert(sizeof(Slot) == 8);
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi32(-1);
    char* at = reinterpret_cast<char*>(slots);
    for (size_t i = 0; i + 8 <= count; i += 8, at += 64) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), ones);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), ones);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), ones);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 48), ones);
    }
    for (size_t i = count & ~size_t{7}; i < count; ++i) slots[i] = Slot{~0u, -1};
#else
    for (size_t i = 0; i < count; ++i) slots[i] = Slot{~0u, -1};
#endif
}

void TableNameIndex::Clear() {
    slots_.reset();
    slotCount_ = 0;
    size_ = 0;
    rowsBeforeGrowth_ = 0;
    missedAt_ = kNoPlace;
}

bool TableNameIndex::Grow() {
    missedAt_ = kNoPlace;
    const size_t size = slotCount_ == 0 ? 64 : slotCount_ * 2;
    std::unique_ptr<Slot[]> grown(new (std::nothrow) Slot[size]);
    if (!grown) return false;
    FillEmpty(grown.get(), size);
    std::unique_ptr<Slot[]> old(std::move(slots_));
    const size_t oldSlots = slotCount_;
    slots_ = std::move(grown);
    slotCount_ = size;
    rowsBeforeGrowth_ = RowsBeforeGrowth(size);
    Slot* const slots = slots_.get();
    const size_t mask = size - 1;
    // The old slots move from the start of a run (just past an empty slot)
    // round to it, so that the rows of one hash keep the order of their
    // walk, the order they were added in, even when their run wrapped
    // round the end.
    size_t start = 0;
    while (start < oldSlots && old[start].row >= 0) ++start;
    auto move = [&](size_t from, size_t to) {
        for (const Slot* slot = old.get() + from; slot != old.get() + to; ++slot) {
            if (slot->row < 0) continue;
            size_t i = slot->hash & mask;
            while (slots[i].row >= 0) i = (i + 1) & mask;
            slots[i] = *slot;
        }
    };
    move(start, oldSlots);
    move(0, start);
    return true;
}

ZAN_NAMESPACE_END
