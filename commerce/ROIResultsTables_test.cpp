/*
 * Checks the campaign and referrer results tables, and the block allocator behind their cells, on
 * a tiny shop whose figures can be worked out by hand. Most table tests take the same path: a Shop
 * fixture builds a table that keeps pointing into it, AddVisitor counts visits, Complete derives
 * the figures, and then rows, metrics, range sums or sort orders are compared. Figures such as
 * visits and values are valid only after Complete, while raw counters can be read straight after
 * AddVisitor or a merge. Merge and remap tests build a second table or profile list whose order
 * differs, so that matching by position would fail.
 */
#include "commerce/ROIResultsTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

ZAN_NAMESPACE_BEGIN
namespace {
namespace roi_results_tables_test {

constexpr int64_t kDay = 86400;
constexpr int64_t kStart = 1000000000;  // the analysed range starts here

// Equal n gives an equal ID, so separate Shop instances describe the same products and campaigns
// to a merge, which matches by ProfileID. A new profile needs an n not used below: 10, 20, 30, 40,
// 41 and 99 are taken.
uint64_t Id(uint16_t n) { return qvProfileHeader::MakeID(0x5F000000, n, 0); }

// The rank is the level number passed to AddVisitor, not the place in the profile's level list:
// shoes have two levels but are counted at 0 and 2.
qvROILevel Level(int32_t rank, double value) {
    qvROILevel level;
    level.Rank = rank;
    level.Value = qvMoney(value);
    return level;
}

// Shoes (levels of ranks 0 and 2, worth 1 and 25), socks (rank 1, worth 2),
// both in the category clothing; two campaigns.
struct Shop {
    // The shoes come first although their ID is the larger one, so position order and ID order
    // disagree and a mix-up of the two shows in the results.
    Shop() {
        products.resize(2);
        products[0].Header().SetID(Id(20));
        products[0].Header().SetName("Shoes");
        products[0].Levels.push_back(Level(0, 1));
        products[0].Levels.push_back(Level(2, 25));
        products[1].Header().SetID(Id(10));
        products[1].Header().SetName("Socks");
        products[1].Levels.push_back(Level(1, 2));
        categories.resize(1);
        categories[0].Header().SetID(Id(30));
        // Members are named by product ID; the category cells of a completed row hold product
        // positions instead, as the sorting test at the end shows.
        categories[0].Members = {Id(10), Id(20)};
        campaigns.resize(2);
        for (size_t i = 0; i < campaigns.size(); ++i) {
            campaigns[i].Header().SetID(Id(static_cast<uint16_t>(40 + i)));
            campaigns[i].Header().SetName(i == 0 ? "Spring" : "Summer");
            campaigns[i].StartTime = qvTime(kStart, 1);
            // The period equals the default range of CampaignTable, so unless a test moves it the
            // whole cost of 100 falls inside the range.
            campaigns[i].EndTime = qvTime(kStart + 10 * kDay, 1);
            campaigns[i].Cost = qvMoney(100);
        }
    }
    // The returned table points into products and campaigns. The Shop must outlive it, and neither
    // vector may be resized after the call; changing a profile in place is fine and is seen by the
    // next Metrics call.
    qvROIAdCampaignResults CampaignTable(int64_t from = kStart, int64_t to = kStart + 10 * kDay) const {
        qvROIAdCampaignResults table;
        table.Build(32, products, campaigns, qvMoney(2.5), from, to);
        return table;
    }
    qvROIReferrerResults ReferrerTable() const {
        qvROIReferrerResults table;
        table.Build(32, products, qvMoney(2.5));
        return table;
    }
    std::vector<qvROIProductProfile> products;
    std::vector<qvROICategoryProfile> categories;
    std::vector<qvROIAdCampaignProfile> campaigns;
};

// One visitor credited to two products counts as two qualified visits, which is why the totals
// below exceed the number of people described.
TEST(ROIResults, VisitsAreCountedPerProductLevelAndNonQualified) {
    Shop shop;
    qvROIAdCampaignResults table = shop.CampaignTable();
    // A visitor credited to two products, and three non-qualified visitors.
    EXPECT_TRUE(table.AddVisitor(0, 0, 2, 0));
    EXPECT_TRUE(table.AddVisitor(0, 1, 1, 0));
    // Product -1 marks a non-qualified visit. Slot 1 gets two and slot 3 one, worth 2.5 each.
    for (uint32_t slot : {1u, 1u, 3u}) EXPECT_TRUE(table.AddVisitor(slot, -1, 0, 0));
    EXPECT_TRUE(table.AddVisitor(4, 0, 0, -1));
    // Not counted: a campaign, product, level or slot the table lacks.
    EXPECT_FALSE(table.AddVisitor(0, 0, 0, 2));
    // Only -1 means no campaign; -2 becomes 4294967294 as an unsigned index and fails the row
    // bound.
    EXPECT_FALSE(table.AddVisitor(0, 0, 0, -2));
    EXPECT_FALSE(table.AddVisitor(0, 2, 0, 0));
    EXPECT_FALSE(table.AddVisitor(0, 0, 3, 0));
    // Slots run from 0 to 31, so 32 is the first one refused.
    EXPECT_FALSE(table.AddVisitor(32, 0, 0, 0));
    table.Complete(shop.categories);

    const qvROIResultsRow& spring = table.Rows[0];
    EXPECT_EQ(1, spring.ProductCells[0].Visits);
    EXPECT_EQ(25, spring.ProductCells[0].Value.Amount());
    EXPECT_EQ(1, spring.ProductCells[1].Visits);
    EXPECT_EQ(2, spring.QualifiedVisits());
    EXPECT_EQ(3u, spring.NonQualifiedVisits());
    EXPECT_EQ(7.5, spring.NonQualifiedValue.Amount());
    EXPECT_EQ(5, spring.Visits);
    // Qualified 25 + 2 = 27, non-qualified 3 x 2.5 = 7.5, together 34.5.
    EXPECT_EQ(27 + 7.5, spring.Value.Amount());
    EXPECT_EQ(1, spring.LevelVisits[1]);
    EXPECT_EQ(25, spring.LevelValue[2].Amount());
    // Slot 0 holds the two product credits; slot 1 holds two non-qualified visits, hence 2 x 2.5 =
    // 5 on the next line.
    EXPECT_EQ(2u, spring.VisitsAt(0));
    EXPECT_EQ(5.0, spring.ValueAt(1).Amount());
    // A slot out of range answers with all bits set rather than 0, so a caller that sums slots has
    // to stay below 32.
    EXPECT_EQ(0xFFFFFFFFu, spring.VisitsAt(32));
    ASSERT_EQ(1u, spring.CategoryCells.size());
    // The clothing cell gathers both products: one visit of shoes and one of socks, 25 + 2 = 27.
    EXPECT_EQ(2, spring.CategoryCells[0].Visits);
    EXPECT_EQ(27, spring.CategoryCells[0].Value.Amount());

    EXPECT_EQ(0, table.Rows[1].Visits);
    EXPECT_EQ(1, table.NoCampaignRow.Visits);
    EXPECT_EQ(6, table.TotalRow.Visits);
    // Spring's 34.5 plus the single no-campaign visit of shoes at level 0, worth 1, makes 35.5.
    EXPECT_EQ(28 + 7.5, table.TotalRow.Value.Amount());
    EXPECT_EQ(3, table.TotalRow.QualifiedVisits());
}

// Complete has to start its derived figures afresh each time; adding to those of the first run
// would double them.
TEST(ROIResults, CompletingAgainGivesTheSameFigures) {
    Shop shop;
    qvROIAdCampaignResults table = shop.CampaignTable();
    table.AddVisitor(0, 0, 0, 0);
    table.AddVisitor(0, -1, 0, 1);
    table.Complete(shop.categories);
    // A copy, because the second Complete writes into the same total row; a reference would
    // compare the row with itself.
    const qvROIResultsRow first = table.TotalRow;
    table.Complete(shop.categories);
    EXPECT_EQ(first.Visits, table.TotalRow.Visits);
    EXPECT_EQ(first.Value.Amount(), table.TotalRow.Value.Amount());
    EXPECT_EQ(first.QualifiedVisits(), table.TotalRow.QualifiedVisits());
    EXPECT_EQ(1, table.Rows[0].QualifiedVisits());
    // AllProducts is itself a sum over the product cells, so a run that did not reset it would
    // show 2 here, and appended category cells would show as a size of 2 on the next line.
    EXPECT_EQ(1u, table.Rows[0].AllProducts.Levels[0].Total());
    EXPECT_EQ(1u, table.Rows[0].CategoryCells.size());
    EXPECT_EQ(1, table.Rows[0].CategoryCells[0].Visits);
    EXPECT_EQ(first.LevelVisits[0], table.TotalRow.LevelVisits[0]);
}

// The cost counted is the share of the campaign period that lies in the range, and the projection
// factor is remaining time over active time.
TEST(ROIResults, CampaignMetricsFollowThePeriodAndTheRange) {
    struct Case {
        const char* name;
        // Starts are absolute seconds and lengths are whole days; the end is set one second before
        // the full length.
        int64_t campaignStart, campaignDays;
        int64_t rangeFrom, rangeDays;
        double cost;
        int value1s;  // visits at level 0 (worth 1 each)
        double expectCost, expectDaysActive, expectDaysRemaining;
        float expectFactor;
    };
    // The second case overlaps on 4 of 10 days, so 1000 gives 400. The third has 2 days active and
    // 3 to come, so 100 gives 40 and the factor is 3 / 2 = 1.5. The 1.0 / kDay terms are the
    // missing last second.
    const Case cases[] = {
        {"wholly inside the range", kStart + kDay, 2, kStart, 10, 100, 0, 100, 2 - 1.0 / kDay, 0, 0},
        {"4 of 10 days in the range", kStart - 6 * kDay, 10, kStart, 10, 1000, 0, 400, 4 - 1.0 / kDay, 0, 0},
        {"ends after the range", kStart, 5, kStart, 2, 100, 0, 40, 2, 3 - 1.0 / kDay, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shop shop;
        shop.campaigns[0].StartTime = qvTime(c.campaignStart, 1);
        shop.campaigns[0].EndTime = qvTime(c.campaignStart + c.campaignDays * kDay - 1, 1);
        shop.campaigns[0].Cost = qvMoney(c.cost);
        qvROIAdCampaignResults table = shop.CampaignTable(c.rangeFrom, c.rangeFrom + c.rangeDays * kDay);
        table.Complete(shop.categories);
        const qvROICampaignMetrics m = table.Metrics(table.Rows[0]);
        // The missing second shifts the share slightly, for example 345599 / 863999 instead of 4 /
        // 10, so the cost is compared with a relative tolerance.
        EXPECT_NEAR(c.expectCost, m.Cost.Amount(), c.expectCost * 1e-5);
        EXPECT_NEAR(c.expectDaysActive, m.DaysActive, 1e-9);
        EXPECT_NEAR(c.expectDaysRemaining, m.DaysRemaining, 1e-9);
        EXPECT_NEAR(c.expectFactor, m.ProjectionFactor, 1e-4);
    }
}

TEST(ROIResults, ProjectionsTruncateAndRatiosAreZeroWithoutADivisor) {
    Shop shop;
    // Five days, two of them in the range: factor 3 / 2.
    shop.campaigns[0].StartTime = qvTime(kStart, 1);
    shop.campaigns[0].EndTime = qvTime(kStart + 5 * kDay, 1);
    shop.campaigns[0].Cost = qvMoney(100);
    shop.campaigns[1].Cost = qvMoney(0);
    qvROIAdCampaignResults table = shop.CampaignTable(kStart, kStart + 2 * kDay);
    for (int i = 0; i < 7; ++i) table.AddVisitor(static_cast<uint32_t>(i), -1, 0, 0);
    // Set before Complete, which derives the values from it; otherwise the seven non-qualified
    // visits would add 17.5 and the row would not be worth exactly 150.
    table.Rows[0].NonQualifiedVisitorValue = qvMoney(0);
    for (int i = 0; i < 6; ++i) table.AddVisitor(static_cast<uint32_t>(i), 0, 2, 0);  // 6 x 25 = 150
    table.Complete(shop.categories);
    const qvROICampaignMetrics m = table.Metrics(table.Rows[0]);
    // The cost share 2/5 is single precision: a little more than 40.
    ASSERT_NEAR(40, m.Cost.Amount(), 1e-5);
    EXPECT_FLOAT_EQ(1.5f, m.ProjectionFactor);
    EXPECT_EQ(13, table.Rows[0].Visits);
    // Projected counts drop the fraction and are not rounded; 13 x 1.5 and 7 x 1.5 both end in .5,
    // so rounding up would give 20 and 11.
    EXPECT_EQ(19, m.ProjectedVisits) << "13 x 1.5 = 19.5";
    EXPECT_EQ(10, m.ProjectedNonQualifiedVisits) << "7 x 1.5 = 10.5";
    EXPECT_EQ(9, m.ProjectedQualifiedVisits);
    EXPECT_NEAR(110, m.Roi.Amount(), 1e-5);
    // Return is value less cost, 150 - 40 = 110, and the percentage is taken of the cost: 110 / 40
    // = 275 %.
    EXPECT_NEAR(275.0f, m.RoiPercent, 1e-3);
    EXPECT_NEAR(20, m.CostPerDay.Amount(), 1e-5);
    // Per-day figures divide by the 2 active days, not by the 5 days of the campaign: 110 / 2 =
    // 55, and 150 / 2 = 75 for the value.
    EXPECT_NEAR(55, m.RoiPerDay.Amount(), 1e-5);
    EXPECT_EQ(75, m.ValuePerDay.Amount());
    EXPECT_NEAR(40.0 / 6, m.CostPerQualifiedVisit.Amount(), 1e-5);
    EXPECT_NEAR(40.0 / 7, m.CostPerNonQualifiedVisit.Amount(), 1e-5);
    EXPECT_NEAR(150.0 / 13 - 40.0 / 13, m.RoiPerVisit.Amount(), 1e-5);

    // Value 150 against cost 100 is 50 %; cost 0 gives 0, as does every
    // ratio of a row without visits or active days.
    qvROIResultsRow row = table.Rows[0];
    // The copied row still points to this profile, and Metrics reads it at each call, so the new
    // period and cost take effect without another Complete. The campaign now ends with the range
    // and costs its full 100.
    shop.campaigns[0].EndTime = qvTime(kStart + 2 * kDay, 1);
    shop.campaigns[0].Cost = qvMoney(100);
    EXPECT_FLOAT_EQ(50.0f, table.Metrics(row).RoiPercent);
    // Summer has neither cost nor visits, so each ratio below has a divisor of 0.
    const qvROICampaignMetrics none = table.Metrics(table.Rows[1]);
    EXPECT_EQ(0, none.RoiPercent);
    EXPECT_EQ(0, none.ValuePerVisit.Amount());
    EXPECT_EQ(0, none.CostPerVisit.Amount());
    EXPECT_EQ(0, none.CostPerQualifiedVisit.Amount());
    EXPECT_EQ(0, none.CostPerNonQualifiedVisit.Amount());
    const qvROICampaignMetrics total = table.Metrics(table.TotalRow);
    EXPECT_EQ(0, total.RoiPerDay.Amount()) << "the total row has no period of its own";
    EXPECT_EQ(0, total.ProjectionFactor);
}

// The total row has no campaign to take a period from, so its cost figures must be collected from
// the campaign rows.
TEST(ROIResults, TheTotalRowCostsWhatItsCampaignsCost) {
    // Spring costs 100 and lies wholly in the range, Summer 300 of which 2
    // of its 10 days lie in it (60); the no-campaign row costs nothing.
    // Spring: 2 visits of shoes at level 2 (50); no campaign: 1 of socks
    // (2) and 2 non-qualified (2 x 2.5).
    Shop shop;
    shop.campaigns[0].StartTime = qvTime(kStart + kDay, 1);
    shop.campaigns[0].EndTime = qvTime(kStart + 3 * kDay, 1);
    shop.campaigns[1].StartTime = qvTime(kStart + 8 * kDay, 1);
    // The range ends on day 10, so days 8 to 10 are active: 300 x 2 / 10 = 60, or 30 a day.
    shop.campaigns[1].EndTime = qvTime(kStart + 18 * kDay, 1);
    shop.campaigns[1].Cost = qvMoney(300);
    qvROIAdCampaignResults table = shop.CampaignTable();
    table.AddVisitor(0, 0, 2, 0);
    table.AddVisitor(1, 0, 2, 0);
    table.AddVisitor(0, 1, 1, -1);
    table.AddVisitor(2, -1, 0, -1);
    table.AddVisitor(3, -1, 0, -1);
    table.Complete(shop.categories);
    ASSERT_EQ(5, table.TotalRow.Visits);
    // 50 for the shoes, 2 for the socks and 2 x 2.5 = 5 for the non-qualified visits.
    ASSERT_EQ(57, table.TotalRow.Value.Amount());

    const qvROICampaignMetrics spring = table.Metrics(table.Rows[0]);
    const qvROICampaignMetrics summer = table.Metrics(table.Rows[1]);
    const double cost = spring.Cost.Amount() + summer.Cost.Amount();
    ASSERT_NEAR(160, cost, 1e-3);
    const qvROICampaignMetrics total = table.Metrics(table.TotalRow);
    // Exact equality is intended: the total adds the very amounts the two rows report, so no
    // tolerance is needed.
    EXPECT_EQ(cost, total.Cost.Amount());
    EXPECT_EQ(spring.CostPerDay.Amount() + summer.CostPerDay.Amount(), total.CostPerDay.Amount());
    EXPECT_NEAR(80, total.CostPerDay.Amount(), 1e-3) << "50 a day and 30 a day";
    EXPECT_EQ(57 - cost, total.Roi.Amount());
    EXPECT_FLOAT_EQ(static_cast<float>((57 - cost) / cost * 100), total.RoiPercent);
    // The divisors are visits of the whole table, including those without a campaign: about 160
    // over 5 visits, 3 qualified and 2 non-qualified.
    EXPECT_EQ(cost / 5, total.CostPerVisit.Amount());
    EXPECT_EQ(cost / 3, total.CostPerQualifiedVisit.Amount());
    EXPECT_EQ(cost / 2, total.CostPerNonQualifiedVisit.Amount());
    EXPECT_NEAR((57 - cost) / 5, total.RoiPerVisit.Amount(), 1e-9);

    const qvROICampaignMetrics none = table.Metrics(table.NoCampaignRow);
    EXPECT_EQ(0, none.Cost.Amount());
    EXPECT_EQ(0, none.RoiPercent);
    // A copy of the total row is just a row without a campaign.
    const qvROIResultsRow copy = table.TotalRow;
    EXPECT_EQ(0, table.Metrics(copy).Cost.Amount());
}

TEST(ROIResults, RoiPercentOfACompletedRowIsExactAndZeroWithoutCost) {
    // Six visits of shoes at level 2 are worth 150; the campaign lies wholly
    // inside the range, so its cost in the range is its whole cost.
    struct Case {
        double cost;
        float roiPercent;
    };
    // Two cases expect 0 for different reasons: cost 0 has no divisor, while cost 150 equals the
    // value and breaks even. Cost 300 gives (150 - 300) / 300 = -50 %.
    for (const Case& c : {Case{100, 50.0f}, Case{0, 0.0f}, Case{300, -50.0f}, Case{150, 0.0f}}) {
        SCOPED_TRACE(c.cost);
        Shop shop;
        shop.campaigns[0].StartTime = qvTime(kStart + kDay, 1);
        shop.campaigns[0].EndTime = qvTime(kStart + 3 * kDay, 1);
        shop.campaigns[0].Cost = qvMoney(c.cost);
        qvROIAdCampaignResults table = shop.CampaignTable();
        for (uint32_t slot = 0; slot < 6; ++slot) ASSERT_TRUE(table.AddVisitor(slot, 0, 2, 0));
        table.Complete(shop.categories);
        ASSERT_EQ(150, table.Rows[0].Value.Amount());
        const qvROICampaignMetrics m = table.Metrics(table.Rows[0]);
        EXPECT_EQ(c.cost, m.Cost.Amount());
        EXPECT_EQ(c.roiPercent, m.RoiPercent);
        // The range of that one row agrees; with the second campaign (same
        // cost, no visits) the summed parts give (150 - 2 cost) / 2 cost.
        ASSERT_TRUE(table.SortRows(ROIRowKey::kValue));
        // Sorting by value has put Spring, worth 150, at display position 0, so a count of 1
        // covers exactly that row and a count of 2 adds Summer.
        qvROIRangeSums one, both;
        ASSERT_TRUE(table.SumRange(1, &one));
        EXPECT_EQ(c.roiPercent, one.RoiPercent);
        // Done only after the one-row sum; the next SumRange picks the cost up from the profile.
        // With cost 100 the pair gives (150 - 200) / 200 = -25 %.
        shop.campaigns[1].Cost = qvMoney(c.cost);
        ASSERT_TRUE(table.SumRange(2, &both));
        EXPECT_EQ(c.cost == 0 ? 0.0f : static_cast<float>((150 - 2 * c.cost) / (2 * c.cost) * 100), both.RoiPercent);
    }
}

// Averaging the rows' ratios would give another answer: Spring's -75 % and Summer's -83 % average
// -79 %, while the summed parts give (76 - 400) / 400 = -81 %.
TEST(ROIResults, RangeSumsAreFormedFromSummedParts) {
    Shop shop;
    shop.campaigns[1].Cost = qvMoney(300);
    qvROIAdCampaignResults table = shop.CampaignTable();
    table.AddVisitor(0, 0, 2, 0);  // 25
    table.AddVisitor(0, 0, 2, 1);  // 25
    table.AddVisitor(0, 0, 2, 1);  // 25
    table.AddVisitor(0, 0, 0, 1);  // 1
    table.Complete(shop.categories);
    qvROIRangeSums sums;
    ASSERT_TRUE(table.SumRange(2, &sums));
    EXPECT_EQ(4, sums.Visits);
    EXPECT_EQ(76, sums.Value.Amount());
    EXPECT_EQ(400, sums.Cost.Amount());
    EXPECT_FLOAT_EQ(static_cast<float>((76.0 - 400.0) / 400.0 * 100.0), sums.RoiPercent);
    EXPECT_EQ(100, sums.CostPerVisit.Amount());
    EXPECT_EQ(19, sums.ValuePerVisit.Amount());
    EXPECT_EQ((76.0 - 400.0) / 4, sums.RoiPerVisit.Amount());
    EXPECT_EQ(19, sums.AvgVisitorValue.Amount());
    EXPECT_EQ(0, sums.CostPerNonQualifiedVisit.Amount()) << "no non-qualified visit";
    EXPECT_EQ(76 - 400, sums.Roi.Amount());

    // The same sums object is passed again, so this also shows that SumRange replaces old contents
    // instead of adding to them.
    ASSERT_TRUE(table.SumRange(0, &sums));
    EXPECT_EQ(0, sums.RoiPercent);
    EXPECT_EQ(0, sums.CostPerVisit.Amount());
    // The table has two display rows; the no-campaign row is not one of them, so a count of 3 is
    // refused.
    EXPECT_FALSE(table.SumRange(3, &sums));
}

TEST(ROIResults, ACampaignIncrementAddsThroughTheSlotMap) {
    Shop shop;
    qvROIAdCampaignResults stored = shop.CampaignTable();
    // The increment knows the products in the other order and a campaign
    // the stored table lacks.
    Shop later;
    // Position 0 is socks and position 1 shoes in the increment, the reverse of the stored table.
    std::swap(later.products[0], later.products[1]);
    later.campaigns.push_back(later.campaigns[0]);
    // Without its own ID the copy would still match Spring, and its visit would be merged there.
    // The list is changed before the table is built because the table points into it.
    later.campaigns[2].Header().SetID(Id(99));
    qvROIAdCampaignResults increment = later.CampaignTable();
    increment.AddVisitor(0, 1, 2, 0);   // shoes, in the increment's second cell
    increment.AddVisitor(0, 0, 1, 1);   // socks
    increment.AddVisitor(0, -1, 0, -1);
    increment.AddVisitor(0, -1, 0, 2);  // a campaign the stored table lacks
    increment.AddVisitor(1, -1, 0, -1); // slot 1 is not taken
    // An entry of -1 drops the slot; slot 0 is sent to slot 5 and slot 1 to 40, which no counter
    // has.
    std::vector<int> slotMap(32, -1);
    slotMap[0] = 5;
    slotMap[1] = 40;
    stored.MergeFrom(increment, slotMap, 2, 0);
    EXPECT_EQ(1u, stored.Rows[0].ProductCells[0].Levels[2].Get(5));
    EXPECT_EQ(1u, stored.Rows[1].ProductCells[1].Levels[1].Get(5));
    // Campaign 99's visit also sat in slot 0, so a count of 1 shows that it was dropped with its
    // row and not moved to the no-campaign row.
    EXPECT_EQ(1u, stored.NoCampaignRow.NonQualified.Get(5));
    EXPECT_EQ(1u, stored.NoCampaignRow.NonQualifiedVisits()) << "a slot mapped beyond 31 is dropped";
    stored.Complete(shop.categories);
    EXPECT_EQ(3, stored.TotalRow.Visits);

    qvROIAdCampaignResults untouched = shop.CampaignTable();
    untouched.MergeFrom(increment, slotMap, 2, 2);
    untouched.Complete(shop.categories);
    EXPECT_EQ(0, untouched.TotalRow.Visits) << "a first slot not below the slot count merges nothing";
}

// Several increment slots may map to one stored slot; their counts must add up, also when the sum
// needs a wider counter than the stored one had.
TEST(ROIResults, VisitsPerSlotAfterAMergeThatFoldsSlotsTogether) {
    // Each increment slot s holds count[s] visits of shoes at level 0 (worth
    // 1) and as many non-qualified ones (worth 2.5); the stored tables hold
    // one of each at slot 3 already.
    struct Case {
        const char* name;
        std::vector<uint32_t> count;  // per increment slot
        std::vector<int> slotMap;
        std::vector<std::pair<uint32_t, uint32_t>> expect;  // stored visits of one kind: slot, count
    };
    // Expected counts include the visit already stored at slot 3: 1 + 3 + 4 = 8 in the second
    // case, 1 + 200 + 300 = 501 in the third. In the last one slot 3 keeps its 1 and slot 31 gets
    // 1 + 1 + 70000 - 0 = 70002 less nothing stored there.
    const Case cases[] = {
        {"four slots into one", {1, 1, 1, 1}, {3, 3, 3, 3}, {{3, 5}}},
        {"two pairs, the fifth slot dropped", {1, 2, 3, 4, 5}, {0, 0, 3, 3, -1}, {{0, 3}, {3, 8}}},
        {"two wide slots widen the one they fold into", {200, 300}, {3, 3}, {{3, 501}}},
        {"into the last slot, past 16 bits", {1, 1, 70000}, {31, 31, 31}, {{3, 1}, {31, 70002}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> expect(32, 0);
        for (auto [slot, count] : c.expect) expect[slot] = count;
        Shop shop;
        qvROIAdCampaignResults stored = shop.CampaignTable(), increment = shop.CampaignTable();
        qvROIReferrerResults storedReferrers = shop.ReferrerTable(), referrerIncrement = shop.ReferrerTable();
        // Each pass adds the same counts, first as shoes and then as non-qualified visits, so both
        // kinds share one expected table.
        for (int32_t product : {0, -1}) {
            stored.AddVisitor(3, product, 0, 0);
            storedReferrers.AddVisitor(3, product, 0, 7);
            for (size_t s = 0; s < c.count.size(); ++s)
                for (uint32_t n = 0; n < c.count[s]; ++n) {
                    increment.AddVisitor(static_cast<uint32_t>(s), product, 0, 0);
                    referrerIncrement.AddVisitor(static_cast<uint32_t>(s), product, 0, 7);
                }
        }
        // The map has one entry per increment slot only, so its length is also the slot count that
        // bounds the merge.
        const uint32_t slots = static_cast<uint32_t>(c.slotMap.size());
        stored.MergeFrom(increment, c.slotMap, slots, 0);
        storedReferrers.MergeFrom(referrerIncrement, c.slotMap, slots, 0);
        stored.Complete(shop.categories);
        storedReferrers.Complete(shop.categories);

        uint64_t all = 0;
        for (uint32_t s = 0; s < 32; ++s) {
            SCOPED_TRACE(s);
            all += expect[s];
            for (const qvROIResultsRow* row :
                 {&stored.Rows[0], &stored.TotalRow, &storedReferrers.Rows[0], &storedReferrers.TotalRow}) {
                // Both kinds together give twice the expected count, worth 1 + 2.5 = 3.5 per pair;
                // the product cell holds only the qualified half.
                EXPECT_EQ(2 * expect[s], row->VisitsAt(s));
                EXPECT_EQ(3.5 * expect[s], row->ValueAt(s).Amount());
                EXPECT_EQ(expect[s], row->ProductCells[0].VisitsAt(s));
            }
        }
        EXPECT_EQ(static_cast<int64_t>(2 * all), stored.TotalRow.Visits);
        EXPECT_EQ(static_cast<int64_t>(all), stored.Rows[0].QualifiedVisits());
        EXPECT_EQ(static_cast<int64_t>(2 * all), storedReferrers.TotalRow.Visits);
        // Key 7 existed on both sides, so the merge must reuse its row and not append a second
        // one.
        ASSERT_EQ(1u, storedReferrers.Rows.size());
    }
}

TEST(ROIResults, AReadRowOfADeletedCampaignFoldsIntoTheNoCampaignRow) {
    Shop shop;
    qvROIAdCampaignResults table = shop.CampaignTable();
    table.AddVisitor(2, 0, 0, 0);
    table.AddVisitor(3, -1, 0, 1);
    table.AddVisitor(3, -1, 0, -1);
    std::vector<qvROIAdCampaignProfile> current = {shop.campaigns[1]};
    // One entry per row: Spring's row has no campaign left, Summer's now belongs to position 0 of
    // the new list, to which its pointer is moved.
    table.RemapRows({-1, 0}, current);
    ASSERT_EQ(1u, table.Rows.size());
    EXPECT_EQ(&current[0], table.Rows[0].Campaign);
    EXPECT_EQ(1u, table.NoCampaignRow.ProductCells[0].Levels[0].Get(2));
    table.Complete(shop.categories);
    // Its own visit plus the one of the removed Spring row; the total of 3 shows that no visit was
    // lost.
    EXPECT_EQ(2, table.NoCampaignRow.Visits);
    EXPECT_EQ(3, table.TotalRow.Visits);
    std::vector<std::string> names;
    // Asking for more names than there are rows is allowed and lists just the rows present.
    table.ListRowNames(&names, 5);
    EXPECT_EQ((std::vector<std::string>{"Summer"}), names);
}

TEST(ROIResults, ProductsAreBoundAgainOrDroppedByTheRemap) {
    Shop shop;
    qvROIAdCampaignResults table = shop.CampaignTable();
    table.AddVisitor(0, 0, 2, 0);
    table.AddVisitor(0, 1, 1, 0);
    std::vector<qvROIProductProfile> current = {shop.products[1]};
    // The remap is indexed by old position and gives the new one: shoes (0) are dropped, socks (1)
    // move to cell 0 with their counters.
    table.RemapProducts(current, {-1, 0});
    ASSERT_EQ(1u, table.Rows[0].ProductCells.size());
    EXPECT_EQ(&current[0], table.Rows[0].ProductCells[0].Product);
    EXPECT_EQ(1u, table.Rows[0].ProductCells[0].Levels[1].Total());
    EXPECT_EQ(1u, table.NoCampaignRow.ProductCells.size());
    // Three entries do not fit a row of one cell, so the call is ignored.
    table.RemapProducts(current, {0, 0, 0});
    EXPECT_EQ(1u, table.Rows[0].ProductCells.size()) << "a remap of another length changes nothing";
}

// The index of the referrer table remembers where each row's cells were;
// rows changed behind its back (cells replaced, keys swapped) must still
// receive their own visits, and never a row whose cells were let go.
TEST(ROIResults, ReferrerVisitsFollowRowsChangedInPlace) {
    Shop shop;
    qvROIReferrerResults table = shop.ReferrerTable();
    EXPECT_TRUE(table.AddVisitor(0, 0, 0, 7));
    EXPECT_TRUE(table.AddVisitor(0, 0, 0, 8));
    ASSERT_EQ(2u, table.Rows.size());

    // New cells for the row of 7 (swapped products: its cell 0 is socks).
    const qvROIProductCell* before = table.Rows[0].ProductCells.data();
    table.Rows[0].RemapProducts(shop.products, {1, 0});
    // Makes sure the cells really moved; at an unchanged address the index entry would still match
    // and the next visits would not test the stale case.
    ASSERT_NE(before, table.Rows[0].ProductCells.data());
    // The entry's address no longer equals the row's, so AddVisitor leaves its short path and
    // finds the row by key. Product 0 is now socks, which have level 1.
    EXPECT_TRUE(table.AddVisitor(1, 0, 1, 7));
    EXPECT_EQ(1u, table.Rows[0].ProductCells[0].Levels[1].Get(1));
    EXPECT_TRUE(table.AddVisitor(2, 0, 1, 7)) << "the index takes the new cells";
    EXPECT_EQ(1u, table.Rows[0].ProductCells[0].Levels[1].Get(2));

    // Fewer cells in place: a product beyond them is refused.
    table.Rows[1].ProductCells.pop_back();
    // Removing the last cell leaves the address of the others unchanged, so the entry still
    // matches and only the check of the cell count keeps this visit out of the removed cell.
    EXPECT_FALSE(table.AddVisitor(0, 1, 1, 8));
    EXPECT_TRUE(table.AddVisitor(3, 0, 2, 8));
    EXPECT_EQ(1u, table.Rows[1].ProductCells[0].Levels[2].Get(3));

    // Keys swapped in place: each visit goes to the row that has its key.
    std::swap(table.Rows[0].Referrer, table.Rows[1].Referrer);
    // The entry for 8 still leads to row 1, which now has key 7. The key comparison rejects it,
    // and the visit must end up in row 0.
    EXPECT_TRUE(table.AddVisitor(5, -1, 0, 8));
    EXPECT_TRUE(table.AddVisitor(6, 0, 0, 7));
    EXPECT_EQ(1u, table.Rows[0].NonQualified.Get(5));
    EXPECT_EQ(1u, table.Rows[1].ProductCells[0].Levels[0].Get(6));
    EXPECT_EQ(0u, table.Rows[1].NonQualified.Total());
}

TEST(ROIResults, CellMemoryKeepsBlocksApartAndGivesSlabsBack) {
    // The slab count is not tied to one table, so the test compares with the count at its start
    // instead of with 0.
    const size_t slabsBefore = ROITableMemory_Slabs();
    // Blocks of several sizes, some above the slab's largest block (from the
    // heap, or mapped on their own from 2 MiB), many enough to need more
    // than one slab of a size.
    struct Block {
        unsigned char* bytes;
        size_t size;
    };
    std::vector<Block> blocks;
    for (size_t i = 0; i < 6000; ++i) {
        // Per 6000 blocks this gives 2000 each of 1440 and 24 bytes, 20 of 70000, two of 2.5 MiB
        // (i = 5 and 3005) and 650 bytes for the rest.
        const size_t size = i % 3 == 0   ? 1440
                           : i % 3 == 1 ? 24
                           : i % 300 == 2 ? 70000
                           : i % 3000 == 5 ? (size_t{5} << 19)
                                           : 650;
        auto* bytes = static_cast<unsigned char*>(ROITableMemory_Allocate(size));
        // Each block is filled with the low byte of its index, so neighbours differ and a write
        // across a border is found by the check below.
        std::fill(bytes, bytes + size, static_cast<unsigned char>(i));
        blocks.push_back({bytes, size});
    }
    if (ROITableMemory_Slabs() > slabsBefore) {  // not under the address sanitizer
        for (const Block& block : blocks) {
            if (block.size <= 65536) {
                EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block.bytes) % 64);
            }
        }
    }
    // Every other block freed and taken again: nothing overlaps.
    for (size_t i = 0; i < blocks.size(); i += 2) ROITableMemory_Free(blocks[i].bytes, blocks[i].size);
    // Steps of two still meet the three small sizes and every 70000-byte block; the two largest
    // have odd indexes and stay allocated until the end.
    for (size_t i = 0; i < blocks.size(); i += 2) {
        blocks[i].bytes = static_cast<unsigned char*>(ROITableMemory_Allocate(blocks[i].size));
        std::fill(blocks[i].bytes, blocks[i].bytes + blocks[i].size, static_cast<unsigned char>(i));
    }
    // Covers kept and retaken blocks alike: a retaken block that overlapped a kept one would have
    // overwritten its pattern.
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        ASSERT_TRUE(std::all_of(block.bytes, block.bytes + block.size,
                                [&](unsigned char b) { return b == static_cast<unsigned char>(i); }))
            << "block " << i;
    }
    for (const Block& block : blocks) ROITableMemory_Free(block.bytes, block.size);
    // Three of the sizes, 24, 650 and 1440, are small enough for slabs, hence the allowance of 3.
    EXPECT_LE(ROITableMemory_Slabs(), slabsBefore + 3) << "at most one slab of each size is kept";
}

TEST(ROIResults, ReferrerRowsAreMadeFromTheTemplateAndFoundByKey) {
    Shop shop;
    qvROIReferrerResults table = shop.ReferrerTable();
    EXPECT_TRUE(table.AddVisitor(0, 0, 0, 7));
    // Referrer -1 is an ordinary key here and gets a row of its own, unlike campaign -1.
    EXPECT_TRUE(table.AddVisitor(1, -1, 0, -1));
    EXPECT_TRUE(table.AddVisitor(2, 1, 1, 7));
    EXPECT_FALSE(table.AddVisitor(0, 5, 0, 9));
    EXPECT_EQ(-1, table.FindRow(9)) << "a visit that cannot be counted makes no row";
    ASSERT_EQ(2u, table.Rows.size());
    EXPECT_EQ(7, table.Rows[0].Referrer);
    EXPECT_EQ(-1, table.Rows[1].Referrer);
    EXPECT_EQ(2.5, table.Rows[1].NonQualifiedVisitorValue.Amount());
    EXPECT_EQ(2u, table.Rows[0].ProductCells.size());
    table.Complete(shop.categories);
    EXPECT_EQ(2, table.Rows[0].Visits);
    EXPECT_EQ(3, table.TotalRow.Visits);
    EXPECT_EQ(0, table.TemplateRow.Visits) << "the template is copied, never counted";
    // The key lies far above the 1048576 direct ones, so it goes through the hash; the second
    // visit must find the same row.
    EXPECT_TRUE(table.AddVisitor(0, -1, 0, 2000000000));
    EXPECT_TRUE(table.AddVisitor(1, -1, 0, 2000000000));
    EXPECT_EQ(2, table.FindRow(2000000000));
    EXPECT_EQ(2u, table.Rows[2].NonQualifiedVisits());
    // Changing the row count is enough to make the index stale, so no IndexRows call is needed
    // here.
    table.Rows.pop_back();
    table.Complete(shop.categories);

    // Keys beyond the map become -1; the rows are then found by their new
    // keys, the first of two equal keys first.
    table.RemapKeys({0, 1, 2, 3, 4, 5, 6});
    // The map has entries for keys 0 to 6 only, so 7 falls just outside it. Both rows now have key
    // -1, and FindRow answers with the earlier one.
    EXPECT_EQ(-1, table.Rows[0].Referrer);
    EXPECT_EQ(0, table.FindRow(-1));
    table.RemapKeys({});
    // Entries go by row, not by key: row 0 is removed and row 1 takes key 3, moving to storage
    // index 0.
    table.RemapRows({-1, 3});
    ASSERT_EQ(1u, table.Rows.size());
    EXPECT_EQ(0, table.FindRow(3));
    std::vector<std::string> names;
    table.ListRowNames(&names, 1);
    EXPECT_EQ((std::vector<std::string>{"3"}), names);
}

TEST(ROIResults, AReferrerIncrementAppendsTheKeysTheStoredTableLacks) {
    Shop shop;
    qvROIReferrerResults stored = shop.ReferrerTable();
    stored.AddVisitor(0, 0, 0, 1);
    qvROIReferrerResults increment = shop.ReferrerTable();
    increment.AddVisitor(0, 1, 1, 2);
    increment.AddVisitor(0, 0, 0, 1);
    std::vector<int> slotMap(32);
    // Shifts each slot by five, as when the stored range began earlier; slots 27 to 31 would pass
    // the end and are dropped.
    for (int s = 0; s < 32; ++s) slotMap[s] = s + 5 < 32 ? s + 5 : -1;
    stored.MergeFrom(increment, slotMap, 32, 0);
    ASSERT_EQ(2u, stored.Rows.size());
    EXPECT_EQ(1, stored.Rows[0].Referrer);
    // The stored visit stays in slot 0, since only the increment's slots are moved; its own visit
    // arrives in slot 5.
    EXPECT_EQ(1u, stored.Rows[0].ProductCells[0].Levels[0].Get(0));
    EXPECT_EQ(1u, stored.Rows[0].ProductCells[0].Levels[0].Get(5));
    EXPECT_EQ(2, stored.Rows[1].Referrer);
    EXPECT_EQ(1u, stored.Rows[1].ProductCells[1].Levels[1].Get(5));

    qvROIReferrerResults empty = shop.ReferrerTable();
    stored.MergeFrom(empty, slotMap, 32, 0);
    EXPECT_EQ(2u, stored.Rows.size());
}

TEST(ROIResults, SortingRowsKeepsEveryRowAndProductOrdersLastThroughTheReport) {
    Shop shop;
    qvROIReferrerResults table = shop.ReferrerTable();
    // Referrer r gets visits[r] visits, odd ones of socks worth 2 and even ones of shoes worth 25.
    // Rows are created in this order, so storage index and referrer are equal.
    const int visits[] = {2, 5, 3, 4, 1};
    for (int r = 0; r < 5; ++r)
        for (int v = 0; v < visits[r]; ++v) table.AddVisitor(static_cast<uint32_t>(v), r % 2, r % 2 ? 1 : 2, r);
    table.Complete(shop.categories);
    ASSERT_TRUE(table.SortRows(ROIRowKey::kVisits));
    std::vector<int> order = table.Order();
    ASSERT_EQ(5u, order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(5 - static_cast<int>(i), visits[order[i]]);
    // Sorting the copied order back to 0 to 4 proves it is a permutation, with no row lost or
    // listed twice.
    std::sort(order.begin(), order.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), order);
    EXPECT_FALSE(table.SortRows(ROIRowKey::kCost)) << "referrer rows have no cost";
    EXPECT_TRUE(table.SortRows(ROIRowKey::kValue));
    EXPECT_EQ(2, table.Order()[0]) << "3 x 25 is the most value";

    // A product sort asked in one row orders the products of the rows asked
    // after it; a new report starts from the identity.
    qvROIDisplayOrder cells;
    EXPECT_EQ(0, cells.ProductAt(table.Rows[0], 0));
    // Socks now take product display position 0 for any row asked through this object, row 0
    // included, though that row has only shoes.
    cells.SortProducts(table.Rows[1], false);  // row 1 has only socks
    EXPECT_EQ(1, cells.ProductAt(table.Rows[0], 0));
    // Position 0 is resolved through cells to the socks, so the rows with odd index lead.
    ASSERT_TRUE(table.SortRows(ROIRowKey::kProductVisits, &cells, 0));
    EXPECT_EQ(1, table.Order()[0] % 2) << "sorted by the socks' visits";
    EXPECT_EQ(-1, cells.ProductAt(table.Rows[0], 2));
    qvROIDisplayOrder next;
    EXPECT_EQ(0, next.ProductAt(table.Rows[0], 0));

    // A copy, so that sorting the members leaves the table's own cell as it was.
    qvROICategoryCell category = table.TotalRow.CategoryCells[0];
    ASSERT_EQ((std::vector<int>{0, 1}), category.Members);
    // With false the order is by visits; by value the shoes would stay first, 6 x 25 = 150 against
    // 9 x 2 = 18.
    qvROIDisplayOrder::SortMembers(&category, table.TotalRow.ProductCells, false);
    EXPECT_EQ((std::vector<int>{1, 0}), category.Members) << "socks have 9 visits, shoes 6";
}

}  // namespace roi_results_tables_test
}  // namespace
ZAN_NAMESPACE_END
