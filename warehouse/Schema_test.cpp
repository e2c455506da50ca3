// The star schema in both dialects: names, columns in order with their
// widths, the time index, names kept once per dimension, 64-bit columns, and
// removing a data set.
#include "warehouse/Schema.h"

#include <gtest/gtest.h>

#include <cctype>

#include "warehouse/RunStatement.h"
#include "warehouse/WarehouseTestSources.h"

namespace {
namespace schema_test {

using namespace warehouse;
using whtest::Source;

// Both ends of the length rule are pinned: 40 digits pass, 41 letters and the empty name fail. The
// refused names include a quote, a semicolon and a two-byte UTF-8 letter, since a name that passes
// is put between double quotes in statement text, where such bytes could end the identifier or
// exceed the byte count.
TEST(DataSetName, OnlyLettersAndDigitsWithinTheIdentifierLimits) {
    for (std::string good : {std::string("a"), std::string("Shop2024"), std::string("ABCdef123"),
                             std::string(kMaxDataSetName, '7')})
        EXPECT_TRUE(ValidDataSetName(good)) << good;
    for (std::string bad : {std::string(), std::string("a_b"), std::string("a;b"), std::string("a b"), std::string("a\"b"), std::string("a-b"),
                            std::string("caf\xc3\xa9"), std::string("a'b"), std::string("A.B"),
                            std::string(kMaxDataSetName + 1, 'a')})
        EXPECT_FALSE(ValidDataSetName(bad)) << bad;
    // The longest table and index names stay within PostgreSQL's 63 bytes.
    std::string longest(kMaxDataSetName, 'a');
    // "QV_" is 3 bytes, the set 40 and "_protocol" 9, so this name takes 52 of the 63 bytes.
    EXPECT_LE(TableName(longest, "protocol").size(), 63u);
    // The work-set name adds "000" to the 40 letters, so the sum is 5 + 43 + 9 = 57 bytes, the
    // tighter of the two cases.
    EXPECT_LE(("temp_" + WorkSetName(longest) + "_protocol").size(), 63u);
    EXPECT_EQ("QV_Shop_hit", TableName("Shop", "hit"));
    EXPECT_EQ("Shop000", WorkSetName("Shop"));
}

// Statements are checked as text only, so this test needs no data source and covers both dialects
// even where PostgreSQL cannot be reached. The mixed-case set name matters because PostgreSQL
// folds unquoted identifiers to lower case.
TEST(DataSetName, EveryStatementQuotesEveryName) {
    for (DriverKind kind : {DriverKind::Postgres, DriverKind::Sqlite}) {
        std::vector<std::string> all = ControlTableStatements(kind, "Mixed");
        for (const std::string& s : DataTableStatements(kind, "Mixed")) all.push_back(s);
        all.push_back(DimensionInsertText(kind, "Mixed", "host"));
        for (const std::string& s : all) {
            SCOPED_TRACE(s);
            EXPECT_NE(std::string::npos, s.find("\"QV_Mixed_"));
            // An unquoted name would follow a space directly, while a quoted one has the quote
            // between the space and QV_.
            EXPECT_EQ(std::string::npos, s.find(" QV_"));
            // Inserts are exempt from the phrase: find answers npos for them, and adding 1 wraps
            // it to 0, which differs from npos. A create statement adds 0, so one without the
            // phrase stays at npos and fails.
            EXPECT_NE(std::string::npos, s.find("IF NOT EXISTS") + (s.rfind("INSERT", 0) == 0 ? 1 : 0));
        }
    }
}

// The cast to unsigned char keeps std::tolower defined for bytes above 127, which would be
// negative in a signed char.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Rows of a query, each column as text ("" for null).
std::vector<std::vector<std::string>> Rows(const DbConnection& db, const std::string& query, int columns) {
    std::vector<std::vector<std::string>> rows;
    DbStatement statement(db);
    // A query that fails gives the same empty result as one without rows; callers that must tell
    // them apart check the number of rows first, as Count does.
    if (RunStatement(db, statement.handle(), "%s", query.c_str()) != kStatementDone) return rows;
    while (db.api()->SQLFetch(statement.handle()) == SQL_SUCCESS) {
        std::vector<std::string> row;
        for (int c = 1; c <= columns; ++c) {
            // Values are cut to 299 characters and a terminator, which is ample for the names,
            // types and numbers these tests ask for.
            char value[300] = {};
            SQLLEN length = 0;
            db.api()->SQLGetData(statement.handle(), static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, value, sizeof value,
                                 &length);
            row.push_back(length == SQL_NULL_DATA ? "" : value);
        }
        rows.push_back(row);
    }
    return rows;
}

class SchemaTest : public ::testing::TestWithParam<Source> {
protected:
    // A skip or a fatal failure here keeps the test body from running, so the tests may rely on an
    // open connection and on created tables. The driver kind comes from the parameter rather than
    // from detection, which leaves a detection error out of these results.
    void SetUp() override {
        if (!source.why().empty()) GTEST_SKIP() << source.why();
        ASSERT_TRUE(db.Open(source.connection().c_str(), 0));
        kind = postgres() ? DriverKind::Postgres : DriverKind::Sqlite;
        // Control tables come before the data tables, the order a data set is created in.
        CreateControlTablesAs(kind);
        DbStatement statement(db);
        CreateTables(db, statement.handle(), kind, set);
    }
    // The statements are run one by one instead of through CreateControlTables, so each outcome
    // can be asserted. AddRangeCountColumn is therefore not called, and the "ending_count" column
    // that the column test finds must come from the create statement itself.
    void CreateControlTablesAs(DriverKind k) {
        DbStatement statement(db);
        for (const std::string& text : ControlTableStatements(k, set))
            ASSERT_EQ(kStatementDone, RunStatement(db, statement.handle(), "%s", text.c_str()));
    }
    bool postgres() const { return GetParam() == Source::Postgres; }
    // Name, type and width of each column of a table, in order.
    std::vector<std::vector<std::string>> Columns(const std::string& table) {
        if (postgres())
            return Rows(db,
                        "SELECT column_name, data_type, character_maximum_length FROM information_schema.columns "
                        "WHERE table_name = '" + table + "' ORDER BY ordinal_position",
                        3);
        return Rows(db, "SELECT name, type, '' FROM pragma_table_info('" + table + "') ORDER BY cid", 3);
    }
    // Answers -1 when the query failed, so that an unreadable table is not mistaken for an empty
    // one, which gives 0.
    int Count(const std::string& table) {
        auto rows = Rows(db, "SELECT count(*) FROM \"" + table + "\"", 1);
        return rows.empty() ? -1 : std::stoi(rows[0][0]);
    }

    // Declared before the connection, so it is built first and destroyed after it.
    whtest::DataSource source{GetParam()};
    DbConnection db;
    DriverKind kind = DriverKind::Unknown;
    std::string set = whtest::UniqueName("Schema");
};

// Columns are compared by position as well as by name, because the checks below address them by
// index.
TEST_P(SchemaTest, EveryTableIsThereWithItsColumnsInOrderAndTheirWidths) {
    EXPECT_TRUE(MissingTables(db, set).empty());
    auto hit = Columns(TableName(set, "hit"));
    std::vector<std::string> names;
    for (const auto& c : hit) names.push_back(c[0]);
    EXPECT_EQ((std::vector<std::string>{"id", "host_id", "user_id", "server_id", "machine_id", "datetime_id",
                                        "method_id", "url_id", "query_id", "protocol_id", "status_id", "size_id",
                                        "referer_id", "agent_id", "cookie_id", "session_id"}),
              names);
    // The comparison of names above does not stop the test, so this assertion guards the indexes 5
    // and 11 used next.
    ASSERT_EQ(16u, hit.size());
    EXPECT_EQ("bigint", hit[11][1]);
    // Hit times are a timestamp in PostgreSQL and whole seconds in SQLite. The type is lowered
    // first because SQLite reports it in the case the create statement used.
    EXPECT_EQ(postgres() ? "timestamp without time zone" : "integer", Lower(hit[5][1]));
    for (const Dimension& d : Dimensions()) {
        SCOPED_TRACE(d.role);
        auto columns = Columns(TableName(set, d.role));
        ASSERT_EQ(2u, columns.size());
        EXPECT_EQ("id", columns[0][0]);
        EXPECT_EQ("name", columns[1][0]);
        // PostgreSQL reports the width in a column of its own, while SQLite only repeats the
        // declared type, so a width of 50 would be looked for as "50" or as "varchar(50)".
        if (postgres())
            EXPECT_EQ(std::to_string(d.width), columns[1][2]);
        else
            EXPECT_EQ("varchar(" + std::to_string(d.width) + ")", columns[1][1]);
    }
    auto master = Columns(TableName(set, "master"));
    ASSERT_EQ(4u, master.size());
    EXPECT_EQ("starting", master[1][0]);
    EXPECT_EQ("bigint", master[1][1]);
    EXPECT_EQ("bigint", master[2][1]);
    // A log name is as wide as a log path.
    EXPECT_EQ(postgres() ? "300" : "varchar(300)", postgres() ? master[0][2] : master[0][1]);
    auto range = Columns(TableName(set, "range"));
    ASSERT_EQ(4u, range.size());
    EXPECT_EQ("name", range[0][0]);
    EXPECT_EQ("bigint", range[1][1]);
    EXPECT_EQ("bigint", range[2][1]);
    EXPECT_EQ("ending_count", range[3][0]);
    EXPECT_EQ("bigint", range[3][1]);
    // The index is found by the column in its definition, not by its name. Indexes that SQLite
    // makes by itself have a null sql text and so cannot match.
    auto index = postgres() ? Rows(db, "SELECT indexname FROM pg_indexes WHERE tablename = '" + TableName(set, "hit") +
                                           "' AND indexdef LIKE '%datetime_id%'", 1)
                            : Rows(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '" +
                                           TableName(set, "hit") + "' AND sql LIKE '%datetime_id%'", 1);
    EXPECT_EQ(1u, index.size());
}

// One prepared insert is executed twice with the same name for each dimension, the way a repeated
// name reaches the table during an import.
TEST_P(SchemaTest, AnExistingNameIsSkippedByEveryDimension) {
    for (const Dimension& d : Dimensions()) {
        SCOPED_TRACE(d.role);
        DbStatement insert(db);
        const std::string text = DimensionInsertText(kind, set, d.role);
        ASSERT_TRUE(qv::odbc::OdbcSucceeded(db.api()->SQLPrepare(
            insert.handle(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS)));
        // The driver keeps the addresses of name and length and reads them at each execution, so
        // both must live until the second SQLExecute.
        char name[] = "Name";
        SQLLEN length = SQL_NTS;
        ASSERT_TRUE(qv::odbc::OdbcSucceeded(db.api()->SQLBindParameter(insert.handle(), 1, SQL_PARAM_INPUT, SQL_C_CHAR,
                                                                       SQL_VARCHAR, d.width, 0, name, 0, &length)));
        EXPECT_TRUE(qv::odbc::OdbcSucceeded(db.api()->SQLExecute(insert.handle())));
        // The name is there already: no row, and no failure (SQLite says "no data").
        SQLRETURN again = db.api()->SQLExecute(insert.handle());
        EXPECT_TRUE(qv::odbc::OdbcSucceeded(again) || again == SQL_NO_DATA) << again;
        // The return code alone would not show a duplicate; the single row proves that the second
        // execution added nothing.
        EXPECT_EQ(1, Count(TableName(set, d.role)));
    }
}

// 4000000000 is above the signed 32-bit limit of 2147483647, 4294967295 is the largest unsigned
// 32-bit value, and 5000000000 exceeds both, so a narrower column would refuse or change at least
// one of them.
TEST_P(SchemaTest, TimesAndSizesBeyond32BitsAreKept) {
    DbStatement statement(db);
    ASSERT_EQ(kStatementDone, RunStatement(db, statement.handle(),
                                           "INSERT INTO \"%s\" ( \"name\", \"starting\", \"ending\", \"status\" ) "
                                           "VALUES ( 'access.log', 4000000000, 4294967295, 10 )",
                                           TableName(set, "master").c_str()));
    // Only the size is given, so the insert also shows that the other columns of a hit may be left
    // out.
    ASSERT_EQ(kStatementDone, RunStatement(db, statement.handle(), "INSERT INTO \"%s\" ( \"size_id\" ) VALUES ( %s )",
                                           TableName(set, "hit").c_str(), "5000000000"));
    auto master = Rows(db, "SELECT \"starting\", \"ending\" FROM \"" + TableName(set, "master") + "\"", 2);
    ASSERT_EQ(1u, master.size());
    EXPECT_EQ("4000000000", master[0][0]);
    EXPECT_EQ("4294967295", master[0][1]);
    auto hit = Rows(db, "SELECT \"id\", \"size_id\" FROM \"" + TableName(set, "hit") + "\"", 2);
    ASSERT_EQ(1u, hit.size());
    // The id was not part of the insert: the table numbers its rows itself, beginning with 1.
    EXPECT_EQ("1", hit[0][0]);
    EXPECT_EQ("5000000000", hit[0][1]);
}

// A row is placed between two full creations; a statement that dropped or replaced its table would
// lose it and the count would be 0.
TEST_P(SchemaTest, CreatingAgainKeepsTheRows) {
    DbStatement statement(db);
    ASSERT_EQ(kStatementDone, RunStatement(db, statement.handle(), "INSERT INTO \"%s\" ( \"name\" ) VALUES ( 'h' )",
                                           TableName(set, "host").c_str()));
    CreateControlTablesAs(kind);
    CreateTables(db, statement.handle(), kind, set);
    EXPECT_EQ(1, Count(TableName(set, "host")));
}

TEST_P(SchemaTest, DroppingRemovesEveryTableAndADataSetThatIsNotThereIsNoError) {
    DbStatement statement(db);
    EXPECT_TRUE(DropDataSet(db, statement.handle(), set));
    EXPECT_TRUE(PresentTables(db, set).empty());
    // An unreadable catalogue makes MissingTables answer the single entry "?", so comparing with
    // the full number of tables rules out that a failed read passes for a complete removal.
    EXPECT_EQ(DataSetTables(set).size(), MissingTables(db, set).size());
    EXPECT_TRUE(DropDataSet(db, statement.handle(), set));
    // An invalid name is refused, unlike the valid name of an absent data set just above, which
    // counts as dropped.
    EXPECT_FALSE(DropDataSet(db, statement.handle(), "a;b"));
}

auto SourceLabel = [](const ::testing::TestParamInfo<Source>& info) { return whtest::SourceName(info.param); };
// A source that cannot be used still appears in the results, as skipped with its reason.
INSTANTIATE_TEST_SUITE_P(Drivers, SchemaTest, ::testing::Values(Source::Sqlite, Source::Postgres), SourceLabel);

}  // namespace schema_test
}  // namespace
