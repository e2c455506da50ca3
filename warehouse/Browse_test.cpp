// Choosing and checking data sources and data sets: the enumerations and
// their reply texts, the test of a data source, the servers of a data set
// and the two choosers driven as a user works them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "warehouse/DataSetCatalogue.h"
#include "warehouse/DataSetChooser.h"
#include "warehouse/DriverDetection.h"
#include "warehouse/ReplyText.h"
#include "warehouse/RunStatement.h"
#include "warehouse/Schema.h"
#include "warehouse/WarehouseTestSources.h"
#include "zanthor/Warehouse.h"

namespace {
namespace browse_test {

using namespace warehouse;
using whtest::Source;

WarehouseRecord Hit(const char* machine) {
    WarehouseRecord r{};
    r.time = 1000;
    std::snprintf(r.host, sizeof r.host, "h");
    std::snprintf(r.machine, sizeof r.machine, "%s", machine);
    return r;
}

class BrowseTest : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        if (!source.why().empty()) GTEST_SKIP() << source.why();
        SetSuiteIniPath(app / "quorvane.ini");
        if (GetParam() == Source::Postgres) {
            // A database of the test's own: the catalogue holds only its sets.
            database = whtest::UniqueName("browse");
            ASSERT_TRUE(whtest::SharedCluster().AddDatabase(database)) << whtest::SharedCluster().error();
            connection = whtest::SharedCluster().DatabaseConnection(database);
            ASSERT_TRUE(qvtest::AddOdbcDataSource(dsn, {{"Driver", "QV PostgreSQL"},
                                                        {"Servername", "127.0.0.1"},
                                                        {"Port", std::to_string(whtest::SharedCluster().port())},
                                                        {"Database", database}}));
            user = "qvtest";
            password = qvtest::PostgresCluster::kPassword;
        } else {
            connection = source.connection();
            ASSERT_TRUE(qvtest::AddOdbcDataSource(dsn, {{"Driver", "QV SQLite3"},
                                                        {"Database", source.folder() + "/warehouse.db"}}));
        }
    }
    void TearDown() override {
        Warehouse_Done();
        SetSuiteIniPath("");
    }
    void Import(const std::string& set, std::vector<WarehouseRecord> hits) {
        ASSERT_EQ(0, Warehouse_Init(connection.c_str(), set.c_str()));
        for (WarehouseRecord& r : hits) ASSERT_EQ(0, Warehouse_Import(&r));
        ASSERT_EQ(0, Warehouse_Done());
    }
    void Run(const std::string& text) {
        DbConnection db;
        ASSERT_TRUE(db.Open(connection.c_str(), 0));
        DbStatement statement(db);
        ASSERT_EQ(kStatementDone, RunStatement(db, statement.handle(), "%s", text.c_str()));
    }
    std::string EnumSetname() {
        char reply[400];
        std::memset(reply, '#', sizeof reply);
        EXPECT_EQ(0, Warehouse_EnumSetname(dsn.c_str(), user.c_str(), password.c_str(), reply, sizeof reply));
        return reply;
    }

    whtest::DataSource source{GetParam()};
    qvtest::TempDir app;
    whtest::TraceFile trace;
    std::string dsn = whtest::UniqueName("QVBrowse");
    std::string database, connection, user, password;
};

TEST_P(BrowseTest, DataSetsOfTheCatalogue) {
    // Without data sets: an empty list, and the chooser is not shown.
    EXPECT_EQ("", EnumSetname());
    bool shown = false;
    qv::ui::Window window([&](qv::ui::Dialog&) { shown = true; });
    char chosen[64] = "unchanged";
    EXPECT_EQ(100, Warehouse_BrowseTable(&window, connection.c_str(), chosen, sizeof chosen));
    EXPECT_FALSE(shown);
    EXPECT_STREQ("unchanged", chosen);

    Import("Shop", {Hit("www1")});
    Import("Blog2", {Hit("www1")});
    // Tables the pattern must not take: '_' stands for itself, and a table
    // beside a hit table is none.
    Run("CREATE TABLE \"QVxShopxhit\" ( \"id\" integer )");
    Run("CREATE TABLE \"QV_Shop_hit_query\" ( \"id\" integer )");
    std::string listed = EnumSetname();
    // The catalogue's order differs between drivers: compare as a set.
    EXPECT_TRUE(listed == "ds1=Blog2&ds2=Shop&" || listed == "ds1=Shop&ds2=Blog2&") << listed;
    EXPECT_NE(std::string::npos, trace.Text().find(" by the pattern QV\\_%\\_hit\n")) << trace.Text();

    // The chooser lists them under "Setname"; OK without a selection beeps
    // and keeps it open; a selection and OK choose.
    std::vector<std::string> items;
    unsigned beeps = 0;
    qv::ui::Window user([&](qv::ui::Dialog& d) {
        EXPECT_EQ(101, d.resource());
        EXPECT_EQ("Warehouse Data Sets", d.caption());
        qv::ui::ListView* list = d.listView(1000);
        ASSERT_NE(nullptr, list);
        ASSERT_EQ(1u, list->columns().size());
        EXPECT_EQ("Setname", list->columns()[0].title);
        EXPECT_EQ(300, list->columns()[0].width);
        items = list->items();
        EXPECT_TRUE(d.Press(qv::ui::IDOK));
        EXPECT_FALSE(d.ended());
        beeps = d.beeps();
        list->Select(list->Find("Shop"));
        d.Press(qv::ui::IDOK);
    });
    EXPECT_EQ(0, Warehouse_BrowseTable(&user, connection.c_str(), chosen, sizeof chosen));
    EXPECT_STREQ("Shop", chosen);
    EXPECT_EQ(1u, beeps);
    EXPECT_EQ(2u, items.size());
    // A buffer too small takes what fits, terminated.
    char small[3];
    EXPECT_EQ(0, Warehouse_BrowseTable(&user, connection.c_str(), small, sizeof small));
    EXPECT_STREQ("Sh", small);
    // Cancel answers 1; no window to show it on answers the dialog's failure.
    qv::ui::Window cancel([](qv::ui::Dialog& d) { d.Press(qv::ui::IDCANCEL); });
    EXPECT_EQ(1, Warehouse_BrowseTable(&cancel, connection.c_str(), chosen, sizeof chosen));
    EXPECT_EQ(-1, Warehouse_BrowseTable(nullptr, connection.c_str(), chosen, sizeof chosen));
    // A data source that does not answer holds no data set.
    EXPECT_EQ(100, Warehouse_BrowseTable(&user, "DSN=QVNoSuchSource;", chosen, sizeof chosen));
}

TEST_P(BrowseTest, ServersOfADataSet) {
    Import("Srv", {Hit("www1"), Hit(""), Hit("a&b")});
    char reply[100];
    EXPECT_EQ(0, Warehouse_EnumServers(dsn.c_str(), "Srv", user.c_str(), password.c_str(), reply, sizeof reply));
    // In the order of the rows: the import writes a batch's names sorted.
    EXPECT_STREQ("<unnamed server>;a%26b;www1;", reply);
    // "<unnamed server>;" and its terminator fit in 18; the next name does not.
    EXPECT_EQ(-1, Warehouse_EnumServers(dsn.c_str(), "Srv", user.c_str(), password.c_str(), reply, 18));
    EXPECT_STREQ("<unnamed server>;", reply);
    for (const char* bad : {"Bad_Name", "x\"; DROP TABLE y; --", ""})
        EXPECT_EQ(-1, Warehouse_EnumServers(dsn.c_str(), bad, user.c_str(), password.c_str(), reply, sizeof reply));
    EXPECT_EQ(-1, Warehouse_EnumServers("QVNoSuchSource", "Srv", "", "", reply, sizeof reply));
    EXPECT_EQ(-1, Warehouse_EnumServers(dsn.c_str(), "NoSuchSet", user.c_str(), password.c_str(), reply, sizeof reply));
}

TEST_P(BrowseTest, TestOfADataSource) {
    struct Case {
        const char* source;
        const char* dataSet;
        int32_t result;
        const char* reply;
    };
    const std::string ok = "dberrormsg=&dserrormsg=&authusernameerrormsg=&authpassworderrormsg=&";
    const std::string invalid = "dberrormsg=&dserrormsg=Invalid data set name!&authusernameerrormsg=&authpassworderrormsg=&";
    const std::string failed = "dberrormsg=Failed to connect!&dserrormsg=&authusernameerrormsg=&authpassworderrormsg=&";
    const Case cases[] = {
        {dsn.c_str(), "Shop1", 0, ok.c_str()},
        {dsn.c_str(), "", 0, ok.c_str()},  // an empty name passes the character test
        {dsn.c_str(), "a b", -1, invalid.c_str()},
        {dsn.c_str(), "a_b", -1, invalid.c_str()},
        {"QVNoSuchSource", "Shop1", -1, failed.c_str()},
    };
    for (const Case& c : cases) {
        char reply[200];
        EXPECT_EQ(c.result, Warehouse_TestDataSource(c.source, c.dataSet, user.c_str(), password.c_str(), reply,
                                                     sizeof reply))
            << c.dataSet;
        EXPECT_STREQ(c.reply, reply) << c.dataSet;
    }
    char reply[10] = "untouched";
    EXPECT_EQ(-1, Warehouse_TestDataSource(dsn.c_str(), nullptr, "", "", reply, sizeof reply));
    EXPECT_STREQ("untouched", reply);
    // The reply is cut to its buffer.
    EXPECT_EQ(0, Warehouse_TestDataSource(dsn.c_str(), "Shop1", user.c_str(), password.c_str(), reply, sizeof reply));
    EXPECT_EQ(ok.substr(0, 9), reply);
    if (!password.empty()) {
        EXPECT_EQ(std::string::npos, trace.Text().find(password));
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, BrowseTest, ::testing::Values(Source::Sqlite, Source::Postgres),
                         [](const auto& info) { return whtest::SourceName(info.param); });

TEST(DataSourcesTest, ListedEncodedAndChosen) {
    ASSERT_TRUE(qvtest::UsePrivateOdbcIni());
    qvtest::TempDir dir;
    const std::string name = "QV a&b=c%d";
    ASSERT_TRUE(qvtest::AddOdbcDataSource(name, {{"Driver", "QV SQLite3"}, {"Database", dir / "chosen.db"}}));
    char reply[2000];
    EXPECT_EQ(0, Warehouse_EnumDataSource(reply, sizeof reply));
    const std::string text = reply;
    EXPECT_NE(std::string::npos, text.find("=QV a%26b%3Dc%25d&dbdriver")) << text;
    EXPECT_NE(std::string::npos, text.find("=QV SQLite3&")) << text;
    EXPECT_EQ('&', text.back());
    // A pair that does not fit is left out whole.
    const size_t firstPair = text.find("&", text.find("&") + 1) + 1;
    std::vector<char> small(firstPair + 3);
    EXPECT_EQ(0, Warehouse_EnumDataSource(small.data(), static_cast<int32_t>(small.size())));
    EXPECT_EQ(text.substr(0, firstPair), small.data());

    // The data-source chooser completes the chosen source's connection text.
    qv::ui::Window pick([&](qv::ui::Dialog& d) {
        qv::ui::ListView* list = d.listView(kChooserList);
        ASSERT_NE(nullptr, list);
        list->Select(list->Find(name));
        d.Press(qv::ui::IDOK);
    });
    char completed[600] = {};
    ASSERT_EQ(0, Warehouse_Browse(&pick, completed, sizeof completed));
    EXPECT_NE(std::string::npos, std::string(completed).find("chosen.db")) << completed;
    qv::ui::Window cancel([](qv::ui::Dialog& d) { d.Press(qv::ui::IDCANCEL); });
    EXPECT_EQ(-1, Warehouse_Browse(&cancel, completed, sizeof completed));
}

TEST(DataSetCatalogueTest, NamesOfHitTables) {
    EXPECT_EQ("QV\\_%\\_hit", HitTablePattern("\\"));
    EXPECT_EQ("QV_%_hit", HitTablePattern(""));
    struct Case {
        const char* table;
        const char* chooser;  // null: left out
        const char* listed;
    };
    const Case cases[] = {
        {"QV_Shop_hit", "Shop", "Shop"},
        {"qv_shop_HIT", "shop", "shop"},
        {"QV_Shop_hit_old", nullptr, "Shop_hit"},
        {"QV_a_b_hit", "a_b", "a_b"},
        {"QV_hit", nullptr, ""},
    };
    EXPECT_TRUE(MatchesHitPattern("QV_Shop_hit"));
    EXPECT_TRUE(MatchesHitPattern("qv_a_b_HIT"));
    EXPECT_FALSE(MatchesHitPattern("QVxShopxhit"));
    EXPECT_FALSE(MatchesHitPattern("QV_Shop_hit_query"));
    EXPECT_FALSE(MatchesHitPattern("QV__hit"));
    for (const Case& c : cases) {
        std::optional<std::string> chooser = ChooserDataSetName(c.table);
        EXPECT_EQ(c.chooser != nullptr, chooser.has_value()) << c.table;
        if (c.chooser && chooser) {
            EXPECT_EQ(c.chooser, *chooser);
        }
        EXPECT_EQ(c.listed, ListedDataSetName(c.table)) << c.table;
    }
}

}  // namespace browse_test
}  // namespace
