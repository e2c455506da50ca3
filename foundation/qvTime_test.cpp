/*
 * Checks conversion, comparison and formatting of times under zones that each test sets for
 * itself. The zone is process-wide state, so the fixture puts it back to UTC after every test.
 */
#include "foundation/qvTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zan {
namespace {

class QvTimeTest : public ::testing::Test {
protected:
    void SetZone(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    void TearDown() override { SetZone("UTC"); }
};

TEST_F(QvTimeTest, LocalWallClockValuesBecomeTrueTimes) {
    SetZone("EST5");  // five hours west, no daylight saving
    EXPECT_EQ(946684800 + 18000, qvTime(946684800, 0).Value());
    EXPECT_EQ(946684800, qvTime(946684800, 1).Value());

    SetZone("EST5EDT,M3.2.0,M11.1.0");
    // 2000-07-01 00:00: daylight saving is in force, so four hours.
    EXPECT_EQ(962409600 + 14400, qvTime(962409600, 0).Value());
    // After 2038 as well.
    EXPECT_EQ(2224713600 + 14400, qvTime(2224713600, 0).Value());
}

TEST_F(QvTimeTest, FieldsAreLocalAndComparisonsHoldAfter2038) {
    SetZone("UTC");
    qvTime before(2037, 12, 31, 23, 59, 59, 0);
    qvTime after(2040, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(2208988800, after.Value());
    EXPECT_TRUE(after > before);
    EXPECT_TRUE(before < after);
    EXPECT_FALSE(after < before);
    EXPECT_TRUE(after >= after);
    EXPECT_EQ(after.Value() - before.Value(), after.Difference(before).TotalSeconds());
    EXPECT_EQ(-after.Difference(before).TotalSeconds(), before.Difference(after).TotalSeconds());

    SetZone("EST5");
    // Midnight in a zone five hours west is 05:00 UTC, hence 18000 seconds more.
    EXPECT_EQ(946684800 + 18000, qvTime(2000, 1, 1, 0, 0, 0, 0).Value());
}

TEST_F(QvTimeTest, FormatAnswersTheEmptyTextOnFailure) {
    SetZone("EST5");
    qvTime t(2208988800, 1);  // 2040-01-01 00:00 UTC
    char out[32];
    EXPECT_STREQ("2040-01-01 00:00", t.FormatGmt("%Y-%m-%d %H:%M", out, sizeof out));
    EXPECT_STREQ("2039-12-31 19:00", t.Format("%Y-%m-%d %H:%M", out, sizeof out));
    // The old text "abc" shows that a failed call clears the buffer; "2040-01-01" needs 11 bytes
    // with its terminator.
    char small[4] = "abc";
    EXPECT_STREQ("", t.FormatGmt("%Y-%m-%d", small, sizeof small));  // does not fit
}

}  // namespace
}  // namespace zan
