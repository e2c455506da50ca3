#include "analysis/SlotCounter.h"

#include <cstring>
#include <new>

ZAN_NAMESPACE_BEGIN

namespace {

// Capacity words of the stored form, by width.
constexpr uint32_t kMaxBits = 1;
constexpr uint32_t kMax8 = 0xff;
constexpr uint32_t kMax16 = 0xffff;
constexpr uint32_t kMax32 = 0xffffffffu;

// The 32 slots of a bit mask as 0 or 1, one byte each. Eight slots at a
// time: the byte of the mask is copied into each byte of a word, each byte
// keeps its own bit, and adding 0x7f carries that bit into the byte's top.
void ExpandBits(uint32_t bits, uint8_t* out) {
    for (uint32_t part = 0; part < 4; ++part) {
        const uint64_t spread = (((bits >> (8 * part)) & 0xffu) * 0x0101010101010101ull) & 0x8040201008040201ull;
        const uint64_t ones = ((spread + 0x7f7f7f7f7f7f7f7full) >> 7) & 0x0101010101010101ull;
        for (uint32_t i = 0; i < 8; ++i) out[8 * part + i] = static_cast<uint8_t>(ones >> (8 * i));
    }
}

// out[i] = in[i] for the 32 slots, in[i] fitting To.
template <class To, class From>
void CopySlots(To* out, const From* in) {
    for (uint32_t i = 0; i < 32; ++i) out[i] = static_cast<To>(in[i]);
}

}  // namespace

// A row holds two counters: they must stay one word each.
static_assert(sizeof(SlotCounter) == 8);

size_t SlotCounter::StoredSlotBytes(Width width) {
    switch (width) {
        case Width::Bits: return 4;
        case Width::W8: return kSlots;
        case Width::W16: return 2 * kSlots;
        case Width::W32: return 4 * kSlots;
    }
    return 0;
}

SlotCounter& SlotCounter::operator=(SlotCounter&& other) noexcept {
    if (this != &other) {
        Release();
        word_ = other.word_;
        other.word_ = 0;
    }
    return *this;
}

void SlotCounter::Release() {
    switch (CurrentWidth()) {
        case Width::Bits: break;
        case Width::W8: delete[] Slots8(); break;
        case Width::W16: delete[] Slots16(); break;
        case Width::W32: delete[] Slots32(); break;
    }
    word_ = 0;
}

SlotCounter::Width SlotCounter::WidthFor(uint64_t value) const {
    Width needed = value <= kMaxBits ? Width::Bits
                   : value <= kMax8  ? Width::W8
                   : value <= kMax16 ? Width::W16
                                     : Width::W32;
    return needed > CurrentWidth() ? needed : CurrentWidth();
}

bool SlotCounter::WidenTo(Width width) {
    if (width <= CurrentWidth()) return true;
    switch (width) {
        case Width::Bits: return true;
        case Width::W8: {
            // Only a bit mask is narrower.
            uint8_t* array = new (std::nothrow) uint8_t[kSlots];
            if (!array) return false;
            ExpandBits(Mask(), array);
            SetArray(array, width);
            return true;
        }
        case Width::W16: {
            uint16_t* array = new (std::nothrow) uint16_t[kSlots];
            if (!array) return false;
            FillWider(array);
            Release();
            SetArray(array, width);
            return true;
        }
        case Width::W32: {
            uint32_t* array = new (std::nothrow) uint32_t[kSlots];
            if (!array) return false;
            FillWider(array);
            Release();
            SetArray(array, width);
            return true;
        }
    }
    return true;
}

template <class T>
void SlotCounter::FillWider(T* out) const {
    switch (CurrentWidth()) {
        case Width::Bits: {
            const uint32_t bits = Mask();
            for (uint32_t i = 0; i < kSlots; ++i) out[i] = static_cast<T>((bits >> i) & 1u);
            break;
        }
        case Width::W8: CopySlots(out, Slots8()); break;
        case Width::W16: CopySlots(out, Slots16()); break;
        case Width::W32: CopySlots(out, Slots32()); break;
    }
}

// value fits the current width.
void SlotCounter::Store(uint32_t slot, uint32_t value) {
    switch (CurrentWidth()) {
        case Width::Bits:
            if (value)
                word_ |= uint64_t{1} << (slot + 32);
            else
                word_ &= ~(uint64_t{1} << (slot + 32));
            break;
        case Width::W8: Slots8()[slot] = static_cast<uint8_t>(value); break;
        case Width::W16: Slots16()[slot] = static_cast<uint16_t>(value); break;
        case Width::W32: Slots32()[slot] = value; break;
    }
}

void SlotCounter::Add(uint32_t slot, uint32_t n) {
    if (slot >= kSlots) return BadSlot();
    uint32_t old = Get(slot);
    uint64_t sum = static_cast<uint64_t>(old) + n;
    Width width = WidthFor(sum);
    // The bit mask refuses any add to a slot that holds 1, n = 0 included.
    if (width == Width::Bits && old == 1) width = Width::W8;
    if (!WidenTo(width)) return;
    Store(slot, sum > kMax32 ? kMax32 : static_cast<uint32_t>(sum));
}

void SlotCounter::Set(uint32_t slot, uint32_t n) {
    if (slot >= kSlots) return BadSlot();
    if (!WidenTo(WidthFor(n))) return;
    Store(slot, n);
}

void SlotCounter::DecrementIfPositive(uint32_t slot) {
    if (slot >= kSlots) return BadSlot();
    uint32_t value = Get(slot);
    if (value) Store(slot, value - 1);
}

void SlotCounter::SubtractFloor(uint32_t slot, uint32_t n) {
    if (slot >= kSlots) return BadSlot();
    uint32_t value = Get(slot);
    Store(slot, n > value ? 0 : value - n);
}

void SlotCounter::ResetWide() {
    if (CurrentWidth() == Width::Bits)
        word_ = 0;
    else
        std::memset(SlotArray(), 0, StoredSlotBytes(CurrentWidth()));
}

void SlotCounter::SetAll(const uint32_t* values) {
    // Widened once, to the width the largest value needs, rather than step
    // by step as the slots are set.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < kSlots; ++i) largest = values[i] > largest ? values[i] : largest;
    if (WidenTo(WidthFor(largest))) return StoreAll(values);
    for (uint32_t i = 0; i < kSlots; ++i) Set(i, values[i]);
}

void SlotCounter::GetAll(uint32_t* values) const {
    switch (CurrentWidth()) {
        case Width::Bits: {
            const uint32_t bits = Mask();
            for (uint32_t i = 0; i < kSlots; ++i) values[i] = (bits >> i) & 1u;
            break;
        }
        case Width::W8: CopySlots(values, Slots8()); break;
        case Width::W16: CopySlots(values, Slots16()); break;
        case Width::W32: CopySlots(values, Slots32()); break;
    }
}

void SlotCounter::StoreAll(const uint32_t* values) {
    switch (CurrentWidth()) {
        case Width::Bits: {
            uint32_t bits = 0;
            for (uint32_t i = 0; i < kSlots; ++i) bits |= (values[i] ? 1u : 0u) << i;
            SetBits(bits);
            break;
        }
        case Width::W8: CopySlots(Slots8(), values); break;
        case Width::W16: CopySlots(Slots16(), values); break;
        case Width::W32: CopySlots(Slots32(), values); break;
    }
}

namespace {

// mine[i] += theirs[i] for every slot, unless some sum does not fit Mine:
// then false and nothing changed. The sums are made in Mine's own width, a
// wrapped one being smaller than the slot it was added to, in one pass with
// no early exit, so that it runs on vectors of Mine's lanes; theirs is no
// wider than mine.
template <class Mine, class Theirs>
bool AddSlots(Mine* mine, const Theirs* theirs) {
    static_assert(sizeof(Theirs) <= sizeof(Mine));
    Mine sums[SlotCounter::kSlots];
    Mine wrapped = 0;
    for (uint32_t i = 0; i < SlotCounter::kSlots; ++i) {
        const Mine slot = mine[i];
        const Mine sum = static_cast<Mine>(slot + static_cast<Mine>(theirs[i]));
        wrapped |= static_cast<Mine>(sum < slot);
        sums[i] = sum;
    }
    if (wrapped) return false;
    std::memcpy(mine, sums, sizeof sums);
    return true;
}

// 1 added to each slot whose bit is set, unless one of them is full: then
// false and nothing changed.
template <class Slot>
bool AddBits(Slot* slots, uint32_t bits) {
    constexpr Slot kFull = static_cast<Slot>(~Slot{0});
    for (uint32_t b = bits; b; b &= b - 1)
        if (slots[__builtin_ctz(b)] == kFull) return false;
    for (uint32_t b = bits; b; b &= b - 1) ++slots[__builtin_ctz(b)];
    return true;
}

template <class Mine>
bool AddSlotsOf(Mine* mine, const void* theirs, uint32_t theirWidth) {
    switch (theirWidth) {
        case 1: return AddSlots(mine, static_cast<const uint8_t*>(theirs));
        case 2:
            if constexpr (sizeof(Mine) >= 2) return AddSlots(mine, static_cast<const uint16_t*>(theirs));
            break;
        case 3:
            if constexpr (sizeof(Mine) >= 4) return AddSlots(mine, static_cast<const uint32_t*>(theirs));
            break;
    }
    return false;
}

}  // namespace

void SlotCounter::MergeAny(const SlotCounter& other) {
    // The same as Add of each of the other's values in turn, in one pass:
    // the counter ends at the width the largest sum needs, and a bit mask
    // holding a 1 refuses every add, so it becomes 8 bits even for zeros.
    const Width mine = CurrentWidth(), theirs = other.CurrentWidth();
    if (mine == Width::Bits && theirs == Width::Bits) {
        if (Mask() == 0) {
            word_ = other.word_;  // an empty mask takes the other's bits
            return;
        }
        // A mask holding a 1 becomes 8 bits, whatever is added.
        uint8_t* array = new (std::nothrow) uint8_t[kSlots];
        if (!array) return;
        uint8_t theirBytes[kSlots];
        ExpandBits(Mask(), array);
        ExpandBits(other.Mask(), theirBytes);
        for (uint32_t i = 0; i < kSlots; ++i) array[i] = static_cast<uint8_t>(array[i] + theirBytes[i]);
        SetArray(array, Width::W8);
        return;
    }
    if (theirs == Width::Bits && mine != Width::Bits) {
        // A bit mask into a wider counter (a rarely hit row into Others):
        // add 1 where the mask has a bit, unless a slot is full.
        const uint32_t bits = other.Mask();
        bool added = false;
        switch (mine) {
            case Width::W8: added = AddBits(Slots8(), bits); break;
            case Width::W16: added = AddBits(Slots16(), bits); break;
            case Width::W32: added = AddBits(Slots32(), bits); break;
            case Width::Bits: break;
        }
        if (added) return;
    } else if (mine != Width::Bits && theirs <= mine) {
        // Two arrays whose sums fit the wider one: added in place.
        const uint32_t theirWidth = static_cast<uint32_t>(theirs);
        bool added = false;
        switch (mine) {
            case Width::W8: added = AddSlotsOf(Slots8(), other.SlotArray(), theirWidth); break;
            case Width::W16: added = AddSlotsOf(Slots16(), other.SlotArray(), theirWidth); break;
            case Width::W32: added = AddSlotsOf(Slots32(), other.SlotArray(), theirWidth); break;
            case Width::Bits: break;
        }
        if (added) return;
    }
    uint32_t values[kSlots], others[kSlots];
    GetAll(values);
    other.GetAll(others);
    uint64_t largest = 0;
    for (uint32_t i = 0; i < kSlots; ++i) {
        uint64_t sum = static_cast<uint64_t>(values[i]) + others[i];
        values[i] = sum > kMax32 ? kMax32 : static_cast<uint32_t>(sum);
        if (sum > largest) largest = sum;
    }
    Width width = WidthFor(largest);
    if (width == Width::Bits && Mask() != 0) width = Width::W8;
    if (!WidenTo(width)) return;
    StoreAll(values);
}

void SlotCounter::CopyWider(const SlotCounter& other) {
    for (uint32_t i = 0; i < kSlots; ++i) Set(i, other.Get(i));
}

uint32_t SlotCounter::WideNonZeroSlots() const {
    uint32_t slots = 0;
    for (uint32_t i = 0; i < kSlots; ++i)
        if (Get(i) != 0) slots |= 1u << i;
    return slots;
}

uint32_t SlotCounter::Total() const {
    uint32_t total = 0;
    switch (CurrentWidth()) {
        case Width::Bits: {
            // Counted in the register (the builtin calls a library routine
            // on processors without a population count instruction).
            uint32_t bits = Mask();
            bits = bits - ((bits >> 1) & 0x55555555u);
            bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
            return (((bits + (bits >> 4)) & 0x0f0f0f0fu) * 0x01010101u) >> 24;
        }
        case Width::W8:
            for (uint32_t i = 0; i < kSlots; ++i) total += Slots8()[i];
            break;
        case Width::W16:
            for (uint32_t i = 0; i < kSlots; ++i) total += Slots16()[i];
            break;
        case Width::W32:
            for (uint32_t i = 0; i < kSlots; ++i) total += Slots32()[i];
            break;
    }
    return total;
}

uint32_t SlotCounter::MemorySize() const {
    switch (CurrentWidth()) {
        case Width::Bits: return 12;
        case Width::W8: return 40;
        case Width::W16: return 72;
        case Width::W32: return 136;
    }
    return 0;
}

size_t SlotCounter::Write(ByteWriter& out) const {
    size_t written = out.PutU32(MaxValue());
    switch (CurrentWidth()) {
        case Width::Bits: written += out.PutU32(Mask()); break;
        case Width::W8:
            for (uint32_t i = 0; i < kSlots; ++i) written += out.PutU8(Slots8()[i]);
            break;
        case Width::W16:
            for (uint32_t i = 0; i < kSlots; ++i) written += out.PutU16(Slots16()[i]);
            break;
        case Width::W32:
            for (uint32_t i = 0; i < kSlots; ++i) written += out.PutU32(Slots32()[i]);
            break;
    }
    return written;
}

size_t SlotCounter::Read(ByteReader& in) {
    // Everything is checked on a copy of the reader before the counter
    // changes, so a bad block leaves both the counter and the position.
    ByteReader look = in;
    uint32_t capacity;
    if (!look.ReadU32(&capacity)) {
        in.MarkFailed();
        return 0;
    }
    if (capacity == 0) {
        in.Skip(4);
        return 4;
    }
    Width width;
    if (capacity == kMaxBits)
        width = Width::Bits;
    else if (capacity == kMax8)
        width = Width::W8;
    else if (capacity == kMax16)
        width = Width::W16;
    else if (capacity == kMax32)
        width = Width::W32;
    else {
        in.MarkFailed();
        return 0;
    }
    size_t bytes = StoredSlotBytes(width);
    if (look.remaining() < bytes) {
        in.MarkFailed();
        return 0;
    }
    SlotCounter stored;
    if (!stored.WidenTo(width)) {
        in.MarkFailed();
        return 0;
    }
    switch (width) {
        case Width::Bits: {
            uint32_t bits = 0;
            look.ReadU32(&bits);
            stored.SetBits(bits);
            break;
        }
        case Width::W8:
            for (uint32_t i = 0; i < kSlots; ++i) look.ReadU8(&stored.Slots8()[i]);
            break;
        case Width::W16:
            for (uint32_t i = 0; i < kSlots; ++i) look.ReadU16(&stored.Slots16()[i]);
            break;
        case Width::W32:
            for (uint32_t i = 0; i < kSlots; ++i) look.ReadU32(&stored.Slots32()[i]);
            break;
    }
    *this = std::move(stored);
    in.Skip(4 + bytes);
    return 4 + bytes;
}

SlotCounter* SlotCounter_New() { return new (std::nothrow) SlotCounter(); }

SlotCounter* SlotCounter_Create() { return SlotCounter_New(); }

void SlotCounter_Free(SlotCounter* counter) { delete counter; }

uint32_t SlotCounter_Get(const SlotCounter* counter, uint32_t slot) { return counter ? counter->Get(slot) : 0; }

void SlotCounter_Increment(SlotCounter* counter, uint32_t slot) {
    if (counter) counter->Increment(slot);
}

void SlotCounter_Add(SlotCounter* counter, uint32_t slot, uint32_t n) {
    if (counter && n) counter->Add(slot, n);
}

void SlotCounter_DecrementIfPositive(SlotCounter* counter, uint32_t slot) {
    if (counter) counter->DecrementIfPositive(slot);
}

void SlotCounter_SubtractFloor(SlotCounter* counter, uint32_t slot, uint32_t n) {
    if (counter) counter->SubtractFloor(slot, n);
}

void SlotCounter_Set(SlotCounter* counter, uint32_t slot, uint32_t n) {
    if (counter) counter->Set(slot, n);
}

void SlotCounter_Reset(SlotCounter* counter) {
    if (counter) counter->Reset();
}

void SlotCounter_SetAll(SlotCounter* counter, const uint32_t* values) {
    if (counter && values) counter->SetAll(values);
}

void SlotCounter_GetAll(const SlotCounter* counter, uint32_t* values) {
    if (!values) return;
    if (counter) return counter->GetAll(values);
    for (uint32_t i = 0; i < SlotCounter::kSlots; ++i) values[i] = 0;
}

void SlotCounter_Merge(SlotCounter* counter, const SlotCounter* other) {
    if (counter && other) counter->Merge(*other);
}

uint32_t SlotCounter_Total(const SlotCounter* counter) { return counter ? counter->Total() : 0; }

uint32_t SlotCounter_MemorySize(const SlotCounter* counter) { return counter ? counter->MemorySize() : 0; }

ZAN_NAMESPACE_END
