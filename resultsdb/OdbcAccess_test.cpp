/*
 * Checks the parts of the access layer that turn values and table descriptions into text; no test
 * here opens a connection. Numbers are formatted into a caller's buffer and read back, and a
 * failed write must show up in the fixture's Messages(). The registry is first checked as a whole,
 * then single tables go through the statement builders and the exact SQL is compared. Those checks
 * address tables by registry index, so reordering or inserting a table breaks them.
 */
#include "resultsdb/OdbcAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "resultsdb/FleetbaseTestFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {

class OdbcAccessTest : public FleetbaseTest {};

TEST_F(OdbcAccessTest, NumberTexts) {
    char text[kNumberTextSize];
    ASSERT_TRUE(FormatInt64Text(5 * (int64_t{1} << 32) + 7, text));
    EXPECT_STREQ(text, "21474836487");
    // The smallest value has no positive counterpart in 64 bits, so a reader that collects the
    // digits first and negates afterwards would overflow on this round trip.
    ASSERT_TRUE(FormatInt64Text(INT64_MIN, text));
    EXPECT_STREQ(text, "-9223372036854775808");
    EXPECT_EQ(ParseInt64Text(text), INT64_MIN);
    EXPECT_EQ(ParseInt64Text("  +42abc"), 42);
    EXPECT_EQ(ParseInt64Text(""), 0);
    EXPECT_EQ(ParseInt64Text("21474836487"), 5 * (int64_t{1} << 32) + 7);

    // The last value is 2^96: its 29 digits and the terminator fill the 30-byte buffer exactly.
    // The fraction is dropped, not rounded, so 1234.99 gives 1234, and -0.5 keeps its sign.
    struct Case {
        double value;
        const char* text;
    } cases[] = {{1234.99, "1234"}, {-0.5, "-0"}, {0, "0"}, {79228162514264337593543950336.0, "79228162514264337593543950336"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(FormatDoubleText(c.value, text));
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_TRUE(Messages().empty());
    EXPECT_DOUBLE_EQ(ParseDoubleText("1234.5"), 1234.5);
}

// A number of 30 or more digits is not written as an empty text (which
// would read back as 0): the write fails and the user is told.
TEST_F(OdbcAccessTest, ANumberOfThirtyDigitsIsAnErrorOfTheWrite) {
    char text[kNumberTextSize] = "untouched";
    // The sign counts towards the limit: the double nearest to -1e29 has 29 digits, and the minus
    // makes it 30 characters.
    for (double value : {1e30, -1e29, 1e300}) {
        SCOPED_TRACE(value);
        Messages().clear();
        EXPECT_FALSE(FormatDoubleText(value, text));
        // The buffer is emptied even on failure, so a caller must go by the returned value and not
        // by the text.
        EXPECT_STREQ(text, "");
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0], "ODBC Error: Double value larger than 29 digits");
    }
}

TEST_F(OdbcAccessTest, TheRegistryAndItsStatementTexts) {
    const std::vector<OdbcTable>& registry = ODBCTableRegistry();
    const size_t expected = Flavor::kStream ? 13 : 20;
    ASSERT_EQ(registry.size(), expected);
    EXPECT_STREQ(registry[kMasterTableIndex].name, kMasterTable);
    // A repeated table name would collapse in the set and leave it smaller than the registry.
    std::set<std::string> names;
    for (const OdbcTable& table : registry) {
        SCOPED_TRACE(table.name);
        names.insert(table.name);
        EXPECT_STREQ(table.columns[0].name, "StartTime");
        // Must stop the test when it fails, since the next line reads the first key.
        ASSERT_FALSE(table.keys.empty());
        EXPECT_STREQ(table.keys[0], "StartTime");
        for (const char* key : table.keys) {
            bool listed = false;
            // The names are plain character pointers, so == would compare addresses instead of
            // spellings.
            for (const OdbcColumn& c : table.columns) listed = listed || std::strcmp(c.name, key) == 0;
            EXPECT_TRUE(listed) << key;
        }
    }
    EXPECT_EQ(names.size(), expected);

    // Type names unlike the defaults show that the statements take them from the argument.
    OdbcTypeNames types;
    types.text = "varchar";
    types.integer = "int8";
    if constexpr (Flavor::kStream) {
        const char* order[] = {"QVStreamMasterTable",        "QVStreamTemplateTable",
                               "QVStreamSummaryTable",       "QVStreamNameTable",
                               "QVStreamTopNameTable",       "QVStreamDwordIntervalTable",
                               "QVStreamDoubleIntervalTable", "QVStreamDwordLongIntervalTable",
                               "QVStreamSortIndexTable",     "QVStreamSearchEngine",
                               "QVStreamSearchKeyword",      "QVStreamServerCounts",
                               "QVStreamSubTable"};
        for (size_t t = 0; t < 13; ++t) EXPECT_STREQ(registry[t].name, order[t]);
        EXPECT_EQ(BuildCreateTableStatement(registry[0], types),
                  "CREATE TABLE QVStreamMasterTable (StartTime int8, CurrentTime int8, EndTime int8, Today varchar(60))");
        // Row names and visit texts are whole URLs; other texts keep the
        // common widths.
        std::string names3 = BuildCreateTableStatement(registry[3], types);
        for (const char* column : {"qvString", "qvEntryPage", "qvLastWebPage", "qvLastEntry", "qvBrowser",
                                   "qvLastReferer"})
            EXPECT_NE(names3.find(std::string(column) + " varchar(1300)"), std::string::npos) << column;
        EXPECT_NE(names3.find("qvTotalBytes varchar(30)"), std::string::npos);
        EXPECT_NE(BuildCreateTableStatement(registry[12], types).find("qvString varchar(1300)"), std::string::npos);
        EXPECT_NE(BuildCreateTableStatement(registry[9], types).find("Engine varchar(250)"), std::string::npos);
        EXPECT_EQ(BuildSelectStatement(registry[5]),
                  "SELECT * FROM QVStreamDwordIntervalTable WHERE StartTime = ? AND SummaryTableType = ? AND "
                  "qvArrayOrder = ? AND DataType = ?");
        // The checks below use indexes up to 19, past the end of the 13 streaming tables.
        return;
    }
    EXPECT_EQ(BuildCreateTableStatement(registry[0], types),
              "CREATE TABLE QVLogMasterTable (StartTime int8, CurrentTime int8, EndTime int8, Today varchar(60))");
    EXPECT_EQ(BuildCreateTableStatement(registry[16], types),
              "CREATE TABLE qv2DTable (StartTime int8, qv2DTableID int8, qv2DPage varchar(254), "
              "qv2DParm1 varchar(254), qv2DParm2 varchar(254))")
        << "a width of 260 is created as 254";
    EXPECT_EQ(BuildCreateIndexStatement(registry[2]),
              "CREATE INDEX IDXQVLogSummaryTable ON QVLogSummaryTable (StartTime ASC, SummaryTableType ASC)");
    // One placeholder per column, in column order, so values have to be bound in that order.
    EXPECT_EQ(BuildInsertStatement(registry[0]),
              "INSERT INTO QVLogMasterTable (StartTime, CurrentTime, EndTime, Today) VALUES (?, ?, ?, ?)");
    EXPECT_EQ(BuildSelectStatement(registry[8]),
              "SELECT * FROM QVLogSearchEngine WHERE StartTime = ? AND Engine = ? AND qvWordOrPhrase = ?");
    EXPECT_EQ(BuildDropStatement(registry[19]), "DROP TABLE qv2DColData");
    EXPECT_EQ(registry[19].columns[4].kind, OdbcColumnKind::Signed);
}

TEST_F(OdbcAccessTest, TextsAreCutToTheirWidthWithoutSplittingACharacter) {
    EXPECT_EQ(CutToWidth("abcdef", 4), 4u);
    EXPECT_EQ(CutToWidth("abc", 4), 3u);
    // Three bytes would end between \xc3 and \xa9, so the cut falls back to 2; a width of 4 takes
    // both.
    EXPECT_EQ(CutToWidth("ab\xc3\xa9z", 3), 2u) << "the two bytes of an e acute stay together";
    EXPECT_EQ(CutToWidth("ab\xc3\xa9z", 4), 4u);
    EXPECT_EQ(CutToWidth(nullptr, 4), 0u);
}

}  // namespace
ZAN_NAMESPACE_END
