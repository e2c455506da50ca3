/*
 * Checks the visit histogram against small tables built by hand. The fixture allocates a set of
 * report tables, visitors are added as rows, and a refresh turns them into bins that are compared
 * with the expected ones. The bins live in the engine and outlast the fixture's tables, so a test
 * refreshes before it reads them. The bar labels need no tables and are tested without the
 * fixture.
 */
#include "webreport/VisitHistogram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/ReportTableDescriptors.h"

ZAN_NAMESPACE_BEGIN
namespace {

// A run's tables with one VisitorTracking row per visit count given.
class VisitHistogramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(1, TemplateTables_AllocTables(&totals)); }
    void TearDown() override { TemplateTables_FreeTables(&totals, nullptr, false); }
    void AddVisitors(const std::vector<uint32_t>& visits) {
        SummaryTable* table = &totals.tables[VisitorTracking];
        for (uint32_t v : visits) {
            // The name continues from the rows already there, so a second call adds visitors; a
            // repeated name would find the earlier row and overwrite its visits.
            std::string name = "10.0.0." + std::to_string(table->count + 1);
            uint32_t found = SummaryTable_FindOrAddName(table, name.c_str());
            ASSERT_NE(0u, found);
            // The number found counts from 1, with 0 for failure, hence the - 1 for the index.
            table->items[found - 1]->visits = v;
        }
    }
    std::vector<uint32_t> Bins() {
        std::vector<uint32_t> bins;
        for (uint32_t n = 0; n < kVisitHistogramBins; ++n) bins.push_back(VisitHistogram_Bin(n));
        return bins;
    }
    TemplateTables totals;
};

TEST_F(VisitHistogramTest, BinsAndCountsOfTheVisitors) {
    struct Case {
        const char* what;
        std::vector<uint32_t> visits;
        std::vector<uint32_t> bins;
        uint32_t unique, oneTime, multiTime;
    };
    const Case cases[] = {
        {"1, 1, 2 and 12 visits", {1, 1, 2, 12}, {2, 1, 0, 0, 0, 0, 0, 0, 0, 1}, 4, 2, 2},
        // A visitor whose visits were never counted is a visitor, in no bin.
        {"and one with none", {1, 1, 2, 12, 0}, {2, 1, 0, 0, 0, 0, 0, 0, 0, 1}, 5, 2, 2},
        {"9 and 10 visits", {9, 10, 3}, {0, 0, 1, 0, 0, 0, 0, 0, 1, 1}, 3, 0, 3},
        {"no visitors", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with empty tables, otherwise the visitors of the cases before would be
        // counted too. The fixture's own TearDown frees the set of the last case.
        TearDown();
        SetUp();
        AddVisitors(c.visits);
        VisitHistogram_Refresh(&totals);
        EXPECT_EQ(c.bins, Bins());
        EXPECT_EQ(c.unique, VisitorCount(&totals));
        EXPECT_EQ(c.oneTime, OneTimeVisitorCount(&totals));
        EXPECT_EQ(c.multiTime, MultiTimeVisitorCount(&totals));
    }
}

TEST_F(VisitHistogramTest, TheBinsStayUntilTheNextRefresh) {
    AddVisitors({1, 1, 2, 12});
    VisitHistogram_Refresh(&totals);
    EXPECT_EQ(0u, VisitHistogram_Bin(10));  // past the last bin
    // A third visitor with one visit: the table now holds three, while the bin still says two.
    AddVisitors({1});
    EXPECT_EQ(2u, VisitHistogram_Bin(0));  // not recounted yet
    EXPECT_EQ(3u, OneTimeVisitorCount(&totals));  // the counts read the table itself
    VisitHistogram_Refresh(&totals);
    EXPECT_EQ(3u, VisitHistogram_Bin(0));
    VisitHistogram_Refresh(nullptr);  // no tables: every bin 0
    EXPECT_EQ(0u, VisitHistogram_Bin(0));
    EXPECT_EQ(0u, VisitorCount(nullptr));
}

TEST(VisitCountLabel, LabelsOfTheBars) {
    struct Case {
        uint32_t n;
        const char* label;
    };
    const Case cases[] = {{0, "1 visit"}, {1, "2 visits"}, {8, "9 visits"}, {9, "10 or more visits"}, {10, "11 or more visits"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        char out[32] = "junk";
        VisitCountLabel(out, sizeof out, c.n);
        EXPECT_STREQ(c.label, out);
    }
    // Four bytes leave room for three characters and the terminating zero, so "10 or more visits"
    // is cut after the space.
    char small[4];
    VisitCountLabel(small, sizeof small, 9);
    EXPECT_STREQ("10 ", small);
}

}  // namespace
ZAN_NAMESPACE_END
