/*
 * Checks the table-of-contents data against small pages written to a temporary folder, and the
 * caption choice against a profile that is changed step by step. Pages writes the files and
 * returns their list, and Data runs the builder on that list and returns what the buffer then
 * holds. Expected texts are compared whole, so numbering, quoting and line ends are all covered,
 * apart from the long page, where the cut is compared with the uncut text.
 */
#include "streamreport/TableOfContents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/ReportRun.h"
#include "tests/support/TempDir.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN
namespace {

class TableOfContentsTest : public ::testing::Test {
protected:
    // Writes the pages and answers their list.
    std::string Pages(const std::vector<std::pair<std::string, std::string>>& pages) {
        std::string list;
        for (const auto& [name, text] : pages) {
            qvtest::WriteFile(dir / name, text);
            list += dir / name;
            // The zero becomes part of the string and separates the paths; the string's own
            // closing zero after the last one is the empty text that ends the list.
            list.push_back('\0');
        }
        return list;
    }
    std::string Data(const std::string& list, uint32_t size = 12800) {
        std::vector<char> value(size, 'x');
        // An untouched buffer reads as empty, while the 'x' bytes behind it would show up in a
        // value written without its zero.
        value[0] = '\0';
        BuildTableOfContentsData(list.c_str(), value.data(), size);
        return value.data();
    }
    qvtest::TempDir dir;
};

TEST_F(TableOfContentsTest, AnEmptyListGivesTwoLineEnds) { EXPECT_EQ("\r\n\r\n", Data(std::string())); }

TEST_F(TableOfContentsTest, ChaptersCountAcrossPagesAndVolumesPointToTheFirstItem) {
    // Hours runs over both pages, so it counts two items and its volume points to a1. The
    // upper-case anchor is not matched. The anchor "lost" has no comment before the next anchor,
    // so the builder moves on to b1 instead of giving it b1's title.
    std::string list = Pages({
        {"p_00_b.htm", "<a name=\"a1\"></a><!--Hours::Top Hours-->\r\n<A NAME=\"up\"><!--Hours::Upper-->\r\n"},
        {"p_01_b.htm",
         "<a name=\"a2\"><!--Hours::Hour Graph-->\r\n<a name=\"lost\"> no comment\r\n"
         "<a name=\"b1\"><!--Errors::Top Errors-->"},
    });
    EXPECT_EQ("CHAPTERS[1] = 2\r\n"
              "CHAPTERS[2] = 1\r\n"
              "\r\n"
              "ITEMS[1] = new anItem(\"p_00_b.htm#a1\",\"Top Hours\")\r\n"
              "ITEMS[2] = new anItem(\"p_01_b.htm#a2\",\"Hour Graph\")\r\n"
              "ITEMS[3] = new anItem(\"p_01_b.htm#b1\",\"Top Errors\")\r\n"
              "\r\n"
              "VOLUMES[1] = new anItem(\"p_00_b.htm#a1\",\"Hours\")\r\n"
              "VOLUMES[2] = new anItem(\"p_01_b.htm#b1\",\"Errors\")\r\n",
              Data(list));
}

// More chapters and items than the old fixed tables held; a value buffer
// too small for the whole ends at its last whole line.
TEST_F(TableOfContentsTest, LongContentsGrowAndAreCutAtAWholeLine) {
    // 40 chapters of 10 items make 400 items; the last entry of each list is looked for below.
    std::string page;
    for (int chapter = 0; chapter < 40; ++chapter)
        for (int item = 0; item < 10; ++item)
            page += "<a name=\"c" + std::to_string(chapter) + "i" + std::to_string(item) + "\"><!--Chapter " +
                    std::to_string(chapter) + "::A title long enough to fill the buffer soon-->\r\n";
    std::string list = Pages({{"long.htm", page}});
    std::string whole, why;
    ASSERT_TRUE(TableOfContentsText(list.c_str(), &whole, &why));
    EXPECT_NE(std::string::npos, whole.find("CHAPTERS[40] = 10\r\n"));
    EXPECT_NE(std::string::npos, whole.find("ITEMS[400] = "));
    EXPECT_NE(std::string::npos, whole.find("VOLUMES[40] = "));
    // Makes sure that the text outgrows the default buffer of Data, without which the checks of
    // the cut would prove nothing.
    ASSERT_GT(whole.size(), 12800u);
    std::string cut = Data(list);
    EXPECT_LT(cut.size(), 12800u);
    // The cut value must be an unchanged beginning of the whole text, and it must end with a line
    // end.
    EXPECT_EQ(whole.substr(0, cut.size()), cut);
    EXPECT_EQ("\r\n", cut.substr(cut.size() - 2));
}

TEST_F(TableOfContentsTest, APageThatCannotBeReadLeavesTheValueAlone) {
    // The first page can be read, yet none of its items may reach the value, since one failing
    // page stops the whole text.
    std::string list = Pages({{"ok.htm", "<a name=\"a\"><!--C::T-->"}});
    list += dir / "missing.htm";
    list.push_back('\0');
    EXPECT_EQ("", Data(list));
}

TEST(TocSectionName, CaptionVariantsFollowJoinsAndServers) {
    AnalysisProfile* profile = AnalysisProfile_New();
    ASSERT_TRUE(profile);
    ReportRun run;
    run.profile = profile;
    // Asks for one caption and checks the answer of 1 each time; the profile is read anew at every
    // call, so changes made between calls count.
    auto name = [&](const char* caption) {
        char out[LANGUAGE_VARIABLE_NAME_SIZE] = "";
        EXPECT_EQ(1, GetTOCSectionName(&run, caption, out));
        return std::string(out);
    };
    // One server, no joins: every caption stays.
    for (const char* caption : {"TopAuthUsersTC", "TopUsersTC", "TopCountriesTC", "TopClientErrorsTC",
                                "Top404ErrorsTC", "TopServerErrorsTC", "TopHoursTC"})
        EXPECT_EQ(caption, name(caption));
    // Two is the smallest server count that selects the cluster variants.
    profile->LogFiles.serverCount = 2;
    JoinwellTable join{};
    profile->JoinwellIP = &join;
    EXPECT_EQ("TopUsersTC", name("TopUsersTC"));  // a join that is not enabled
    join.Enabled = 1;
    EXPECT_EQ("TopUsersJoinwellTC", name("TopUsersTC"));
    // The authenticated users have a join of their own, which the address join does not switch on.
    EXPECT_EQ("TopAuthUsersTC", name("TopAuthUsersTC"));
    EXPECT_EQ("TopCountriesClusterTC", name("TopCountriesTC"));
    EXPECT_EQ("TopClientErrorsClusterTC", name("TopClientErrorsTC"));
    EXPECT_EQ("Top404ErrorsClusterTC", name("Top404ErrorsTC"));
    EXPECT_EQ("TopServerErrorsClusterTC", name("TopServerErrorsTC"));
    // A name in another case is no known caption and comes back as it is, even with two servers.
    EXPECT_EQ("topcountriestc", name("topcountriestc"));
    // The join is a local of this test, so it is taken out before the profile is freed.
    profile->JoinwellIP = nullptr;
    AnalysisProfile_Free(profile);
}

}  // namespace
ZAN_NAMESPACE_END
