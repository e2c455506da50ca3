/*
 * Checks the commerce tokens from their word lists through to the answered texts and graph data. A
 * fixture builds one analysis set of three products, one category, three campaigns and a few
 * hand-counted visits, so that each expected figure can be worked out by hand. Text tokens go
 * through EvalToken into a buffer, graph tokens through EvalGraphToken into a RoiGraphData. The
 * tests without the fixture call the number, level name and axis helpers directly. Sorting changes
 * the set, so the order of questions inside a sort test matters, while every fixture test starts
 * from a freshly built set.
 */
#include "commerce/ROITokens.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "commerce/ROIAnalysis.h"
#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace roi_tokens_test {

constexpr int64_t kStart = 1000000000;  // the analysed day starts here (UTC)
// The last second of the day, not the first of the next: with kStart it spans 86400 seconds, which
// is the 24 slots of 3600 seconds given to Configure.
constexpr int64_t kEnd = kStart + 86399;
constexpr int64_t kDay = 86400;

// Each n must stay unique across the whole configuration, because the category finds its members
// by these IDs. Products use 10 to 12, the category 30 and campaigns 40 to 42.
uint64_t Id(uint16_t n) { return qvProfileHeader::MakeID(0x5E000000, n, 0); }

// A level counts by its Rank, not by its place in the product's list. The rule's address plays no
// part in the figures, because the tests hand the level of each visit to AddVisitor themselves.
qvROILevel Level(int32_t rank, double value) {
    qvROILevel level;
    level.Rank = rank;
    level.Value = qvMoney(value);
    auto rule = std::make_unique<qvURLQualifyingHit>();
    rule->SetURL("/never");
    level.Append(std::move(rule));
    return level;
}

// The defaults match those of qvROIToken, so a word written without a number carries -1, which
// reads as "all" or "none".
qvROIToken W(int32_t code, int32_t number = -1, const char* text = "") {
    qvROIToken word;
    word.code = code;
    word.number = number;
    word.text = text;
    return word;
}

// Three products (shoes: ranks 0 and 2 worth 1 and 25; socks: rank 1 worth
// 2; hats: rank 0 worth 0.75), the category clothing (shoes and socks) and
// three campaigns of 100, 50 and 10 over ten days, of which the analysed day
// is one. Visits are counted straight into both tables.
class ROITokensTest : public ::testing::Test {
protected:
    // The steps have to stay in this order: the configuration first, then the tables built from
    // it, then the visits counted into them, and Finish after the last visit. Changing a visit, a
    // value or a cost here changes expected figures in most of the fixture tests.
    ROITokensTest() : scope_(engine_) {
        // Pins the zone and the currency, which the process or an earlier test may have left
        // different. The expected money texts are written in dollars.
        setenv("TZ", "UTC", 1);
        tzset();
        Currency_Select("US Dollar");
        qvROIConfig config;
        config.Products.resize(3);
        const char* names[] = {"Shoes", "Socks", "Hats"};
        for (uint16_t i = 0; i < 3; ++i) {
            config.Products[i].Header().SetID(Id(10 + i));
            config.Products[i].Header().SetName(names[i]);
        }
        // Shoes have ranks 0 and 2 but no rank 1, so rank and list position differ: the level
        // worth 25 sits at position 1, yet Roi_ConfiguredValue with number 2 must answer $25.00.
        config.Products[0].Levels.push_back(Level(0, 1));
        config.Products[0].Levels.push_back(Level(2, 25));
        config.Products[1].Levels.push_back(Level(1, 2));
        config.Products[2].Levels.push_back(Level(0, 0.75));
        config.Categories.resize(1);
        config.Categories[0].Header().SetID(Id(30));
        config.Categories[0].Header().SetName("Clothing");
        // Positions 0 and 1 of the products. Hats stay outside, so a category figure differs from
        // the figure of all products when hats were visited.
        config.Categories[0].Members = {Id(10), Id(11)};
        const char* campaigns[] = {"Spring", "Summer", "Autumn"};
        const double costs[] = {100, 50, 10};
        config.AdCampaigns.resize(3);
        for (uint16_t i = 0; i < 3; ++i) {
            qvROIAdCampaignProfile& c = config.AdCampaigns[i];
            c.Header().SetID(Id(40 + i));
            c.Header().SetName(campaigns[i]);
            c.SetEntryPage("/promo");
            c.StartTime = qvTime(kStart, 1);
            c.EndTime = qvTime(kStart + 10 * kDay, 1);
            // The cost covers the whole ten days, and the analysed day bears a tenth of it: 100,
            // 50 and 10 become 10, 5 and 1 in the answers.
            c.Cost = qvMoney(costs[i]);
        }
        // Counted once for each visit without a product: Spring's three add 1.50 to its value and
        // Autumn's single one makes up its whole 0.50.
        config.NonQualifiedUserValue = qvMoney(0.5);
        set.Configure(config, 24, 3600, kStart, kEnd, nullptr);
        set.BuildTables();
        qvROIAdCampaignResults& c = set.AdCampaignResults();
        // Spring: shoes bought twice, socks once, three look-and-leave visits.
        Add(c, 0, {{0, 0, 2}, {0, 0, 2}, {1, 1, 1}, {2, -1, 0}, {2, -1, 0}, {3, -1, 0}});
        // Summer: shoes looked at once, hats four times.
        Add(c, 1, {{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {1, 2, 0}, {5, 2, 0}});
        // Autumn: one visit without a product.
        Add(c, 2, {{4, -1, 0}});
        // No campaign: five without a product, one pair of socks.
        Add(c, -1, {{0, -1, 0}, {0, -1, 0}, {1, -1, 0}, {1, -1, 0}, {6, -1, 0}, {7, 1, 1}});
        qvROIReferrerResults& r = set.ReferrerResults();
        // The entries name the referrer first, while AddVisitor takes it last. They give referrer
        // 3 three visits, referrer 7 one and referrer 9 four, eight in all; slot 23 is the last
        // one of the day.
        for (auto [referrer, slot, product, level] :
             std::vector<std::array<int32_t, 4>>{{3, 0, 0, 2}, {3, 0, -1, 0}, {3, 1, -1, 0}, {7, 1, 2, 0},
                                                 {9, 0, -1, 0}, {9, 2, -1, 0}, {9, 3, -1, 0}, {9, 23, -1, 0}})
            r.AddVisitor(static_cast<uint32_t>(slot), product, level, referrer);
        set.Finish();
    }

    // One visit to count: product is a position in config.Products and level a rank of that
    // product. Both are -1 for a visit that touched no product, which counts as non-qualified.
    struct Visit {
        uint32_t slot;
        int32_t product;
        int32_t level;
    };
    // A separate void function because ASSERT_TRUE returns from the function it stands in, which a
    // constructor does not allow. A refused visit ends this call only; the constructor goes on
    // with the next campaign. Campaign -1 counts into the no-campaign row.
    static void Add(qvROIAdCampaignResults& table, int32_t campaign, const std::vector<Visit>& visits) {
        for (const Visit& v : visits) ASSERT_TRUE(table.AddVisitor(v.slot, v.product, v.level, campaign));
    }

    // The answer of a token and its result.
    std::pair<std::string, int> Ask(std::vector<qvROIToken> words) {
        // The evaluator takes words off the list it is given, so every question gets a list of its
        // own and the caller's words can be asked again.
        qvROITokenList list(words.begin(), words.end());
        // Starts out empty, so that a failure which writes no text is seen as "" beside its -1.
        char buffer[256] = "";
        const int result = set.EvalToken(buffer, sizeof buffer, list);
        return {buffer, result};
    }

    qvROIAnalysisSet set;

private:
    // Must stay declared before scope_, which is constructed from it: members are built in the
    // order of declaration and destroyed in reverse.
    Engine engine_;
    ScopedEngine scope_;
};

const qvROIToken kCampaigns = W(kRoiAdCampaignResults);
const qvROIToken kReferrers = W(kRoiReferrerResults);
const qvROIToken kTotal = W(kRoiTotal);

// The cases share one set, which works because none of them sorts; a case with Roi_Sort here would
// change the rows or products that later cases see.
TEST_F(ROITokensTest, TextTokensAnswerTheirFiguresInTheirForms) {
    struct Case {
        const char* why;
        std::vector<qvROIToken> words;
        const char* text;
        int result;
    };
    // How the larger figures arise: Spring's value is 2 x 25 for shoes, 1 x 2 for socks and 3 x
    // 0.5 non-qualified, 53.50 in all; its category leaves out the non-qualified part, 52.00.
    // Summer's is 1 x 1 + 4 x 0.75 = 4.00, so the first two rows sum to 57.50. The total row has 6
    // + 5 + 1 + 6 = 18 visits, the last 6 without a campaign.
    const Case cases[] = {
        {"campaign rows", {kCampaigns, kTotal, W(kRoiCount)}, "3", 0},
        {"referrer rows", {kReferrers, kTotal, W(kRoiCount)}, "3", 0},
        {"a campaign's name", {kCampaigns, kTotal, W(kRoiRow_N, 1), W(kRoiName)}, "Summer", 0},
        {"one day of ten of a cost of 100",
         {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiCost)}, "$10.00", 0},
        {"the days of the campaign in the range", {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiDaysActive)}, "1.0", 0},
        {"a campaign's start as %x of UTC", {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiStartingDate)}, "09/09/01", 0},
        {"the no-campaign row has no name", {kCampaigns, kTotal, W(kRoiRow_N, -1), W(kRoiName)}, "", -1},
        {"the no-campaign row's visits", {kCampaigns, kTotal, W(kRoiRow_N, -1), W(kRoiVisits)}, "6", 0},
        {"a row's value: two shoes bought and socks, three non-qualified",
         {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiValue)}, "$53.50", 0},
        {"the total row's visits, the no-campaign row's among them", {kCampaigns, kTotal, W(kRoiTotal), W(kRoiVisits)}, "18", 0},
        {"every campaign's cost summed", {kCampaigns, kTotal, W(kRoiSum, -1), W(kRoiCost)}, "$16.00", 0},
        {"the first two campaigns' value", {kCampaigns, kTotal, W(kRoiSum, 2), W(kRoiValue)}, "$57.50", 0},
        {"every referrer row's visits", {kReferrers, kTotal, W(kRoiSum, -1), W(kRoiVisits)}, "8", 0},
        {"a row's level-1 value", {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiTotal), W(kRoiLevel_N, 1), W(kRoiValue)},
         "$2.00", 0},
        {"a row's level-2 visits of all products",
         {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiTotal), W(kRoiLevel_N, 2), W(kRoiVisits)}, "2", 0},
        {"a product cell's name", {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiProduct_N, 0), W(kRoiName)}, "Shoes", 0},
        {"the configured value of a product's level",
         {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiProduct_N, 0), W(kRoiConfiguredValue, 2)}, "$25.00", 0},
        {"a category's members", {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiCategory_N, 0), W(kRoiCount)}, "2", 0},
        {"a category's value: its members' values",
         {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiCategory_N, 0), W(kRoiValue)}, "$52.00", 0},
        {"the share of non-qualified visits",
         {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiNonQualifiedVisitsPercent)}, "50.0%", 0},
        {"a loss in parentheses: 0.5 against a cost of 1", {kCampaigns, kTotal, W(kRoiRow_N, 2), W(kRoiRoiPercent)}, "(50.0%)", 0},
        // Errors: the text written in place of the value.
        {"a row past the campaigns", {kCampaigns, kTotal, W(kRoiRow_N, 5), W(kRoiCost)}, "Invalid Row", -1},
        {"a campaign table without Roi_Total", {kCampaigns, W(kRoiCount)}, "Unknown AdCampaignResults Token", -1},
        {"a referrer table without Roi_Total", {kReferrers, W(kRoiCount)}, "Unknown Referrer Token", -1},
        {"no table word", {W(kRoiCount)}, "Unknown AnalysisSet Token", -1},
        {"an unknown table word", {kReferrers, kTotal, W(kRoiValue)}, "Unknown Table Token", -1},
        {"an unknown row word", {kReferrers, kTotal, W(kRoiRow_N, 0), W(kRoiImage)}, "Unknown Row Token", -1},
        {"a sum past the rows", {kReferrers, kTotal, W(kRoiSum, 4), W(kRoiVisits)}, "Unknown Sum Token", -1},
        {"an unknown sum word", {kReferrers, kTotal, W(kRoiSum, 2), W(kRoiCost)}, "Unknown Sum Token", -1},
        {"an unknown row word of the total row", {kReferrers, kTotal, W(kRoiTotal), W(kRoiCost)}, "Unknown Row Token", -1},
        {"an unknown cell word", {kReferrers, kTotal, W(kRoiTotal), W(kRoiTotal), W(kRoiCost)},
         "Unknown Product/Category Token", -1},
        {"level 3", {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiTotal), W(kRoiLevel_N, 3), W(kRoiVisits)},
         "Level 3 invalid", -1},
        {"a level word before anything but visits",
         {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiProduct_N, 0), W(kRoiLevel_N, 1), W(kRoiCount)},
         "Unknown Level Token", -1},
        // Failures without a text.
        {"a product past the cells", {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiProduct_N, 3), W(kRoiName)}, "", -1},
        {"a campaign sum past the rows", {kCampaigns, kTotal, W(kRoiSum, 4), W(kRoiCost)}, "", -1},
        {"an empty list", {}, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto [text, result] = Ask(c.words);
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(c.result, result);
    }
}

TEST_F(ROITokensTest, ASortInOneRowReordersTheProductsOfTheRowsAskedAfterIt) {
    // Asks for whatever product stands first in Spring's row, so the answer shows the current
    // product order.
    const std::vector<qvROIToken> firstProduct = {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiProduct_N, 0),
                                                  W(kRoiName)};
    EXPECT_EQ("Shoes", Ask(firstProduct).first);
    // Summer's hats (4 x 0.75) are worth more than its shoes (1 x 1).
    EXPECT_EQ(0, Ask({kCampaigns, kTotal, W(kRoiRow_N, 1), W(kRoiSort), W(kRoiValue)}).second);
    // The sort was asked in row 1 but the question goes to row 0: the product order is shared by
    // the rows of the table.
    EXPECT_EQ("Hats", Ask(firstProduct).first);
    // Spring had no visit to hats, so the value follows the name to the new position instead of
    // staying with shoes.
    EXPECT_EQ("$0.00", Ask({kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiProduct_N, 0), W(kRoiValue)}).first);
}

TEST_F(ROITokensTest, RowsSortByACellOnlyWhenThePositionIsACell) {
    // Names the campaign now standing in the first row. It begins as Spring, so both a sort that
    // works and one that is refused can be told from the answer.
    const std::vector<qvROIToken> firstRow = {kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiName)};
    // By the hats' visits: Summer first.
    EXPECT_EQ(0, Ask({kCampaigns, kTotal, W(kRoiSort), W(kRoiProduct_N, 2), W(kRoiVisits)}).second);
    EXPECT_EQ("Summer", Ask(firstRow).first);
    // Product 40 of 3, category 1 of 1: no sort, the order stays.
    EXPECT_EQ(-1, Ask({kCampaigns, kTotal, W(kRoiSort), W(kRoiProduct_N, 40), W(kRoiValue)}).second);
    EXPECT_EQ(-1, Ask({kReferrers, kTotal, W(kRoiSort), W(kRoiCategory_N, 1), W(kRoiVisits)}).second);
    // Spring has the highest value, 53.50 against 4.00, so a refused sort that fell back to the
    // row's value would have put it first again.
    EXPECT_EQ("Summer", Ask(firstRow).first);
    // By cost, a campaign figure.
    EXPECT_EQ(0, Ask({kCampaigns, kTotal, W(kRoiSort), W(kRoiCost)}).second);
    EXPECT_EQ("Spring", Ask(firstRow).first);
}

TEST(ROITokenTexts, NumbersAreWrittenInTheReportForms) {
    char text[64];
    RoiText_Percent(text, sizeof text, -12.34);
    EXPECT_STREQ("(12.3%)", text);
    RoiText_Percent(text, sizeof text, 12.34);
    EXPECT_STREQ("12.3%", text);
    // Zero is not negative and gets no parentheses.
    RoiText_Percent(text, sizeof text, 0);
    EXPECT_STREQ("0.0%", text);
    RoiText_Visits(text, sizeof text, 1234567);
    EXPECT_STREQ("1,234,567", text);
    RoiText_Visits(text, sizeof text, 999);
    EXPECT_STREQ("999", text);
    // Larger than 32 bits can hold, so the count must stay 64 bits wide up to the text.
    RoiText_Visits(text, sizeof text, 5000000000LL);
    EXPECT_STREQ("5,000,000,000", text);
    // 2.25 is exact in binary and lies halfway between 2.2 and 2.3; printf rounds such a tie to
    // the even digit.
    RoiText_Days(text, sizeof text, 2.25);
    EXPECT_STREQ("2.2", text);
    // The date is the time's UTC day whatever the zone.
    setenv("TZ", "America/New_York", 1);
    tzset();
    // In New York this moment is still the evening of March 30, so a conversion to local time
    // would give 03/30/24.
    EXPECT_TRUE(RoiText_Date(text, sizeof text, qvTime(1711843200, 1)));  // 2024-03-31 00:00 UTC
    EXPECT_STREQ("03/31/24", text);
    // Four bytes cannot hold the eight characters of the date: the answer is false and the earlier
    // date is cleared from the buffer.
    EXPECT_FALSE(RoiText_Date(text, 4, qvTime(1711843200, 1)));
    EXPECT_STREQ("", text);
    // The zone belongs to the whole process, so it is put back for the tests that run later; tzset
    // makes the C library read it again.
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST_F(ROITokensTest, MoneyAnswersCarryTheirCurrencySymbolInUtf8) {
    struct Case {
        const char* currency;
        const char* text;
    };
    // The literals are split after the symbol because a hex escape takes in every hex digit that
    // follows: written in one piece, the 10 of the amount would become part of the last byte.
    const Case cases[] = {
        {"Euro", "\xE2\x82\xAC" "10.00"}, {"British Pound", "\xC2\xA3" "10.00"}, {"Japanese Yen", "\xC2\xA5" "10.00"},
        {"US Dollar", "$10.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currency);
        ASSERT_EQ(1, Currency_Select(c.currency));
        EXPECT_EQ(c.text, Ask({kCampaigns, kTotal, W(kRoiRow_N, 0), W(kRoiCost)}).first);
    }
    // The settings form keeps the code page's byte.
    Currency_Select("Euro");
    EXPECT_EQ("\x80" "1.50", Currency_SettingsText(qvMoney(1.5)));
    Currency_Select("US Dollar");
}

TEST(ROITokenTexts, VisitsPercentIsTheWordsNumberOverTheVisits) {
    // N x 100 / Visits: 5 of 20 visits is 25 percent (not 20 x 100 / 5).
    EXPECT_DOUBLE_EQ(25.0, Roi_VisitsPercent(5, 20));
    // The same numbers swapped give 20 x 100 / 5 = 400, which also shows that the result is not
    // capped at 100.
    EXPECT_DOUBLE_EQ(400.0, Roi_VisitsPercent(20, 5));
    EXPECT_DOUBLE_EQ(0.0, Roi_VisitsPercent(5, 0));
}

TEST(ROITokenTexts, LevelNamesSkipEmptyPiecesAndBlankOverlongOnes) {
    // The outer parentheses keep the macro from taking the commas inside the braces as separators
    // of its own arguments.
    EXPECT_EQ((std::vector<std::string>{"Bronze", "Silver", "Gold"}), RoiLevelNames("Bronze,,Silver,Gold"));
    // The overlong piece keeps its place as an empty name, unlike an empty piece, which is dropped
    // and moves later names forward.
    EXPECT_EQ((std::vector<std::string>{"a", ""}), RoiLevelNames("a," + std::string(256, 'x')));
    EXPECT_TRUE(RoiLevelNames("").empty());
}

TEST(ROIGraphAxis, AxisStepsRoundTheLargestValueUp) {
    struct Case {
        double x;
        double top;
        int labels;
        double step;
    };
    // The labels count both ends, top / step + 1: for 347 that is 400 / 100 + 1 = 5. The top lies
    // above the value even when the value falls on a step, so 10 with step 5 goes to 15 and 3e12
    // to 4e12. Zero still gets a usable axis, up to 15.
    const Case cases[] = {
        {0, 15, 4, 5}, {347, 400, 5, 100}, {0.42, 0.5, 6, 0.1}, {10, 15, 4, 5}, {50, 60, 4, 20}, {3e12, 4e12, 5, 1e12}, {7, 8, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const RoiAxisStep a = AxisStep(c.x);
        EXPECT_DOUBLE_EQ(c.top, a.top);
        EXPECT_EQ(c.labels, a.labels);
        EXPECT_DOUBLE_EQ(c.step, a.step);
    }
}

TEST(ROIGraphAxis, TheAxisCoversNegativeAndPositiveValues) {
    // The axis labels are money texts, and no fixture selects the currency for this test.
    Currency_Select("US Dollar");
    struct Case {
        std::vector<double> values;
        double minimum, maximum;
        int divisions;
        std::vector<std::string> labels;
    };
    // The value of larger magnitude sets the step, and Divisions counts the steps on its side
    // only. For -20 and 50 the step is 20 and the top 60, so Divisions is 3 although the axis
    // spans four steps from -20 to 60. The labels run from the minimum up, one more than the
    // steps.
    const Case cases[] = {
        {{-20, 50}, -20, 60, 3, {"($20.00)", "$0.00", "$20.00", "$40.00", "$60.00"}},
        {{-50, 20}, -60, 20, 3, {"($60.00)", "($40.00)", "($20.00)", "$0.00", "$20.00"}},
        {{-7, -2}, -8, 0, 4, {"($8.00)", "($6.00)", "($4.00)", "($2.00)", "$0.00"}},
        {{0, 0}, 0, 15, 3, {"$0.00", "$5.00", "$10.00", "$15.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values[0]);
        RoiGraphData graph;
        graph.Values = c.values;
        ScaleRoiAxis(&graph);
        EXPECT_DOUBLE_EQ(c.minimum, graph.AxisMinimum);
        EXPECT_DOUBLE_EQ(c.maximum, graph.AxisMaximum);
        EXPECT_EQ(c.divisions, graph.Divisions);
        EXPECT_EQ(c.labels, graph.ExtraTexts);
    }
    RoiGraphData empty;
    ScaleRoiAxis(&empty);
    EXPECT_TRUE(empty.ExtraTexts.empty());
}

TEST_F(ROITokensTest, TableGraphsAddOneValuePerRowUpToTheRows) {
    RoiGraphData graph;
    // The number after the figure's word is the most rows to draw. Ten are asked and the table has
    // three, so three values come back, without padding.
    qvROITokenList words{kCampaigns, W(kRoiValue, 10)};
    ASSERT_EQ(0, set.EvalGraphToken(&graph, words));
    EXPECT_EQ((std::vector<double>{53.5, 4.0, 0.5}), graph.Values);
    EXPECT_EQ((std::vector<std::string>{"Spring", "Summer", "Autumn"}), graph.LegendTexts);
    EXPECT_EQ(1, graph.SeriesCount);
    EXPECT_FALSE(graph.ExtraTexts.empty()) << "a money graph scales its axis";

    RoiGraphData visits;
    qvROITokenList visitWords{kCampaigns, W(kRoiProjectedVisits, 2)};
    ASSERT_EQ(0, set.EvalGraphToken(&visits, visitWords));
    EXPECT_EQ(2u, visits.Values.size());
    EXPECT_TRUE(visits.ExtraTexts.empty()) << "a count keeps the drawer's axis";

    RoiGraphData referrers;
    qvROITokenList referrerWords{kReferrers, W(kRoiVisits, 2)};
    ASSERT_EQ(0, set.EvalGraphToken(&referrers, referrerWords));
    // Rows come in their present order, not by size: referrer 9 has the most visits, four, but
    // stands third and is cut off by the limit of two.
    EXPECT_EQ((std::vector<double>{3, 1}), referrers.Values);
    EXPECT_EQ((std::vector<std::string>{"3", "7"}), referrers.LegendTexts);
}

TEST_F(ROITokensTest, ALevelGraphStacksThreeLevelsPerRowWithTheNamedLevels) {
    RoiGraphData graph;
    qvROITokenList words{kCampaigns, W(kRoiValue, 2), W(kRoiLevels, -1, "Bronze,,Silver,Gold")};
    ASSERT_EQ(0, set.EvalGraphToken(&graph, words));
    // Row by row, levels 0, 1, 2: Spring's socks (1 x 2) and shoes (2 x 25);
    // Summer's shoes (1 x 1) and hats (4 x 0.75).
    EXPECT_EQ((std::vector<double>{0, 2, 50, 4, 0, 0}), graph.Values);
    EXPECT_EQ((std::vector<std::string>{"Bronze", "Silver", "Gold"}), graph.LegendTexts);
    EXPECT_EQ((std::vector<std::string>{"Spring", "Summer"}), graph.PointLabels);
    EXPECT_EQ(3, graph.SeriesCount);
    EXPECT_EQ(1, graph.Grouped);
}

TEST_F(ROITokensTest, RowGraphsShowTheCellsOfOneRow) {
    RoiGraphData graph;
    // Row 1 is Summer. Five products are asked and three exist; socks, which nobody looked at,
    // keep their place with a 0 so that values and names stay aligned.
    qvROITokenList words{kCampaigns, W(kRoiRow_N, 1), W(kRoiProduct_N, 5), W(kRoiVisits)};
    ASSERT_EQ(0, set.EvalGraphToken(&graph, words));
    EXPECT_EQ((std::vector<double>{1, 0, 4}), graph.Values);
    EXPECT_EQ((std::vector<std::string>{"Shoes", "Socks", "Hats"}), graph.LegendTexts);

    struct Case {
        const char* why;
        std::vector<qvROIToken> words;
        int result;
    };
    // A badly formed list answers -1, but a row that does not exist is no error for a graph: it
    // answers 0 and leaves the graph empty.
    const Case cases[] = {
        {"no cells asked", {kCampaigns, W(kRoiTotal), W(kRoiProduct_N, 0), W(kRoiValue)}, -1},
        {"neither value nor visits", {kCampaigns, W(kRoiTotal), W(kRoiProduct_N, 2), W(kRoiCount)}, -1},
        {"a word after the figure", {kCampaigns, W(kRoiTotal), W(kRoiProduct_N, 2), W(kRoiValue), W(kRoiCount)}, -1},
        {"one word only", {kCampaigns, W(kRoiTotal), W(kRoiProduct_N, 2)}, -1},
        {"a row past the rows adds nothing", {kCampaigns, W(kRoiRow_N, 7), W(kRoiProduct_N, 2), W(kRoiValue)}, 0},
        {"no table", {W(kRoiValue)}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RoiGraphData none;
        qvROITokenList list(c.words.begin(), c.words.end());
        EXPECT_EQ(c.result, set.EvalGraphToken(&none, list));
        EXPECT_TRUE(none.Values.empty());
    }
}

TEST_F(ROITokensTest, TimelinesAddTheSeriesOfEachSlotSideBySide) {
    RoiGraphData graph;
    graph.Timeline = 1;
    qvROITokenList words{kReferrers, W(kRoiVisits, 2)};
    ASSERT_EQ(0, set.EvalGraphToken(&graph, words));
    // 24 slots times 2 referrers. The value of series s in slot t stands at t x 2 + s, so index 3
    // is referrer 7 in slot 1.
    ASSERT_EQ(48u, graph.Values.size());
    EXPECT_EQ(2, graph.SeriesCount);
    // Referrer 3 had two visits in slot 0 and one in slot 1, referrer 7 one
    // in slot 1.
    EXPECT_EQ((std::vector<double>{2, 0, 1, 1, 0, 0}), std::vector<double>(graph.Values.begin(), graph.Values.begin() + 6));
    EXPECT_EQ((std::vector<std::string>{"3", "7"}), graph.LegendTexts);

    RoiGraphData cells;
    cells.Timeline = 1;
    // With no row word before the product word, each product becomes a series: 24 slots x 3
    // products = 72 values.
    qvROITokenList cellWords{kCampaigns, W(kRoiProduct_N, 3), W(kRoiVisits)};
    ASSERT_EQ(0, set.EvalGraphToken(&cells, cellWords));
    EXPECT_EQ(72u, cells.Values.size());
    EXPECT_EQ((std::vector<std::string>{"Shoes", "Socks", "Hats"}), cells.LegendTexts);

    // A campaign timeline over a row that has lost its campaign.
    set.AdCampaignResults().Rows[1].Campaign = nullptr;
    RoiGraphData campaigns;
    campaigns.Timeline = 1;
    // Three rows are asked so that the one at position 1 is among them; the whole token then
    // fails. The change to the row ends with this test's own set.
    qvROITokenList campaignWords{kCampaigns, W(kRoiValue, 3)};
    EXPECT_EQ(-1, set.EvalGraphToken(&campaigns, campaignWords));
}

}  // namespace roi_tokens_test
}  // namespace
ZAN_NAMESPACE_END
