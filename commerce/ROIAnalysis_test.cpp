/*
 * Checks how visits become commerce counts, by running hits through a qvROIAnalysisSet and reading
 * its result tables. A configured set gives each visitor a state; hits set rule bits in the
 * state's words, one word per product and rank, and the first hit also picks the campaign. Closing
 * the visit turns the words into credits for a slot, a campaign row and a referrer row, and Finish
 * brings the totals up to date before they are read. Around that path the cases cover merging,
 * adopting and reusing states, merging whole sets, and shortcuts such as the prefilter and
 * remembered credits, which must not change a count.
 */
#include "commerce/ROIAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commerce/ROIStoredState.h"
#include "customanalysis/QualifyingHitTestHits.h"
#include "foundation/ByteCoding.h"
#include "foundation/Engine.h"
#include "profile/FilterString.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace roi_analysis_test {

constexpr int64_t kStart = 1000000000;  // the analysed day starts here (UTC)
// The range is inclusive: 86400 seconds less one, so 24 slots of 3600 seconds cover it exactly.
constexpr int64_t kEnd = kStart + 86399;

// IDs differ only in n, so two profiles given the same n would share an ID. Campaigns can be
// looked up by ID when a visit closes, so the numbers within one configuration have to stay
// distinct.
uint64_t Id(uint16_t n) { return qvProfileHeader::MakeID(0x5F000000, n, 0); }

// Rules are wildcard rules unless told otherwise. A URL without a star has to match the whole
// page: "/r6" does not catch "/r66" in the case with many patterns.
std::unique_ptr<qvQualifyingHit> UrlRule(const std::string& url, int32_t match = qvURLQualifyingHit::kWildcard) {
    auto rule = std::make_unique<qvURLQualifyingHit>();
    rule->SetMatchType(match);
    rule->SetURL(url.c_str());
    return rule;
}

// The rules of a level share one 32-bit word, a bit for each rule, so a level of three rules has
// the mask 0x7. With requireAll a visit needs the full mask, otherwise one bit is enough.
qvROILevel Level(int32_t rank, bool requireAll, const std::vector<std::string>& urls) {
    qvROILevel level;
    level.Rank = rank;
    level.RequireAll = requireAll ? 1 : 0;
    for (const std::string& url : urls) level.Append(UrlRule(url));
    return level;
}

// A product given no levels can never be reached, so its visits all end up non-qualified. The
// campaign and slot cases use that to count visits without caring about rules.
qvROIProductProfile Product(uint16_t id, const char* name, std::vector<qvROILevel> levels) {
    qvROIProductProfile product;
    product.Header().SetID(Id(id));
    product.Header().SetName(name);
    for (qvROILevel& level : levels) product.Levels.push_back(std::move(level));
    return product;
}

// The method decides whether the text is stored as referrer or as entry page; the other one stays
// unset. The period covers the analysed day, and cases that need another one overwrite StartTime
// and EndTime before configuring.
qvROIAdCampaignProfile Campaign(uint16_t id, int32_t method, const char* text) {
    qvROIAdCampaignProfile campaign;
    campaign.Header().SetID(Id(id));
    campaign.Header().SetName(text);
    campaign.IDMethod = method;
    if (method == qvROIAdCampaignProfile::kByReferrer)
        campaign.SetReferrer(text);
    else
        campaign.SetEntryPage(text);
    campaign.StartTime = qvTime(kStart, 1);
    campaign.EndTime = qvTime(kEnd, 1);
    return campaign;
}

// The URLs "/r0", "/r1", ... of a level of n rules.
std::vector<std::string> Numbered(int n, const char* prefix = "/r") {
    std::vector<std::string> urls;
    for (int i = 0; i < n; ++i) urls.push_back(prefix + std::to_string(i));
    return urls;
}

// One hit of a visit: its URL and referrer text.
struct Hit {
    std::string url;
    std::string referrer;
};

class ROIAnalysisTest : public ::testing::Test {
protected:
    ROIAnalysisTest() : scope_(engine_) {
        // Log times are read as local wall-clock times, so under UTC a hit's time and the true
        // time are the same number. The C library takes up the changed variable at tzset.
        setenv("TZ", "UTC", 1);
        tzset();
    }

    // May be called again within one test: new settings start with empty tables, so the counts of
    // one case do not reach the next. The filter list lives only until this method returns.
    void Configure(std::vector<qvROIProductProfile> products, std::vector<qvROIAdCampaignProfile> campaigns = {},
                   const char* defaults = nullptr, int slots = 24) {
        qvROIConfig config;
        config.Products = std::move(products);
        config.AdCampaigns = std::move(campaigns);
        FilterStringList list(defaults ? NewFilterString(defaults, std::strlen(defaults)) : nullptr);
        set.Configure(config, slots, 3600, kStart, kEnd, list.get());
    }

    // Runs one visit through the set (its first hit opens it) and closes it.
    void Visit(const std::vector<Hit>& hits, uint32_t slot = 0, int32_t referrerRow = 0) {
        // Goes through the whole life of a state: taken from the set, fed with hits, closed,
        // freed. The close is what puts the visit into the tables, so a state that is freed
        // without it leaves no count.
        qvROIVisitorState* state = ROIVisitor_New(&set);
        ASSERT_NE(nullptr, state);
        bool first = true;
        for (const Hit& h : hits) {
            QualifyingTestHit hit(h.url);
            // The hit is stamped with the first second of its slot, so slot 23 gives kStart +
            // 82800 and slot 24 gives kStart + 86400, one second past kEnd.
            hit.record.tTime = static_cast<uint32_t>(kStart + 3600 * slot);
            // The record borrows the text from the Hit, which outlives the call. A hit without a
            // referrer is passed as null.
            hit.record.lpszReferrer = h.referrer.empty() ? nullptr : const_cast<char*>(h.referrer.c_str());
            EXPECT_EQ(1, ROIAnalysis_AnalyzeHit(&set, state, &hit.record, slot, first ? 1 : 0, referrerRow));
            first = false;
        }
        EXPECT_EQ(1, ROIAnalysis_CloseVisitor(&set, state));
        ROIVisitor_Free(state);
    }

    // What the tables counted: per product "p<i>@<rank>:visits" of each rank
    // with visits, then "nq:N" (the total row of either table).
    static std::string CountsOf(const qvROIResultsRow& total) {
        std::string text;
        // Levels without visits are left out, so a product missing from the text is checked as
        // well: it must have had no credit. Products come in order, and ranks in order within a
        // product.
        for (size_t i = 0; i < total.ProductCells.size(); ++i)
            for (int k = 0; k < kROILevels; ++k)
                if (uint32_t n = total.ProductCells[i].LevelVisits(k))
                    text += "p" + std::to_string(i) + "@" + std::to_string(k) + ":" + std::to_string(n) + " ";
        return text + "nq:" + std::to_string(total.NonQualifiedVisits());
    }
    // Counts gather until new settings or a new range, and Finish can be repeated without doubling
    // them. After a first "nq:1", a further visit that qualifies reads "p0@2:1 nq:1".
    std::string Counted() {
        set.Finish();
        const std::string text = CountsOf(set.AdCampaignResults().TotalRow);
        EXPECT_EQ(text, CountsOf(set.ReferrerResults().TotalRow)) << "both tables count every visit alike";
        return text;
    }

    qvROIAnalysisSet set;

private:
    // engine_ has to be declared before scope_, because members are built in the order of
    // declaration and scope_ is made from engine_.
    Engine engine_;
    ScopedEngine scope_;
};

// Within one product only the highest rank met is credited, but different products are credited
// independently. A visit is non-qualified only when no product at all was reached.
TEST_F(ROIAnalysisTest, AVisitIsCreditedOncePerProductAtItsHighestLevelMet) {
    struct Case {
        const char* why;
        std::vector<qvROIProductProfile> products;
        std::vector<Hit> hits;
        const char* counted;
    };
    // Rank 0 needs both "/a" and "/b"; rank 2 needs both or either of "/c" and "/d", as the flag
    // says. The same hits can so be tried against a strict and a loose top level.
    auto twoLevels = [](bool rank2All) {
        return Product(1, "Shoes", [&] {
            std::vector<qvROILevel> levels;
            levels.push_back(Level(0, true, {"/a", "/b"}));
            levels.push_back(Level(2, rank2All, {"/c", "/d"}));
            return levels;
        }());
    };
    auto oneLevel = [](uint16_t id, int rank, bool all, std::vector<std::string> urls) {
        std::vector<qvROILevel> levels;
        levels.push_back(Level(rank, all, urls));
        return Product(id, "P", std::move(levels));
    };
    std::vector<Case> cases;
    // Rank 0 collects 0x3 of the mask 0x3 and is met. Rank 2 has 0x1 of 0x3, which require-all
    // refuses, so the credit stays at rank 0.
    cases.push_back({"rank 0 met whole, rank 2 half of require-all: rank 0 only",
                     {twoLevels(true)},
                     {{"/a", ""}, {"/b", ""}, {"/c", ""}},
                     "p0@0:1 nq:0"});
    cases.push_back({"the same with rank 2 needing any rule: rank 2 only",
                     {twoLevels(false)},
                     {{"/a", ""}, {"/b", ""}, {"/c", ""}},
                     "p0@2:1 nq:0"});
    cases.push_back({"a visit that met nothing is non-qualified once",
                     {twoLevels(true)},
                     {{"/x", ""}, {"/y", ""}},
                     "nq:1"});
    // "/a" gives rank 0 the bit 0x1 and "/d" gives rank 2 the bit 0x2. Halves of two different
    // levels do not add up to one.
    cases.push_back({"half of a require-all level is not enough",
                     {twoLevels(true)},
                     {{"/a", ""}, {"/d", ""}},
                     "nq:1"});
    {
        std::vector<qvROIProductProfile> two;
        // The first product is met at rank 1 by its single rule and the second at rank 0 by one of
        // its two, so one hit gives two credits. The visit must still not be added to the
        // non-qualified ones.
        two.push_back(oneLevel(1, 1, true, {"/a"}));
        two.push_back(oneLevel(2, 0, false, {"/a", "/z"}));
        cases.push_back({"qualifying for two products: one visit each, not non-qualified",
                         std::move(two),
                         {{"/a", ""}},
                         "p0@1:1 p1@0:1 nq:0"});
    }
    {
        std::vector<qvROIProductProfile> p;
        p.push_back(oneLevel(1, 0, true, Numbered(32)));
        std::vector<Hit> hits;
        for (const std::string& url : Numbered(32)) hits.push_back({url, ""});
        cases.push_back({"a require-all level of 32 rules is reached by all 32", std::move(p), hits, "p0@0:1 nq:0"});
    }
    {
        // The 31 hits fill 0x7FFFFFFF; the top bit, that of "/r31", stays clear, so the full mask
        // is not reached.
        std::vector<qvROIProductProfile> p;
        p.push_back(oneLevel(1, 0, true, Numbered(32)));
        std::vector<Hit> hits;
        for (const std::string& url : Numbered(31)) hits.push_back({url, ""});
        cases.push_back({"31 of 32 rules do not reach it", std::move(p), hits, "nq:1"});
    }
    {
        std::vector<qvROIProductProfile> p;
        // One matching rule would do for this level, so a level cut down to its first 32 rules
        // would be credited through "/r0". The expected "nq:1" shows that the level is dropped as
        // a whole.
        p.push_back(oneLevel(1, 0, false, Numbered(33)));
        cases.push_back({"a level of 33 rules is dropped: no rule of it counts", std::move(p),
                         {{"/r32", ""}, {"/r0", ""}}, "nq:1"});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.why);
        Configure(std::move(c.products));
        Visit(c.hits);
        EXPECT_EQ(c.counted, Counted());
    }
}

TEST_F(ROIAnalysisTest, VisitsThatMeetTheSameRulesAreCreditedAlikeEveryTime) {
    // Closes find the credits of words seen before among those kept: visits
    // of five kinds, three rounds of each in turn, count three times what
    // one round does; new settings forget what the old ones credited.
    auto products = [](bool rank2All) {
        std::vector<qvROIProductProfile> list;
        std::vector<qvROILevel> levels;
        levels.push_back(Level(0, true, {"/a", "/b"}));
        levels.push_back(Level(2, rank2All, {"/c", "/d"}));
        list.push_back(Product(1, "Shoes", std::move(levels)));
        levels.clear();
        levels.push_back(Level(1, false, {"/a", "/z"}));
        list.push_back(Product(2, "Hats", std::move(levels)));
        levels.clear();
        levels.push_back(Level(0, true, {"/q"}));
        list.push_back(Product(3, "Socks", std::move(levels)));
        return list;
    };
    const std::vector<std::vector<Hit>> kinds = {
        {{"/a", ""}, {"/b", ""}, {"/c", ""}},  // p0@0 p1@1
        {{"/x", ""}},                          // non-qualified
        {{"/c", ""}, {"/d", ""}},              // p0@2
        {{"/a", ""}},                          // p1@1
        {{"/q", ""}, {"/z", ""}},              // p1@1 p2@0
    };
    Configure(products(true));
    for (int round = 0; round < 3; ++round)
        for (const auto& hits : kinds) Visit(hits);
    // In one round the second product is credited by the first, fourth and fifth kinds, so three
    // rounds give it 9. The other credits come from one kind each and reach 3.
    EXPECT_EQ("p0@0:3 p0@2:3 p1@1:9 p2@0:3 nq:3", Counted());
    // Under the loose settings "/c" alone meets rank 2, so the same hits move from p0@0 to p0@2. A
    // credit remembered from the earlier settings would still show p0@0.
    Configure(products(false));
    Visit(kinds[0]);
    Visit(kinds[0]);
    EXPECT_EQ("p0@2:2 p1@1:2 nq:0", Counted());
}

TEST_F(ROIAnalysisTest, ClosedVisitsCountedTogetherLeaveTheTablesAsCountedOneByOne) {
    // Closed visits of the same credits, rows and slot wait and are counted
    // together when the tables are next read. A set read after every visit
    // and one read only now and then must hold the same counters, widths
    // included (the stored form shows them): runs of 300 alike visits that
    // widen a counter past 255, visits that change slot, referrer row and
    // campaign, non-qualified ones, and more distinct credits than the
    // kept places (so places are taken over while visits wait at them).
    std::vector<qvROIProductProfile> products;
    for (const char* prefix : {"/a", "/b", "/c"}) {
        std::vector<qvROILevel> levels;
        // Each product has 32 patterns at rank 0, as many as a level can hold, and one more at
        // rank 2. Visits can therefore combine them into many different words.
        levels.push_back(Level(0, false, Numbered(32, prefix)));
        levels.push_back(Level(2, false, {std::string(prefix) + "x"}));
        products.push_back(Product(static_cast<uint16_t>(products.size() + 1), prefix, std::move(levels)));
    }
    std::vector<qvROIAdCampaignProfile> campaigns;
    campaigns.push_back(Campaign(9, qvROIAdCampaignProfile::kByEntryPage, "/a0"));
    Configure(std::move(products), std::move(campaigns));
    // The copy is made before any visit, so both sets start from the same settings, slots and
    // range with nothing counted. From here on they must be given exactly the same visits.
    std::unique_ptr<qvROIAnalysisSet> oneByOne(ROIAnalysis_CloneConfig(&set, kStart, kEnd));
    ASSERT_NE(nullptr, oneByOne);

    auto visit = [](qvROIAnalysisSet* into, const std::vector<std::string>& urls, uint32_t slot, int32_t referrer) {
        qvROIVisitorState* state = ROIVisitor_New(into);
        ASSERT_NE(nullptr, state);
        bool first = true;
        for (const std::string& url : urls) {
            QualifyingTestHit hit(url);
            hit.record.tTime = static_cast<uint32_t>(kStart + 3600 * slot);
            ROIAnalysis_AnalyzeHit(into, state, &hit.record, slot, first ? 1 : 0, referrer);
            first = false;
        }
        EXPECT_EQ(1, ROIAnalysis_CloseVisitor(into, state));
        ROIVisitor_Free(state);
    };
    // Feeds one visit to both sets but reads the results of only one of them. The read makes
    // oneByOne count at once, while set lets alike visits gather; any other difference between the
    // two would spoil the comparison.
    auto both = [&](const std::vector<std::string>& urls, uint32_t slot, int32_t referrer) {
        visit(&set, urls, slot, referrer);
        visit(oneByOne.get(), urls, slot, referrer);
        (void)oneByOne->AdCampaignResults();  // counts what waits
    };
    // The stored bytes are compared instead of the totals, so a counter in the wrong slot or row,
    // or of another width, shows up even where the sums agree.
    auto saved = [](qvROIAnalysisSet* of) {
        std::vector<uint8_t> block;
        ByteWriter out(block);
        EXPECT_NE(0u, ROIAnalysis_SaveState(of, out));
        return block;
    };
    // Each of these visits credits product 0 at rank 0 and product 1 at rank 2, all in slot 3 and
    // referrer row 0. That takes one counter to 300, past the 255 a byte can hold.
    for (int i = 0; i < 300; ++i) both({"/a1", "/bx"}, 3, 0);
    // The referrer alternates between rows 0 and 1, so each row gets 150 of these visits while the
    // no-campaign row gets all 300 in slot 4.
    for (int i = 0; i < 300; ++i) both({"/a1", "/bx"}, 4, i % 2);
    EXPECT_EQ(saved(oneByOne.get()), saved(&set)) << "read in the middle";
    // The numbers cycle at different lengths, 32 for a and b and 11 for the third URL, so the
    // words keep changing. The slot moves on after every 100 visits, from 0 to 3. A number
    // divisible by both 5 and 3 takes the first branch and is non-qualified.
    for (int i = 0; i < 400; ++i) {
        const std::string a = "/a" + std::to_string(i % 32), b = "/b" + std::to_string(i * 7 % 32);
        const uint32_t slot = static_cast<uint32_t>(i / 100);
        if (i % 5 == 0)
            both({"/z"}, slot, 1);  // non-qualified
        else if (i % 3 == 0)
            both({"/a0", b, "/cx"}, slot, i % 2);  // the campaign's entry page
        else
            both({a, b, "/c" + std::to_string(i % 11)}, slot, 0);
    }
    EXPECT_EQ(saved(oneByOne.get()), saved(&set));
    set.Finish();
    oneByOne->Finish();
    EXPECT_EQ(CountsOf(oneByOne->AdCampaignResults().TotalRow), CountsOf(set.AdCampaignResults().TotalRow));
    const qvROIResultsRow& referrerZero = set.ReferrerResults().Rows[0];
    // The numbers below belong to referrer 0, so the row is checked to be the right one before it
    // is read.
    ASSERT_EQ(0, referrerZero.Referrer);
    // "/bx" is hit only by the two runs of 300, and the first of them put all its visits into slot
    // 3 of this row. The later loop uses slot 3 again but never "/bx", so the counter stays at
    // 300.
    EXPECT_EQ(300u, referrerZero.ProductCells[1].Levels[2].Get(3));
    // 300 does not fit into one byte, so the counter must have widened to 16 bits, whose largest
    // value is 0xffff.
    EXPECT_EQ(0xffffu, referrerZero.ProductCells[1].Levels[2].MaxValue());

    // Visits still waiting in an increment are merged, and new settings or
    // a new range count them first.
    std::unique_ptr<qvROIAnalysisSet> day(ROIAnalysis_CloneConfig(&set, kStart, kEnd));
    ASSERT_NE(nullptr, day);
    // Nothing reads the results of day before the merge, so these five visits are still waiting
    // when it starts. "/a2" is not the campaign's entry page, which puts them in the no-campaign
    // row.
    for (int i = 0; i < 5; ++i) visit(day.get(), {"/a2"}, 6, 0);
    std::vector<int32_t> slots(24);
    // The map sends each slot to itself, so slot 6 of the increment must arrive in slot 6 of the
    // run.
    for (int32_t k = 0; k < 24; ++k) slots[static_cast<size_t>(k)] = k;
    const uint32_t before = set.AdCampaignResults().NoCampaignRow.ProductCells[0].Levels[0].Get(6);
    EXPECT_EQ(1, ROIAnalysis_Merge(&set, day.get(), slots.data(), 24, 24, 0));
    EXPECT_EQ(before + 5, set.AdCampaignResults().NoCampaignRow.ProductCells[0].Levels[0].Get(6));
    // Four more visits are left waiting when the range is set again. Were they counted after the
    // change, the new tables would show 5 in slot 7 and not the 1 of the visit that follows.
    for (int i = 0; i < 4; ++i) visit(day.get(), {"/a2"}, 7, 0);
    ROIAnalysis_SetTimeRange(day.get(), 24, 3600, kStart, kEnd);
    visit(day.get(), {"/a2"}, 7, 0);
    EXPECT_EQ(1u, day->AdCampaignResults().NoCampaignRow.ProductCells[0].Levels[0].Get(7))
        << "a new range starts empty tables, the visits before it counted in the old ones";
}

TEST_F(ROIAnalysisTest, TheMasksCoverEveryRuleOfALevelUpTo32) {
    std::vector<qvROIProductProfile> products;
    {
        std::vector<qvROILevel> levels;
        levels.push_back(Level(0, true, Numbered(3)));
        // 32 rules are the edge case of the mask: shifting a 32-bit one by 32 places is undefined
        // in C++, so this mask cannot be had from a plain shift and a subtraction.
        levels.push_back(Level(1, true, Numbered(32)));
        levels.push_back(Level(2, true, Numbered(40)));
        products.push_back(Product(1, "Shoes", std::move(levels)));
    }
    Configure(std::move(products));
    ASSERT_EQ(1u, set.RequiredBits().size());
    // Three rules give 0x7, 32 rules give all ones, and the level of 40 rules leaves its word at
    // zero.
    EXPECT_EQ((qvROIBitTriple{0x7u, 0xFFFFFFFFu, 0u}), set.RequiredBits()[0]);
    EXPECT_FALSE(set.Config().Products[0].HasLevel(2)) << "the level of 40 rules is dropped";
}

TEST_F(ROIAnalysisTest, OnlyVisitsInsideTheSlotsOfTheAnalysisCount) {
    std::vector<qvROIProductProfile> products;
    products.push_back(Product(1, "Shoes", {}));
    Configure(std::move(products));
    Visit({{"/a", ""}}, 23);
    // The slots run from 0 to 23. The hit and the close still report success for slot 24, but the
    // visit reaches neither a product nor the non-qualified count.
    Visit({{"/a", ""}}, 24);  // slot 24 of a 24-slot analysis
    EXPECT_EQ("nq:1", Counted());
    EXPECT_EQ(1u, set.AdCampaignResults().NoCampaignRow.NonQualified.Get(23));

    // A new range: the next close builds the tables again, empty.
    set.SetTimeRange(24, 3600, kStart + 86400, kEnd + 86400);
    EXPECT_FALSE(set.TablesBuilt());
    // The hit still carries a time of the earlier day. It is counted all the same, because the
    // slot passed with the hit decides where a visit belongs, not its time.
    Visit({{"/a", ""}}, 2);
    EXPECT_EQ("nq:1", Counted());
    EXPECT_EQ(1u, set.AdCampaignResults().NoCampaignRow.NonQualified.Get(2));
}

// The campaign is settled by the first hit alone, from its page without the query or from its
// referrer. Later hits that would fit a campaign change nothing.
TEST_F(ROIAnalysisTest, TheFirstHitDecidesTheCampaign) {
    struct Case {
        const char* why;
        const char* defaults;
        std::vector<Hit> hits;
        int32_t campaign;  // row credited, -1 the no-campaign row
    };
    // The campaign numbers are positions in the list configured below: 0 is "/promo/start.asp", 1
    // is "/promo/index.htm" and 2 is the partner referrer. With "INDEX.HTM" as default document,
    // "/promo/" and "/promo/index.htm" are the same page, in spite of the different case; the
    // entry page itself compares with case.
    const Case cases[] = {
        {"entry page before the query", nullptr, {{"/promo/start.asp?src=mail", ""}}, 0},
        {"a whole URL without a query", nullptr, {{"/promo/start.asp", ""}}, 0},
        {"entry pages compare with case", nullptr, {{"/Promo/start.asp", ""}}, -1},
        {"a later hit on the entry page", nullptr, {{"/home", ""}, {"/promo/start.asp", ""}}, -1},
        {"default document cut from the entry page", "INDEX.HTM", {{"/promo/", ""}}, 1},
        {"without it the folder is another page", nullptr, {{"/promo/", ""}}, -1},
        {"the first hit's referrer", nullptr, {{"/home", "http://partner.example/"}}, 2},
        {"a later hit's referrer", nullptr, {{"/home", ""}, {"/next", "http://partner.example/"}}, -1},
        {"referrers compare exactly", nullptr, {{"/home", "http://partner.example"}}, -1},
        {"no entry page or referrer: not the empty campaigns", nullptr, {{"?only=query", ""}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<qvROIProductProfile> products;
        products.push_back(Product(1, "Shoes", {}));
        std::vector<qvROIAdCampaignProfile> campaigns;
        campaigns.push_back(Campaign(40, qvROIAdCampaignProfile::kByEntryPage, "/promo/start.asp"));
        campaigns.push_back(Campaign(41, qvROIAdCampaignProfile::kByEntryPage, "/promo/index.htm"));
        campaigns.push_back(Campaign(42, qvROIAdCampaignProfile::kByReferrer, "http://partner.example/"));
        campaigns.push_back(Campaign(43, qvROIAdCampaignProfile::kByEntryPage, ""));
        campaigns.push_back(Campaign(44, qvROIAdCampaignProfile::kByReferrer, ""));
        Configure(std::move(products), std::move(campaigns), c.defaults);
        Visit(c.hits);
        set.Finish();
        const qvROIResultsRow& row =
            c.campaign < 0 ? set.AdCampaignResults().NoCampaignRow : set.AdCampaignResults().Rows[c.campaign];
        EXPECT_EQ(1, row.Visits);
        // The total is checked beside the row, so a visit credited to a second campaign as well
        // would be noticed.
        EXPECT_EQ(1, set.AdCampaignResults().TotalRow.Visits);
    }
}

TEST_F(ROIAnalysisTest, TheVisitOutsideACampaignPeriodHasNoCampaign) {
    std::vector<qvROIAdCampaignProfile> campaigns;
    campaigns.push_back(Campaign(40, qvROIAdCampaignProfile::kByEntryPage, "/promo"));
    // The period ends with the last second of slot 0. The visit in slot 1 comes at kStart + 3600,
    // one second too late, and goes to the no-campaign row.
    campaigns[0].EndTime = qvTime(kStart + 3599, 1);
    std::vector<qvROIProductProfile> products;
    products.push_back(Product(1, "Shoes", {}));
    Configure(std::move(products), std::move(campaigns));
    Visit({{"/promo", ""}}, 0);
    Visit({{"/promo", ""}}, 1);
    set.Finish();
    EXPECT_EQ(1, set.AdCampaignResults().Rows[0].Visits);
    EXPECT_EQ(1, set.AdCampaignResults().NoCampaignRow.Visits);
}

// Log times are local wall-clock times: a campaign's period is compared
// with the true time they stand for, whether the period lies near the hit
// or far from it.
TEST_F(ROIAnalysisTest, ACampaignPeriodIsComparedWithTheTrueTimeOfTheFirstHit) {
    // In this notation a positive offset lies west of UTC, so local time is UTC minus ten hours. A
    // log time of kStart stands for the true time kStart + 36000.
    setenv("TZ", "XST+10", 1);  // ten hours west of UTC, no daylight saving
    tzset();
    struct Case {
        const char* why;
        int64_t start;  // the period, from the log time of the hit
        int64_t end;
        int32_t campaign;  // 0, or -1 for none
    };
    const int64_t day = 86400;
    // The hit's true time lies ten hours after its log time. An end at 11 hours therefore still
    // includes it and one at 9 hours does not; a start at 9 hours includes it and one at 11 hours
    // does not. The last three periods lie days away from such limits, or reach days past them, so
    // the ten hours make no difference.
    const Case cases[] = {
        {"true time within a period ending after it", -day, 11 * 3600, 0},
        {"true time past a period the log time lies in", -day, 9 * 3600, -1},
        {"true time within a period starting after the log time", 9 * 3600, day, 0},
        {"true time before a period starting after it", 11 * 3600, day, -1},
        {"far inside a long period", -30 * day, 30 * day, 0},
        {"a period that ended days before", -30 * day, -5 * day, -1},
        {"a period that starts days after", 5 * day, 30 * day, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<qvROIAdCampaignProfile> campaigns;
        campaigns.push_back(Campaign(40, qvROIAdCampaignProfile::kByEntryPage, "/promo"));
        campaigns[0].StartTime = qvTime(kStart + c.start, 1);
        campaigns[0].EndTime = qvTime(kStart + c.end, 1);
        std::vector<qvROIProductProfile> products;
        products.push_back(Product(1, "Shoes", {}));
        Configure(std::move(products), std::move(campaigns));
        Visit({{"/promo", ""}}, 0);
        set.Finish();
        const qvROIResultsRow& row =
            c.campaign < 0 ? set.AdCampaignResults().NoCampaignRow : set.AdCampaignResults().Rows[0];
        EXPECT_EQ(1, row.Visits);
    }
    // The time zone belongs to the whole process, so it is put back for whatever runs next.
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST_F(ROIAnalysisTest, ThePrefilterIsOnlyUsedWhenRulesSharePatterns) {
    struct Case {
        const char* why;
        std::vector<std::vector<std::string>> levels;  // one product per entry
        bool regularExpression;
        bool enabled;
    };
    // Makes the given number of rules by cycling through a smaller number of patterns: ten rules
    // over five patterns use each pattern twice.
    auto repeated = [](int rules, int distinct) {
        std::vector<std::string> urls;
        for (int i = 0; i < rules; ++i) urls.push_back("/p" + std::to_string(i % distinct) + "/*");
        return urls;
    };
    // The prefilter is on where the distinct patterns are at most half of the rules: 5 of 10 is
    // enough, 6 of 10 is not. Patterns are counted across products, so two products with four
    // rules each still come to 2 patterns for 8 rules. One regular expression turns the prefilter
    // off.
    const Case cases[] = {
        {"ten rules, five patterns", {repeated(10, 5)}, false, true},
        {"ten rules, six patterns", {repeated(10, 6)}, false, false},
        {"rules of two products share patterns", {repeated(4, 2), repeated(4, 2)}, false, true},
        {"one regular expression among them", {repeated(10, 2)}, true, false},
        {"no rule", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<qvROIProductProfile> products;
        for (size_t i = 0; i < c.levels.size(); ++i) {
            std::vector<qvROILevel> levels;
            levels.push_back(Level(0, false, c.levels[i]));
            if (c.regularExpression) levels.back().Append(UrlRule("^/x", qvURLQualifyingHit::kRegularExpression));
            products.push_back(Product(static_cast<uint16_t>(i + 1), "P", std::move(levels)));
        }
        if (c.regularExpression) {  // another product's plain rules are no help
            std::vector<qvROILevel> levels;
            // Ten rules on one pattern would favour the prefilter if sharing were all that
            // counted. The expected result is still off.
            levels.push_back(Level(1, false, repeated(10, 1)));
            products.push_back(Product(9, "Q", std::move(levels)));
        }
        Configure(std::move(products));
        EXPECT_EQ(c.enabled, set.PrefilterEnabled());
    }
}

TEST_F(ROIAnalysisTest, APrefilteredHitStillSetsTheBitsOfItsRules) {
    std::vector<qvROIProductProfile> products;
    {
        std::vector<qvROILevel> levels;
        levels.push_back(Level(0, false, {"/shop/*", "/shop/*", "/shop/*", "/shop/*"}));
        // A rule with a condition on the query shares the pattern.
        auto rule = std::make_unique<qvURLQualifyingHit>();
        rule->SetURL("/cart/*");
        qvURLParameterRule condition;
        condition.SetName("item");
        condition.SetValue("shoe*");
        rule->Parameters().push_back(condition);
        levels.push_back(Level(2, false, {"/cart/*"}));
        levels.back().Append(std::move(rule));
        products.push_back(Product(1, "Shoes", std::move(levels)));
    }
    Configure(std::move(products));
    ASSERT_TRUE(set.PrefilterEnabled());
    EXPECT_EQ(2u, set.PrefilterPatterns());
    // The prefilter looks at patterns only. A page that fits none of them can set no bit, while
    // one that passes still has to be decided by the rules themselves.
    QualifyingTestHit other("/home/index.html");
    EXPECT_FALSE(set.PassesPrefilter(&other.record));
    QualifyingTestHit cart("/cart/add.asp?item=shoes");
    EXPECT_TRUE(set.PassesPrefilter(&cart.record));

    // The visit opens with a hit that the prefilter turns away. The second hit must still set its
    // bits in the same state and earn rank 2.
    Visit({{"/home", ""}, {"/cart/add.asp?item=shoes", ""}});
    EXPECT_EQ("p0@2:1 nq:0", Counted());
}

TEST_F(ROIAnalysisTest, RulesSharingAPatternAreEachDecidedByTheirOwnQueryConditions) {
    // Both rules of the require-all level match "/cart/*"; only the second
    // asks for an item. A hit answers the pattern once for both rules.
    std::vector<qvROILevel> levels;
    levels.push_back(Level(2, true, {"/cart/*"}));
    auto rule = std::make_unique<qvURLQualifyingHit>();
    rule->SetURL("/cart/*");
    qvURLParameterRule condition;
    condition.SetName("item");
    condition.SetValue("shoe*");
    rule->Parameters().push_back(condition);
    levels.back().Append(std::move(rule));
    std::vector<qvROIProductProfile> products;
    products.push_back(Product(1, "Shoes", std::move(levels)));
    Configure(std::move(products));

    // This hit matches the pattern but not the condition, so the word holds 0x1 of the mask 0x3
    // and the level is not met.
    Visit({{"/cart/add.asp?item=hat", ""}});
    EXPECT_EQ("nq:1", Counted()) << "the condition of the second rule is not met";
    // The first hit sets 0x1 and the second adds 0x2, which completes the mask across two hits.
    // The "nq:1" in the result below is the earlier visit, since the set was not configured again.
    Visit({{"/cart/add.asp?item=hat", ""}, {"/cart/add.asp?item=shoes", ""}});
    EXPECT_EQ("p0@2:1 nq:1", Counted());
}

TEST_F(ROIAnalysisTest, APageMatchesItsPatternsAlikeWhetherSeenBeforeOrNot) {
    // A hit's page answers which rule patterns it matches from a small
    // table of pages seen before; pages that share a place of that table,
    // pages too long for it and sets of more patterns than it records must
    // all be credited as the patterns themselves answer.
    const std::string longPage = "/shop/" + std::string(150, 'a') + ".htm";
    struct Case {
        const char* why;
        std::vector<qvROIProductProfile> (*products)();
        std::vector<std::string> pages;  // one visit each
        int distinctPages;               // then one visit each to "/p<i>.htm"
        std::vector<std::string> after;  // then one visit each
        const char* counted;
    };
    auto shop = [] {
        std::vector<qvROIProductProfile> products;
        for (const char* url : {"/shop/*", "/shop/cart.asp", "*.htm"}) {
            std::vector<qvROILevel> levels;
            levels.push_back(Level(0, false, {url}));
            products.push_back(Product(static_cast<uint16_t>(products.size() + 1), url, std::move(levels)));
        }
        return products;
    };
    // The 66 patterns are spread over three levels because a level with more than 32 rules would
    // be dropped. Pattern number n belongs to rank n / 22, so "/r30" is rank 1 and "/r65" rank 2.
    auto manyPatterns = [] {
        // 66 distinct patterns, "/r0" to "/r65", 22 per level.
        std::vector<qvROILevel> levels;
        for (int k = 0; k < kROILevels; ++k) {
            std::vector<std::string> urls;
            for (int l = 0; l < 22; ++l) urls.push_back("/r" + std::to_string(k * 22 + l));
            levels.push_back(Level(k, false, urls));
        }
        std::vector<qvROIProductProfile> products;
        products.push_back(Product(1, "Many", std::move(levels)));
        return products;
    };
    const Case cases[] = {
        {"a page seen again, another of the same folder, a long page, pages sharing places",
         +shop,
         {"/shop/cart.asp", "/shop/cart.asp", "/shop/other", "/x.htm", longPage},
         2000,
         {"/shop/cart.asp", longPage, "/nothing"},
         "p0@0:6 p1@0:3 p2@0:2003 nq:1"},
        {"more patterns than the table records", +manyPatterns, {"/r65", "/r0", "/r30", "/r65"}, 0, {"/r66"},
         "p0@0:1 p0@1:1 p0@2:2 nq:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Configure(c.products());
        for (const std::string& page : c.pages) Visit({{page, ""}});
        for (int i = 0; i < c.distinctPages; ++i) Visit({{"/p" + std::to_string(i) + ".htm", ""}});
        for (const std::string& page : c.after) Visit({{page, ""}});
        EXPECT_EQ(c.counted, Counted());
    }
}

TEST_F(ROIAnalysisTest, NumberRulesOfSeveralParametersOnOnePatternSetTheirOwnProductsAndRanks) {
    // Products 0 to 2 each ask "cat" for rank 0, "id" for rank 1, and both
    // (require-all) for rank 2, all on one pattern, the parameters taking
    // turns in rule order; product 3 asks the bare pattern for rank 1.
    auto numberRule = [](const char* name, int value) {
        auto rule = std::make_unique<qvURLQualifyingHit>();
        rule->SetURL("/item/*");
        qvURLParameterRule condition;
        condition.SetName(name);
        condition.SetMatchType(qvURLParameterRule::kNumeric);
        EXPECT_TRUE(condition.SetValue(std::to_string(value).c_str()));
        rule->Parameters().push_back(condition);
        return rule;
    };
    std::vector<qvROIProductProfile> products;
    for (int i = 0; i < 3; ++i) {
        std::vector<qvROILevel> levels;
        levels.push_back(Level(0, false, {}));
        levels.back().Append(numberRule("cat", i));
        levels.push_back(Level(1, false, {}));
        levels.back().Append(numberRule("id", i));
        // The require-all level lists "id" before "cat", the reverse of the ranks above, so the
        // two parameters alternate in the order of the rules.
        levels.push_back(Level(2, true, {}));
        levels.back().Append(numberRule("id", i));
        levels.back().Append(numberRule("cat", i));
        products.push_back(Product(static_cast<uint16_t>(i + 1), "P", std::move(levels)));
    }
    std::vector<qvROILevel> bare;
    bare.push_back(Level(1, false, {"/item/*"}));
    products.push_back(Product(4, "Any item", std::move(bare)));
    // In the first case product 1 meets its "id" and product 2 its "cat", but neither meets both,
    // so rank 2 stays out. Product 0 asks for the value 0: a missing parameter, or "cat=x" read as
    // 0, would wrongly credit it.
    const std::pair<const char*, const char*> cases[] = {
        {"/item/a.asp?id=1&cat=2", "p1@1:1 p2@0:1 p3@1:1 nq:0"},
        {"/item/a.asp?cat=2&id=2", "p2@2:1 p3@1:1 nq:0"},
        {"/item/a.asp?cat=0", "p0@0:1 p3@1:1 nq:0"},
        {"/item/a.asp?id=7&cat=x", "p3@1:1 nq:0"},
        {"/other/a.asp?id=1&cat=1", "nq:1"},
    };
    for (const auto& [url, counted] : cases) {
        SCOPED_TRACE(url);
        // The products are passed as a copy here, so the same list can configure the set again for
        // the next URL.
        Configure(products);
        Visit({{url, ""}});
        EXPECT_EQ(counted, Counted());
    }
}

TEST_F(ROIAnalysisTest, NumberRulesOutOfOrderFindEveryRuleTheNumberMeets) {
    // On one pattern, "n" asks one number per rule (out of order, one twice)
    // and "r" ranges that overlap, so that neither the rules' order nor a
    // rule that a number has passed hides a later one.
    auto numberRule = [](const char* name, const char* value) {
        auto rule = std::make_unique<qvURLQualifyingHit>();
        rule->SetURL("/item/*");
        qvURLParameterRule condition;
        condition.SetName(name);
        condition.SetMatchType(qvURLParameterRule::kNumeric);
        EXPECT_TRUE(condition.SetValue(value));
        rule->Parameters().push_back(condition);
        return rule;
    };
    // Entry i belongs to product i: the number asked of "n" for rank 0, then the range asked of
    // "r" for rank 1. The 2 occurs twice and 3-9 overlaps both 1-4 and 7, so one value can meet
    // several rules.
    const std::pair<const char*, const char*> numbers[] = {{"5", "3-9"}, {"2", "1-4"}, {"2", "7"}, {"9", "10-20"}};
    std::vector<qvROIProductProfile> products;
    for (int i = 0; i < 4; ++i) {
        std::vector<qvROILevel> levels;
        levels.push_back(Level(0, false, {}));
        levels.back().Append(numberRule("n", numbers[i].first));
        levels.push_back(Level(1, false, {}));
        levels.back().Append(numberRule("r", numbers[i].second));
        products.push_back(Product(static_cast<uint16_t>(i + 1), "P", std::move(levels)));
    }
    // With n=2 and r=4 the ranges 3-9 and 1-4 both hold, giving products 0 and 1 rank 1, while
    // product 2 is met by its number alone and gets rank 0. The case r=20 shows that the upper end
    // of a range is part of it.
    const std::pair<const char*, const char*> cases[] = {
        {"/item/a.asp?n=5&r=8", "p0@1:1 nq:0"},
        {"/item/a.asp?n=2&r=4", "p0@1:1 p1@1:1 p2@0:1 nq:0"},
        {"/item/a.asp?n=9&r=7", "p0@1:1 p2@1:1 p3@0:1 nq:0"},
        {"/item/a.asp?n=1&r=20", "p3@1:1 nq:0"},
        {"/item/a.asp?n=3&r=0", "nq:1"},
    };
    for (const auto& [url, counted] : cases) {
        SCOPED_TRACE(url);
        Configure(products);
        Visit({{url, ""}});
        EXPECT_EQ(counted, Counted());
    }
}

TEST_F(ROIAnalysisTest, EachHitOfAVisitReadsItsOwnParameterValues) {
    // Product i asks that parameter "v<i>" be 5; hit k of the visit gives
    // v<k> 5 and every other parameter 4, so each product is met by one hit
    // only, and a value (or number) kept from an earlier hit would miss it.
    // A few parameter names and more than a few.
    for (const int names : {2, 8, 11}) {
        SCOPED_TRACE(names);
        std::vector<qvROIProductProfile> products;
        std::string expected;
        for (int i = 0; i < names; ++i) {
            qvURLParameterRule condition;
            condition.SetName(("v" + std::to_string(i)).c_str());
            condition.SetMatchType(qvURLParameterRule::kNumeric);
            ASSERT_TRUE(condition.SetValue("5"));
            auto rule = std::make_unique<qvURLQualifyingHit>();
            rule->SetURL("/item/*");
            rule->Parameters().push_back(condition);
            std::vector<qvROILevel> levels;
            levels.push_back(Level(0, false, {}));
            levels.back().Append(std::move(rule));
            products.push_back(Product(static_cast<uint16_t>(i + 1), "P", std::move(levels)));
            expected += "p" + std::to_string(i) + "@0:1 ";
        }
        std::vector<Hit> hits;
        // For two names the hits are "v0=5&v1=4" and "v0=4&v1=5". Each hit names every parameter,
        // so a value left over from the hit before would be wrong and not merely missing.
        for (int k = 0; k < names; ++k) {
            std::string url = "/item/a.asp?";
            for (int i = 0; i < names; ++i)
                url += (i ? "&v" : "v") + std::to_string(i) + (i == k ? "=5" : "=4");
            hits.push_back({url, ""});
        }
        Configure(products);
        Visit(hits);
        EXPECT_EQ(expected + "nq:0", Counted());
    }
}

TEST_F(ROIAnalysisTest, ConditionsOnOneParameterEachAnswerAsTheConditionAlone) {
    // Four products ask the same parameter of the same page: three numeric
    // lists and one wildcard text. A hit reads the value (and its leading
    // number) once for all of them; each must still answer as its own
    // condition does.
    const std::pair<int, const char*> conditions[] = {{qvURLParameterRule::kNumeric, "1-3"},
                                                      {qvURLParameterRule::kNumeric, "3"},
                                                      {qvURLParameterRule::kNumeric, "10-20,40"},
                                                      {qvURLParameterRule::kWildcard, "1*"}};
    std::vector<qvROIProductProfile> products;
    // Keeps a copy of each condition outside the set, so that it can be asked directly later on.
    std::vector<qvURLParameterRule> oracle;
    for (uint16_t i = 0; i < 4; ++i) {
        qvURLParameterRule condition;
        condition.SetName("id");
        condition.SetMatchType(conditions[i].first);
        ASSERT_TRUE(condition.SetValue(conditions[i].second));
        oracle.push_back(condition);
        auto rule = std::make_unique<qvURLQualifyingHit>();
        rule->SetURL("/item/*");
        rule->Parameters().push_back(condition);
        std::vector<qvROILevel> levels;
        levels.push_back(Level(0, true, {}));
        levels.back().Append(std::move(rule));
        products.push_back(Product(static_cast<uint16_t>(i + 1), "P", std::move(levels)));
    }
    struct Case {
        const char* query;  // "" for a hit without the parameter
        const char* counted;
    };
    // A numeric condition reads the leading digits: "12abc" counts as 12 and lies in 10-20, and
    // "03" counts as 3. The wildcard "1*" looks at the text, so it takes "1" and "12abc" but not
    // "03". A sign is not read as part of a number, so "-3" and "+3" meet nothing.
    const Case cases[] = {
        {"id=3", "p0@0:1 p1@0:1 nq:0"},
        {"id=1", "p0@0:1 p3@0:1 nq:0"},
        {"id=12abc", "p2@0:1 p3@0:1 nq:0"},
        {"id=40", "p2@0:1 nq:0"},
        {"id=03", "p0@0:1 p1@0:1 nq:0"},
        {"id=-3", "nq:1"},
        {"id=+3", "nq:1"},
        {"id=abc", "nq:1"},
        {"id=", "nq:1"},
        {"", "nq:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Configure(products);
        Visit({{std::string("/item/view.asp") + (c.query[0] ? "?" : "") + c.query, ""}});
        EXPECT_EQ(c.counted, Counted());
        // The same answers as the conditions give one by one.
        const char* value = std::strchr(c.query, '=');
        std::string expected;
        for (size_t i = 0; i < oracle.size(); ++i)
            if (value && oracle[i].Matches(value + 1)) expected += "p" + std::to_string(i) + "@0:1 ";
        // This compares the hand-written expectation with the conditions asked one by one.
        // Together with the check above, the set, the table and the single conditions must all
        // agree.
        EXPECT_EQ(expected + (expected.empty() ? "nq:1" : "nq:0"), c.counted);
    }
}

TEST_F(ROIAnalysisTest, RulesAndEntryPagesSeeThePathOfTheHomeSite) {
    struct Case {
        const char* why;
        const char* site;  // the site the hit names ("": none, the home site's)
        bool override;
        const char* rule;
        bool matches;
    };
    const Case cases[] = {
        {"the home site's hit: its path", "", false, "/shoes/*", true},
        {"another site's hit: not its path", "www.other.example", false, "/shoes/*", false},
        {"another site's hit: its URL", "www.other.example", false, "http://www.other.example/shoes/*", true},
        {"another site's hit: its URL without the scheme", "www.other.example", false, "www.other.example/shoes/*",
         true},
        {"every hit the home site's: the path", "www.other.example", true, "/shoes/*", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<qvROIProductProfile> products;
        std::vector<qvROILevel> levels;
        levels.push_back(Level(1, true, {c.rule}));
        products.push_back(Product(1, "Shoes", std::move(levels)));
        std::vector<qvROIAdCampaignProfile> campaigns;
        campaigns.push_back(Campaign(40, qvROIAdCampaignProfile::kByEntryPage, "/shoes/red.html"));
        Configure(std::move(products), std::move(campaigns));
        // Set for each case, since the same set serves the whole loop and the flag decides whether
        // a hit of another site counts as the home site's.
        set.SetOverrideMultiHome(c.override);
        const std::string host = c.site[0] ? c.site : "www.shop.example";
        QualifyingTestHit hit("http://" + host + "/shoes/red.html?size=9");
        hit.record.lpszURLPath = hit.record.szURL + 7 + host.size();
        std::strncpy(hit.record.szSite, c.site, sizeof hit.record.szSite - 1);
        hit.record.tTime = static_cast<uint32_t>(kStart);
        qvROIVisitorState* state = ROIVisitor_New(&set);
        ROIAnalysis_AnalyzeHit(&set, state, &hit.record, 0, 1, 0);
        // The rule is the first one of product 0 at rank 1, so a match shows as bit 0x1 in that
        // one word.
        EXPECT_EQ(c.matches ? 0x1u : 0x0u, state->LevelBits[0][1]);
        // The campaign is known by a path, so it is found only where the hit counts as the home
        // site's. Rules can also match another site's full URL, which is why the two expectations
        // differ in the third and fourth cases.
        const bool path = c.site[0] == '\0' || c.override;
        EXPECT_EQ(path ? 0 : -1, state->AdCampaignIndex) << "the entry page is the path too";
        // The state is freed without a close because only its contents are checked; no visit
        // reaches the tables.
        ROIVisitor_Free(state);
    }
}

TEST_F(ROIAnalysisTest, StatesMergeAdoptAndResolveTheirCampaign) {
    std::vector<qvROIProductProfile> products;
    products.push_back(Product(1, "A", {}));
    products.push_back(Product(2, "B", {}));
    std::vector<qvROIAdCampaignProfile> campaigns;
    campaigns.push_back(Campaign(40, qvROIAdCampaignProfile::kByEntryPage, "/a"));
    campaigns.push_back(Campaign(41, qvROIAdCampaignProfile::kByEntryPage, "/b"));
    Configure(std::move(products), std::move(campaigns));

    // Merged: the OR of the words; a source with fewer products changes
    // only those.
    qvROIVisitorState target, source, shorter;
    target.LevelBits = {{0x1, 0x0, 0x4}, {0x0, 0x2, 0x0}};
    // Each triple holds the words of ranks 0, 1 and 2 of one product. For product 0 the merge
    // gives 0x1 | 0x2 = 0x3, 0x0 | 0x1 = 0x1 and 0x4 | 0x4 = 0x4.
    source.LevelBits = {{0x2, 0x1, 0x4}, {0x8, 0x0, 0x1}};
    shorter.LevelBits = {{0x10, 0x0, 0x0}};
    ROIVisitor_Merge(&target, &source);
    EXPECT_EQ((std::vector<qvROIBitTriple>{{0x3, 0x1, 0x4}, {0x8, 0x2, 0x1}}), target.LevelBits);
    ROIVisitor_Merge(&target, &shorter);
    EXPECT_EQ((std::vector<qvROIBitTriple>{{0x13, 0x1, 0x4}, {0x8, 0x2, 0x1}}), target.LevelBits);

    // Adopted from a stored list of 3 products mapped to 1, -1 and 0.
    set.ProductRemap = {1, -1, 0};
    set.AdCampaignResults().CampaignRemap = {1, -1};
    qvROIVisitorState stored;
    stored.LevelBits = {{0x1, 0x0, 0x0}, {0x2, 0x0, 0x0}, {0x0, 0x0, 0x4}};
    stored.AdCampaignIndex = 0;
    ASSERT_TRUE(set.AdoptVisitor(&stored));
    EXPECT_EQ((std::vector<qvROIBitTriple>{{0x0, 0x0, 0x4}, {0x1, 0x0, 0x0}}), stored.LevelBits);
    EXPECT_EQ(1, stored.AdCampaignIndex);
    // Adopting shrank the state to two triples. It has to have as many as the product map has
    // entries, here three, or it would be refused.
    stored.LevelBits.resize(3);
    stored.AdCampaignIndex = 1;
    ASSERT_TRUE(set.AdoptVisitor(&stored));
    EXPECT_EQ(-1, stored.AdCampaignIndex) << "its campaign no longer exists";
    stored.AdCampaignIndex = 7;
    stored.LevelBits.resize(3);
    ASSERT_TRUE(set.AdoptVisitor(&stored));
    EXPECT_EQ(7, stored.AdCampaignIndex) << "beyond the map: left as it was";
    qvROIVisitorState wrong;
    // Two triples do not fit a map of three entries. The state is refused as a whole and not
    // mapped in part.
    wrong.LevelBits.resize(2, qvROIBitTriple{0x1, 0, 0});
    EXPECT_FALSE(set.AdoptVisitor(&wrong));
    EXPECT_EQ(0x1u, wrong.LevelBits[0][0]) << "a state that does not fit is left unchanged";

    // A campaign known only by its ProfileID is resolved when it closes.
    set.AdCampaignResults().CampaignRemap.clear();
    qvROIVisitorState byId;
    byId.LevelBits.resize(2);
    // An index of -2 leaves the campaign to be found by its ID at the close. ID 41 is the second
    // campaign and becomes row 1; ID 99 belongs to none, so the index becomes -1.
    byId.AdCampaignIndex = -2;
    byId.AdCampaignID = Id(41);
    byId.IntervalSlot = 3;
    EXPECT_EQ(1, ROIAnalysis_CloseVisitor(&set, &byId));
    EXPECT_EQ(1, byId.AdCampaignIndex);
    // Closing the same state again counts a second visit, which makes the total 2: one for row 1
    // and one for the no-campaign row.
    byId.AdCampaignIndex = -2;
    byId.AdCampaignID = Id(99);
    EXPECT_EQ(1, ROIAnalysis_CloseVisitor(&set, &byId));
    EXPECT_EQ(-1, byId.AdCampaignIndex);
    set.Finish();
    EXPECT_EQ(1, set.AdCampaignResults().Rows[1].Visits);
    EXPECT_EQ(1, set.AdCampaignResults().NoCampaignRow.Visits);

    // A state of another product count counts nothing.
    qvROIVisitorState other;
    // Three triples do not fit a set of two products. The close still returns 1, but the total
    // stays at the two visits counted before.
    other.LevelBits.resize(3);
    EXPECT_EQ(1, ROIAnalysis_CloseVisitor(&set, &other));
    set.Finish();
    EXPECT_EQ(2, set.AdCampaignResults().TotalRow.Visits);
}

TEST_F(ROIAnalysisTest, AnIncrementMergesThroughTheSlotAndReferrerMaps) {
    std::vector<qvROIProductProfile> products;
    {
        std::vector<qvROILevel> levels;
        levels.push_back(Level(1, false, {"/a"}));
        products.push_back(Product(1, "A", std::move(levels)));
    }
    Configure(std::move(products));
    std::unique_ptr<qvROIAnalysisSet> day(ROIAnalysis_CloneConfig(&set, kStart, kEnd));
    ASSERT_NE(nullptr, day);
    EXPECT_EQ(24, day->IntervalCount());
    qvROIVisitorState* state = ROIVisitor_New(day.get());
    QualifyingTestHit hit("/a");
    // The visit lies in slot 5 and comes from referrer row 2 of the increment. Both numbers must
    // be translated before they mean anything in the run's set.
    ROIAnalysis_AnalyzeHit(day.get(), state, &hit.record, 5, 1, 2);
    ROIAnalysis_CloseVisitor(day.get(), state);
    ROIVisitor_Free(state);
    EXPECT_EQ(nullptr, state);

    // The position is the increment's referrer row and the value the run's row, so row 2 becomes
    // 7. This step works on the increment and has to come before the merge.
    const int32_t referrers[] = {-1, -1, 7};
    ROIAnalysis_RemapReferrers(day.get(), referrers, 3);
    // Only slot 5 has a target, slot 1 of the run. The visit must therefore be found in slot 1
    // below, under referrer 7.
    std::vector<int32_t> slots(24, -1);
    slots[5] = 1;
    EXPECT_EQ(1, ROIAnalysis_Merge(&set, day.get(), slots.data(), 24, 24, 0));
    set.Finish();
    EXPECT_EQ(1u, set.AdCampaignResults().TotalRow.ProductCells[0].Levels[1].Get(1));
    ASSERT_EQ(1u, set.ReferrerResults().Rows.size());
    EXPECT_EQ(7, set.ReferrerResults().Rows[0].Referrer);
}

TEST_F(ROIAnalysisTest, ANewStateStartsEmptyThoughFreedStatesAreReused) {
    // States are kept for reuse when freed: one used by a visit of a set of
    // three products must come back empty, with as many triples as the set
    // asking for it has products.
    std::vector<qvROIProductProfile> three;
    for (uint16_t i = 1; i <= 3; ++i) three.push_back(Product(i, "P", {}));
    Configure(std::move(three));
    qvROIVisitorState* used = ROIVisitor_New(&set);
    ASSERT_NE(nullptr, used);
    // Every field checked below is given a value other than its starting one, so anything left
    // over from this visit would be noticed.
    used->LevelBits[2] = {0x1, 0x2, 0x4};
    used->AdCampaignIndex = 1;
    used->IntervalSlot = 7;
    used->ReferrerIndex = 3;
    used->AdCampaignID = 99;
    ROIVisitor_Free(used);
    EXPECT_EQ(nullptr, used);
    std::vector<qvROIProductProfile> two;
    for (uint16_t i = 1; i <= 2; ++i) two.push_back(Product(i, "P", {}));
    Configure(std::move(two));
    // The second round may be handed the state that the first round changed and freed, this time
    // with the same number of products, so no change of size could hide a leftover bit.
    for (int round = 0; round < 2; ++round) {
        qvROIVisitorState* state = ROIVisitor_New(&set);
        ASSERT_NE(nullptr, state);
        EXPECT_EQ((std::vector<qvROIBitTriple>{{0, 0, 0}, {0, 0, 0}}), state->LevelBits);
        EXPECT_EQ(-1, state->AdCampaignIndex);
        EXPECT_EQ(0, state->IntervalSlot);
        EXPECT_EQ(-1, state->ReferrerIndex);
        EXPECT_EQ(0u, state->AdCampaignID);
        state->LevelBits[0][1] = 0x8;
        ROIVisitor_Free(state);
    }
}

TEST_F(ROIAnalysisTest, StatesKeptByAThreadAreFreedWhenItEnds) {
    // Each thread keeps the states freed on it; a thread that ends gives
    // them back (the leak check of the sanitizer build sees any it loses),
    // and a state taken afterwards comes back empty.
    std::vector<qvROIProductProfile> two;
    for (uint16_t i = 1; i <= 2; ++i) two.push_back(Product(i, "P", {}));
    Configure(std::move(two));
    for (int round = 0; round < 2; ++round) {
        std::thread worker([&] {
            // All three states are taken before the first is freed, so they are different objects
            // and the thread has several to give back when it ends.
            qvROIVisitorState* states[3] = {ROIVisitor_New(&set), ROIVisitor_New(&set), ROIVisitor_New(&set)};
            // The loop variable is a reference to the array element, so the pointer that
            // ROIVisitor_Free clears is the one in the array.
            for (qvROIVisitorState*& state : states) {
                ASSERT_NE(nullptr, state);
                state->LevelBits[1] = {0x1, 0x2, 0x4};
                ROIVisitor_Free(state);
            }
        });
        // The thread is joined before the next round starts, so the set is never used by two
        // threads at once.
        worker.join();
    }
    qvROIVisitorState* state = ROIVisitor_New(&set);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ((std::vector<qvROIBitTriple>{{0, 0, 0}, {0, 0, 0}}), state->LevelBits);
    ROIVisitor_Free(state);
}

TEST_F(ROIAnalysisTest, AVisitIsCreditedByItsWordsWhateverItsHitsWere) {
    // Closed visits find their credits again through what their hits
    // matched; words set otherwise (read back, merged, written directly)
    // after such hits must still be counted as they are.
    std::vector<qvROIProductProfile> products;
    for (uint16_t i = 1; i <= 3; ++i) {
        std::vector<qvROILevel> levels;
        levels.push_back(Level(1, false, {"/p" + std::to_string(i)}));
        products.push_back(Product(i, "P", std::move(levels)));
    }
    Configure(std::move(products));
    QualifyingTestHit hit("/p1");
    // A hit that matches no rule leaves the words as they were.
    QualifyingTestHit unmatched("/elsewhere");
    // The change is made between the hit and the close. That is the point where the words stop
    // being what the hits alone would have made them.
    auto visitWith = [&](QualifyingTestHit& first, auto&& change) {
        qvROIVisitorState* state = ROIVisitor_New(&set);
        ASSERT_NE(nullptr, state);
        ROIAnalysis_AnalyzeHit(&set, state, &first.record, 2, 1, 0);
        change(*state);
        ROIAnalysis_CloseVisitor(&set, state);
        ROIVisitor_Free(state);
    };
    auto visit = [&](auto&& change) { visitWith(hit, change); };
    qvROIVisitorState other;
    // Holds the single bit of the third product at rank 1. The remarks below count products from
    // one, the indexes from zero.
    other.LevelBits = {{0, 0, 0}, {0, 0, 0}, {0, 0x1, 0}};
    visit([](qvROIVisitorState&) {});                                            // product 1
    visit([](qvROIVisitorState& s) { s.LevelBits[0][1] = 0; s.LevelBits[1][1] = 0x1; });  // product 2
    visit([&](qvROIVisitorState& s) { ROIVisitor_Merge(&s, &other); });          // products 1 and 3
    visit([](qvROIVisitorState& s) { s.LevelBits[0][1] = 0; });                  // none
    visit([](qvROIVisitorState&) {});                                            // product 1
    visitWith(unmatched, [](qvROIVisitorState&) {});                             // none
    visitWith(unmatched, [](qvROIVisitorState& s) { s.LevelBits[1][1] = 0x1; });  // product 2
    visitWith(unmatched, [&](qvROIVisitorState& s) { ROIVisitor_Merge(&s, &other); });  // product 3
    set.Finish();
    const qvROIResultsRow& total = set.AdCampaignResults().TotalRow;
    // The first product keeps its credit in the two unchanged visits and in the merged one. The
    // other products get two each: one on top of a hit that matched, or in its place, and one
    // after a hit that matched nothing.
    EXPECT_EQ(3u, total.ProductCells[0].Levels[1].Get(2));
    EXPECT_EQ(2u, total.ProductCells[1].Levels[1].Get(2));
    EXPECT_EQ(2u, total.ProductCells[2].Levels[1].Get(2));
    EXPECT_EQ(2u, set.AdCampaignResults().NoCampaignRow.NonQualified.Get(2)) << "the visits that met no level";
}

TEST_F(ROIAnalysisTest, AVisitDifferingInAnyWordFromOneBeforeIsCreditedByItsOwnWords) {
    // Visits that hit as one before but differ from it in one word, at
    // every part of the words the comparison with remembered credits reads
    // a different way (wide pieces, a lone piece, the short pieces and the
    // last bytes), are credited by their own words.
    for (const uint16_t count : {2, 3, 6, 30, 31}) {
        SCOPED_TRACE(count);
        std::vector<qvROIProductProfile> products;
        for (uint16_t i = 0; i < count; ++i) {
            std::vector<qvROILevel> levels;
            levels.push_back(Level(1, false, {"/p" + std::to_string(i)}));
            levels.push_back(Level(2, false, {"/q" + std::to_string(i)}));
            products.push_back(Product(static_cast<uint16_t>(i + 1), "P", std::move(levels)));
        }
        Configure(std::move(products));
        QualifyingTestHit hit("/p0");
        // Makes one visit that hits "/p0" and, unless the product is 0, sets one more bit by hand.
        // Called with 0 and 0 it is the plain visit whose remembered credit the next one must not
        // be given.
        auto visit = [&](size_t product, size_t rank) {
            qvROIVisitorState* state = ROIVisitor_New(&set);
            ASSERT_NE(nullptr, state);
            ROIAnalysis_AnalyzeHit(&set, state, &hit.record, 2, 1, 0);
            if (product != 0) state->LevelBits[product][rank] |= 0x1;
            ROIAnalysis_CloseVisitor(&set, state);
            ROIVisitor_Free(state);
        };
        // Product and rank of the changed word: its bytes lie at
        // 12 * product + 4 * rank.
        std::vector<std::pair<size_t, size_t>> changes;
        // The positions suit the largest counts, and those beyond the current count are skipped.
        // For two products only {1, 1} remains, and the last word {1, 2} is added after it.
        // Product 27 at rank 1 starts at byte 328.
        for (const auto& change : std::vector<std::pair<size_t, size_t>>{
                 {1, 1}, {2, 2}, {5, 1}, {26, 1}, {27, 1}, {29, 1}, {29, 2}, {30, 1}, {30, 2}})
            if (change.first < count) changes.push_back(change);
        // The last word of the set: the last bytes the comparison reads.
        const std::pair<size_t, size_t> lastWord{count - 1u, 2};
        if (std::find(changes.begin(), changes.end(), lastWord) == changes.end()) changes.push_back(lastWord);
        for (const auto& [product, rank] : changes) {
            // The plain visit comes right before each changed one, so its credit is fresh when a
            // state that differs in one word is closed.
            visit(0, 0);
            visit(product, rank);
        }
        set.Finish();
        const qvROIResultsRow& total = set.AdCampaignResults().TotalRow;
        // Both visits of a pair hit "/p0", so product 0 gets two credits per change: four for the
        // two changes of a set of two products. Each changed word is credited exactly once.
        EXPECT_EQ(2 * changes.size(), total.ProductCells[0].Levels[1].Get(2));
        for (const auto& [product, rank] : changes)
            EXPECT_EQ(1u, total.ProductCells[product].Levels[rank].Get(2)) << product << "@" << rank;
    }
}

TEST_F(ROIAnalysisTest, APatternOfEveryProductSetsEachProductsWordUpToTheLast) {
    // One pattern in a level of every product (and in the top level of the
    // last one) sets its bits in all of a state's words at once: every
    // product, the last word included, is credited, whatever the count of
    // words.
    for (const uint16_t count : {1, 2, 3, 5, 11}) {
        SCOPED_TRACE(count);
        std::vector<qvROIProductProfile> products;
        for (uint16_t i = 0; i < count; ++i) {
            std::vector<qvROILevel> levels;
            levels.push_back(Level(0, false, {"/all/*"}));
            // The last product can be reached at rank 0 and at rank 2 by the same page. Its last
            // word is then the last word of the state, which an update stopping short would miss.
            if (i + 1 == count) levels.push_back(Level(2, false, {"/all/*"}));
            products.push_back(Product(static_cast<uint16_t>(i + 1), "P", std::move(levels)));
        }
        Configure(std::move(products));
        QualifyingTestHit hit("/all/page.htm");
        qvROIVisitorState* state = ROIVisitor_New(&set);
        ASSERT_NE(nullptr, state);
        ROIAnalysis_AnalyzeHit(&set, state, &hit.record, 2, 1, 0);
        ROIAnalysis_CloseVisitor(&set, state);
        ROIVisitor_Free(state);
        set.Finish();
        const qvROIResultsRow& total = set.AdCampaignResults().TotalRow;
        for (uint16_t i = 0; i + 1 < count; ++i) EXPECT_EQ(1u, total.ProductCells[i].Levels[0].Get(2)) << i;
        // The page meets both levels of the last product, but only the higher one is credited, so
        // its rank 0 stays at zero. With one product the loop above checks nothing and these two
        // lines are the whole check.
        EXPECT_EQ(0u, total.ProductCells[count - 1u].Levels[0].Get(2));
        EXPECT_EQ(1u, total.ProductCells[count - 1u].Levels[2].Get(2));
    }
}

TEST(ROIAnalysisFlat, EveryCallAcceptsNull) {
    qvROIAnalysisSet* set = nullptr;
    qvROIVisitorState* state = nullptr;
    // The values are there to be seen unchanged: a call without a set must not write to its
    // outputs.
    int64_t start = 5, end = 6;
    EXPECT_EQ(0, ROIAnalysis_Configure(nullptr, nullptr, 24, 3600, 0, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, ROIAnalysis_GetTimeRange(nullptr, &start, &end));
    EXPECT_EQ(5, start);
    EXPECT_EQ(nullptr, ROIAnalysis_CloneConfig(nullptr, 0, 0));
    ROIAnalysis_SetTimeRange(nullptr, 24, 3600, 0, 0);
    // A hit or a merge without a set reports 1, as there was nothing to do, whereas a close, an
    // adoption or a finish reports 0. Callers that test the result depend on this difference.
    EXPECT_EQ(1, ROIAnalysis_AnalyzeHit(nullptr, nullptr, nullptr, 0, 1, 0));
    EXPECT_EQ(0, ROIAnalysis_CloseVisitor(nullptr, nullptr));
    EXPECT_EQ(0, ROIAnalysis_AdoptVisitor(nullptr, nullptr));
    EXPECT_EQ(0, ROIAnalysis_Finish(nullptr));
    ROIAnalysis_RemapReferrers(nullptr, nullptr, 0);
    EXPECT_EQ(1, ROIAnalysis_Merge(nullptr, nullptr, nullptr, 0, 0, 0));
    EXPECT_EQ(nullptr, ROIVisitor_New(nullptr));
    ROIVisitor_Merge(nullptr, nullptr);
    EXPECT_EQ(nullptr, ROIVisitor_Copy(nullptr));
    // The free calls clear the variable they are given, so they get named variables here and not a
    // literal null.
    ROIVisitor_Free(state);
    ROIAnalysis_Free(set);

    // An empty set follows no visitor and still finishes into empty tables.
    set = ROIAnalysis_New();
    ASSERT_NE(nullptr, set);
    // A set without products has no words to collect, so it gives out no state. Callers have to
    // take a null state as normal and not as a failure.
    EXPECT_EQ(nullptr, ROIVisitor_New(set));
    EXPECT_EQ(1, ROIAnalysis_Finish(set));
    EXPECT_TRUE(set->TablesBuilt());
    ROIAnalysis_Free(set);
    EXPECT_EQ(nullptr, set);
}

}  // namespace roi_analysis_test
}  // namespace
ZAN_NAMESPACE_END
