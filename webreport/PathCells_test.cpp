// The cells of the path sections as the report script asks them: the row
// from the enclosing section's parameter, the step from the index, and
// every row and step checked against the table.
#include "webreport/PathCells.h"

#include <gtest/gtest.h>

#include <string>

#include "report/TokenKeywords.h"
#include "webreport/TokenRunFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {

class PathCellsTest : public TokenRunFixture {
protected:
    void SetUp() override {
        TokenRunFixture::SetUp();
        // The pages the steps name: TopDocuments rows numbered 1 and 2.
        AddRow(TopDocuments, "/index.html", 9)->rowNumber = 1;
        AddRow(TopDocuments, "/a.html", 4)->rowNumber = 2;
    }
    // A path row of table with its steps (name, hits, users).
    NameTableItem* AddPath(uint16_t table, const char* name, uint32_t visits,
                           std::initializer_list<std::tuple<const char*, uint32_t, uint32_t>> steps) {
        NameTableItem* row = AddRow(table, name, 0, visits);
        for (const auto& [text, hits, users] : steps) {
            uint32_t at = SubEntry_FindOrAdd(row, text);
            EXPECT_NE(0u, at);
            SubEntries(row)[at - 1]->hits = hits;
            SubEntries(row)[at - 1]->users = users;
        }
        TheReportTableDescriptors()[table].empty = 0;
        return row;
    }
};

// The page names of a path's steps as its report text shows them: the
// titles (none here), then the names twice, the steps joined by character
// 30 and the three parts by character 29.
std::string PathText(const std::string& titles, const std::string& names) {
    return titles + '\x1d' + names + '\x1d' + names;
}

TEST_F(PathCellsTest, CellsOfAStepWithTheRowFromTheSectionParameter) {
    AddPath(TopPaths, "All Entry Pages", 4, {{"00000001", 4, 3}, {"0000000100000002", 2, 1}});
    struct Case {
        const char* token;
        int32_t index;
        std::string answer;
    } cases[] = {
        {"TopPathsMainEntry", 0, "All Entry Pages"},
        {"TopPathsMainEntry", 1, ""},  // the path's name shows on its first step line only
        {"TopPathsSubEntry", 0, PathText("", "/index.html")},
        {"TopPathsSubEntry", 1, PathText("\x1e", "/index.html\x1e/a.html")},
        {"TopPathsHits", 1, "2"},
        {"TopPathsUsers", 0, "3"},
        {"TopPathsPercentOfTotal", 0, "75%"},
        {"TopPathsPercentOfTotal", 1, "25%"},
        {"TopPathsBeginChapter", 5, "%%BookMarkChapter%%"},
        {"TopPathsEndChapter", 5, "%%Keep%%"},
        {"TopPathsDesc", 0, ""},  // not a path column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.token) + " step " + std::to_string(c.index));
        EXPECT_EQ(c.answer, Ask(c.token, c.index, 1, "TopPaths:0"));
    }
    // Without a parameter the index is the row and the count the step.
    EXPECT_EQ("2", Ask("TopPathsHits", 0, 1));
    EXPECT_EQ("All Entry Pages", Ask("TopPathsMainEntry", 0, 0));
}

TEST_F(PathCellsTest, RowsAndStepsThatDoNotExistAnswerNothing) {
    AddPath(TopPaths, "All Entry Pages", 4, {{"00000001", 4, 3}, {"0000000100000002", 2, 1}});
    AddRow(TopPaths, "No steps yet", 0, 0);
    struct Case {
        const char* parameters;
        int32_t step;
    } cases[] = {
        {"TopPaths:0", 2},    // one step past the last
        {"TopPaths:0", 99},
        {"TopPaths:0", -1},
        {"TopPaths:1", 0},    // a row without steps
        {"TopPaths:2", 0},    // one row past the last
        {"TopPaths:10", 0},
        {"TopPaths:-1", 0},
        {"TopPaths:4000000000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameters) + " step " + std::to_string(c.step));
        for (const char* word : {"TopPathsSubEntry", "TopPathsHits", "TopPathsUsers", "TopPathsPercentOfTotal"})
            EXPECT_EQ("", Ask(word, c.step, 1, c.parameters)) << word;
    }
    EXPECT_EQ("", Ask("TopPathsMainEntry", 0, 1, "TopPaths:2"));
    EXPECT_EQ("No steps yet", Ask("TopPathsMainEntry", 0, 1, "TopPaths:1"));
}

TEST_F(PathCellsTest, ReversePathsReadTheirOwnTable) {
    AddPath(TopPaths, "All Entry Pages", 4, {{"00000001", 4, 3}});
    AddPath(TopReversePaths, "To /a.html", 2, {{"00000002", 2, 2}, {"0000000100000002", 1, 1}});
    EXPECT_EQ("To /a.html", Ask("TopReversePathsMainEntry", 0, 1, "TopReversePaths:0"));
    EXPECT_EQ(PathText("", "/a.html"), Ask("TopReversePathsSubEntry", 1, 1, "TopReversePaths:0"));
    EXPECT_EQ("1", Ask("TopReversePathsHits", 0, 1, "TopReversePaths:0"));
    EXPECT_EQ("50%", Ask("TopReversePathsPercentOfTotal", 0, 1, "TopReversePaths:0"));
    EXPECT_EQ("", Ask("TopReversePathsUsers", 2, 1, "TopReversePaths:0"));
}

TEST_F(PathCellsTest, EndChapterRemovesTheChapterOfATableWithoutRows) {
    EXPECT_EQ(1, TheReportTableDescriptors()[TopReversePaths].empty);
    EXPECT_EQ("%%RemoveChapter%%", Ask("TopReversePathsEndChapter"));
    EXPECT_EQ("%%BookMarkChapter%%", Ask("TopReversePathsBeginChapter"));
    // The cells of an empty table.
    EXPECT_EQ("", Ask("TopReversePathsMainEntry", 0, 1, "TopReversePaths:0"));
}

// A path section without a path goes, whatever its table's descriptor says
// (the paths analysis marks none as holding rows).
TEST_F(PathCellsTest, EndSectionRemovesTheSectionOfATableWithoutPaths) {
    EXPECT_EQ("%%Remove%%", Ask("TopReversePathsEndSection"));
    EXPECT_EQ("%%Remove%%", Ask("TopPathsEndSection"));
    AddPath(TopPaths, "All Entry Pages", 4, {{"00000001", 4, 3}});
    EXPECT_EQ("%%Keep%%", Ask("TopPathsEndSection"));
    TheReportTableDescriptors()[TopPaths].empty = 1;
    EXPECT_EQ("%%Keep%%", Ask("TopPathsEndSection"));
    EXPECT_EQ("%%Remove%%", Ask("TopReversePathsEndSection"));
}

TEST_F(PathCellsTest, ACellWithoutTheRunsTablesOrRoom) {
    AddPath(TopPaths, "All Entry Pages", 4, {{"00000001", 4, 3}});
    char small[4] = "?";
    RenderPathCell(context.get(), small, sizeof small, TopPaths, 0, 0, kColMainEntry);
    EXPECT_STREQ("All", small);  // cut to the room
    char answer[64] = "?";
    RenderPathCell(nullptr, answer, sizeof answer, TopPaths, 0, 0, kColHits);
    EXPECT_STREQ("", answer);
    RenderPathCell(context.get(), answer, sizeof answer, kReportTableCount, 0, 0, kColBeginChapter);
    EXPECT_STREQ("", answer);
    context->templateTables.tableCount = TopPaths;  // stored results without path tables
    RenderPathCell(context.get(), answer, sizeof answer, TopPaths, 0, 0, kColHits);
    EXPECT_STREQ("", answer);
}

}  // namespace
ZAN_NAMESPACE_END
