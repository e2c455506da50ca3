// The advertising words: campaigns of TopAds joined by name with the views
// and clicks of TopAdViews and TopAdClicks.
#include "webreport/AdTokens.h"

#include <gtest/gtest.h>

#include <string>

#include "webreport/TableSection.h"
#include "webreport/TokenRunFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {

class AdTokensTest : public TokenRunFixture {
protected:
    void SetUp() override {
        TokenRunFixture::SetUp();
        // Three campaigns, the report shows two; "summer" was never viewed.
        AddRow(TopAds, "spring", 10, 5);
        AddRow(TopAds, "summer", 6, 3);
        AddRow(TopAds, "autumn", 4, 2);
        TheReportTableDescriptors()[TopAds].rowLimit = 2;
        AddRow(TopAdViews, "SPRING", 1500, 600);
        AddRow(TopAdViews, "autumn", 500, 400);
        AddRow(TopAdViews, "winter", 9000, 9000);  // no campaign of that name
        AddRow(TopAdClicks, "spring", 30, 12);
        AddRow(TopAdClicks, "summer", 7, 7);
    }
};

TEST_F(AdTokensTest, CampaignWords) {
    struct Case {
        const char* token;
        int32_t index;
        const char* answer;
    } cases[] = {
        {"TopAds_Views_Hits", 0, "1,500"},
        {"TopAds_Views_Users", 0, "600"},
        {"TopAds_Clicks_Hits", 0, "30"},
        {"TopAds_Clicks_Users", 0, "12"},
        {"TopAds_Views_AsPercent", 0, "75%"},   // of the 2,000 views of all campaigns
        {"TopAds_Clicks_AsPercent", 1, "18.91%"},
        {"TopAds_ClickThru_Hits", 0, "2%"},
        {"topads_clickthru_users", 0, "2%"},   // any case
        {"TopAds_Views_Hits", 1, "0"},          // a campaign without a view row
        {"TopAds_Views_Users", 1, "0"},
        {"TopAds_ClickThru_Hits", 1, "0%"},     // clicks without views
        {"TopAds_Clicks_Hits", 2, "0"},
        {"TopAdsName", 2, "autumn"},            // any other TopAds word: the campaign
        {"TopAds", 0, "spring"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.token) + " row " + std::to_string(c.index));
        EXPECT_EQ(c.answer, Ask(c.token, c.index));
    }
}

TEST_F(AdTokensTest, CampaignsThatDoNotExistAnswerNothing) {
    for (int32_t index : {3, 10, -1}) {
        SCOPED_TRACE(index);
        for (const char* token : {"TopAds_Views_Hits", "TopAds_ClickThru_Users", "TopAdsName"})
            EXPECT_EQ("", Ask(token, index)) << token;
    }
    // A campaign whose name is empty.
    context->templateTables.tables[TopAds].items[2]->name[0] = '\0';
    EXPECT_EQ("", Ask("TopAds_Views_Hits", 2));
}

TEST_F(AdTokensTest, TotalsOverTheShownCampaigns) {
    struct Case {
        const char* token;
        const char* answer;
    } cases[] = {
        {"TopAds_Views_TotalHits", "1,500"},     // spring and summer
        {"TopAds_Clicks_TotalHits", "37"},
        {"TopAds_Views_TotalUsers", "600"},
        {"TopAds_Clicks_TotalUsers", "19"},
        {"TopAds_Views_TotalAsPercent", "75%"},  // of spring, summer and autumn
        {"TopAds_Clicks_TotalAsPercent", "100%"},
        {"TopAds_ClickThru_TotalHits", "2.46%"},
        {"TopAds_ClickThru_TotalUsers", "3.16%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(c.answer, Ask(c.token, 7));
    }
    // A row limit past the rows: every campaign counts.
    TheReportTableDescriptors()[TopAds].rowLimit = 50;
    EXPECT_EQ("2,000", Ask("TopAds_Views_TotalHits"));
    EXPECT_EQ("100%", Ask("TopAds_Views_TotalAsPercent"));
    // No campaign shown.
    TheReportTableDescriptors()[TopAds].rowLimit = 0;
    EXPECT_EQ("0", Ask("TopAds_Views_TotalHits"));
    EXPECT_EQ("0%", Ask("TopAds_ClickThru_TotalHits"));
}

TEST_F(AdTokensTest, SectionWordsAreTheTopAdsTableSection) {
    TheReportTableDescriptors()[TopAds].empty = 0;
    struct Case {
        const char* token;
        int32_t index;
        const char* answer;
    } cases[] = {
        {"TopAdsBeginChapter", 0, "%%BookMarkChapter%%"},
        {"TopAdsBeginSection", 0, "%%BookMark%%"},
        {"TopAdsEndChapter", 0, "%%Keep%%"},
        {"TopAdsEndSection", 0, "%%Keep%%"},
        {"TopAdsDebugTableName", 0, "TopAds"},
        {"TopAdsDebugElemCount", 0, "3"},
        {"TopAdsDesc", 1, "summer"},
        {"TopAdsDesc", 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(c.answer, Ask(c.token, c.index, 1, "TopAds:2"));  // the parameter text is not handed on
    }
    TheReportTableDescriptors()[TopAds].empty = 1;
    EXPECT_EQ("%%Remove%%", Ask("TopAdsEndSection"));
}

}  // namespace
ZAN_NAMESPACE_END
