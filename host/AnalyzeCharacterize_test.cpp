// quorvane analyze --style: the characterization runs as a user starts them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/ShopProfile.h"
#include "tests/support/TempDir.h"

namespace {
namespace analyze_characterize_test {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets its own fixture object, so the profile, the reports folder and the pages one test
// leaves behind are not seen by the next.
class AnalyzeCharacterize : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::WriteShopProfile(app.path(), "characterize/shop.log", "");
    }
    // The extra options go last, so a lone "--style" or "--out" ends the command line without a
    // value.
    qvtest::ProgramResult Run(std::vector<std::string> extra) {
        // The time on --to matters: a bare date means midnight, which would cut the range to the
        // first instant of the day.
        std::vector<std::string> args = {"analyze", "--app", app.path(), "--data", data.path(), "00000001",
                                         "--from", "2024-03-01", "--to", "2024-03-01 23:59:59"};
        args.insert(args.end(), extra.begin(), extra.end());
        return qvtest::RunQuorvane(args, {"TZ=UTC"});
    }
    // Ends in a slash because the tests append file names directly.
    std::string reports() const { return app / "reports/Web Analysis/"; }
    qvtest::TempDir app;
    qvtest::TempDir data;
    qvtest::TempDir out;
};

TEST_F(AnalyzeCharacterize, CharacterizeAnalysisWritesThePageInsteadOfTheReport) {
    std::string page = out / "c.htm";
    auto r = Run({"--style", "CharacterizeAnalysis", "--out", page});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    // Compares the whole of stdout, so any totals or tables printed beside this line fail the
    // test.
    EXPECT_EQ("characterization page: " + page + "\n", r.out);
    std::string html = qvtest::ReadFile(page);
    EXPECT_TRUE(Contains(html, "<B>Usable records</B></TD><TD ALIGN=RIGHT>7</TD>")) << html;
    EXPECT_TRUE(Contains(html, "<B>Unparsable records</B></TD><TD ALIGN=RIGHT>2</TD>")) << html;
    EXPECT_TRUE(std::filesystem::exists(reports() + "characterizeparms.txt"));
    // With --out the page goes to that path alone, while the parameter file still lands in the
    // reports folder.
    EXPECT_FALSE(std::filesystem::exists(reports() + "characterize.htm"));
}

TEST_F(AnalyzeCharacterize, CharacterizeAndAnalyzeWritesThePageThenTheTables) {
    // --totals drops the day record and the tables, but the page is noted before that choice is
    // made.
    auto r = Run({"--style", "CharacterizeAndAnalyze", "--totals"});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    // Every record is analysed, the one out of time order too.
    EXPECT_TRUE(Contains(r.out, "records: 7 read, 7 passed the filters\n"
                                "out of order: 1 record more than 30 seconds out of line in its log, counted\n"))
        << r.out;
    // Here the page is announced on stderr, as stdout carries the counts.
    EXPECT_TRUE(Contains(r.err, "quorvane analyze: characterization page: " + reports() + "characterize.htm\n"))
        << r.err;
    EXPECT_TRUE(Contains(qvtest::ReadFile(reports() + "characterize.htm"), "Dynamic Page and Parameter Info"));
}

TEST_F(AnalyzeCharacterize, UsageAndAPageThatCannotBeWritten) {
    EXPECT_EQ(2, Run({"--style"}).status);
    EXPECT_EQ(2, Run({"--out"}).status);
    // The folder "missing" is never created, so opening the page fails: status 1, a failed run,
    // not the 2 of a usage error.
    auto nowhere = Run({"--style", "CharacterizeAnalysis", "--out", out / "missing/c.htm"});
    EXPECT_EQ(1, nowhere.status);
    EXPECT_TRUE(Contains(nowhere.err, "Unable to open report file " + out / "missing/c.htm")) << nowhere.err;
    EXPECT_TRUE(Contains(nowhere.err, "quorvane analyze: no characterization page was written\n")) << nowhere.err;
    // Unlike CharacterizeAndAnalyze above, this style gets no page in the reports folder when
    // --out is absent.
    auto noOut = Run({"--style", "CharacterizeAnalysis"});
    EXPECT_EQ(1, noOut.status);
    EXPECT_TRUE(Contains(noOut.err, "(give --out PATH)")) << noOut.err;
}

}  // namespace analyze_characterize_test
}  // namespace
