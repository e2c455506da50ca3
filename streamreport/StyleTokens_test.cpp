/*
 * Checks the style tokens by asking them one at a time and comparing three things: whether the
 * family answered, the value, and the marker flag. The fixture asks the style family alone, and
 * the tests change the profile, the tables or a section of style.ini between questions. A test
 * that needs the default style asks for it before UseStyle, because the section stays in force for
 * the rest of that test. Expected counts and texts are written out as literals, so a change in a
 * default or in a column rule shows up here.
 */
#include "streamreport/StyleTokens.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "streamanalysis/StreamReportPage.h"
#include "streamreport/StreamTokenTestFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace style_tokens_test {

using T = StreamTable;

class StyleTokensTest : public StreamTokenFixture {
protected:
    // The token asked of the style family alone.
    TokenAnswer AskStyle(const std::string& token) {
        // The buffer starts full of 'x', so a value reads as empty only when the family itself
        // wrote the closing zero.
        std::vector<char> value(kTokenValueSize, 'x');
        int flag = 0;
        int answered = GetStyleTokenValue(&run, context, token.c_str(), value.data(), kTokenValueSize, &flag, nullptr);
        return {answered, value.data(), flag};
    }
    // Each case must be answered with 1 even if its value is empty; otherwise a token the family
    // does not know would pass as one whose value is "".
    void ExpectStyle(const std::vector<TokenCase>& cases) {
        for (const TokenCase& c : cases) {
            // Names the token in a failure message, since the cases share the three expectations
            // below.
            SCOPED_TRACE(c.token);
            TokenAnswer a = AskStyle(c.token);
            EXPECT_EQ(1, a.answered);
            EXPECT_EQ(c.value, a.value);
            EXPECT_EQ(c.flag, a.flag);
        }
    }
    // The run's style: a section of style.ini in the application folder.
    void UseStyle(const std::string& keys) {
        qvtest::WriteFile(app() + "/style.ini", "[Mine]\n" + keys);
        run.styleName = "Mine";
        // The style is kept for a report once it has been read. Without a new creation time,
        // defaults asked earlier in the same test would go on answering and the section just
        // written would not be seen.
        context->creationTime += 1;  // a report of its own
    }
};

TEST_F(StyleTokensTest, PageStyleValuesOfTheDefaultStyle) {
    // Row indexes start at 0, so [0] is the first row and takes the odd colour, [1] takes the even
    // one and [2] the odd one again.
    ExpectStyle({
        {"Style_RepeatRowBackgroundColor[0]", "#C0C0C0", 0},
        {"Style_RepeatRowBackgroundColor[1]", "#FFFFFF", 0},
        {"Style_RepeatRowBackgroundColor[2]", "#C0C0C0", 0},
        {"Style_RepeatRowTextColor[1]", "#000000", 0},
        {"Style_BackgroundColor", "#80FFFF", 0},
        {"Style_SectionBackgroundColor", "#800080", 0},
        {"Style_TitleTextColor", "#00FF00", 0},
        {"Style_TableFrameColor", "#000000", 0},
        {"Style_LogoPicture", "qvlogoss.gif", 0},
        {"Style_LogoFile", "qvlogoss.gif", 0},
        {"Style_BackgroundPicture", "", 0},
        {"Style_TableFontName", "Arial", 0},
        {"Style_FrameWidth", "1", 0},
        {"Style_NumberAlignment", "CENTER", 0},
    });
    UseStyle("Odd Row Background Color=123456\nLogo Filename=ours.png\nFrame Width=3\n");
    // Index 4 is the fifth row, hence the new odd colour, with the "#" added by the token. One key
    // feeds both logo tokens.
    ExpectStyle({
        {"Style_RepeatRowBackgroundColor[4]", "#123456", 0},
        {"Style_LogoFile", "ours.png", 0},
        {"Style_LogoPicture", "ours.png", 0},
        {"Style_FrameWidth", "3", 0},
    });
    // A name the list does not hold: the empty value, and no family answers.
    for (const char* token : {"Style_LogoFileName", "Style_Unknown"}) {
        // Style_LogoFileName begins with the known Style_LogoFile, so its refusal shows that this
        // name is matched whole.
        SCOPED_TRACE(token);
        EXPECT_EQ(0, AskStyle(token).answered);
        TokenAnswer a = Ask(token);
        EXPECT_EQ(0, a.answered);
        EXPECT_EQ("", a.value);
    }
}

TEST_F(StyleTokensTest, DescriptionLineAndColumnMarkers) {
    // Begin tokens set a bookmark; their End tokens either ask for removal or answer empty with
    // flag 0. In the Desc lines the second index decides: [3,1] and [0,2] remove the line, [3,0]
    // keeps it. EndLine_Anything[0,1] keeps its line because the name is not a known one.
    ExpectStyle({
        {"BeginShortDescription", "%%BookMarkColumn%%", 1},
        {"EndShortDescription", "%%RemoveColumn%%", 1},
        {"BeginLongDescription", "%%BookMarkColumn%%", 1},
        {"EndLongDescription", "", 0},
        {"BeginLine_TopCountriesDesc[3]", "%%BookMarkLine%%", 1},
        {"EndLine_TopCountriesDesc[3,1]", "%%RemoveLine%%", 1},
        {"EndLine_TopCountriesDesc[3,0]", "", 0},
        {"EndLine_Top404ErrorsDescURL[0,2]", "%%RemoveLine%%", 1},
        {"EndLine_TopCountriesServerName2Sorted[0]", "%%RemoveLine%%", 1},  // fewer than two servers
        {"EndLine_Anything[0,1]", "", 0},
        {"BeginColumn_Hits", "%%BookMarkColumn%%", 1},
        {"EndColumn_Hits", "", 0},
        {"EndColumn_UserSessions", "", 0},
        {"EndColumn_JoinwellDomain", "%%RemoveColumn%%", 1},  // no join
        {"EndColumn_Other", "", 0},
        {"BottomOfFile_TopHours", "", 1},
    });
    // With the long description off, the pair changes places: the short column stays and the long
    // one goes.
    UseStyle("Long Description=0\nTable Columns=02\n");
    ExpectStyle({
        {"EndShortDescription", "", 0},
        {"EndLongDescription", "%%RemoveColumn%%", 1},
        {"EndColumn_Hits", "", 0},
        {"EndColumn_PercentOfTotal", "%%RemoveColumn%%", 1},
    });
}

TEST_F(StyleTokensTest, ColumnCountsTakeOffTheColumnsThatAreOff) {
    JoinwellTable authUsers{};
    authUsers.Enabled = 1;
    profile->JoinwellAuthUser = &authUsers;
    // The number in brackets is the full count, less one for each column that is off: 7 less the
    // address join gives 6. Without brackets the count is 0, and unknown letters take nothing off.
    ExpectStyle({
        {"ColumnCount_HP[4]", "4", 0},
        {"ColumnCount_HP", "0", 0},
        {"ColumnCount_HPUDADI[7]", "6", 0},  // only the address join is off
        {"ColumnCount_XYZ[5]", "5", 0},
    });
    UseStyle("Table Columns=02\n");
    // The style now drops the percent column too: 6 less P and DI gives 4, while 6 less P alone
    // gives 5 because the user join is on.
    ExpectStyle({
        {"ColumnCount_HPUDI[6]", "4", 0},
        {"ColumnCount_hpuda[6]", "5", 0},
        {"ColumnCount_D[2]", "2", 0},  // a D without its letter
    });
    authUsers.Enabled = 0;
    ExpectStyle({{"ColumnCount_DA[3]", "2", 0}, {"EndColumn_JoinwellAuthUsers", "%%RemoveColumn%%", 1}});
    // The join table is a local of this test and the profile belongs to the fixture, so the
    // pointer must not outlive the body.
    profile->JoinwellAuthUser = nullptr;
}

TEST_F(StyleTokensTest, ProcessTimeHeaderAndPages) {
    // 3725 seconds are 3600 + 2 * 60 + 5. In the third case 100 * 3600 + 59 shows that the hours
    // may grow past two digits.
    EXPECT_EQ("01:02:05", ReportProcessTimeText(1000, 1000 + 3725));
    EXPECT_EQ("00:00:00", ReportProcessTimeText(1000, 900));
    EXPECT_EQ("100:00:59", ReportProcessTimeText(0, 360059));
    // Created now, the report has taken next to no time; comparing the beginning alone leaves room
    // for up to nine seconds.
    context->creationTime = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_EQ(0, AskStyle("ReportProcessTime").value.rfind("00:00:0", 0));
    EXPECT_EQ(0, AskStyle("ReportProcessTimeX").answered) << "the name is whole";

    StartReportPage("Media of the week");
    ExpectStyle({
        {"ReportHeader", "Media of the week", 0},
        {"TopOfFile_TableOfContents", "%%TopOfFile%%", 1},
        {"TableOfContentsData", "\r\n\r\n", 0},
    });
    // The TopOfFile_ token asked above left the rest of its name here for the report writer.
    EXPECT_EQ("TableOfContents", TheReportPage().nextSection);
}

TEST_F(StyleTokensTest, DebugTotalsCountEveryRowAndTheVisits) {
    Row(T::TopDocuments, "/a.rm", 1);
    Row(T::TopHours, "01:00-01:59", 1);
    SummaryTable* visits = context->templateTables.visitorTable;
    ASSERT_TRUE(visits);
    SummaryTable_FindOrAddName(visits, "10.0.0.1");
    // Three elements are the two rows and the visitor. The name size counts closing zeros: 6 for
    // "/a.rm", 12 for the hour and 9 for the address make 27.
    ExpectStyle({
        {"TopTotalsDebugElemCount", "3", 0},
        {"TopTotalsDebugElemNameSize", "27", 0},
        {"TopTotalsDebugElemSize", "1740", 0},
    });
}

// The agent-log and advertisement sections reach the element processor
// with their tables.
TEST_F(StyleTokensTest, AgentLogSectionsAreElementsOfTheirTables) {
    Row(T::TopSpiders, "crawler", 4);
    // Both spellings of the spiders token reach the same row, and a section opens with its
    // bookmark although no upload row was added.
    ExpectStyle({
        {"AgentLogTopSpidersHits[0]", "4", 0},
        {"TopSpidersHits[0]", "4", 0},
        {"TopUploadsBeginSection", "%%BookMark%%", 1},
    });
}

}  // namespace style_tokens_test
}  // namespace
ZAN_NAMESPACE_END
