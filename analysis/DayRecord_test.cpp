#include "analysis/DayRecord.h"

#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace day_record_test
}  // namespace
ZAN_NAMESPACE_END
