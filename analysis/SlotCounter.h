// The per-slot counters of a report-table row: 32 unsigned counters, one per
// time slot of the analysed range, that start one bit wide and widen to 8,
// 16 and 32 bits per slot the first time a value does not fit. Most rows see
// each slot at most once, so most counters never leave the bit mask (which
// lives inside the counter: no allocation); a widening allocates the wider
// array once and copies the 32 values. Counters never narrow, except that
// Read takes exactly the stored width.
//
// Slots are 0 to 31. A slot of 32 or more is a caller's mistake: Get answers
// 0 for it, and every other operation leaves the counter unchanged (and
// asserts in debug builds). Values saturate at 0xffffffff. When memory for a
// wider array cannot be had, the counter stays at its old width and value and
// the count that needed the room is lost.
//
// Stored form (little-endian; docs/stored-files.md): a capacity word (the
// width's largest value: 1, 255, 65535 or 4294967295) and the 32 slots in
// that width: 8, 36, 68 or 132 bytes. A capacity word of 0 stands for an
// absent counter and nothing follows it.
//
// A counter belongs to one row and is used on one thread.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "foundation/ByteCoding.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class SlotCounter {
public:
    static constexpr uint32_t kSlots = 32;

    // A counter of 32 zero slots in the bit mask.
    SlotCounter() = default;
    // A bit mask owns nothing: only a wider array is released.
    ~SlotCounter() {
        if (CurrentWidth() != Width::Bits) Release();
    }
    SlotCounter(const SlotCounter&) = delete;
    SlotCounter& operator=(const SlotCounter&) = delete;
    SlotCounter(SlotCounter&& other) noexcept : word_(other.word_) { other.word_ = 0; }
    SlotCounter& operator=(SlotCounter&& other) noexcept;

    // The slot's value; 0 for a slot of 32 or more.
    uint32_t Get(uint32_t slot) const {
        if (slot >= kSlots) return 0;
        switch (CurrentWidth()) {
            case Width::Bits: return (Mask() >> slot) & 1u;
            case Width::W8: return Slots8()[slot];
            case Width::W16: return Slots16()[slot];
            case Width::W32: return Slots32()[slot];
        }
        return 0;
    }

    // The slots whose value is not 0, as a mask (bit i = slot i): the bit
    // mask itself while the counter is one bit wide.
    uint32_t NonZeroSlots() const {
        return CurrentWidth() == Width::Bits ? Mask() : WideNonZeroSlots();
    }

    // The largest value a slot can hold at the current width (1, 255,
    // 0xffff or 0xffffffff); it names the width.
    uint32_t MaxValue() const {
        switch (CurrentWidth()) {
            case Width::Bits: return 1;
            case Width::W8: return 0xff;
            case Width::W16: return 0xffff;
            case Width::W32: return 0xffffffffu;
        }
        return 0;
    }

    // Adds 1, widening once when the slot is at the width's largest value;
    // at 0xffffffff the slot stays there. No allocation unless it widens.
    void Increment(uint32_t slot) {
        if (slot >= kSlots) return BadSlot();
        // The widths in the order hits meet them most: a row counted often
        // is 16 bits wide, a new one 8 bits or the bit mask; 32 bits are rare.
        // A wider slot's value is incremented when the sum does not wrap.
        const size_t at = slot;
        const Width width = CurrentWidth();
        if (width == Width::W16) {
            uint16_t& value = SlotsOf<uint16_t, Width::W16>()[at];
            if (uint16_t sum = static_cast<uint16_t>(value + 1)) {
                value = sum;
                return;
            }
        } else if (width == Width::W8) {
            uint8_t& value = SlotsOf<uint8_t, Width::W8>()[at];
            if (uint8_t sum = static_cast<uint8_t>(value + 1)) {
                value = sum;
                return;
            }
        } else if (width == Width::Bits) {
            if (!(Mask() & (1u << slot))) {
                word_ |= uint64_t{1} << (slot + 32);
                return;
            }
        } else {
            if (uint32_t& value = SlotsOf<uint32_t, Width::W32>()[at]; value != 0xffffffffu) ++value;
            return;
        }
        Add(slot, 1);
    }

    // Adds n, widening as often as needed; a sum above 0xffffffff leaves the
    // slot at 0xffffffff. An n of 0 changes no value, but a bit-mask slot
    // holding 1 refuses even that and so widens the counter to 8 bits (the
    // merge relies on this; SlotCounter_Add skips n = 0 instead).
    void Add(uint32_t slot, uint32_t n);
    // Stores n, widening as often as needed.
    void Set(uint32_t slot, uint32_t n);
    // Subtracts 1 when the slot is not 0.
    void DecrementIfPositive(uint32_t slot);
    // The slot becomes 0 when n is greater than its value, else value - n.
    void SubtractFloor(uint32_t slot, uint32_t n);
    // All slots 0; the width stays.
    void Reset() {
        if (CurrentWidth() == Width::Bits) {
            word_ = 0;
            return;
        }
        ResetWide();
    }
    // Set of each slot in order 0 to 31 from values[32].
    void SetAll(const uint32_t* values);
    // The 32 values into values[32].
    void GetAll(uint32_t* values) const;
    // Add of each of the other's 32 values, zeros included. A bit mask of at
    // most one slot into a wider counter (a rarely hit row into Others) is
    // added in place here.
    void Merge(const SlotCounter& other) {
        const uint32_t bits = other.Mask();
        if (other.CurrentWidth() == Width::Bits && CurrentWidth() != Width::Bits && (bits & (bits - 1)) == 0) {
            // Adding the other's zeros changes no slot of a wider counter.
            if (bits != 0) Increment(static_cast<uint32_t>(__builtin_ctz(bits)));
            return;
        }
        MergeAny(other);
    }
    // Set of each slot to the other's value; the width only grows. Two bit
    // masks copy one word.
    void CopyFrom(const SlotCounter& other) {
        if (((word_ | other.word_) & 3u) == 0) {
            word_ = other.word_;
            return;
        }
        CopyWider(other);
    }
    // Sum of the 32 values, wrapping at 32 bits.
    uint32_t Total() const;
    // The size figure of the table statistics: 12, 40, 72 or 136 by width.
    uint32_t MemorySize() const;

    // Appends the stored form; answers the bytes written (8, 36, 68 or 132).
    size_t Write(ByteWriter& out) const;
    // Replaces the contents by the stored counter at the reader's position
    // and moves past it; answers the bytes consumed (4 for an absent counter,
    // which leaves this one as it is). Answers 0, changing nothing and
    // marking the reader failed, when the capacity word is not one of the
    // five known values, when the block is shorter than the form needs, or
    // when memory runs out.
    size_t Read(ByteReader& in);

private:
    enum class Width : uint8_t { Bits, W8, W16, W32 };

    // The narrowest width at least as wide as the current one that holds
    // value.
    Width WidthFor(uint64_t value) const;
    // Makes the counter the given (wider) width, keeping its values; false
    // when memory runs out.
    bool WidenTo(Width width);
    // The current values into the 32 slots of a wider array.
    template <class T>
    void FillWider(T* out) const;
    void Release();
    // Reset of a counter wider than the bit mask.
    void ResetWide();
    // Merge of any two counters.
    void MergeAny(const SlotCounter& other);
    // CopyFrom when either counter is wider than the bit mask.
    void CopyWider(const SlotCounter& other);
    // NonZeroSlots of a counter wider than the bit mask.
    uint32_t WideNonZeroSlots() const;
    // Bytes of the 32 stored slots at a width.
    static size_t StoredSlotBytes(Width width);
    void Store(uint32_t slot, uint32_t value);
    // All 32 values, each fitting the current width.
    void StoreAll(const uint32_t* values);
    void BadSlot() const { assert(!"slot counter: slot must be below 32"); }

    // The width and the slots in one word, so that a row's counters stay
    // small: the bit mask (bit i = slot i) in the high half with Bits (0) in
    // the low two bits, or the address of the wider array (new[], so at
    // least 4-byte aligned) with its width in the low two bits.
    uint64_t word_ = 0;

    Width CurrentWidth() const { return static_cast<Width>(word_ & 3u); }
    uint32_t Mask() const { return static_cast<uint32_t>(word_ >> 32); }
    void SetBits(uint32_t bits) { word_ = static_cast<uint64_t>(bits) << 32; }
    void* SlotArray() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(word_ & ~uint64_t{3})); }
    uint8_t* Slots8() const { return static_cast<uint8_t*>(SlotArray()); }
    uint16_t* Slots16() const { return static_cast<uint16_t*>(SlotArray()); }
    uint32_t* Slots32() const { return static_cast<uint32_t*>(SlotArray()); }
    // The wider array of a counter known to be of width W: the word less
    // the width, a constant the compiler folds into the slot's address.
    template <class T, Width W>
    T* SlotsOf() const {
        return reinterpret_cast<T*>(static_cast<uintptr_t>(word_ - static_cast<uint64_t>(W)));
    }
    void SetArray(void* array, Width width) {
        word_ = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(array)) | static_cast<uint64_t>(width);
    }
};

// The C-callable forms used by the tables, the accumulators and the commerce
// results. Each takes the counter first and forwards to the method of the
// same name; null counters are tolerated where noted.

// A new counter in the bit mask, or null when memory runs out.
SlotCounter* SlotCounter_New();
SlotCounter* SlotCounter_Create();
// Frees the counter; null does nothing.
void SlotCounter_Free(SlotCounter* counter);
// 0 for a null counter or a slot of 32 or more.
uint32_t SlotCounter_Get(const SlotCounter* counter, uint32_t slot);
void SlotCounter_Increment(SlotCounter* counter, uint32_t slot);
// Nothing when n is 0.
void SlotCounter_Add(SlotCounter* counter, uint32_t slot, uint32_t n);
void SlotCounter_DecrementIfPositive(SlotCounter* counter, uint32_t slot);
void SlotCounter_SubtractFloor(SlotCounter* counter, uint32_t slot, uint32_t n);
void SlotCounter_Set(SlotCounter* counter, uint32_t slot, uint32_t n);
// Nothing for a null counter.
void SlotCounter_Reset(SlotCounter* counter);
void SlotCounter_SetAll(SlotCounter* counter, const uint32_t* values);
// Zeros for a null counter.
void SlotCounter_GetAll(const SlotCounter* counter, uint32_t* values);
// Nothing when either is null.
void SlotCounter_Merge(SlotCounter* counter, const SlotCounter* other);
// 0 for a null counter.
uint32_t SlotCounter_Total(const SlotCounter* counter);
uint32_t SlotCounter_MemorySize(const SlotCounter* counter);

ZAN_NAMESPACE_END
