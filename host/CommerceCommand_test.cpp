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

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CommerceCommand : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder() + "Vendalux");
        fs::copy_file(qvtest::FixturePath("commerce/Vendalux.ini"), settings());
    }
    std::string folder() const { return app / "qvm_log/datfiles/"; }
    std::string settings() const { return folder() + "Vendalux/Default.ini"; }
    qvtest::ProgramResult Run(std::vector<std::string> args, bool withApp = true) {
        if (withApp) {
            args.push_back("--app");
            args.push_back(app.path());
        }
        return qvtest::RunQuorvane(args, {"TZ=UTC"});
    }
    qvtest::TempDir app;
};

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

TEST_F(CommerceCommand, RewriteKeepsWhatShowPrints) {
    auto before = Run({"commerce", "show"});
    ASSERT_EQ(0, before.status) << before.err;
    auto r = Run({"commerce", "rewrite"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("Vendalux/Default.ini written: 2 campaigns, 2 products, 2 categories\n", r.out);
    const std::string text = qvtest::ReadFile(settings());
    EXPECT_TRUE(Contains(text, "; Commerce settings of the sample shop\r\n")) << text;
    EXPECT_TRUE(Contains(text, "Cost = $-250.00\r\n")) << text;
    auto after = Run({"commerce", "show"});
    ASSERT_EQ(0, after.status) << after.err;
    EXPECT_EQ(before.out, after.out);
}

TEST_F(CommerceCommand, SettingsThatCannotBeReadAreAnError) {
    qvtest::WriteFile(settings(), "[Default]\r\nNonQualifiedUserValue=nothing\r\n");
    for (const char* sub : {"show", "rewrite"}) {
        SCOPED_TRACE(sub);
        auto r = Run({"commerce", sub});
        EXPECT_EQ(1, r.status);
        EXPECT_TRUE(Contains(r.err, "cannot read Vendalux/Default.ini")) << r.err;
    }
    EXPECT_EQ("[Default]\r\nNonQualifiedUserValue=nothing\r\n", qvtest::ReadFile(settings()));
    fs::remove(settings());
    EXPECT_EQ(1, Run({"commerce", "show"}).status);
}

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
    EXPECT_TRUE(Contains(euro.out, "\"0\"  amount 0  settings \x80" "0.00  report \x80" "0.00\n")) << euro.out;

    // Without --currency the folder's settings choose it; an unknown name
    // keeps it.
    auto unknown = Run({"commerce", "money", "--currency", "us dollar", "5"});
    EXPECT_EQ(1, unknown.status);
    EXPECT_TRUE(Contains(unknown.err, "no currency is named \"us dollar\"")) << unknown.err;
    EXPECT_TRUE(Contains(unknown.out, "US Dollar ($), row 42\n\"5\"  amount 5  settings $5.00")) << unknown.out;
}

TEST_F(CommerceCommand, BadLinesAreUsageErrors) {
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

}  // namespace
