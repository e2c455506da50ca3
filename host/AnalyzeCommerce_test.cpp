// quorvane analyze --commerce: the commerce analysis of a run from real
// hits, by one pass and day by day (in period files or a data source), a
// visit across midnight credited once at the highest level it reached; a
// run without usable settings has none and counts everything else as
// before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Ci.h"
#include "tests/support/OdbcDataSources.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace analyze_commerce_test {

namespace fs = std::filesystem;

// Two campaigns (by referrer, by entry page), two products with levels, one
// category.
const char kSettings[] =
    "[Default]\r\nNonQualifiedUserValue=$0.50\r\nCurrencySymbol=US Dollar\r\n"
    "AdCampaignProfileCount=2\r\nProductProfileCount=2\r\nCategoryProfileCount=1\r\n"
    "[AdCampaignProfile0]\r\nProfileID=7yIw6hmFQ98\r\nProfileName=Partner banner\r\nProfileVersion=1\r\n"
    "Referrer=http://partner.example/\r\nCost=$100.00\r\nStartTime=03/01/2024\r\nEndTime=03/31/2024\r\n"
    "IDMethod=Referrer\r\n"
    "[AdCampaignProfile1]\r\nProfileID=90Rw6hmFQ98\r\nProfileName=Spring mail\r\nProfileVersion=1\r\n"
    "EntryPage=/promo/start.asp\r\nCost=$50.00\r\nStartTime=03/01/2024\r\nEndTime=03/31/2024\r\n"
    "IDMethod=EntryPage\r\n"
    "[ProductProfile0]\r\nProfileID=IpGXRthy0A8\r\nProfileName=Shoes\r\nProfileVersion=1\r\nLevelCount=2\r\n"
    "Level0Rank=0\r\nLevel0Value=$1.00\r\nLevel0RequireAll=False\r\nLevel0QualificationCount=1\r\n"
    "Level0Qualification0Type=0\r\nLevel0Qualification0URL=/shoes/*\r\nLevel0Qualification0URLMatch=0\r\n"
    "Level1Rank=2\r\nLevel1Value=$25.00\r\nLevel1RequireAll=True\r\nLevel1QualificationCount=1\r\n"
    "Level1Qualification0Type=0\r\nLevel1Qualification0URL=/cart/checkout.asp\r\n"
    "Level1Qualification0URLParameterCount=1\r\nLevel1Qualification0URLParameter0=item\r\n"
    "Level1Qualification0URLTextValue0=shoe*\r\n"
    "[ProductProfile1]\r\nProfileID=AdAWRthy0A8\r\nProfileName=Socks\r\nProfileVersion=1\r\nLevelCount=1\r\n"
    "Level0Rank=1\r\nLevel0Value=$2.00\r\nLevel0RequireAll=False\r\nLevel0QualificationCount=1\r\n"
    "Level0Qualification0Type=0\r\nLevel0Qualification0URL=/socks/*\r\nLevel0Qualification0URLMatch=0\r\n"
    "[CategoryProfile0]\r\nMemberProfileCount=2\r\nMemberProfile0=IpGXRthy0A8\r\nMemberProfile1=AdAWRthy0A8\r\n"
    "ProfileID=CnwVFBDNfA8\r\nProfileName=Clothing\r\nProfileVersion=1\r\n";

std::string Line(const std::string& host, const std::string& time, const std::string& url,
                 const std::string& referrer = "-") {
    return host + " - - [" + time + " +0000] \"GET " + url + " HTTP/1.1\" 200 1000 \"" + referrer +
           "\" \"Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0\"\n";
}

// Visitor .5 came by the mailing before midnight, saw shoes (rank 0) and
// checked a pair out after it (rank 2); .6 came by the partner's banner and
// reached nothing; .7 saw socks (rank 1) on its own.
std::string Log() {
    return Line("10.0.0.5", "08/Mar/2024:23:40:00", "/promo/start.asp?src=mail") +
           Line("10.0.0.5", "08/Mar/2024:23:50:00", "/shoes/red.html", "http://www.shop.example/promo/start.asp") +
           Line("10.0.0.6", "09/Mar/2024:00:05:00", "/index.html", "http://partner.example/") +
           Line("10.0.0.6", "09/Mar/2024:00:07:00", "/about.html", "http://www.shop.example/index.html") +
           Line("10.0.0.5", "09/Mar/2024:00:10:00", "/cart/checkout.asp?item=shoe7",
                "http://www.shop.example/shoes/red.html") +
           Line("10.0.0.7", "09/Mar/2024:10:00:00", "/socks/wool.html") +
           Line("10.0.0.7", "09/Mar/2024:10:05:00", "/checkout.asp?item=shoe7");
}

class AnalyzeCommerce : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(app / "qvm_log/datfiles");
        qvtest::WriteFile(app / "shop.log", Log());
        qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\n"
                          "HomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n"
                          "LogFilePath=" + (app / "shop.log") + "\r\n"
                          "IncludeAdCampaigns=*\r\nIncludeProductCategories=*\r\nIncludeProducts=*\r\n"
                          "[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
        qvtest::WriteFile(app / "qvm_log/qvm_log.ini", "");
    }
    void WriteSettings(const std::string& text) {
        fs::create_directories(app / "qvm_log/datfiles/Vendalux");
        qvtest::WriteFile(app / "qvm_log/datfiles/Vendalux/Default.ini", text);
    }
    qvtest::ProgramResult Run(std::vector<std::string> extra) {
        std::vector<std::string> args = {"analyze", "--app", app.path(), "--data", data.path(), "00000001"};
        args.insert(args.end(), extra.begin(), extra.end());
        return qvtest::RunQuorvane(args, env);
    }
    // The profile's lines naming a results database in the data source of
    // the connection, its tables made; empty (with a failure) when either
    // step fails.
    std::string OdbcDatabase(const std::string& connection) {
        std::string error;
        std::string lines = qvtest::MakeOdbcResultsDatabase(connection, env, &error);
        EXPECT_EQ(error, "");
        return lines;
    }
    void StoredDaysScenario(const std::string& storage);
    // The output from the commerce results on.
    static std::string Commerce(const std::string& out) {
        size_t at = out.find("commerce results\n");
        return at == std::string::npos ? "" : out.substr(at);
    }
    static bool Contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
    qvtest::TempDir scratch;
    const std::vector<std::string> env = {"TZ=UTC", "QUORVANE_KEY_FILE=" + (scratch / "secret.key")};
};

TEST_F(AnalyzeCommerce, AVisitAcrossMidnightIsCreditedOnceAtItsHighestLevelByOnePassAndDayByDay) {
    WriteSettings(kSettings);
    auto direct = Run({"--commerce"});
    ASSERT_EQ(0, direct.status) << direct.err;
    const std::string tables = Commerce(direct.out);
    // The mailing's visitor: Shoes once, at rank 2 only.
    EXPECT_TRUE(Contains(tables, "  1  Spring mail\n"
                                 "    visits 1 (qualified 1, non-qualified 0)  value $25.00 (qualified $25.00, "
                                 "non-qualified $0.00)\n"
                                 "    by level  0: 0 $0.00  1: 0 $0.00  2: 1 $25.00\n"
                                 "    product  Shoes                levels 0/0/1  visits 1  value $25.00\n"
                                 "    product  Socks                levels 0/0/0  visits 0  value $0.00\n"
                                 "    category Clothing             levels 0/0/1  visits 1  value $25.00\n"))
        << tables;
    // The partner's visitor reached nothing; the checkout without a query
    // match is no rule of Shoes, so .7 counts for Socks alone.
    EXPECT_TRUE(Contains(tables, "  0  Partner banner\n    visits 1 (qualified 0, non-qualified 1)")) << tables;
    EXPECT_TRUE(Contains(tables, "  (no campaign)\n    visits 1 (qualified 1, non-qualified 0)")) << tables;
    EXPECT_TRUE(Contains(tables, "  total\n    visits 3 (qualified 2, non-qualified 1)  value $27.50")) << tables;

    auto byDay = Run({"--commerce", "--by-day"});
    ASSERT_EQ(0, byDay.status) << byDay.err;
    const std::string days = Commerce(byDay.out);
    // The referrer rows are keyed by the run's row numbers, which the merge
    // may number otherwise; the campaign table and the totals are the same.
    EXPECT_EQ(tables.substr(0, tables.find("referrer table")), days.substr(0, days.find("referrer table")));
    EXPECT_EQ(tables.substr(tables.rfind("  total\n")), days.substr(days.rfind("  total\n")));
}

// The days an update stores give the realtime report the commerce tables of
// one direct run over the same days, the visit across midnight included. A
// hit on a later day closes the last of them (a partial day's open visits
// are credited when they close). `storage` holds the profile's lines that
// name its results database.
void AnalyzeCommerce::StoredDaysScenario(const std::string& storage) {
    WriteSettings(kSettings);
    qvtest::WriteFile(app / "shop.log",
                      Log() + Line("10.0.0.8", "10/Mar/2024:09:00:00", "/promo/start.asp?src=mail") +
                          Line("10.0.0.8", "10/Mar/2024:09:02:00", "/socks/red.html",
                               "http://www.shop.example/promo/start.asp") +
                          Line("10.0.0.9", "11/Mar/2024:12:00:00", "/about.html"));
    qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                      "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\n"
                      "HomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n"
                      "LogFilePath=" + (app / "shop.log") + "\r\n"
                      "IncludeAdCampaigns=*\r\nIncludeProductCategories=*\r\nIncludeProducts=*\r\n" +
                          storage + "RealtimeAnalysis=1\r\n"
                      "[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
    auto direct = Run({"--commerce", "--from", "2024-03-08", "--to", "2024-03-10 23:59:59"});
    ASSERT_EQ(0, direct.status) << direct.err;
    auto update = qvtest::RunQuorvane({"update", "00000001", "--app", app.path(), "--data", data.path()}, env);
    ASSERT_EQ(0, update.status) << update.out << update.err;
    // Period files lie beside the profile; a data source holds the days
    // itself.
    const bool dataSource = storage.find("FleetbaseFlag=2") != std::string::npos;
    EXPECT_EQ(dataSource, !fs::exists(app / "qvm_log/datfiles/00000001.dat"));
    auto stored = Run({"--realtime", "0", "--from", "2024-03-08", "--to", "2024-03-10 23:59:59", "--commerce"});
    ASSERT_EQ(0, stored.status) << stored.err;

    const std::string tables = Commerce(direct.out);
    const std::string days = Commerce(stored.out);
    ASSERT_FALSE(days.empty()) << stored.out;
    EXPECT_TRUE(Contains(tables, "  total\n    visits 4 (qualified 3, non-qualified 1)")) << tables;
    // Referrer rows are keyed by row numbers, which the stored days may
    // number otherwise; the campaign table and the totals are the same.
    EXPECT_EQ(tables.substr(0, tables.find("referrer table")), days.substr(0, days.find("referrer table")));
    EXPECT_EQ(tables.substr(tables.rfind("  total\n")), days.substr(days.rfind("  total\n")));
}

TEST_F(AnalyzeCommerce, TheStoredDaysGiveTheTablesOfOneDirectRun) {
    StoredDaysScenario("FleetbaseFlag=1\r\n");
    if (HasFatalFailure()) return;

    // Without commerce settings the stored days have no commerce analysis.
    fs::remove_all(app / "qvm_log/datfiles/Vendalux");
    auto none = Run({"--realtime", "0", "--from", "2024-03-08", "--to", "2024-03-10 23:59:59", "--commerce"});
    EXPECT_EQ(1, none.status);
    EXPECT_TRUE(Contains(none.err, "the run has no commerce analysis")) << none.err;
    EXPECT_EQ(2, Run({"--realtime", "0", "--update-only", "--commerce"}).status);
}

TEST_F(AnalyzeCommerce, TheDaysOfAnSqliteDataSourceGiveTheTablesOfOneDirectRun) {
    if (!qvtest::UsePrivateOdbcIni()) QVTEST_SKIP_OUTSIDE_CI("no SQLite ODBC driver");
    const std::string storage = OdbcDatabase(qvtest::SqliteConnection(scratch / "days.db"));
    ASSERT_FALSE(storage.empty());
    StoredDaysScenario(storage);
}

TEST_F(AnalyzeCommerce, TheDaysOfAPostgresDataSourceGiveTheTablesOfOneDirectRun) {
    if (!qvtest::UsePrivateOdbcIni()) QVTEST_SKIP_OUTSIDE_CI("no SQLite ODBC driver");
    qvtest::PostgresCluster cluster;
    if (!cluster.ok()) QVTEST_SKIP_OUTSIDE_CI(cluster.error());
    ASSERT_TRUE(cluster.AddDatabase("days")) << cluster.error();
    const std::string storage = OdbcDatabase(cluster.DatabaseConnection("days"));
    ASSERT_FALSE(storage.empty());
    StoredDaysScenario(storage);
}

TEST_F(AnalyzeCommerce, ARangeNarrowsTheVisitsCounted) {
    WriteSettings(kSettings);
    auto r = Run({"--commerce", "--from", "2024-03-09 09:00", "--to", "2024-03-09 23:59:59"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(Commerce(r.out), "  total\n    visits 1 (qualified 1, non-qualified 0)  value $2.00"))
        << r.out;
}

TEST_F(AnalyzeCommerce, SettingsThatDoNotLoadLeaveTheRestOfTheRunAsItWas) {
    auto without = Run({});
    ASSERT_EQ(0, without.status) << without.err;
    struct Case {
        const char* why;
        const char* settings;  // null: no file
        bool commerce;
    };
    const Case cases[] = {
        {"no settings file", nullptr, false},
        {"a value without an amount", "[Default]\r\nNonQualifiedUserValue=none\r\nProductProfileCount=0\r\n", false},
        {"usable settings", kSettings, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(app / "qvm_log/datfiles/Vendalux");
        if (c.settings) WriteSettings(c.settings);
        auto plain = Run({});
        ASSERT_EQ(0, plain.status) << plain.err;
        EXPECT_EQ(without.out, plain.out) << "the commerce analysis changes no other table";
        auto commerce = Run({"--commerce"});
        EXPECT_EQ(c.commerce ? 0 : 1, commerce.status) << commerce.err;
        EXPECT_EQ(c.commerce, !Commerce(commerce.out).empty());
        if (!c.commerce) {
            EXPECT_TRUE(Contains(commerce.err, "the run has no commerce analysis")) << commerce.err;
        }
    }
}

}  // namespace analyze_commerce_test
}  // namespace
