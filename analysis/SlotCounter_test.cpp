/*
 * Drives a 32-slot counter through its widths of 1, 8, 16 and 32 bits and checks values, width and
 * stored bytes after each step. Two tables feed most of the tests: one pairs an action with the
 * state it must leave, the other holds value sets that are merged pairwise and reset. The width is
 * seen from outside as a memory figure (12, 40, 72 or 136) or as the largest value a slot can
 * hold. The stored-form tests write a counter to bytes, read it back, and check that damaged input
 * leaves the target as it was.
 */
#include "analysis/SlotCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

ZAN_NAMESPACE_BEGIN
namespace {

// Counts in single steps, so a slot passes through each width in turn. With 256 steps the first
// sets the bit, the second widens to 8 bits, and the last finds 255 and widens to 16.
void IncrementTimes(SlotCounter& counter, uint32_t slot, uint32_t times) {
    for (uint32_t i = 0; i < times; ++i) counter.Increment(slot);
}

// One row of the table: act runs on a fresh counter, then three figures are compared. The memory
// figure pins the width, and the total covers all 32 slots, so a count that lands in a wrong slot
// shows even though one slot is looked at.
struct CounterCase {
    const char* name;
    // Any other counter an action builds dies when the action returns, before the checks run, so
    // the result must not depend on the other's array.
    std::function<void(SlotCounter&)> act;
    uint32_t slot;     // the slot the case looks at
    uint32_t value;    // its value afterwards
    uint32_t memory;   // SlotCounter_MemorySize afterwards
    uint32_t total;    // SlotCounter_Total afterwards
};

const CounterCase kCounterCases[] = {
    {"new counter", [](SlotCounter&) {}, 0, 0, 12, 0},
    {"two increments", [](SlotCounter& c) { IncrementTimes(c, 3, 2); }, 3, 2, 40, 2},
    {"256 increments", [](SlotCounter& c) { IncrementTimes(c, 7, 256); }, 7, 256, 72, 256},
    {"65536 increments", [](SlotCounter& c) { IncrementTimes(c, 31, 65536); }, 31, 65536, 136, 65536},
    {"one bit in every slot stays a bit mask",
     [](SlotCounter& c) {
         for (uint32_t s = 0; s < 32; ++s) c.Increment(s);
     },
     9, 1, 12, 32},
    {"add of 70000 widens to 32 bits", [](SlotCounter& c) { SlotCounter_Add(&c, 2, 70000); }, 2, 70000, 136, 70000},
    {"set of 2 widens to 8 bits", [](SlotCounter& c) { c.Set(4, 2); }, 4, 2, 40, 2},
    {"set of 300 widens to 16 bits", [](SlotCounter& c) { c.Set(4, 300); }, 4, 300, 72, 300},
    {"set of 1 stays a bit mask", [](SlotCounter& c) { c.Set(4, 1); }, 4, 1, 12, 1},
    {"add of 0 to a set bit never widens",
     [](SlotCounter& c) {
         // The C form skips n = 0. The Add method would widen here, because a bit already holding
         // 1 refuses even 0, and the memory figure would be 40 instead of 12.
         c.Increment(6);
         SlotCounter_Add(&c, 6, 0);
     },
     6, 1, 12, 1},
    {"subtract 5 from 3 floors at 0",
     [](SlotCounter& c) {
         c.Set(1, 3);
         c.SubtractFloor(1, 5);
     },
     1, 0, 40, 0},
    {"subtract 3 from 5 leaves 2",
     [](SlotCounter& c) {
         c.Set(1, 5);
         c.SubtractFloor(1, 3);
     },
     1, 2, 40, 2},
    {"subtract 1 from a set bit clears it",
     [](SlotCounter& c) {
         c.Increment(8);
         c.SubtractFloor(8, 1);
     },
     8, 0, 12, 0},
    {"decrement of 0 stays 0", [](SlotCounter& c) { c.DecrementIfPositive(5); }, 5, 0, 12, 0},
    {"decrement never narrows",
     [](SlotCounter& c) {
         // 300 is above 255, so the slot is 16 bits wide. The last 100 of the 400 decrements meet
         // 0; without the floor they would wrap the slot to 65436.
         IncrementTimes(c, 5, 300);
         for (int i = 0; i < 400; ++i) c.DecrementIfPositive(5);
     },
     5, 0, 72, 0},
    {"32-bit slot at the top stays under increment",
     [](SlotCounter& c) {
         c.Set(0, 0xffffffffu);
         c.Increment(0);
     },
     0, 0xffffffffu, 136, 0xffffffffu},
    {"32-bit slot at the top stays under add",
     [](SlotCounter& c) {
         // The plain sum is 0x1000000f0, which would wrap to 0xf0 in 32 bits; the slot has to stop
         // at 0xffffffff.
         c.Set(0, 0xfffffff0u);
         SlotCounter_Add(&c, 0, 0x100);
     },
     0, 0xffffffffu, 136, 0xffffffffu},
    {"32-bit slot at the top stays under set",
     [](SlotCounter& c) {
         c.Set(0, 0xffffffffu);
         c.Set(0, 0xffffffffu);
     },
     0, 0xffffffffu, 136, 0xffffffffu},
    {"total wraps at 32 bits",
     [](SlotCounter& c) {
         // 0xffffffff + 2 is 0x100000001, so the total keeps 1: slots saturate, but their sum
         // wraps.
         c.Set(0, 0xffffffffu);
         c.Set(1, 2);
     },
     1, 2, 136, 1},
    {"reset keeps the width",
     [](SlotCounter& c) {
         IncrementTimes(c, 3, 300);
         c.Reset();
     },
     3, 0, 72, 0},
    {"merge of an all-zero counter into a set bit widens to 8 bits",
     [](SlotCounter& c) {
         // The receiver is a bit mask, so Merge skips its in-place path and adds all 32 zeros.
         // Slot 4 holds 1 and refuses the 0, which widens the counter to 8 bits with its value
         // unchanged.
         c.Increment(4);
         SlotCounter zero;
         SlotCounter_Merge(&c, &zero);
     },
     4, 1, 40, 1},
    {"merge of a zero counter into a zero bit mask keeps the mask",
     [](SlotCounter& c) {
         SlotCounter zero;
         c.Merge(zero);
     },
     4, 0, 12, 0},
    {"merge adds slot by slot",
     [](SlotCounter& c) {
         c.Increment(4);
         SlotCounter other;
         other.Set(4, 299);
         other.Increment(9);
         c.Merge(other);
     },
     4, 300, 72, 301},
    {"merge of a bit mask into a wide counter adds one per bit",
     [](SlotCounter& c) {
         // Two bits are set in the other mask, so bits & (bits - 1) is not 0 and the merge goes
         // through MergeAny instead of the one-slot path.
         c.Set(4, 300);
         SlotCounter bits;
         bits.Increment(4);
         bits.Increment(20);
         c.Merge(bits);
     },
     4, 301, 72, 302},
    {"merge of a bit mask into a full 8-bit slot widens",
     [](SlotCounter& c) {
         // The one-slot path calls Increment, where 255 + 1 wraps to 0 in 8 bits. That zero sum is
         // the signal to fall through to Add, which widens to 16 bits and stores 256.
         c.Set(4, 255);
         SlotCounter bits;
         bits.Increment(4);
         c.Merge(bits);
     },
     4, 256, 72, 256},
    {"merge of a one-slot bit mask into a 16-bit counter adds in place",
     [](SlotCounter& c) {
         c.Set(4, 300);
         SlotCounter bits;
         bits.Increment(9);
         c.Merge(bits);
         c.Merge(bits);
     },
     9, 2, 72, 302},
    {"merge of a one-slot bit mask into a full 16-bit slot widens",
     [](SlotCounter& c) {
         c.Set(4, 0xffff);
         SlotCounter bits;
         bits.Increment(4);
         c.Merge(bits);
     },
     4, 0x10000, 136, 0x10000},
    {"merge of a one-slot bit mask into a full 32-bit slot leaves it full",
     [](SlotCounter& c) {
         // Slot 5 holds 1 so that the total wraps to 0 while slot 4 stays full. Had slot 4 wrapped
         // to 0 instead, the total would be 1.
         c.Set(4, 0xffffffffu);
         c.Set(5, 1);
         SlotCounter bits;
         bits.Increment(4);
         c.Merge(bits);
     },
     4, 0xffffffffu, 136, 0},
    {"merge of an empty bit mask into a wide counter changes nothing",
     [](SlotCounter& c) {
         // An empty mask also passes the one-slot test, since 0 & (0 - 1) is 0. Merge must then
         // skip __builtin_ctz, whose result is undefined for 0.
         c.Set(4, 300);
         SlotCounter zero;
         c.Merge(zero);
     },
     4, 300, 72, 300},
    {"merge of two bit masks adds where both are set",
     [](SlotCounter& c) {
         c.Increment(4);
         SlotCounter other;
         other.Increment(4);
         other.Increment(9);
         c.Merge(other);
     },
     4, 2, 40, 3},
    {"merge into an empty bit mask takes the other's bits",
     [](SlotCounter& c) {
         // No slot is set on both sides, so each sum is 0 or 1 and the result still fits the bit
         // mask.
         SlotCounter other;
         other.Increment(4);
         other.Increment(9);
         c.Merge(other);
     },
     4, 1, 12, 2},
    {"merge of a narrower array that fits adds in place",
     [](SlotCounter& c) {
         c.Set(4, 300);
         SlotCounter other;
         other.Set(4, 200);
         other.Set(7, 5);
         c.Merge(other);
     },
     4, 500, 72, 505},
    {"merge of arrays whose sum does not fit widens",
     [](SlotCounter& c) {
         c.Set(4, 200);
         SlotCounter other;
         other.Set(4, 100);
         c.Merge(other);
     },
     4, 300, 72, 300},
    {"merge of a wider array widens to what the sum needs",
     [](SlotCounter& c) {
         c.Set(4, 3);
         SlotCounter other;
         other.Set(4, 70000);
         c.Merge(other);
     },
     4, 70003, 136, 70003},
    {"merge saturates at 32 bits",
     [](SlotCounter& c) {
         c.Set(4, 0xfffffff0u);
         SlotCounter other;
         other.Set(4, 0x100);
         c.Merge(other);
     },
     4, 0xffffffffu, 136, 0xffffffffu},
    {"copy grows to the other's width",
     [](SlotCounter& c) {
         SlotCounter other;
         other.Set(2, 1000);
         c.CopyFrom(other);
     },
     2, 1000, 72, 1000},
    {"copy never narrows",
     [](SlotCounter& c) {
         // The copy replaces the value 1000 by 1 but keeps the 16-bit array, so the memory figure
         // stays 72.
         c.Set(2, 1000);
         SlotCounter other;
         other.Increment(2);
         c.CopyFrom(other);
     },
     2, 1, 72, 1},
};

TEST(SlotCounter, CountsWidenAndSaturate) {
    for (const CounterCase& row : kCounterCases) {
        SCOPED_TRACE(row.name);
        // A new counter for each row keeps a width reached by one case from leaking into the next,
        // since widths do not shrink by counting.
        SlotCounter counter;
        row.act(counter);
        EXPECT_EQ(row.value, SlotCounter_Get(&counter, row.slot));
        EXPECT_EQ(row.memory, SlotCounter_MemorySize(&counter));
        EXPECT_EQ(row.total, SlotCounter_Total(&counter));
    }
}

TEST(SlotCounter, WideningKeepsEveryOtherSlot) {
    SlotCounter counter;
    // Sets slots 0, 3, 6 up to 30. Slot 1 is not among them, so its climb to 70000 must carry
    // these ones through three widenings, while slots such as 31 must stay 0.
    for (uint32_t s = 0; s < 32; s += 3) counter.Increment(s);
    IncrementTimes(counter, 1, 70000);  // through 8, 16 and 32 bits
    for (uint32_t s = 0; s < 32; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(s == 1 ? 70000u : (s % 3 == 0 ? 1u : 0u), counter.Get(s));
    }
}

// Counters of every width, some of their slots at or just under the width's
// largest value, so that a merge of any two meets every way a sum can fit,
// fill its width exactly or overflow it.
struct MergeFixture {
    const char* name;
    // A shorter initializer list leaves the remaining slots 0, so {} is a counter that was never
    // hit.
    uint32_t values[SlotCounter::kSlots];
};

// Slots line up across the rows to hit the edges. With the two 8-bit rows, slot 1 gives 254 + 1 =
// 255, which just fits, and slot 0 gives 255 + 2 = 257, which needs 16 bits.
const MergeFixture kMergeFixtures[] = {
    {"empty bit mask", {}},
    {"bit mask, every other slot", {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0,
                                    1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}},
    {"bit mask, slot 31 alone", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {"8 bits, low", {2, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}},
    {"8 bits at its limit", {255, 254, 1, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 255}},
    {"16 bits, low", {300, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
    {"16 bits at its limit", {65535, 65280, 65534, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 65535}},
    {"32 bits, low", {70000, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}},
    {"32 bits at its limit", {0xffffffffu, 0xfffffff0u, 0xfffffffeu, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10000, 0xffffffffu}},
};

// A merge of any two counters, across the widths and either way round,
// leaves each slot at the plain sum (held at 0xffffffff) and the counter at
// the width an add of each of the other's slots in turn leaves it; the
// other is unchanged.
TEST(SlotCounter, MergeOfEveryPairOfWidthsAddsUpAndSaturates) {
    for (const MergeFixture& mine : kMergeFixtures) {
        for (const MergeFixture& theirs : kMergeFixtures) {
            SCOPED_TRACE(std::string(mine.name) + " + " + theirs.name);
            // The counter named added is the yardstick for the width: it starts equal to merged
            // and receives the same values through single Add calls.
            SlotCounter merged, other, added;
            merged.SetAll(mine.values);
            added.SetAll(mine.values);
            other.SetAll(theirs.values);
            const uint32_t otherWidth = other.MaxValue();
            merged.Merge(other);
            // This must be the Add method, zeros included. Merging the empty mask into a mask with
            // set bits widens to 8 bits, and SlotCounter_Add, which skips 0, would leave this
            // counter one bit wide.
            for (uint32_t s = 0; s < SlotCounter::kSlots; ++s) added.Add(s, other.Get(s));
            for (uint32_t s = 0; s < SlotCounter::kSlots; ++s) {
                SCOPED_TRACE(s);
                // Summed in 64 bits so that an overflow can be seen: 0xffffffff twice gives
                // 0x1fffffffe, which is then held at 0xffffffff.
                const uint64_t sum = uint64_t{mine.values[s]} + theirs.values[s];
                EXPECT_EQ(sum > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(sum), merged.Get(s));
                EXPECT_EQ(theirs.values[s], other.Get(s));
            }
            EXPECT_EQ(added.MaxValue(), merged.MaxValue());
            EXPECT_EQ(otherWidth, other.MaxValue());
        }
    }
}

// A reset zeroes all 32 slots at every width and keeps the width; the
// counter counts on from there.
TEST(SlotCounter, ResetZeroesEverySlotAndKeepsTheWidth) {
    for (const MergeFixture& fixture : kMergeFixtures) {
        SCOPED_TRACE(fixture.name);
        SlotCounter counter;
        counter.SetAll(fixture.values);
        const uint32_t width = counter.MaxValue();
        counter.Reset();
        // The total wraps at 32 bits, so a total of 0 alone would not prove that all slots are 0;
        // the mask does.
        EXPECT_EQ(0u, counter.NonZeroSlots());
        EXPECT_EQ(0u, counter.Total());
        EXPECT_EQ(width, counter.MaxValue());
        // Most fixtures hold a value in slot 31, up to the width's limit, so anything the reset
        // left there would show as more than 1 or as a wrapped value.
        counter.Increment(31);
        EXPECT_EQ(1u, counter.Get(31));
        EXPECT_EQ(1u, counter.Total());
    }
}

// Slot 31 and slot 0 sit at the two ends of the bit mask; a move hands the
// counter over at every width and leaves an empty bit mask behind.
TEST(SlotCounter, EveryWidthMovesWholeAndLeavesAnEmptyMask) {
    // One value for each width: 1 fits the bit mask, 200 needs 8 bits, 60000 needs 16 and 70000
    // needs 32.
    for (uint32_t top : {1u, 200u, 60000u, 70000u}) {
        SCOPED_TRACE(top);
        SlotCounter counter;
        counter.Set(31, top);
        counter.Set(0, 1);
        // The move takes over the word, and with it the array, and zeroes the source. Without
        // that, both destructors would release the same array.
        SlotCounter moved(std::move(counter));
        EXPECT_EQ(top, moved.Get(31));
        EXPECT_EQ(1u, moved.Get(0));
        EXPECT_EQ(0u, counter.Total());
        EXPECT_EQ(12u, counter.MemorySize());
        SlotCounter assigned;
        // A bit set beforehand shows that move assignment replaces the target's contents and does
        // not mix them with the source's.
        assigned.Increment(5);
        assigned = std::move(moved);
        EXPECT_EQ(top, assigned.Get(31));
        EXPECT_EQ(0u, assigned.Get(5));
        EXPECT_EQ(12u, moved.MemorySize());
        // Writes through the counter after two moves, to show that the array it holds is still
        // alive and its own.
        assigned.DecrementIfPositive(31);
        EXPECT_EQ(top - 1, assigned.Get(31));
        EXPECT_EQ(1u, assigned.Get(0));
    }
}

// The mask of non-zero slots agrees with Get at every width, and a slot
// brought back to 0 leaves it.
TEST(SlotCounter, NonZeroSlotsAgreeWithEverySlotAtEveryWidth) {
    for (uint32_t top : {0u, 1u, 200u, 60000u, 70000u}) {
        SCOPED_TRACE(top);
        SlotCounter counter;
        EXPECT_EQ(0u, counter.NonZeroSlots());
        for (uint32_t s = 0; s < 32; s += 5) counter.Increment(s);
        counter.Set(31, top);
        // Slot 12 is raised and lowered after slot 31 has set the width, so the return to 0
        // happens at the width under test. It is not a multiple of 5, so the loop above left it at
        // 0.
        counter.Set(12, 1);
        counter.DecrementIfPositive(12);
        uint32_t expected = 0;
        for (uint32_t s = 0; s < 32; ++s)
            if (counter.Get(s) != 0) expected |= 1u << s;
        EXPECT_EQ(expected, counter.NonZeroSlots());
        EXPECT_EQ(top != 0, (counter.NonZeroSlots() >> 31) != 0);
        EXPECT_EQ(0u, counter.NonZeroSlots() & (1u << 12));
        EXPECT_NE(0u, counter.NonZeroSlots() & (1u << 25));
    }
}

TEST(SlotCounter, SetAllAndGetAllRoundTrip) {
    uint32_t values[32], back[32];
    // The values cross all the widths: slot 1 gets 97, slot 2 gets 388, and slot 26 gets 65572,
    // the first above 65535. The largest, in slot 31, is 93217.
    for (uint32_t s = 0; s < 32; ++s) values[s] = s * s * 97;
    SlotCounter counter;
    SlotCounter_SetAll(&counter, values);
    SlotCounter_GetAll(&counter, back);
    for (uint32_t s = 0; s < 32; ++s) EXPECT_EQ(values[s], back[s]) << s;
    // The array still holds the values from the round trip, so zeros afterwards prove that the
    // call for a null counter writes all 32 entries.
    SlotCounter_GetAll(nullptr, back);
    for (uint32_t s = 0; s < 32; ++s) EXPECT_EQ(0u, back[s]) << s;
}

TEST(SlotCounter, SlotOf32OrMoreIsRefused) {
    SlotCounter counter;
    counter.Set(31, 5);
    // Reading is the exception: Get answers 0 for a bad slot without asserting, so it needs no
    // death check.
    EXPECT_EQ(0u, counter.Get(32));
    EXPECT_EQ(0u, SlotCounter_Get(&counter, 0xffffffffu));
    // A caller's mistake: debug builds stop at it, others change nothing
    // (the bit form must not count into slot n modulo 32).
    EXPECT_DEBUG_DEATH(counter.Increment(32), "below 32");
    EXPECT_DEBUG_DEATH(counter.Add(33, 1), "below 32");
    EXPECT_DEBUG_DEATH(counter.Set(64, 9), "below 32");
    EXPECT_DEBUG_DEATH(counter.SubtractFloor(32, 1), "below 32");
    // 63 is 31 modulo 32, and slot 31 holds 5. In a build without asserts the statement runs in
    // this process, so a masked slot number would bring the total checked below down to 4.
    EXPECT_DEBUG_DEATH(counter.DecrementIfPositive(63), "below 32");
    SlotCounter bits;
    // Slot 32 would make the bit form shift a 64-bit word by 64, which C++ leaves undefined, so
    // the range test has to come before the shift.
    EXPECT_DEBUG_DEATH(bits.Increment(32), "below 32");
    EXPECT_EQ(0u, bits.Get(0));
    EXPECT_EQ(12u, bits.MemorySize());
    EXPECT_EQ(5u, counter.Total());
    EXPECT_EQ(40u, counter.MemorySize());
}

TEST(SlotCounter, NullCountersAreTolerated) {
    SlotCounter_Increment(nullptr, 1);
    SlotCounter_Reset(nullptr);
    SlotCounter_Free(nullptr);
    EXPECT_EQ(0u, SlotCounter_Get(nullptr, 1));
    EXPECT_EQ(0u, SlotCounter_Total(nullptr));
    SlotCounter* counter = SlotCounter_New();
    // Creation answers null when memory runs out; ending the test here keeps the calls below from
    // working on a null counter.
    ASSERT_NE(nullptr, counter);
    SlotCounter_Merge(counter, nullptr);
    EXPECT_EQ(12u, SlotCounter_MemorySize(counter));
    SlotCounter_Free(counter);
}

// Stored form.

std::vector<uint8_t> Stored(const SlotCounter& counter) {
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    const size_t written = counter.Write(out);  // before the size is taken
    // A non-fatal check is needed because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_EQ(bytes.size(), written);
    return bytes;
}

// A block of exactly these bytes on the heap, so that a read past its end
// shows under the address sanitizer.
std::unique_ptr<uint8_t[]> Block(const std::vector<uint8_t>& bytes) {
    // A vector may own spare room after its last byte, which could hide an overrun. A size of 0 is
    // fine: the array is empty and nothing is copied.
    auto block = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());
    return block;
}

TEST(SlotCounterStored, BitMaskHasItsExactBytes) {
    SlotCounter counter;
    counter.Increment(0);
    counter.Increment(5);
    std::vector<uint8_t> bytes = Stored(counter);
    // The capacity word 1 comes first, low byte first. Bits 0 and 5 make the mask 1 + 32 = 33, or
    // 0x21.
    EXPECT_EQ((std::vector<uint8_t>{0x01, 0, 0, 0, 0x21, 0, 0, 0}), bytes);

    SlotCounter wide;
    wide.Set(3, 1000);  // 16 bits: the read takes the stored width
    ByteReader in(bytes.data(), bytes.size());
    EXPECT_EQ(8u, wide.Read(in));
    EXPECT_EQ(8u, in.position());
    EXPECT_EQ(1u, wide.MaxValue());
    EXPECT_EQ(1u, wide.Get(0));
    EXPECT_EQ(1u, wide.Get(5));
    EXPECT_EQ(0u, wide.Get(3));
    EXPECT_EQ(2u, wide.Total());
}

TEST(SlotCounterStored, EveryWidthRoundTrips) {
    // Each size is 4 bytes of capacity word plus 32 slots: 4 bytes as a mask, then 32, 64 and 128
    // bytes.
    const uint32_t tops[] = {1, 200, 60000, 4000000000u};
    const size_t sizes[] = {8, 36, 68, 132};
    for (int w = 0; w < 4; ++w) {
        SCOPED_TRACE(sizes[w]);
        SlotCounter counter;
        // Subtracting the slot number makes the even slots differ, so a swapped order would show.
        // The bit mask is left out, because 1 - 2 would wrap to 0xffffffff and force 32 bits.
        for (uint32_t s = 0; s < 32; s += 2) counter.Set(s, tops[w] - (w ? s : 0));
        std::vector<uint8_t> bytes = Stored(counter);
        ASSERT_EQ(sizes[w], bytes.size());
        EXPECT_EQ(counter.MaxValue(), DecodeFixed32(bytes.data()));
        auto block = Block(bytes);
        ByteReader in(block.get(), bytes.size());
        SlotCounter back;
        EXPECT_EQ(sizes[w], back.Read(in));
        EXPECT_TRUE(in.ok());
        EXPECT_EQ(counter.MaxValue(), back.MaxValue());
        for (uint32_t s = 0; s < 32; ++s) EXPECT_EQ(counter.Get(s), back.Get(s)) << s;
    }
}

TEST(SlotCounterStored, CapacityOfAll32BitsReadsA32BitCounter) {
    std::vector<uint8_t> bytes(132, 0);
    EncodeFixed32(bytes.data(), 4294967295u);
    // Slot 31 starts at byte 4 + 4 * 31 = 128, so this fills the last four bytes of the block.
    EncodeFixed32(bytes.data() + 4 + 4 * 31, 123456789);
    auto block = Block(bytes);
    ByteReader in(block.get(), bytes.size());
    SlotCounter counter;
    EXPECT_EQ(132u, counter.Read(in));
    EXPECT_EQ(0xffffffffu, counter.MaxValue());
    EXPECT_EQ(123456789u, counter.Get(31));
    EXPECT_EQ(0u, in.remaining());
}

TEST(SlotCounterStored, AbsentCounterConsumesItsWordAndChangesNothing) {
    // The extra byte after the zero word checks that the reader stops at position 4 and leaves
    // what follows for the next read.
    std::vector<uint8_t> bytes = {0, 0, 0, 0, 0xAA};
    ByteReader in(bytes.data(), bytes.size());
    SlotCounter counter;
    counter.Set(2, 7);
    EXPECT_EQ(4u, counter.Read(in));
    EXPECT_EQ(4u, in.position());
    EXPECT_EQ(7u, counter.Get(2));
}

TEST(SlotCounterStored, BadOrShortBlocksAnswerZeroAndChangeNothing) {
    struct BadCase {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> short8(35, 0);  // a 255 capacity needs 36 bytes
    EncodeFixed32(short8.data(), 255);
    std::vector<uint8_t> short32(131, 0);
    EncodeFixed32(short32.data(), 4294967295u);
    // The words 2 and 256 lie just above the valid 1 and 255. Their blocks are 8 bytes long,
    // enough for a bit mask, so it is the word itself that must be refused.
    const BadCase cases[] = {
        {"capacity word 2", {2, 0, 0, 0, 1, 0, 0, 0}},
        {"capacity word 256", {0, 1, 0, 0, 1, 0, 0, 0}},
        {"bit mask cut short", {1, 0, 0, 0, 0x21, 0}},
        {"8-bit slots cut short", short8},
        {"32-bit slots cut short", short32},
        {"capacity word cut short", {1, 0}},
        {"empty block", {}},
    };
    for (const BadCase& row : cases) {
        SCOPED_TRACE(row.name);
        auto block = Block(row.bytes);
        ByteReader in(block.get(), row.bytes.size());
        SlotCounter counter;
        // A 16-bit counter, a width none of the bad blocks claims, so a read that changed the
        // width before finding the fault would show in MaxValue.
        counter.Set(9, 300);
        EXPECT_EQ(0u, counter.Read(in));
        EXPECT_FALSE(in.ok());
        // The position must be 0 even where the capacity word itself was whole and valid: a failed
        // read consumes nothing.
        EXPECT_EQ(0u, in.position());
        EXPECT_EQ(300u, counter.Get(9));
        EXPECT_EQ(0xffffu, counter.MaxValue());
    }
}

}  // namespace
ZAN_NAMESPACE_END
