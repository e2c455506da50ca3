// quorvane urlrep as a user runs it, on the sample rules of the fixtures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace url_rep_command_test {

namespace fs = std::filesystem;

// Runs the urlrep command as a separate program against a temporary application folder and checks
// its exit status and printed text. Before each test the fixture copies the sample rules file to
// the place where the engine looks for it, and its run helper adds the command name and the folder
// to the arguments. The tests then list the rules, select some with an include list, apply them to
// URLs and try wrong command lines.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class UrlRepCommand : public ::testing::Test {
protected:
    // Only Default.ini is copied: MissingRulesAndUsage needs Predefined.ini to be absent.
    void SetUp() override {
        fs::create_directories(folder());
        fs::copy_file(qvtest::FixturePath("urlreplacement/Default.ini"), folder() + "Default.ini");
    }
    // Callers append file names directly, so the slash at the end must stay.
    std::string folder() const { return app / "qvm_log/datfiles/URLReplacement/"; }
    // {"list"} becomes urlrep list --app DIR. A test that needs --app left out must call
    // RunQuorvane itself.
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), "urlrep");
        args.push_back("--app");
        args.push_back(app.path());
        return qvtest::RunQuorvane(args, {"QUORVANE_KEY_FILE=" + (app / "secret.key")});
    }
    qvtest::TempDir app;
};

TEST_F(UrlRepCommand, ListShowsEveryRuleWithItsIdAndName) {
    auto r = Run({"list"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "rules of " + folder() + "Default.ini, in file order:")) << r.out;
    EXPECT_TRUE(Contains(r.out,
                         "5ibZNAcs8V4  Java session ids\n"
                         "  gate         (off)\n"
                         "  lead-in      startOfFirstPattern \";jsessionid=\"\n"
                         "  trailer      startOfNext \"?\"\n"
                         "  replacement  \"\"\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "yaziyoqmx05  PHP session parameter\n"));
    EXPECT_TRUE(Contains(r.out, "hy7fj0mwln4  Old catalogue\n  gate         \"/catalog/\"\n"
                                "  lead-in      startOfString\n  trailer      endOfString\n"));
    EXPECT_LT(r.out.find("Java session ids"), r.out.find("Old catalogue"));
    // The line break before the 3 keeps a count such as 13 from matching; the semicolon starts the
    // note that List adds only without --include.
    EXPECT_TRUE(Contains(r.out, "\n3 rules;"));
}

TEST_F(UrlRepCommand, ListWithAnIncludeListShowsTheRunsOrder) {
    auto r = Run({"list", "--include", "*"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_LT(r.out.find("Old catalogue"), r.out.find("Java session ids")) << "ids in order: 1998 before 1999";
    EXPECT_LT(r.out.find("Java session ids"), r.out.find("PHP session parameter"));

    // An id text that matches no rule is passed over without an error, which leaves one rule and
    // the singular "rule".
    auto one = Run({"list", "--include", "yaziyoqmx05 not-an-id"});
    ASSERT_EQ(0, one.status) << one.err;
    EXPECT_TRUE(Contains(one.out, "PHP session parameter"));
    EXPECT_FALSE(Contains(one.out, "Java session ids"));
    EXPECT_TRUE(Contains(one.out, "\n1 rule\n")) << one.out;

    auto none = Run({"list", "--include", ""});
    ASSERT_EQ(0, none.status) << none.err;
    EXPECT_TRUE(Contains(none.out, "\n0 rules\n")) << none.out;
}

TEST_F(UrlRepCommand, ApplyCutsTheSessionOutOfTheUrl) {
    // The cut runs from ";jsessionid=" up to the next "?", which stays in the URL because the
    // trailer is startOfNext. The stretch cut out becomes the session text.
    auto r = Run({"apply", "/shop/cart.jsp;jsessionid=ABC123?item=5"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("/shop/cart.jsp;jsessionid=ABC123?item=5\n"
              "  result   /shop/cart.jsp?item=5\n"
              "  session  ;jsessionid=ABC123\n"
              "  rule     5ibZNAcs8V4  Java session ids\n",
              r.out);
}

TEST_F(UrlRepCommand, ApplyTellsWhichUrlsStayAsTheyAre) {
    // Apply goes on after a URL that no rule fits: the third is still rewritten, and the status 1
    // comes from the second alone.
    auto r = Run({"apply", "/index.php?PHPSESSID=9f8e&page=2", "/about.html", "/catalog/item17.html"});
    EXPECT_EQ(1, r.status) << "one URL stays as it is";
    EXPECT_TRUE(Contains(r.out, "  result   /index.php?page=2\n  session  (none)\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "/about.html\n  result   /about.html (no rule applies)\n"));
    EXPECT_TRUE(Contains(r.out, "  result   /catalog/(old pages)\n"));

    // This URL also holds "/catalog/", the gate of the catalogue rule, which comes first by id and
    // would replace the whole string. Selecting the Java rule alone leaves the path and cuts out
    // just ";jsessionid=1".
    auto only = Run({"apply", "--include", "5ibZNAcs8V4", "/catalog/x;jsessionid=1?y"});
    ASSERT_EQ(0, only.status) << only.err;
    EXPECT_TRUE(Contains(only.out, "  result   /catalog/x?y\n")) << "the catalogue rule is not selected";
}

TEST_F(UrlRepCommand, MissingRulesAndUsage) {
    // A rules file that is not there holds no rules: no error.
    auto predefined = Run({"list", "--predefined"});
    // Status 0 holds for list only; apply with the same missing file ends with 1.
    EXPECT_EQ(0, predefined.status) << predefined.err;
    EXPECT_EQ("no " + folder() + "Predefined.ini: 0 rules\n", predefined.out);

    EXPECT_EQ(2, qvtest::RunQuorvane({"urlrep", "list"}).status) << "--app is needed";
    EXPECT_EQ(2, Run({"apply"}).status) << "no URL";
    EXPECT_EQ(2, Run({"show"}).status);
    EXPECT_EQ(2, Run({"list", "extra"}).status);
}

}  // namespace url_rep_command_test
}  // namespace
