// quorvane token asked for the words of the table sections: cells of a top
// list by row, the row count of a section, and the page style of the rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/ShopProfile.h"
#include "tests/support/TempDir.h"

namespace {

class TableTokensCommand : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::WriteShopProfile(app.path());
    }
    qvtest::ProgramResult Ask(const std::string& word, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"token", "--app", app.path(), "--data", data.path(), "00000001", word,
                                         "--from", "2024-03-01", "--to", "2024-03-02 23:59:59"};
        args.insert(args.end(), more.begin(), more.end());
        return qvtest::RunQuorvane(args, {"TZ=UTC"});
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
};

TEST_F(TableTokensCommand, CellsRowCountsAndRowStyles) {
    struct Case {
        std::string word;
        std::vector<std::string> more;
        std::string answer;
    } cases[] = {
        {"TopBrowsersHits", {"--index", "0"}, "6"},
        {"NumTopDocuments", {}, "2"},
        {"TopDocumentsHits", {"--index", "0"}, "3"},
        {"TopBottomDesc", {"--index", "0"}, "http://www.shop.example/products/a.html"},
        {"TopDocumentsHits", {"--index", "9"}, ""},  // no such row
        {"NumServerStats", {}, "0"},                 // a single log source
        {"Style_RepeatRowBackgroundColor", {"--index", "1"}, "#FFFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        auto r = Ask(c.word, c.more);
        ASSERT_EQ(0, r.status) << r.err << r.out;
        EXPECT_EQ(r.out, "answer: " + c.answer + "\nstatus: TOKEN RETREIVED SUCCESSFULLY\n");
    }
}

}  // namespace
