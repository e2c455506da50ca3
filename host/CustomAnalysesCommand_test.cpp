// quorvane queries, rule and customtables as a user runs them on a small
// shop: the query profiles, a commerce level's rules and the custom tables
// of the application folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace custom_analyses_command_test {

namespace fs = std::filesystem;

// Checks the list and rule commands from the outside: each test starts the program through
// RunQuorvane and judges its exit status and text output, with no call into the engine. The
// fixture lays out an application folder from fixture files before every test, and its Run adds
// that folder to the arguments as --app; tests that need the command without the folder call
// RunQuorvane directly. Output is mostly matched by fragments, so lines outside them may change
// freely, while a fragment spanning several lines also fixes their order and that nothing stands
// between them.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CustomAnalysesCommand : public ::testing::Test {
protected:
    // The folders come first because copy_file does not create the parent of its target and throws
    // when it is missing, which would fail the test before its body runs.
    void SetUp() override {
        fs::create_directories(folder() + "DynamicPages");
        fs::create_directories(folder() + "customtables");
        fs::create_directories(folder() + "ContentGroups");
        // Two current profiles, an old-form one and one without a name; ids
        // out of order so that a selection reorders them.
        fs::copy_file(qvtest::FixturePath("custom/QueryProfiles.ini"), folder() + "DynamicPages/Default.ini");
        fs::copy_file(qvtest::FixturePath("custom/CustomTables.ini"), folder() + "customtables/Default.ini");
        fs::copy_file(qvtest::FixturePath("paths/ContentGroups.ini"), folder() + "ContentGroups/Default.ini");
        // Level 0 of a product: a URL rule with two conditions, a content
        // group of the folder and one it does not have.
        fs::copy_file(qvtest::FixturePath("custom/Levels.ini"), levels());
    }
    // Ends in '/', so callers append a relative name directly. Levels.ini lies outside it, at the
    // top of the temporary folder, because the rule test gets that file by --ini and not through
    // the application folder.
    std::string folder() const { return app / "qvm_log/datfiles/"; }
    std::string levels() const { return app / "Levels.ini"; }
    // Takes the arguments by value and appends to its own copy, so a caller can run the same
    // vector with and without the folder, as the rule test does. UTC is fixed to keep the output
    // independent of the machine's time zone.
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.push_back("--app");
        args.push_back(app.path());
        return qvtest::RunQuorvane(args, {"TZ=UTC"});
    }
    // Google Test builds a new fixture object for each test, so a test may overwrite Levels.ini or
    // rewrite the profiles without changing what another one reads.
    qvtest::TempDir app;
};

TEST_F(CustomAnalysesCommand, QueriesListShowsTheProfilesInFileOrderOrByProfileIndex) {
    auto r = Run({"queries", "list"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "0  yaziyoqmx05  Shop pages\n"
                                "  page       ^/shop/.*\\.asp$ (regular expression)\n"
                                "  profile    pattern: pages that match the page rule\n"
                                "  parameter  color  map file colors.map  display name Colour\n"
                                "  parameter  size  map file (none)  display name (the name)\n"))
        << r.out;
    // This profile and the next share one id. The plain list shows both, each under its own
    // position in the file.
    EXPECT_TRUE(Contains(r.out, "1  5ibZNAcs8V4  Orders\n"
                                "  page       /cgi-bin/order.asp (wildcard text)\n"
                                "  profile    plain: the page text exactly\n"
                                "  parameter  item  map file items.map  display name (the name)\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "2  5ibZNAcs8V4  Orders again\n")) << r.out;
    // The leading newline ties the count to the start of a line; without it "13 profiles" would
    // pass as well.
    EXPECT_TRUE(Contains(r.out, "\n3 profiles\n")) << r.out;

    // By id: 5ibZNAcs8V4 is the smaller; of its two profiles one stays.
    auto selected = Run({"queries", "list", "--include", "*"});
    ASSERT_EQ(0, selected.status) << selected.err;
    // Numbers count within the selection, not the file: Orders moves from 1 to 0 and Shop pages
    // from 0 to 1. Of the two profiles with the same id, the one earlier in the file is kept.
    EXPECT_TRUE(Contains(selected.out, "0  5ibZNAcs8V4  Orders\n")) << selected.out;
    EXPECT_TRUE(Contains(selected.out, "1  yaziyoqmx05  Shop pages\n")) << selected.out;
    EXPECT_TRUE(Contains(selected.out, "\n2 profiles\n")) << selected.out;
    // An id that no profile has is passed over without an error, so one match remains and the
    // status is still 0.
    auto one = Run({"queries", "list", "--include", "yaziyoqmx05,nonsense"});
    ASSERT_EQ(0, one.status) << one.err;
    EXPECT_TRUE(Contains(one.out, "0  yaziyoqmx05  Shop pages\n")) << one.out;
    EXPECT_TRUE(Contains(one.out, "\n1 profile\n")) << one.out;
}

TEST_F(CustomAnalysesCommand, QueriesRewriteKeepsTheProfiles) {
    // Taken before the rewrite, since the whole listing is compared with it at the end. That
    // catches a lost map file, display name or changed order, which the checks on the file's text
    // would miss.
    auto before = Run({"queries", "list"});
    auto r = Run({"queries", "rewrite"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "3 query profiles written")) << r.out;
    std::string file = qvtest::ReadFile(folder() + "DynamicPages/Default.ini");
    EXPECT_TRUE(Contains(file, "Qualification1URL = /cgi-bin/order.asp")) << file;
    // The rewrite must also carry over comments in the settings file, which the listing cannot
    // show.
    EXPECT_TRUE(Contains(file, "; query profiles of the shop")) << file;
    EXPECT_FALSE(Contains(file, "Page =")) << "the old form is written in the current one";
    auto after = Run({"queries", "list"});
    ASSERT_EQ(0, after.status) << after.err;
    EXPECT_EQ(before.out, after.out);
}

TEST_F(CustomAnalysesCommand, RuleTestShowsTheRulesAndWhichOfThemAcceptEachURL) {
    // One URL for each outcome of rule 0, which wants item=shoe* and qty from 1 to 5: shoes with 3
    // meets both, hat fails the first condition, the catalogue page is another page, and the last
    // has the right page but no parameters.
    const std::vector<std::string> urls = {"/cart/checkout.asp?item=shoes&qty=3", "/cart/checkout.asp?item=hat&qty=3",
                                           "/Catalog/Item7.html", "/cart/checkout.asp"};
    std::vector<std::string> args = {"rule", "test", "--ini", levels(), "--section", "Product0", "--prefix", "Level0"};
    args.insert(args.end(), urls.begin(), urls.end());
    // Without the application folder the content-group rules match nothing.
    auto unbound = qvtest::RunQuorvane(args, {"TZ=UTC"});
    ASSERT_EQ(0, unbound.status) << unbound.err;
    EXPECT_TRUE(Contains(unbound.out, "0  URL /cart/checkout.asp?item=shoe*&qty=1-5 (wildcard text)\n")) << unbound.out;
    // An unbound content-group rule keeps its place in the list, so all three rules are counted
    // here.
    EXPECT_TRUE(Contains(unbound.out, "1  content group 5ibZNAcs8V4: (not bound: matches nothing)\n")) << unbound.out;
    EXPECT_TRUE(Contains(unbound.out, "\n3 rules\n")) << unbound.out;

    auto r = Run(args);
    ASSERT_EQ(0, r.status) << r.err;
    // With the folder given, the group the folder lacks takes its rule out of the list, leaving
    // two of the three. The numbers after "holds" and "fails" below refer to this shortened list.
    EXPECT_TRUE(Contains(r.out, "1 content-group rule dropped")) << r.out;
    EXPECT_TRUE(Contains(r.out, "1  content group 5ibZNAcs8V4: Catalogue pages\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "\n2 rules\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "\n/cart/checkout.asp?item=shoes&qty=3\n  holds  0\n  fails  1\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "\n/cart/checkout.asp?item=hat&qty=3\n  holds  (none)\n  fails  0 1\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "\n/Catalog/Item7.html\n  holds  1\n  fails  0\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "\n/cart/checkout.asp\n  holds  (none)\n  fails  0 1\n")) << r.out;

    // A URL longer than a hit keeps is cut as a hit's is, then tested.
    const std::string longURL = "/catalog/item/" + std::string(3000, 'x') + "?item=shoe&qty=1";
    auto cut = Run({"rule", "test", "--ini", levels(), "--section", "Product0", "--prefix", "Level0", longURL});
    ASSERT_EQ(0, cut.status) << cut.err;
    // The expected text starts after the URL, because the URL printed above it is the cut one and
    // not longURL.
    EXPECT_TRUE(Contains(cut.out, "\n  holds  1\n  fails  0\n")) << cut.out;
}

TEST_F(CustomAnalysesCommand, CustomTablesListShowsTheUsableColumns) {
    auto r = Run({"customtables", "list"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "5ibZNAcs8V4  Orders by item\n"
                                "  about      What sells\n"
                                "  sort type  1\n"
                                "  column     dimension Query (16) query profile yaziyoqmx05\n"
                                "  column     measure SessionCount (40)\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "\n1 table\n")) << r.out;
}

TEST_F(CustomAnalysesCommand, MissingFilesBadRulesAndBadArgumentsAreReported) {
    // Missing settings files list nothing (FreshApplicationFolder below);
    // a missing rules file of the rule test is an error.
    EXPECT_EQ(1, qvtest::RunQuorvane({"rule", "test", "--ini", app / "missing.ini", "--section", "S", "/a"}).status);

    // Replaces the fixture's Levels.ini for the rest of this test. Rule 0 is valid and rule 1 has
    // an unusable type, so reading stops between them.
    qvtest::WriteFile(levels(), "[S]\r\nQualificationCount=2\r\nQualification0Type=0\r\nQualification0URL=/a\r\n"
                                "Qualification1Type=5\r\n");
    auto stopped = qvtest::RunQuorvane({"rule", "test", "--ini", levels(), "--section", "S", "/a"});
    EXPECT_EQ(1, stopped.status);
    EXPECT_TRUE(Contains(stopped.err, "Qualification1Type is neither")) << stopped.err;
    // A failing status does not mean empty output: the error goes to stderr while the result of
    // rule 0 still reaches stdout.
    EXPECT_TRUE(Contains(stopped.out, "\n/a\n  holds  0\n")) << "the rules before it are tested: " << stopped.out;

    // Status 2 marks a usage error, unlike the 1 above for input that cannot be used. The three
    // cases are an unknown action, a rule test without a URL and a list without --app.
    EXPECT_EQ(2, qvtest::RunQuorvane({"queries", "show", "--app", app.path()}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"rule", "test", "--ini", levels(), "--section", "S"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"customtables", "list"}).status);
}

// A fresh application folder has none of the settings files: each list is
// empty, which is no error.
TEST(FreshApplicationFolder, ListsNothingWithoutAnError) {
    qvtest::TempDir fresh;
    // Each row holds a command and a fragment its output must contain; the loop adds --app. The
    // commerce fragment has no closing newline, so its line may go on.
    const struct {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"commerce", "show"}, "no Vendalux/Default.ini in the profile folder: no campaigns, products or categories"},
        {{"customtables", "list"}, "no customtables/Default.ini in the profile folder: 0 custom tables\n"},
        {{"groups", "list"}, "no ContentGroups/Default.ini in the profile folder: 0 groups\n"},
        {{"paths", "list"}, "no PathsAnalysis/Default.ini in the profile folder: 0 profiles\n"},
        {{"queries", "list"}, "no DynamicPages/Default.ini in the profile folder: 0 query profiles\n"},
        {{"urlrep", "list"}, "Default.ini: 0 rules\n"},
    };
    for (const auto& c : cases) {
        // Names the command in a failure message, which would otherwise point at the same line for
        // every row.
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        args.push_back("--app");
        args.push_back(fresh.path());
        auto r = qvtest::RunQuorvane(args, {"TZ=UTC"});
        // EXPECT rather than ASSERT, so one failing command does not keep the later rows from
        // running.
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_TRUE(Contains(r.out, c.out)) << r.out;
    }
}

}  // namespace custom_analyses_command_test
}  // namespace
