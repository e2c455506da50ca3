/*
 * Checks the answers that report tokens give for commerce (ROI) analyses and two-parameter query
 * tables, and the scaling of stacked money axes. The fixture wires the family renderers into the
 * engine, and its two Add helpers put a small, hand-countable analysis into the run context's
 * attachments. A test then asks a token through Ask with its chain of enclosing elements and
 * compares the text that comes back, or calls a family function directly. Data must be attached
 * before the question, since a context without the attachment answers with empty text or a removal
 * mark. The graph tests also change the shared graph settings and put the defaults back at the
 * end.
 */
#include "webreport/CommerceTokens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commerce/ROIAnalysisRun.h"
#include "customanalysis/QueryAnalysis.h"
#include "foundation/Engine.h"
#include "foundation/StringPool.h"
#include "logsource/SummaryError.h"
#include "platform/chart/Chart.h"
#include "webreport/GraphDrawing.h"
#include "webreport/Query2DTokens.h"
#include "webreport/TokenRunFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace commerce_tokens_test {

// Only the middle argument varies, so the product (1) and the campaign (2) get IDs that differ.
uint64_t Id(uint16_t n) { return qvProfileHeader::MakeID(0x5D000000, n, 0); }

class FamilyTokensTest : public TokenRunFixture {
protected:
    void SetUp() override {
        TokenRunFixture::SetUp();
        // Ask goes through the engine, so the renderers have to be wired here before a test asks
        // its first token.
        TokenRendererHooks hooks;
        hooks.roi = &families::RenderRoiToken;
        hooks.query2D = &families::RenderQuery2DToken;
        hooks.familySectionRows = &families::FamilySectionRows;
        engine.SetWiring(hooks);
    }

    // A token asked with its enclosing elements, as the script asks it.
    std::string Ask(const char* token, int32_t index = 0, int32_t = 0, const char* parameters = "") {
        // The parameter count is taken from the colons, so the count a caller passes (-1
        // throughout) is ignored. "Table_N:2;Query2D:0" gives 2. A colon inside a value would be
        // counted as well, so graph descriptions in these tests contain none.
        int32_t count = 0;
        for (const char* p = parameters; *p; ++p) count += *p == ':' ? 1 : 0;
        return TokenRunFixture::Ask(token, index, count, parameters);
    }

    // Two query profiles; profile 1 has two parameters, the first with a
    // display name. Table 2 has three rows (red: 5 hits 2 visits, with the
    // values small and large; blue 3 hits 1 visit; green 1 hit 1 visit).
    void AddQueryTables() {
        // Two profiles are made, at indexes 0 and 1, so Profile_N:2 is the first index past the
        // end.
        auto profiles = std::make_unique<qvQueryProfileList>(2);
        (*profiles)[0].Header().SetName("Search");
        (*profiles)[1].Header().SetName("Orders");
        (*profiles)[1].PageRule().SetURL("/order.asp");
        (*profiles)[1].Parameters().resize(2);
        (*profiles)[1].Parameters()[0].SetName("color");
        (*profiles)[1].Parameters()[0].SetDisplayParm("Colour");
        (*profiles)[1].Parameters()[1].SetName("size");
        // The profiles are moved into the analysis, so their names, page and parameters must be
        // complete by now.
        std::unique_ptr<QueryAnalysis> analysis = QueryAnalysis_FromProfiles(std::move(profiles));
        // The next line dereferences the pair tables, so they are created when the analysis comes
        // without them.
        if (!analysis->pairs) analysis->pairs = QueryPairTables_New();
        // Only table 2 is made. Asking for Table_N:1 therefore tests a table that does not exist.
        QueryPairTable& table = (*analysis->pairs)[2];
        // Sets the cell's counters but adds the visits to the row and table totals: red reaches 1
        // + 1 = 2 and the table 4. Call it once per pair, because a repeat would overwrite the
        // cell yet count its visits twice in the totals. Hit totals are not touched here.
        auto cell = [&](const char* x, const char* y, int hits, int visits) {
            QueryCountCell& c = table.rows[StringPool_Intern(x)].cells[StringPool_Intern(y)];
            c.counters[0] = hits;
            c.counters[1] = visits;
            table.rows[StringPool_Intern(x)].total.counters[1] += visits;
            table.total.counters[1] += visits;
        };
        cell("red", "small", 3, 1);
        cell("red", "large", 2, 1);
        cell("blue", "small", 3, 1);
        cell("green", "large", 1, 1);
        // Runs after the last cell so that the finished tables cover all four pairs.
        QueryPairTables_Finish(analysis->pairs);
        context->attachments[static_cast<size_t>(RunAttachmentKind::kQueryAnalysis)] = std::move(analysis);
    }

    // A commerce analysis with one campaign and three referrer rows that
    // name TopReferingSites rows 0, 5 and 7.
    qvROIAnalysisSet* AddCommerce() {
        // The currency is chosen before any money value is made; the campaign's cost is later
        // expected as dollar text.
        Currency_Select("US Dollar");
        qvROIConfig config;
        config.Products.resize(1);
        config.Products[0].Header().SetID(Id(1));
        config.Products[0].Header().SetName("Shoes");
        qvROILevel level;
        level.Rank = 0;
        level.Value = qvMoney(4);
        auto rule = std::make_unique<qvURLQualifyingHit>();
        rule->SetURL("/shoes");
        level.Append(std::move(rule));
        config.Products[0].Levels.push_back(std::move(level));
        config.AdCampaigns.resize(1);
        config.AdCampaigns[0].Header().SetID(Id(2));
        config.AdCampaigns[0].Header().SetName("Spring");
        config.AdCampaigns[0].Cost = qvMoney(1234.5);
        // The campaign and the analysis cover the same span. Its last second is start + 86399,
        // which makes 86400 seconds in all, the same as 24 times 3600 in the Configure call.
        config.AdCampaigns[0].StartTime = qvTime(1000000000, 1);
        config.AdCampaigns[0].EndTime = qvTime(1000000000 + 86399, 1);
        qvROIAnalysisSet* set = ROIAnalysis_New();
        // The order matters: the tables are built from the configuration, visitors are added to
        // the built tables, and Finish comes after the last visitor.
        set->Configure(config, 24, 3600, 1000000000, 1000000000 + 86399, nullptr);
        set->BuildTables();
        set->AdCampaignResults().AddVisitor(0, 0, 0, 0);
        // Referrer 7 is added twice but makes one row, so four visitors leave three rows: 0, 5 and
        // 7 at positions 0, 1 and 2.
        for (int32_t referrer : {0, 5, 7, 7}) set->ReferrerResults().AddVisitor(1, 0, 0, referrer);
        set->Finish();
        context->attachments[static_cast<size_t>(RunAttachmentKind::kCommerce)] =
            std::make_unique<ROIRunAnalysis>(set);
        // The position in this list is what a referrer number refers to: 0 is a.example, 5 is
        // f.example and 7 is h.example. The short names only fill the gaps, so inserting or
        // removing one would shift the expected names.
        const char* sites[] = {"http://a.example/", "b", "c", "d", "e", "http://f.example/", "g", "http://h.example/"};
        for (const char* site : sites) AddRow(TopReferingSites, site, 1);
        // Taken once all eight sites are in, because referrer names are looked up among the
        // snapshot's rows.
        SummaryTable_Snapshot(Table(TopReferingSites));
        return set;
    }
};

TEST_F(FamilyTokensTest, TwoParameterTablesAnswerTheirCounts) {
    AddQueryTables();
    struct Case {
        const char* token;
        int32_t index;
        const char* parameters;
        const char* answer;
    };
    // Parameters run from the innermost element to the outermost, and the innermost one decides
    // what a token word means: Label is a row name under Table_N, a column value under Row_N and a
    // parameter's label under Param_N. A parameter without a display name is labelled with its
    // plain name, as "size" is. Indexes past the end, such as Sum:4 or Row_N:3 with three rows,
    // answer empty text.
    const Case cases[] = {
        {"Count", 0, "Table_N:2;Query2D:0", "3"},
        {"Count", 0, "Query2D:0", "1"},
        {"Column_N", 1, "Sum:0;Table_N:2;Query2D:0", "4"},
        {"Column_N", 1, "Sum:3;Table_N:2;Query2D:0", "4"},
        {"Column_N", 0, "Sum:1;Table_N:2;Query2D:0", "5"},
        {"Column_N", 1, "Sum:4;Table_N:2;Query2D:0", ""},
        {"Column_N", 3, "Total:0;Table_N:2;Query2D:0", ""},
        {"Column_N", 1, "Total:0;Table_N:2;Query2D:0", "4"},
        {"Label", 0, "Table_N:2;Query2D:0", "red"},
        {"Label", 1, "Row_N:0;Table_N:2;Query2D:0", "large"},
        {"Column_N", 0, "Row_N:0;Row_N:0;Table_N:2;Query2D:0", "3"},
        {"Count", 0, "Row_N:0;Table_N:2;Query2D:0", "2"},
        {"Label", 0, "Row_N:3;Table_N:2;Query2D:0", ""},
        {"Count", 0, "Table_N:1;Query2D:0", ""},
        {"Label", 0, "Param_N:0;Profile_N:1;Query2D:0", "Colour"},
        {"Label", 1, "Param_N:0;Profile_N:1;Query2D:0", "size"},
        {"Name", 1, "Param_N:0;Profile_N:1;Query2D:0", "size"},
        {"Label", 5, "Param_N:0;Profile_N:1;Query2D:0", ""},  // past the parameters
        {"Name", 0, "Profile_N:1;Query2D:0", "Orders"},
        {"PageName", 0, "Profile_N:1;Query2D:0", "/order.asp"},
        {"ParamCount", 0, "Profile_N:1;Query2D:0", "2"},
        {"Name", 0, "Profile_N:2;Query2D:0", ""},
    };
    for (const Case& c : cases) {
        // A failed expectation does not stop the loop, so the trace tells which case it belongs
        // to.
        SCOPED_TRACE(std::string(c.token) + " " + c.parameters);
        EXPECT_EQ(c.answer, Ask(c.token, c.index, -1, c.parameters));
    }
    EXPECT_EQ("%%Keep%%", Ask("Query2DEndSection"));
    EXPECT_EQ("%%Keep%%", Ask("Query2DTable2EndSection"));
    // The end mark of a section answers for its own table: table 2 has rows and stays, while table
    // 1 was never made and goes.
    EXPECT_EQ("%%Remove%%", Ask("Query2DTable1EndSection"));
}

TEST_F(FamilyTokensTest, CommerceTokensAnswerTheAnalysisText) {
    // The first four questions are asked before AddCommerce, so one context is seen both without
    // and with the analysis.
    EXPECT_EQ("", Ask("Roi_Count", 0, -1, "Roi_Total:0;Roi_AdCampaignResults:0;Roi:0")) << "no commerce";
    EXPECT_EQ("%%Remove%%", Ask("RoiCampaignsEndSection"));
    EXPECT_EQ("%%RemoveChapter%%", Ask("RoiEndChapter"));
    EXPECT_EQ("%%Remove%%", Ask("Query2DEndSection"));
    AddCommerce();
    EXPECT_EQ("1", Ask("Roi_Count", 0, -1, "Roi_Total:0;Roi_AdCampaignResults:0;Roi:0"));
    EXPECT_EQ("$1,234.50", Ask("Roi_Cost", 0, -1, "Roi_Row_N:0;Roi_Total:0;Roi_AdCampaignResults:0;Roi:0"));
    // There is one campaign, so row 3 does not exist. A cost answers that with a message, whereas
    // a referrer's name past its three rows answers empty text.
    EXPECT_EQ("Invalid Row", Ask("Roi_Cost", 0, -1, "Roi_Row_N:3;Roi_Total:0;Roi_AdCampaignResults:0;Roi:0"));
    // Referrer rows by the names of the sites they count.
    EXPECT_EQ("http://h.example/", Ask("Roi_Name", 0, -1, "Roi_Row_N:2;Roi_Total:0;Roi_ReferrerResults:0;Roi:0"));
    EXPECT_EQ("", Ask("Roi_Name", 0, -1, "Roi_Row_N:3;Roi_Total:0;Roi_ReferrerResults:0;Roi:0"));
    EXPECT_EQ("%%Keep%%", Ask("RoiCampaignsEndSection"));
    EXPECT_EQ(1, families::FamilySectionRows(context.get(), "RoiCampaignsBeginSection"));
    EXPECT_EQ(3, families::FamilySectionRows(context.get(), "RoiReferrers"));
    // A word outside these families gives -1, which keeps "not mine" distinct from a section that
    // has 0 rows.
    EXPECT_EQ(-1, families::FamilySectionRows(context.get(), "TopPages"));
}

TEST_F(FamilyTokensTest, ReferrerLabelsBecomeTheSnapshotRowsNames) {
    AddCommerce();
    // Each label is read as a row number and replaced in place. Row 8 is one past the eight sites
    // and becomes empty, while "x", which is no number, gets the name of row 0.
    std::vector<std::string> labels = {"0", "5", "7", "8", "x"};
    families::RoiReferrerLabels(context.get(), &labels);
    EXPECT_EQ((std::vector<std::string>{"http://a.example/", "http://f.example/", "http://h.example/", "", "http://a.example/"}),
              labels);
}

// A referrer graph is drawn from the values the analysis supplies, its
// image beside the report and named by the answer.
TEST_F(FamilyTokensTest, ACommerceGraphIsDrawnFromTheSuppliedValues) {
    ASSERT_NE(0xFFFF, Register());
    AddCommerce();
    // The image is written beside the report path set in tempPaths[2], so its directory has to
    // exist before the token is asked.
    std::filesystem::create_directories(dir / "out");
    context->tempPaths[2] = dir / "out/roi-report.htm";
    TheGraphSettings() = GraphSettings{kGraphImageDocument, 0, 0};
    const std::string answer =
        Ask("Roi_Visits", 3, -1, "Roi_ReferrerResults:0;Roi_Graph:[BAR, {Referrers}, 2D, Items {Site}, Visits {Visits}, 0-9];"
                                 "Roi:0");
    // The name is the report's stem, the graph counter as two digits and the image type. Full
    // paths are not asked for, so the answer is a bare file name and the directory is added again
    // to open it.
    ASSERT_EQ("roi-report00.png", answer) << LastSummaryError();
    auto image = qv::chart::InspectImage(dir / ("out/" + answer));
    ASSERT_TRUE(image) << "the answer names an image that is there";
    EXPECT_EQ(qv::chart::ImageFormat::Png, image->format);
    // ComposeGraph gets the width from the "Screen Width" setting, or its default, together with
    // the graph's size, so a change to either default moves this number.
    EXPECT_EQ(480, image->width);
    // The three referrer rows, one colour each.
    for (size_t row = 0; row < 3; ++row) EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(row), 0));
    TheGraphSettings() = GraphSettings{};
}

// The money axis of stacked levels reaches the top of the highest stack
// (and the bottom of the lowest), not only the largest single level value.
TEST(CommerceStackedAxis, ReachesTheStacks) {
    struct Case {
        std::vector<double> values;  // three levels a point
        double top, bottom;
        size_t labels;
    };
    // Values lie point by point, three levels each: 1+2+3 = 6 and 4+5+6 = 15. Scaling to the
    // largest single value, 6, would cut off the stack of 15. The label count includes both ends:
    // 0 to 20 in steps of 5 gives 5 labels, and -20 to 60 in steps of 20 also gives 5.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6}, 20, 0, 5},        // stacks 6 and 15: top 20, step 5
        {{0.1, 0.1, 0.2, 0, 0, 0}, 0.5, 0, 6}, // a stack of 0.4: top 0.5, step 0.1
        {{-20, 0, 0, 10, 20, 20}, 60, -20, 5}, // stacks -20 and 50: -20 to 60 in steps of 20
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values[0]);
        RoiGraphData graph;
        graph.Values = c.values;
        graph.SeriesCount = 3;
        graph.Grouped = 1;
        // ScaleRoiAxis comes first and ScaleStackedAxis then widens its result. The visits graph
        // below skips the first call, and the second leaves its axis untouched.
        ScaleRoiAxis(&graph);
        families::ScaleStackedAxis(&graph);
        // Compared with a tolerance of a few rounding units, since a top such as 0.5 may be
        // reached by steps of 0.1 that are not exact in binary.
        EXPECT_DOUBLE_EQ(c.top, graph.AxisMaximum);
        EXPECT_DOUBLE_EQ(c.bottom, graph.AxisMinimum);
        EXPECT_EQ(c.labels, graph.ExtraTexts.size());
    }
    // A graph of visits has no money axis to scale.
    RoiGraphData visits;
    // The stack adds up to 6, so an axis scaled by mistake would show up as labels or a nonzero
    // maximum.
    visits.Values = {1, 2, 3};
    visits.SeriesCount = 3;
    families::ScaleStackedAxis(&visits);
    EXPECT_TRUE(visits.ExtraTexts.empty());
    EXPECT_EQ(0.0, visits.AxisMaximum);
}

TEST_F(FamilyTokensTest, AGraphWithoutValuesOrWithABadDescriptionNamesNoImage) {
    AddCommerce();
    TheGraphSettings() = GraphSettings{kGraphImageDocument, 0, 0};
    // The analysis gives nothing for a count; the description is no graph.
    EXPECT_EQ("", Ask("Roi_Count", 3, -1, "Roi_ReferrerResults:0;Roi_Graph:[BAR, {x}, 2D, Items {x}, Visits {y}, 0-9];"
                                          "Roi:0"));
    EXPECT_EQ("", Ask("Roi_Visits", 3, -1, "Roi_ReferrerResults:0;Roi_Graph:NOSUCHTYPE;Roi:0"));
    EXPECT_EQ("", Ask("Roi_Visits", 3, -1, "Roi_ReferrerResults:0;Roi_Graph:;Roi:0"));
    // DrawGraphRows hands this counter to the file naming before it saves an image, so 0 shows
    // that the requests ended before drawing, not that a save failed.
    EXPECT_EQ(0, context->graphCounter) << "nothing was drawn";
    TheGraphSettings() = GraphSettings{};
}

}  // namespace commerce_tokens_test
}  // namespace
ZAN_NAMESPACE_END
