// quorvane groups, paths and analyze as a user runs them on a small shop:
// the content groups and path profiles of the application folder, and the
// groups and paths a run counts with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace named_analyses_command_test {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class NamedAnalysesCommand : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder() + "ContentGroups");
        fs::create_directories(folder() + "PathsAnalysis");
        fs::copy_file(qvtest::FixturePath("paths/ContentGroups.ini"), folder() + "ContentGroups/Default.ini");
        fs::copy_file(qvtest::FixturePath("paths/PathsAnalysis.ini"), folder() + "PathsAnalysis/Default.ini");
        qvtest::WriteFile(folder() + "00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nIsServerCluster=0\r\n"
                          "ServerName=shop\r\nLogFilePath=" +
                              qvtest::FixturePath("paths/site.log") +
                              "\r\nHomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n");
    }
    std::string folder() const { return app / "qvm_log/datfiles/"; }
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.push_back("--app");
        args.push_back(app.path());
        return qvtest::RunQuorvane(args, {"TZ=UTC"});
    }
    qvtest::ProgramResult Analyze(const std::string& tables) {
        return qvtest::RunQuorvane({"analyze", "--app", app.path(), "--data", data.path(), "00000001", "--from",
                                    "2024-03-01", "--to", "2024-03-01 23:59:59", "--tables", tables},
                                   {"TZ=UTC"});
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
};

TEST_F(NamedAnalysesCommand, GroupsListShowsEveryGroupWithItsIdAndMatchStrings) {
    auto r = Run({"groups", "list"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "5ibZNAcs8V4  Catalogue pages\n"
                                "  counts   pages only (page type 2)\n"
                                "  match    \"catalog item\"\n"
                                "  or       \"sale\"\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "yaziyoqmx05  Whole site\n  counts   every hit (page type 4)\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "\n2 groups\n")) << r.out;
}

TEST_F(NamedAnalysesCommand, PathsListShowsEveryProfileWithItsIdRootAndDepths) {
    auto r = Run({"paths", "list"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "hy7fj0mwln4  From the catalogue\n"
                                "  root       \\catalog\\item1.html\n"
                                "  steps      2 forward, 0 reverse\n"
                                "  table rows 10000\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "5ibZNAcs8V4  To the checkout\n  root       /checkout.html\n"
                                "  steps      0 forward, 2 reverse\n  table rows 500\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "\n2 profiles\n")) << r.out;
}

TEST_F(NamedAnalysesCommand, MissingFilesAndBadArgumentsAreReported) {
    fs::remove(folder() + "PathsAnalysis/Default.ini");
    fs::remove(folder() + "ContentGroups/Default.ini");
    // A settings file that is not there is an empty list, not an error.
    auto paths = Run({"paths", "list"});
    EXPECT_EQ(0, paths.status) << paths.err;
    EXPECT_TRUE(Contains(paths.out + paths.err, "0 profiles")) << paths.out << paths.err;
    EXPECT_TRUE(Contains(paths.out + paths.err, "\"All Entry Pages\"")) << paths.out << paths.err;
    auto groups = Run({"groups", "list"});
    EXPECT_EQ(0, groups.status) << groups.err;
    EXPECT_TRUE(Contains(groups.out + groups.err, "0 groups")) << groups.out << groups.err;
    EXPECT_EQ(2, qvtest::RunQuorvane({"paths", "show"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"groups", "list"}).status);
}

// A path line: the times it was followed, then its pages.
std::string PathLine(uint32_t users, const std::string& pages) {
    return std::to_string(users) + std::string(19, ' ') + pages + "\n";
}

TEST_F(NamedAnalysesCommand, AnalyzeCountsTheGroupsAndThePathsOfTheVisits) {
    auto r = Analyze("TopContentGroups,TopPaths,TopReversePaths");
    ASSERT_EQ(0, r.status) << r.err;
    // Pages of the catalogue: four item pages and /Sale.html (the URL text is
    // lower-cased), in three visits; the whole site counts every hit.
    EXPECT_TRUE(Contains(r.out, "== TopContentGroups: 2 rows\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, " 5        3              0  Catalogue pages\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, " 11        3              0  Whole site\n")) << r.out;
    // Forward paths from the first catalogue page (written with '\\' in the
    // profile), two steps each: the root and the page after it.
    const std::string site = "http://www.shop.example";
    EXPECT_TRUE(Contains(r.out, "== TopPaths: 1 row\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, " 0        2              0  From the catalogue\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, PathLine(1, site + "/catalog/item1.html > " + site + "/catalog/item2.html"))) << r.out;
    EXPECT_TRUE(Contains(r.out, PathLine(1, site + "/catalog/item1.html > " + site + "/checkout.html"))) << r.out;
    // Reverse paths: the two steps that end at the checkout.
    EXPECT_TRUE(Contains(r.out, "== TopReversePaths: 1 row\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, PathLine(1, site + "/cart.html > " + site + "/checkout.html"))) << r.out;
    EXPECT_TRUE(Contains(r.out, PathLine(1, site + "/catalog/item1.html > " + site + "/checkout.html"))) << r.out;
}

TEST_F(NamedAnalysesCommand, WithoutPathProfilesTheRunFollowsAllEntryPages) {
    fs::remove(folder() + "PathsAnalysis/Default.ini");
    auto r = Analyze("TopPaths");
    ASSERT_EQ(0, r.status) << r.err;
    const std::string site = "http://www.shop.example";
    EXPECT_TRUE(Contains(r.out, " 0        3              0  All Entry Pages\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, PathLine(1, site + "/catalog/item2.html > " + site + "/Sale.html"))) << r.out;
    // The home page is counted under the site's own URL (its default page).
    EXPECT_TRUE(Contains(r.out, PathLine(1, site + "/ > " + site + "/catalog/item1.html > " + site +
                                                "/catalog/item2.html > " + site + "/cart.html > " + site +
                                                "/checkout.html")))
        << r.out;
}

}  // namespace named_analyses_command_test
}  // namespace
