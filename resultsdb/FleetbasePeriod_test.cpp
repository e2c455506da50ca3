/*
 * Checks the day arithmetic, the stored form of a record, its states, the soundness rules, file
 * names and labels. Most tests call the functions directly with fixed times and need no engine;
 * the label test runs on the database fixture because PeriodLabel reads the engine's date order
 * and the host's month texts. Expected midnights mostly come from Utc, which uses the C library's
 * calendar and so checks the 86400-second arithmetic independently.
 */
#include "resultsdb/FleetbasePeriod.h"

#include <gtest/gtest.h>

#include "resultsdb/FleetbaseTestFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace fleetbase_period_test {

// timegm reads the fields as UTC, so the results do not depend on the time zone of the machine.
// The unsigned result also holds days after 2038, such as those of 2100 used below.
uint32_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    struct tm fields = qv::CalendarFields(year, month, day, hour, minute, second);
    return static_cast<uint32_t>(timegm(&fields));
}

TEST(FleetbasePeriod, DaysAreUtcDatesAndFollowAcrossMonthsYearsAndLeapDays) {
    struct Case {
        uint32_t t;
        uint32_t start, next;
    } cases[] = {
        {Utc(1999, 12, 23, 15, 4, 5), Utc(1999, 12, 23), Utc(1999, 12, 24)},
        {Utc(1999, 12, 31, 23, 59, 59), Utc(1999, 12, 31), Utc(2000, 1, 1)},
        {Utc(2000, 2, 28, 12), Utc(2000, 2, 28), Utc(2000, 2, 29)},  // 2000 is a leap year
        {Utc(2100, 2, 28, 12), Utc(2100, 2, 28), Utc(2100, 3, 1)},   // 2100 is not
        {Utc(2024, 4, 30), Utc(2024, 4, 30), Utc(2024, 5, 1)},
        {0, 0, 86400},
        {0xFFFFFFFFu, kLastPeriodStart, kLastPeriodStart + 86400},  // beyond the last day: taken as it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(PeriodStart(c.t), c.start);
        // 86399 is written out rather than taken from kSecondsPerDay, so a wrong constant would
        // show here.
        EXPECT_EQ(PeriodEnd(c.start), c.start + 86399);
        EXPECT_EQ(PeriodNext(c.t), c.next);
    }
    // 2000 passes through the rule for 400, 2024 through the rule for 4; 1900 divides by 100 but
    // not by 400 and fails.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
}

TEST(FleetbasePeriod, TheRecordOf23December1999NamesItsFileAndLiesInSixtyFourBytes) {
    // 945907200 is 10948 * 86400, a midnight, and 0x38616600 in hex. The added hour must vanish
    // from the start and the name.
    FleetbasePeriodEntry entry = NewPeriodEntry(945907200 + 3600);
    EXPECT_STREQ(entry.DataFile, "38616600.dat");
    EXPECT_EQ(entry.Start, 945907200u);
    EXPECT_EQ(entry.End, 945907200u + 86399);
    entry.LastAnalysed = 945907200u + 7200;

    std::vector<uint8_t> bytes;
    EncodePeriodEntry(entry, bytes);
    ASSERT_EQ(bytes.size(), kPeriodRecordSize);
    // This string ends at the first zero byte, so it shows the twelve characters only; the loop
    // after it checks the other eight bytes of the name field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "38616600.dat");
    for (size_t i = 12; i < 20; ++i) EXPECT_EQ(bytes[i], 0) << i;
    // Reads a number lowest byte first, whatever the byte order of the machine. The top byte is
    // cast before its shift because as an int a value from 0x80 up would run into the sign bit.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     static_cast<uint32_t>(bytes[at + 3]) << 24);
    };
    EXPECT_EQ(u32(20), 945907200u);
    EXPECT_EQ(u32(24), 945907200u + 86399);
    EXPECT_EQ(u32(28), 945907200u + 7200);
    for (size_t i = 32; i < 64; ++i) EXPECT_EQ(bytes[i], 0) << "reserved byte " << i;

    FleetbasePeriodEntry back;
    ASSERT_TRUE(DecodePeriodEntry(bytes.data(), bytes.size(), &back));
    EXPECT_STREQ(back.DataFile, entry.DataFile);
    EXPECT_EQ(back.LastAnalysed, entry.LastAnalysed);
    // One byte short of a record must be refused, not read in part.
    EXPECT_FALSE(DecodePeriodEntry(bytes.data(), 63, &back));
}

TEST(FleetbasePeriod, ALastAnalysedTimeAtTheEndIsStillCurrentAndOneBeyondIsClosed) {
    FleetbasePeriodEntry entry = NewPeriodEntry(Utc(2015, 5, 17));
    struct Case {
        uint32_t lastAnalysed;
        PeriodState state;
        bool current;
    } cases[] = {
        {0, PeriodState::Empty, true},
        {entry.Start, PeriodState::Partial, true},
        {entry.End, PeriodState::Partial, true},
        {entry.End + 1, PeriodState::Closed, false},
    };
    for (const Case& c : cases) {
        // Traces the offset into the day. In the row for 0 the unsigned subtraction wraps, which
        // matters only to the trace text.
        SCOPED_TRACE(c.lastAnalysed - entry.Start);
        entry.LastAnalysed = c.lastAnalysed;
        EXPECT_EQ(StateOf(entry), c.state);
        EXPECT_EQ(IsCurrentPeriod(entry, entry.Start), c.current);
        EXPECT_TRUE(IsSoundPeriodEntry(entry));
    }
    entry.LastAnalysed = 0;
    EXPECT_TRUE(IsCurrentPeriod(entry, entry.End));
    EXPECT_FALSE(IsCurrentPeriod(entry, entry.End + 1)) << "a period that ends before the time is not current";
}

TEST(FleetbasePeriod, OnlyRecordsTheEngineWritesAreSound) {
    FleetbasePeriodEntry good = NewPeriodEntry(Utc(2015, 5, 17));
    // Each row breaks one rule of a sound record. The '1' put in the last hex digit always makes
    // another name: 86400 is a multiple of 16, so the name of a midnight ends in 0.
    struct Case {
        const char* what;
        void (*spoil)(FleetbasePeriodEntry&);
    } cases[] = {
        {"start not at midnight", [](FleetbasePeriodEntry& e) { e.Start += 1; }},
        {"end not a day later", [](FleetbasePeriodEntry& e) { e.End += 1; }},
        {"name of another day", [](FleetbasePeriodEntry& e) { e.DataFile[7] = '1'; }},
        {"name leading elsewhere", [](FleetbasePeriodEntry& e) { std::snprintf(e.DataFile, 21, "../../x.dat"); }},
        {"last analysed before the day", [](FleetbasePeriodEntry& e) { e.LastAnalysed = e.Start - 1; }},
        {"last analysed after closing", [](FleetbasePeriodEntry& e) { e.LastAnalysed = e.End + 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row, so that one row's damage cannot make the next row fail.
        FleetbasePeriodEntry entry = good;
        c.spoil(entry);
        EXPECT_FALSE(IsSoundPeriodEntry(entry));
    }
}

TEST(FleetbasePeriod, PeriodFileNamesAreEightLowerHexDigitsOfAMidnight) {
    uint32_t start = 0;
    EXPECT_TRUE(IsPeriodFileName("38616600.dat", &start));
    EXPECT_EQ(start, 945907200u);
    EXPECT_TRUE(IsPeriodFileName("38616600.roi", nullptr, true));
    // Among these, 38616600.roi fails because companion is not set, 3861660A for its upper-case
    // digit, and ffffffff because it is no midnight.
    for (const char* name : {"38616600.roi", "38616600.DAT", "3861660A.dat", "38616601.dat", "38616600.dat.bak",
                             "master.dat", "../38616600", "386166000.dat", "ffffffff.dat", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsPeriodFileName(name));
    }
}

TEST(FleetbasePeriod, EntriesForASpanStartWithItsFirstDayAndEndWithTheDayOfItsLast) {
    std::vector<FleetbasePeriodEntry> one = PeriodEntriesFor(Utc(2015, 5, 17, 10), Utc(2015, 5, 17, 23, 59, 59));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Start, Utc(2015, 5, 17));
    // The span ends exactly at midnight of 1 June. The record of 31 May ends one second earlier,
    // so a third record is needed.
    std::vector<FleetbasePeriodEntry> three = PeriodEntriesFor(Utc(2015, 5, 30, 22), Utc(2015, 6, 1));
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[2].Start, Utc(2015, 6, 1));
    EXPECT_EQ(PeriodEntriesFor(Utc(2015, 5, 17), Utc(2015, 5, 1)).size(), 1u) << "the first day is always there";
    // Starts one day before the last period and asks for more than exists: the loop must stop at
    // the cap instead of repeating the last day.
    std::vector<FleetbasePeriodEntry> last = PeriodEntriesFor(kLastPeriodStart - 86400, 0xFFFFFFFFu);
    ASSERT_EQ(last.size(), 2u) << "no day beyond the last one that fits";
    EXPECT_EQ(last[1].Start, kLastPeriodStart);
}

// The fixture's SetUp adds the month texts Jan to Dec that the labels are built from.
class PeriodLabelTest : public FleetbaseTest {};

TEST_F(PeriodLabelTest, TheLabelFollowsTheEnginesDateOrder) {
    struct Case {
        int16_t order;
        const char* label;
    } cases[] = {{0, "Dec/23/1999"}, {1, "23/Dec/1999"}, {2, "1999/Dec/23"}, {7, "Dec/23/1999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        // Changes a copy of the current settings, so only the date order differs between the rows.
        // Order 7 stands for values without a case of their own, which take the month-first form.
        DateSettings dates = engine.Dates();
        dates.DateOrder = c.order;
        engine.ReplaceDates(dates);
        EXPECT_EQ(PeriodLabel(945907200), c.label);
    }
}

}  // namespace fleetbase_period_test
}  // namespace
ZAN_NAMESPACE_END
