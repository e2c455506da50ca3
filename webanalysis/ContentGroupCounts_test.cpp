/*
 * Checks the hits, visits and rows that made-up hits leave in TopContentGroups. The tests attach
 * groups to the fixture's context, send paths through Count and read the table back by group name.
 * Count calls ContentGroups_CountHit directly, so the success and method checks of
 * ContentGroupsStep play no part here.
 */
#include "webanalysis/ContentGroupCounts.h"

#include "webanalysis/AccumulatorTestSupport.h"
#include "analysis/NameTableItem.h"

ZAN_NAMESPACE_BEGIN
namespace {

class ContentGroupCountsTest : public AccumulatorTest {
protected:
    void SetUp() override {
        AccumulatorTest::SetUp();
        // Counting returns early while the table is not enabled, so the tests that expect rows
        // depend on this.
        Enable({TopContentGroups});
    }
    static ContentGroupProfile Group(const char* name, int32_t pageType, std::vector<std::string> matches) {
        ContentGroupProfile g;
        g.header.SetName(name);
        g.pageType = pageType;
        for (const std::string& m : matches) g.AddMatchString(m);
        return g;
    }
    int Count(const char* lowerPath, NameTableItem* visitor, uint32_t hitClass = REC_HIT) {
        TestHit hit;
        hit.URL("", lowerPath).Class(hitClass);
        // The record only points at the text, so a member holds it for the length of the call.
        lower = lowerPath;
        hit.record.lpszURLLowerPath = lower.data();
        return ContentGroups_CountHit(context.get(), context->templateTables.tables, &hit.record, visitor, 0);
    }
    std::string lower;
};

TEST_F(ContentGroupCountsTest, AHitCountsOncePerGroupAndAVisitOncePerVisit) {
    // "catalog item" needs both words in the URL, "sale" just one; either string is enough for the
    // group.
    ContentGroups_Attach(context.get(), {Group("Catalogue", kGroupEveryHit, {"catalog item", "sale"})});
    NameTableItem* visitor = NewVisitor();
    ASSERT_EQ(1, Count("/catalog/item-sale.html", visitor)) << "satisfies both match strings";
    EXPECT_EQ(1u, Hits(TopContentGroups, "Catalogue"));
    ASSERT_EQ(1, Count("/catalog/item2.html", visitor));
    ASSERT_EQ(1, Count("/catalog/index.html", visitor)) << "one word of the first string only";
    EXPECT_EQ(2u, Hits(TopContentGroups, "Catalogue"));
    EXPECT_EQ(1u, Visits(TopContentGroups, "Catalogue")) << "two hits of one visit: one visit";
    ASSERT_EQ(1, Count("/sale.html", NewVisitor()));
    EXPECT_EQ(2u, Visits(TopContentGroups, "Catalogue")) << "another visitor's visit";
}

TEST_F(ContentGroupCountsTest, ThePageTypeDecidesWhichHitsCount) {
    ContentGroups_Attach(context.get(), {Group("Pages", kGroupPages, {"shop"}), Group("Hits", kGroupEveryHitClass, {"shop"}),
                                         Group("All", kGroupEveryHit, {"shop"}), Group("None", 0, {"shop"})});
    NameTableItem* visitor = NewVisitor();
    // The gif has class REC_HIT, so Hits and All count it and Pages does not; the page that
    // follows counts in all three, giving 1, 2 and 2.
    ASSERT_EQ(1, Count("/shop/logo.gif", visitor));
    ASSERT_EQ(1, Count("/shop/index.html", visitor, REC_PAGE));
    EXPECT_EQ(1u, Hits(TopContentGroups, "Pages"));
    EXPECT_EQ(2u, Hits(TopContentGroups, "Hits"));
    EXPECT_EQ(2u, Hits(TopContentGroups, "All"));
    EXPECT_EQ(nullptr, Find(TopContentGroups, "None"));
    // Pages stands first in the group list but gets its row only at the second hit, after Hits and
    // All have theirs.
    EXPECT_EQ((std::vector<std::string>{"Hits", "All", "Pages"}), Names(TopContentGroups));
}

TEST_F(ContentGroupCountsTest, NothingIsCountedWithoutGroupsOrWhenTheTableIsNotWanted) {
    // The table is enabled here, so the missing groups alone stop the count.
    ASSERT_EQ(1, Count("/shop/index.html", NewVisitor()));
    ContentGroups_Attach(context.get(), {Group("All", kGroupEveryHit, {"shop"})});
    TheReportTableDescriptors()[TopContentGroups].enabled = 0;
    ASSERT_EQ(1, Count("/shop/index.html", NewVisitor()));
    EXPECT_TRUE(Names(TopContentGroups).empty());
    EXPECT_EQ(1, TheReportTableDescriptors()[TopContentGroups].empty);
}

}  // namespace
ZAN_NAMESPACE_END
