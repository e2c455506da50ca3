#include "analysis/DayRecord.h"

#include <gtest/gtest.h>

#include <cstring>

#include "zanthor/AnalyzeResult.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace day_record_test {

constexpr uint32_t kMonday = 1709510400;  // 2024-03-04 00:00:00 UTC

// A day text as a caller might leave it: the text, its end, then bytes
// left over from whatever the buffer held before.
void DirtyText(char (&out)[kDayTextSize], const char* text) {
    std::memset(out, 'x', kDayTextSize);
    std::memcpy(out, text, std::strlen(text) + 1);
}

bool ZeroAfterText(const char (&field)[kDayTextSize]) {
    for (size_t i = std::strlen(field); i < kDayTextSize; ++i) {
        if (field[i] != '\0') return false;
    }
    return true;
}

TEST(DayRecord, StoredDayTextsHoldNothingAfterTheirEnd) {
    TemplateTables tables;
    char text[kDayTextSize];
    DirtyText(text, "Mon 04 Mar 2024");
    TemplateTables_AdvanceDay(&tables, text, kMonday);
    tables.dayHits = 5;
    tables.dayVisits = 2;
    DirtyText(text, "Tue 05 Mar 2024");
    TemplateTables_AdvanceDay(&tables, text, kMonday + 86400);

    EXPECT_STREQ(tables.dayText, "Tue 05 Mar 2024");
    EXPECT_STREQ(tables.label1, "Mon 04 Mar 2024");
    EXPECT_STREQ(tables.label4, "Mon 04 Mar 2024");
    for (const auto* field : {&tables.dayText, &tables.label1, &tables.label2, &tables.label3, &tables.label4}) {
        EXPECT_TRUE(ZeroAfterText(*field)) << *field;
    }
}

TEST(DayRecord, AFullFieldIsCutToItsLastByte) {
    TemplateTables tables;
    char text[kDayTextSize];
    std::memset(text, 'd', kDayTextSize);  // no end at all
    TemplateTables_AdvanceDay(&tables, text, kMonday);
    EXPECT_EQ(std::strlen(tables.dayText), kDayTextSize - 1);
}

// The exported record: counts and extremes as kept, a full day text cut to
// its field, a day without hits still at ZAN_DAY_NONE, and nothing of an
// earlier record left in the caller's buffer (the web engine's visit times
// are added by its export).
TEST(DayRecord, TheExportedRecordIsTheBlocksDayRecord) {
    TemplateTables tables;
    tables.dayCount = 3;
    tables.weekdayCount = 2;
    tables.weekendCount = 1;
    tables.weekdayHits = 40;
    tables.weekdayVisits = 7;
    tables.weekendHits = 9;
    tables.weekendVisits = 4;
    std::memset(tables.label1, 'd', kDayTextSize);  // no end at all
    tables.maxValue1 = 30;
    std::strcpy(tables.label3, "Tue 05 Mar 2024");
    tables.maxValue2 = 5;
    ZanDayRecord out;
    std::memset(&out, 0x5A, sizeof out);
    TemplateTables_CopyDayRecord(tables, &out);

    EXPECT_EQ(out.DayCount, 3u);
    EXPECT_EQ(out.WeekdayCount, 2u);
    EXPECT_EQ(out.WeekendCount, 1u);
    EXPECT_EQ(out.WeekdayHits, 40u);
    EXPECT_EQ(out.WeekdayVisits, 7u);
    EXPECT_EQ(out.WeekendHits, 9u);
    EXPECT_EQ(out.WeekendVisits, 4u);
    EXPECT_EQ(out.TimedVisits, 0u);
    EXPECT_EQ(out.VisitSeconds, 0u);
    EXPECT_EQ(std::strlen(out.MostHitsDay), size_t{ZAN_DAY_TEXT_SIZE - 1});
    EXPECT_EQ(out.MostHits, 30u);
    EXPECT_STREQ(out.FewestHitsDay, "");
    EXPECT_EQ(out.FewestHits, ZAN_DAY_NONE);
    EXPECT_STREQ(out.MostVisitsDay, "Tue 05 Mar 2024");
    EXPECT_EQ(out.MostVisits, 5u);
    EXPECT_EQ(out.FewestVisits, ZAN_DAY_NONE);
}

}  // namespace day_record_test
}  // namespace
ZAN_NAMESPACE_END
