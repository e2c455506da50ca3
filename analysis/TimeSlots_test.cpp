#include "analysis/TimeSlots.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace time_slots_test {

constexpr uint32_t kDay = 86400;
constexpr uint32_t kMarch1 = 1709251200;  // 2024-03-01 00:00:00 UTC

IntervalScale Scale(uint16_t count, uint32_t length) {
    IntervalScale scale;
    scale.slotCount = count;
    scale.slotLength = length;
    scale.name = std::to_string(count) + "x" + std::to_string(length);
    return scale;
}

struct SlotCase {
    const char* what;
    uint32_t start;
    uint32_t end;
    TimeSlotChoice expected;
};

TEST(TimeSlots, RangesTakeTheScaleOrTheDaysThePartsName) {
    // Without report.ini the vocabulary has no scales: the built-in ones,
    // the same that report.ini ships, serve every kind.
    ReportStrings none = DefaultReportStrings();
    ASSERT_TRUE(none.scales.empty());
    const SlotCase cases[] = {
        {"10:00 to 18:00 of one day", kMarch1 + 10 * 3600, kMarch1 + 18 * 3600, {24, 0, 3600}},
        {"exactly 86400 seconds", kMarch1, kMarch1 + kDay, {24, 0, 3600}},
        {"noon to noon", kMarch1 + 12 * 3600, kMarch1 + kDay + 12 * 3600, {24, 1, 7200}},
        {"3 days", kMarch1, kMarch1 + 3 * kDay - 1, {3, 9, kDay}},
        {"7 days", kMarch1, kMarch1 + 7 * kDay - 1, {7, 9, kDay}},
        {"10 days", kMarch1, kMarch1 + 10 * kDay - 1, {10, 10, kDay}},
        {"20 days", kMarch1, kMarch1 + 20 * kDay - 1, {20, 11, kDay}},
        {"31 days", kMarch1, kMarch1 + 31 * kDay - 1, {31, 12, kDay}},
        {"32 days: a scale again", kMarch1, kMarch1 + 32 * kDay - 1, {32, 13, 2 * kDay}},
        {"a year", kMarch1, kMarch1 + 365 * kDay, {32, 15, 1209600}},
        {"an end before the start", kMarch1 + 3600, kMarch1, {24, 0, 3600}},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, ChooseTimeSlotsFor(c.start, c.end, &none, MonthMode::kNone));
        EXPECT_EQ(c.expected, ChooseTimeSlotsFor(c.start, c.end, nullptr, MonthMode::kNone));
    }
}

TEST(TimeSlots, DaySlotsStartAtMidnightOtherSlotsAtTheRangeStart) {
    EXPECT_EQ(kMarch1, FirstSlotStart(kMarch1 + 5000, kDay));
    EXPECT_EQ(kMarch1 + 5000, FirstSlotStart(kMarch1 + 5000, 3600));
}

TEST(TimeSlots, AShortVocabularyLendsTheBuiltInScalesItLacks) {
    ReportStrings strings = DefaultReportStrings();
    strings.scales = {Scale(24, 3600), Scale(7, 86400)};
    // Its own scales come first...
    EXPECT_EQ((TimeSlotChoice{24, 0, 3600}), ChooseTimeSlotsFor(kMarch1, kMarch1 + 3600, &strings, MonthMode::kNone));
    EXPECT_EQ(&strings.scales[1], IntervalScaleAt(&strings, 1));
    // ...and the kinds it has no scale for name the built-in ones.
    TimeSlotChoice days = ChooseTimeSlotsFor(kMarch1, kMarch1 + 3 * kDay - 1, &strings, MonthMode::kNone);
    EXPECT_EQ(9, days.slotKind);
    ASSERT_NE(nullptr, IntervalScaleAt(&strings, days.slotKind));
    EXPECT_EQ(BuiltInIntervalScales()[9], *IntervalScaleAt(&strings, 9));
    EXPECT_EQ(IntervalScaleAt(&strings, 17), &BuiltInIntervalScales()[17]);
    // A range its two scales cannot cover takes a built-in scale that can.
    TimeSlotChoice long_ = ChooseTimeSlotsFor(kMarch1, kMarch1 + 100 * kDay, &strings, MonthMode::kNone);
    EXPECT_GE(uint64_t{long_.slotCount} * long_.slotLength, 100ull * kDay);
    EXPECT_EQ(nullptr, IntervalScaleAt(&strings, IntervalScaleCount(&strings)));
}

TEST(TimeSlots, NoRunHasMoreThan32Slots) {
    ReportStrings strings = DefaultReportStrings();
    // A user's scale of 48 half-hours would cover a day, but a counter holds
    // 32 slots: with 32 it covers 16 hours only, so a day takes the next.
    strings.scales = {Scale(48, 1800), Scale(0, 3600), Scale(24, 0), Scale(24, 3600)};
    EXPECT_EQ((TimeSlotChoice{32, 0, 1800}),
              ChooseTimeSlotsFor(kMarch1, kMarch1 + 10 * 3600, &strings, MonthMode::kNone));
    EXPECT_EQ((TimeSlotChoice{24, 3, 3600}),
              ChooseTimeSlotsFor(kMarch1, kMarch1 + 20 * 3600, &strings, MonthMode::kNone))
        << "scales without slots or without a length are passed over";

    // When nothing covers the range, scale 0 is taken, with 32 slots at most.
    strings.scales.resize(22, Scale(40, 60));
    TimeSlotChoice fallback = ChooseTimeSlotsFor(kMarch1, kMarch1 + 400 * kDay, &strings, MonthMode::kNone);
    EXPECT_EQ((TimeSlotChoice{32, 0, 1800}), fallback);
    for (size_t i = 0; i < BuiltInIntervalScales().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(BuiltInIntervalScales()[i].slotCount, kMaxTimeSlots);
    }
}

TEST(TimeSlots, TheMonthModesTakeTwelveOrTwentyFourMonths) {
    ReportStrings none = DefaultReportStrings();
    EXPECT_EQ((TimeSlotChoice{12, 17, 2629800}), ChooseTimeSlotsFor(kMarch1, kMarch1 + kDay, &none, MonthMode::kTwelve));
    EXPECT_EQ((TimeSlotChoice{24, 18, 2629800}),
              ChooseTimeSlotsFor(kMarch1, kMarch1 + kDay, &none, MonthMode::kTwentyFour));
    Engine engine;
    ScopedEngine scope(engine);
    EXPECT_EQ(MonthMode::kNone, RealtimeMonthMode());
    SetRealtimeMonthMode(MonthMode::kTwelve);
    EXPECT_EQ(MonthMode::kTwelve, RealtimeMonthMode());
}

// The mode is the engine's: another engine, and one made later in the same
// place, start without it, and the first keeps its own meanwhile.
TEST(TimeSlots, TheMonthModeBelongsToItsEngine) {
    Engine first;
    ScopedEngine outer(first);
    SetRealtimeMonthMode(MonthMode::kTwentyFour);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto second = std::make_unique<Engine>();
        {
            ScopedEngine inner(*second);
            EXPECT_EQ(MonthMode::kNone, RealtimeMonthMode());
            SetRealtimeMonthMode(MonthMode::kTwelve);
            EXPECT_EQ(MonthMode::kTwelve, RealtimeMonthMode());
        }
        EXPECT_EQ(MonthMode::kTwentyFour, RealtimeMonthMode());
    }
}

}  // namespace time_slots_test
}  // namespace
ZAN_NAMESPACE_END
