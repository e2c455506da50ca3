// quorvane commerce as a user runs it on the sample shop's commerce settings
// (tests/fixtures/commerce/Vendalux.ini): show, narrowed by a profile,
// rewritten, and money texts read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/ShopProfile.h"
#include "tests/support/TempDir.h"

namespace {
namespace commerce_command_test {

namespace fs = std::filesystem;

// A plain substring match: an expected text of several lines must stand in the output unbroken,
// with its exact spacing and order, while anything before or after it is ignored.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives each test its own application folder with a copy of the sample settings. gtest builds a
// new fixture object for every test, so a test may overwrite or remove the settings without
// touching the sample file or another test.
class CommerceCommand : public ::testing::Test {
protected:
    // The folders come first because copy_file creates no parent directories. Both calls throw on
    // failure, which gtest reports as a failed test.
    void SetUp() override {
        fs::create_directories(folder() + "Vendalux");
        fs::copy_file(qvtest::FixturePath("commerce/Vendalux.ini"), settings());
    }
    std::string folder() const { return app / "qvm_log/datfiles/"; }
    std::string settings() const { return folder() + "Vendalux/Default.ini"; }
    // Takes args by value because --app and the folder are appended to it. With withApp false they
    // are left off, for a command that needs no folder or must refuse to run without one. The time
    // zone is fixed so that times don't depend on the machine.
    qvtest::ProgramResult Run(std::vector<std::string> args, bool withApp = true) {
        if (withApp) {
            args.push_back("--app");
            args.push_back(app.path());
        }
        return qvtest::RunQuorvane(args, {"TZ=UTC"});
    }
    qvtest::TempDir app;
};

// Pins the report form of the special cases too: a negative cost stands in parentheses, a one-day
// campaign has the same first and last day, and a category member whose id matches no product is
// kept and marked instead of left out. Level ranks may have gaps: Shoes has 0 and 2, Socks only 1.
TEST_F(CommerceCommand, ShowPrintsTheSettingsInFileOrder) {
    auto r = Run({"commerce", "show"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "commerce settings of Vendalux/Default.ini, in file order:\n"
                                "currency             US Dollar ($), row 42\n"
                                "non-qualified value  $0.50\n"
                                "campaigns: 2\n"
                                "  7yIw6hmFQ98  Spring mail\n"
                                "    period     first day 03/01/2000, last day 03/31/2000\n"
                                "    cost       $1,500.00\n"
                                "    visitors   by entry page /promo/index.html\n"
                                "    image      /img/spring.gif\n"
                                "  90Rw6hmFQ98  Partner banner\n"
                                "    period     first day 04/01/2000, last day 04/01/2000\n"
                                "    cost       ($250.00)\n"
                                "    visitors   by referrer http://partner.example/\n"
                                "    image      (none)\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "products: 2\n"
                                "  IpGXRthy0A8  Shoes\n"
                                "    level rank 0  value $1.00  any rule\n"
                                "      URL /shoes/index.html (wildcard text)\n"
                                "    level rank 2  value $25.00  every rule\n"
                                "      URL /cart/checkout.asp?item=shoe* (wildcard text)\n"
                                "      URL ^/shoes/.*index\\.html$ (regular expression)\n"
                                "  AdAWRthy0A8  Socks\n"
                                "    level rank 1  value $2.00  every rule\n"
                                "      content group 5ibZNAcs8V4\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "categories: 2\n"
                                "  CnwVFBDNfA8  Clothing\n"
                                "    member AdAWRthy0A8  Socks\n"
                                "    member IpGXRthy0A8  Shoes\n"
                                "  DPAvFBDNfA8  Sale\n"
                                "    member EjDwRthy0A8  (no such product)\n"))
        << r.out;
}

TEST_F(CommerceCommand, ShowWithAProfileKeepsWhatItsIncludeListsSelect) {
    // The product list is empty, so the two products expected below can come only from the
    // included category.
    qvtest::WriteShopProfile(app.path(), "analyze/shop.log",
                             "IncludeAdCampaigns=90Rw6hmFQ98\r\nIncludeProductCategories=CnwVFBDNfA8\r\n"
                             "IncludeProducts=\r\n");
    auto r = Run({"commerce", "show", "--profile", "00000001"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "commerce settings of Vendalux/Default.ini that the profile 00000001 includes:\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "campaigns: 1\n  90Rw6hmFQ98  Partner banner\n")) << r.out;
    // The category's members by id, whatever the product list says.
    EXPECT_TRUE(Contains(r.out, "products: 2\n  AdAWRthy0A8  Socks\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  IpGXRthy0A8  Shoes\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "categories: 1\n  CnwVFBDNfA8  Clothing\n")) << r.out;

    auto missing = Run({"commerce", "show", "--profile", "nosuch"});
    EXPECT_EQ(1, missing.status);
    EXPECT_TRUE(Contains(missing.err, "cannot read the profile nosuch")) << missing.err;
}

// Compares the output of show before and after a rewrite, so a changed value, id or order in what
// show prints fails the test.
TEST_F(CommerceCommand, RewriteKeepsWhatShowPrints) {
    auto before = Run({"commerce", "show"});
    ASSERT_EQ(0, before.status) << before.err;
    auto r = Run({"commerce", "rewrite"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("Vendalux/Default.ini written: 2 campaigns, 2 products, 2 categories\n", r.out);
    // Show doesn't print the comments of the file, so the file itself is read for them. A stored
    // negative amount has its minus after the currency sign, $-250.00, where the report prints
    // ($250.00).
    const std::string text = qvtest::ReadFile(settings());
    EXPECT_TRUE(Contains(text, "; Commerce settings of the sample shop\r\n")) << text;
    EXPECT_TRUE(Contains(text, "Cost = $-250.00\r\n")) << text;
    auto after = Run({"commerce", "show"});
    ASSERT_EQ(0, after.status) << after.err;
    EXPECT_EQ(before.out, after.out);
}

// Tests the limit from both sides: level 0 has 32 rules and must stay unmarked, level 1 has 33 and
// must be marked.
TEST_F(CommerceCommand, ShowMarksALevelOfMoreThan32Rules) {
    std::string text =
        "[Default]\r\nNonQualifiedUserValue=$0.50\r\nProductProfileCount=1\r\n"
        "[ProductProfile0]\r\nProfileID=IpGXRthy0A8\r\nProfileName=Shoes\r\nProfileVersion=1\r\nLevelCount=2\r\n"
        "Level0Rank=0\r\nLevel0QualificationCount=32\r\nLevel1Rank=1\r\nLevel1QualificationCount=33\r\n";
    // The rules added must match the counts written above: 32 + level gives 32 and 33. Numbering
    // starts at 0, so /r32 is the last rule of level 1 and level 0 has no such URL; finding it
    // right before the mark ties the mark to level 1.
    for (int level = 0; level < 2; ++level)
        for (int j = 0; j < 32 + level; ++j) {
            const std::string key = "Level" + std::to_string(level) + "Qualification" + std::to_string(j);
            text += key + "Type=0\r\n" + key + "URL=/r" + std::to_string(j) + "\r\n";
        }
    qvtest::WriteFile(settings(), text);
    auto r = Run({"commerce", "show"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "      URL /r32 (wildcard text)\n"
                                "      (33 rules, more than 32: a run drops the level and never counts it)\n"))
        << r.out;
    EXPECT_FALSE(Contains(r.out, "(32 rules")) << "a level of 32 rules is counted";
}

TEST_F(CommerceCommand, SettingsThatCannotBeReadAreAnError) {
    qvtest::WriteFile(settings(), "[Default]\r\nNonQualifiedUserValue=nothing\r\n");
    for (const char* sub : {"show", "rewrite"}) {
        SCOPED_TRACE(sub);
        auto r = Run({"commerce", sub});
        EXPECT_EQ(1, r.status);
        EXPECT_TRUE(Contains(r.err, "cannot read Vendalux/Default.ini")) << r.err;
    }
    // The failed rewrite must leave the file byte for byte as it was, or a single bad amount would
    // cost the user the rest of the settings.
    EXPECT_EQ("[Default]\r\nNonQualifiedUserValue=nothing\r\n", qvtest::ReadFile(settings()));
    // The engine's trace names the file.
    auto traced = qvtest::RunQuorvane({"commerce", "show", "--app", app.path()}, {"TZ=UTC", "QUORVANE_TRACE=stderr"});
    // The trace gives the full path and the key, where the command's own message names only the
    // file. The run above bypasses Run because Run passes no variable but TZ.
    EXPECT_TRUE(Contains(traced.err, settings() + ": NonQualifiedUserValue holds no amount")) << traced.err;
    // No file at all is no error: there is nothing to show.
    fs::remove(settings());
    auto none = Run({"commerce", "show"});
    EXPECT_EQ(0, none.status) << none.err;
    EXPECT_EQ("no Vendalux/Default.ini in the profile folder: no campaigns, products or categories; a run has no "
              "commerce analysis\n",
              none.out);
}

// With --currency given, money needs no application folder. Each text gets its line, and one
// without an amount only turns the status to 1. Letters before the digits are skipped, not
// converted: DM12.50 is 12.5 in the chosen dollars. Only the report form groups thousands and puts
// negatives in parentheses.
TEST_F(CommerceCommand, MoneyReadsEachTextAndShowsBothForms) {
    auto r = Run({"commerce", "money", "--currency", "US Dollar", "1,500.00", "-7.25", "DM12.50", "none"}, false);
    EXPECT_EQ(1, r.status) << "a text without an amount";
    EXPECT_EQ("currency             US Dollar ($), row 42\n"
              "\"1,500.00\"  amount 1500  settings $1500.00  report $1,500.00\n"
              "\"-7.25\"  amount -7.25  settings $-7.25  report ($7.25)\n"
              "\"DM12.50\"  amount 12.5  settings $12.50  report $12.50\n"
              "\"none\"  no amount: the text holds no decimal digit\n",
              r.out);

    auto euro = Run({"commerce", "money", "--currency", "Euro", "0"}, false);
    ASSERT_EQ(0, euro.status) << euro.err;
    // The literals are split after the escape because a hex escape takes in every hex digit that
    // follows, so the 0 of 0.00 would become part of it. Byte 0x80 is the euro sign in
    // Windows-1252.
    EXPECT_TRUE(Contains(euro.out, "\"0\"  amount 0  settings \x80" "0.00  report \x80" "0.00\n")) << euro.out;

    // Without --currency the folder's settings choose it; an unknown name
    // keeps it.
    auto unknown = Run({"commerce", "money", "--currency", "us dollar", "5"});
    // Currency names are matched with their case, so this one is unknown: the status is 1, yet the
    // amount is still printed.
    EXPECT_EQ(1, unknown.status);
    EXPECT_TRUE(Contains(unknown.err, "no currency is named \"us dollar\"")) << unknown.err;
    EXPECT_TRUE(Contains(unknown.out, "US Dollar ($), row 42\n\"5\"  amount 5  settings $5.00")) << unknown.out;
}

// A visit line holds slot, product, level, campaign and referrer, with products and campaigns
// numbered from 0 in settings order. Product -1 makes a non-qualified visit, campaign -1 a visit
// of no campaign. A bad line is reported and skipped, and the others still count.
TEST_F(CommerceCommand, TallyCountsVisitsIntoBothTablesAndReportsBadLines) {
    qvtest::WriteShopProfile(app.path(), "analyze/shop.log",
                             "IncludeAdCampaigns=*\r\nIncludeProductCategories=*\r\nIncludeProducts=*\r\n");
    // A visitor of shoes and socks through the spring mailing from referrer
    // 7, a non-qualified one of the mailing and one of no campaign from
    // referrer 3, and lines that cannot be counted.
    qvtest::WriteFile(app / "visits.txt",
                      "# slot product level campaign referrer\n0 0 2 0 7\n0 1 1 0 7\n1 -1 0 0 3\n\n2 -1 0 -1 3\n"
                      "32 0 0 0 1\n1 2 3\n0 2 0 0 1\n0 0 3 0 1\n0 0 0 2 1\n");
    auto r = Run({"commerce", "tally", "00000001", app / "visits.txt", "--from", "2000-03-01", "--to", "2000-03-11"});
    EXPECT_EQ(1, r.status) << "bad lines were skipped";
    // The numbers count the heading and the empty line too, so the first bad line is 7. Four of
    // the lines go one past a range: slot 32 of 0 to 31, product 2 and campaign 2 of 0 to 1, level
    // 3 of 0 to 2.
    for (const char* line : {":7: no such slot", ":8: not five whole numbers", ":9: no such product",
                             ":10: no such level", ":11: no such campaign"})
        EXPECT_TRUE(Contains(r.err, line)) << line << "\n" << r.err;
    EXPECT_TRUE(Contains(r.out, "commerce results of the profile 00000001, range 2000-03-01 00:00:00 to 2000-03-11 "
                                "00:00:00 UTC, 32 slots\n"))
        << r.out;
    // The value is 25.00 + 2.00 + 0.50 = 27.50. The range covers 10 of the campaign's 31 days, so
    // the cost is 1500 * 10 / 31 = 483.87, Roi is 27.50 - 483.87 = -456.37 and RoiPercent is
    // -456.37 / 483.87 = -94.3%. Clothing holds both products, hence 2 visits.
    EXPECT_TRUE(Contains(r.out, "  0  Spring mail\n"
                                "    visits 3 (qualified 2, non-qualified 1)  value $27.50 (qualified $27.00, "
                                "non-qualified $0.50)\n"
                                "    by level  0: 0 $0.00  1: 1 $2.00  2: 1 $25.00\n"
                                "    product  Shoes                levels 0/0/1  visits 1  value $25.00\n"
                                "    product  Socks                levels 0/1/0  visits 1  value $2.00\n"
                                "    category Clothing             levels 0/1/1  visits 2  value $27.00\n"
                                "    category Sale                 levels 0/0/0  visits 0  value $0.00\n"
                                "    Cost $483.87  DaysActive 10.00  DaysRemaining 21.00  CostPerDay $48.39\n"
                                "    Roi ($456.37)  RoiPercent -94.3  RoiPerDay ($45.64)  ValuePerDay $2.75\n"))
        << r.out;
    // The factor is 21 days remaining / 10 active = 2.1. The value 27.50 becomes 57.75, and the
    // visits 3, 2 and 1 become 6.3, 4.2 and 2.1, printed as 6, 4 and 2.
    EXPECT_TRUE(Contains(r.out, "projection factor 2.1000  ProjectedValue $57.75  ProjectedRoi ($958.38)  "
                                "ProjectedVisits 6 (qualified 4, non-qualified 2)\n"))
        << r.out;
    // The total adds the visit of no campaign: 27.50 + 0.50 = 28.00. The referrer table counts the
    // same four visits again, two under each referrer.
    EXPECT_TRUE(Contains(r.out, "  total\n    visits 4 (qualified 2, non-qualified 2)  value $28.00")) << r.out;
    EXPECT_TRUE(Contains(r.out, "referrer table: 2 referrers\n  referrer 7\n    visits 2 (qualified 2")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  referrer 3\n    visits 2 (qualified 0, non-qualified 2)")) << r.out;

    // A second tally merged in: its slot 0 goes to slot 5 (not shown per
    // slot, but counted), its slot 1 is dropped.
    qvtest::WriteFile(app / "more.txt", "0 0 0 1 9\n1 0 0 1 9\n");
    auto merged = Run({"commerce", "tally", "00000001", app / "visits.txt", "--merge", app / "more.txt",
                       "--slot-map", "5,-1", "--slots", "8"});
    // One merged visit survives, of campaign 1 from referrer 9, so the total goes from 4 to 5 and
    // the referrers from 2 to 3. Without the -1 in the slot map the total would be 6.
    EXPECT_TRUE(Contains(merged.out, "  1  Partner banner\n    visits 1 (qualified 1, non-qualified 0)")) << merged.out;
    EXPECT_TRUE(Contains(merged.out, "referrer table: 3 referrers\n")) << merged.out;
    EXPECT_TRUE(Contains(merged.out, "  total\n    visits 5 (qualified 3, non-qualified 2)")) << merged.out;
    // A merge without a slot map and a count of 33 slots are usage errors, status 2, unlike a bad
    // visit line, which gives 1.
    EXPECT_EQ(2, Run({"commerce", "tally", "00000001", app / "more.txt", "--merge", app / "more.txt"}).status);
    EXPECT_EQ(2, Run({"commerce", "tally", "00000001", app / "more.txt", "--slots", "33"}).status);
}

TEST_F(CommerceCommand, BadLinesAreUsageErrors) {
    // Covers a missing and an unknown action, money without a text, and options that belong to
    // another action.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"commerce"},
             {"commerce", "list"},
             {"commerce", "money"},
             {"commerce", "rewrite", "--profile", "x"},
             {"commerce", "show", "--currency", "Euro"}}) {
        SCOPED_TRACE(args.size());
        EXPECT_EQ(2, Run(args).status);
    }
    EXPECT_EQ(2, Run({"commerce", "show"}, false).status) << "show needs the folder";
}

}  // namespace commerce_command_test
}  // namespace
