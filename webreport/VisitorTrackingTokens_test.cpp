// The VisitorTracking words: the threshold that recounts the visit
// histogram, and the histogram's bins as counts and percentages.
#include "webreport/VisitorTrackingTokens.h"

#include <gtest/gtest.h>

#include <string>

#include "webreport/TableSection.h"
#include "webreport/TokenRunFixture.h"
#include "webreport/VisitHistogram.h"

ZAN_NAMESPACE_BEGIN
namespace {

class VisitorTrackingTokensTest : public TokenRunFixture {
protected:
    void SetUp() override {
        TokenRunFixture::SetUp();
    }
    // Visitors with these visit counts.
    void Visitors(std::initializer_list<uint32_t> visits) {
        for (uint32_t v : visits) AddRow(VisitorTracking, ("10.0.0." + std::to_string(++visitors)).c_str(), v, v);
    }
    int visitors = 0;
};

TEST_F(VisitorTrackingTokensTest, BinsOfVisitorsWithOneOneTwoAndTwelveVisits) {
    Visitors({1, 1, 2, 12});
    EXPECT_EQ("no", Ask("VisitorTrackingThreshold"));
    struct Case {
        const char* token;
        const char* answer;
    } cases[] = {
        {"VisitorTrackingUsers1", "2"},
        {"VisitorTrackingUsers2", "1"},
        {"VisitorTrackingUsers3", "0"},
        {"VisitorTrackingUsers10", "1"},   // ten visits or more
        {"VisitorTrackingUsers11", ""},
        {"VisitorTrackingUsers0", ""},
        {"VisitorTrackingUsers", ""},      // the Users column of the table section is never reached
        {"VisitorTrackingUsers99999999999999999999", ""},
        {"VisitorTrackingUsers2x", "1"},   // the number ends at the first other character
        {"visitortrackingusers01", "2"},
        {"VisitorTrackingUsersPercent1", "50%"},
        {"VisitorTrackingUsersPercent2", "25%"},
        {"VisitorTrackingUsersPercent10", "25%"},
        {"VisitorTrackingUsersPercent4", "0%"},
        {"VisitorTrackingUsersPercent11", ""},
        {"VisitorTrackingUsersPercent", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(c.answer, Ask(c.token));
    }
}

TEST_F(VisitorTrackingTokensTest, OnlyTheThresholdRecountsTheHistogram) {
    Visitors({1, 1, 2, 12});
    Ask("VisitorTrackingThreshold");
    Visitors({3, 3, 3});
    EXPECT_EQ("2", Ask("VisitorTrackingUsers1"));  // the counts of the last threshold
    EXPECT_EQ("0", Ask("VisitorTrackingUsers3"));
    TheReportTableDescriptors()[VisitorTracking].full = 1;
    EXPECT_EQ("yes", Ask("VisitorTrackingThreshold"));
    EXPECT_EQ("3", Ask("VisitorTrackingUsers3"));
    EXPECT_EQ("42.85%", Ask("VisitorTrackingUsersPercent3"));
}

TEST_F(VisitorTrackingTokensTest, OtherWordsAreTheTableSection) {
    Visitors({1, 4});
    EXPECT_EQ("10.0.0.2", Ask("VisitorTrackingDesc", 1));
    EXPECT_EQ("4", Ask("VisitorTrackingHits", 1));
    EXPECT_EQ("", Ask("VisitorTrackingDesc", 2));
    EXPECT_EQ("VisitorTracking", Ask("VisitorTrackingDebugTableName"));
}

TEST_F(VisitorTrackingTokensTest, NoVisitors) {
    // Every bin 0, and 0% of none.
    EXPECT_EQ("no", Ask("VisitorTrackingThreshold"));
    EXPECT_EQ("0", Ask("VisitorTrackingUsers1"));
    EXPECT_EQ("0%", Ask("VisitorTrackingUsersPercent1"));
}

}  // namespace
ZAN_NAMESPACE_END
