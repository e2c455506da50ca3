// How the rows of a report table are named and ordered: names are equal when
// they are equal without regard to ASCII case, and the sorted index orders
// them by their first characters first (each made upper case when it is a
// letter a to z, then compared as signed 8-bit values, so that characters
// from 0x80 up come before every ASCII character) and only then by the whole
// names without regard to case (A to Z folded to lower case, other bytes
// compared unsigned, a prefix before the longer name).
//
// TableNameIndex finds rows by name through a hash of the folded name, so
// that a lookup costs the same in a table of ten rows or of a million; it
// holds row numbers only and never owns the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The sign of the comparison of two names in the sorted index (negative: a
// first). Null names are not compared. The forms with lengths take names of
// that many bytes (no zero inside); they compare eight bytes at a time.
int CompareTableNames(const char* a, const char* b);
int CompareTableNames(const char* a, size_t aLength, const char* b, size_t bLength);
// True when the names are equal without regard to ASCII case.
bool TableNamesEqual(const char* a, const char* b);
bool TableNamesEqual(const char* a, size_t aLength, const char* b, size_t bLength);
// The hash of the name folded to lower case: equal names hash alike.
uint32_t TableNameHash(const char* name);
uint32_t TableNameHash(const char* name, size_t length);

// True when the length bytes at a and b are the same, for 4 to 8 bytes:
// two 4-byte words that may overlap, without a call.
inline bool SameHalfWords(const char* a, const char* b, size_t length) {
    uint32_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 4);
    std::memcpy(&b0, b, 4);
    std::memcpy(&a1, a + length - 4, 4);
    std::memcpy(&b1, b + length - 4, 4);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// True when the length bytes at a and b are the same. Row names are mostly
// short: those of 8 to 16 bytes are compared as two words that may
// overlap, without a call.
inline bool SameBytes(const char* a, const char* b, size_t length) {
    if (length < 8 || length > 16) return std::memcmp(a, b, length) == 0;
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&a1, a + length - 8, 8);
    std::memcpy(&b1, b + length - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// The same a word at a time at any length, without a call (both texts
// readable that far): for a row tried at its remembered place, whose name
// is mostly the one looked for, so that the compare runs to its end. The
// last word ends with the name, over bytes compared already; under 8 bytes
// two half words may overlap the same way.
inline bool SameBytesByWords(const char* a, const char* b, size_t length) {
    if (length >= 8) {
        uint64_t x, y;
        for (size_t i = 0; i + 8 < length; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return false;
        }
        std::memcpy(&x, a + length - 8, 8);
        std::memcpy(&y, b + length - 8, 8);
        return x == y;
    }
    if (length >= 4) return SameHalfWords(a, b, length);
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// A name to look up, measured and hashed once.
struct TableNameKey {
    const char* text;
    uint32_t length;
    uint32_t hash;
};
TableNameKey MakeTableNameKey(const char* name);

// A multi-map from names to row numbers (a name may be held by two rows, a
// top row and a live one). The caller supplies each row's name and hash.
class TableNameIndex {
public:
    TableNameIndex() = default;
    TableNameIndex(const TableNameIndex&) = delete;
    TableNameIndex& operator=(const TableNameIndex&) = delete;
    // A moved-from index is empty.
    TableNameIndex(TableNameIndex&& other) noexcept { Swap(other); }
    TableNameIndex& operator=(TableNameIndex&& other) noexcept {
        TableNameIndex taken(std::move(other));
        Swap(taken);
        return *this;
    }

    // Adds row under the hash. False when memory runs out (nothing added).
    // Inline: every new row of a table comes here.
    bool Add(int32_t row, uint32_t hash) {
        if (size_ + 1 > rowsBeforeGrowth_ && !Grow()) return false;
        size_t mask = slotCount_ - 1;
        size_t i = hash & mask;
        // A name just looked up in vain goes where its walk ended: the first
        // empty slot from its home, as the walk below would find.
        if (missedAt_ != kNoPlace && missedHash_ == hash)
            i = missedAt_;
        else
            while (slots_[i].row >= 0) i = (i + 1) & mask;
        missedAt_ = kNoPlace;
        slots_[i] = Slot{hash, row};
        ++size_;
        return true;
    }
    // Removes row, which was added under the hash; false when it is absent.
    // Inline: every row that leaves a table's index comes here.
    bool Remove(int32_t row, uint32_t hash) {
        missedAt_ = kNoPlace;
        if (slotCount_ == 0) return false;
        size_t mask = slotCount_ - 1;
        size_t i = hash & mask;
        for (;; i = (i + 1) & mask) {
            if (slots_[i].row < 0) return false;
            if (slots_[i].row == row) break;
        }
        // Backward-shift deletion: every later slot of the run whose home lies
        // outside (i, j] moves into the hole, so no lookup ever stops early.
        // Its home is outside when it lies at least as far back from j as the
        // hole does (distances taken round the slots).
        for (size_t j = (i + 1) & mask;; j = (j + 1) & mask) {
            if (slots_[j].row < 0) break;
            size_t home = slots_[j].hash & mask;
            if (((j - home) & mask) >= ((j - i) & mask)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i].row = -1;
        --size_;
        return true;
    }
    void Clear();
    size_t size() const { return size_; }

    // Calls visit(row) for every row added under the hash, in the order they
    // were added, until it answers true. The caller compares the rows' names
    // itself. A walk that ends at an empty slot keeps its place, so that the
    // add of a name just missed (nothing added or removed in between) goes
    // there at once.
    template <class Visit>
    [[gnu::always_inline]] void ForEach(uint32_t hash, Visit&& visit) const {
        if (slotCount_ == 0) return;
        size_t mask = slotCount_ - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.row < 0) {
                missedHash_ = hash;
                missedAt_ = i;
                return;
            }
            if (slot.hash == hash && visit(slot.row)) return;
        }
    }

private:
    // Trivial, so that a new array is filled by plain stores (FillEmpty):
    // an empty slot is all ones (its hash is never read).
    struct Slot {
        uint32_t hash;
        int32_t row;  // -1: empty
    };
    bool Grow();
    static void FillEmpty(Slot* slots, size_t count);
    void Swap(TableNameIndex& other) noexcept {
        slots_.swap(other.slots_);
        std::swap(slotCount_, other.slotCount_);
        std::swap(size_, other.size_);
        std::swap(rowsBeforeGrowth_, other.rowsBeforeGrowth_);
        std::swap(missedAt_, other.missedAt_);
        std::swap(missedHash_, other.missedHash_);
    }

    std::unique_ptr<Slot[]> slots_;  // slotCount_ slots
    size_t slotCount_ = 0;           // a power of two, at most half full (7/8 from 65,536 slots)
    size_t size_ = 0;
    // The empty slot where the last walk of missedHash_ ended; kNoPlace once
    // a row is added or removed.
    static constexpr size_t kNoPlace = ~size_t{0};
    mutable size_t missedAt_ = kNoPlace;
    mutable uint32_t missedHash_ = 0;
    uint32_t rowsBeforeGrowth_ = 0;  // the rows the slots hold before they double
};

ZAN_NAMESPACE_END
