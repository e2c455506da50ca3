/*
 * Checks the code table, reading, writing and selection of custom-table profiles. The file tests
 * build INI text or a list in memory, pass it through a Default.ini in a temporary folder and
 * compare what comes back. Column codes appear as plain numbers, so a shift in the name table
 * makes these tests fail. One test also calls the loader for the default path, whose result
 * depends on the machine.
 */
#include "customanalysis/CustomTableProfiles.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/qvConfig.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace custom_table_profiles_test {

constexpr uint64_t kQueryID = qvProfileHeader::MakeID(0x5F000000, 7, 1);

// Produces the ID text with the same conversion the profiles use, so the INI text in the tests is
// not tied to hand-written IDs.
std::string IDText(uint64_t id) {
    qvProfileHeader header;
    header.SetID(id);
    char text[qvProfileHeader::kIDTextSize];
    header.IDToText(text);
    return text;
}

// The index gives each section its own ID, from i + 1. The keys are added to the same section and
// have to end with a line break, or the heading of the next section would run on from their last
// line.
std::string Section(int i, const std::string& name, const std::string& keys) {
    return "[CustomTableProfile" + std::to_string(i) + "]\r\nProfileID=" +
           IDText(qvProfileHeader::MakeID(0x5E000000, static_cast<uint16_t>(i + 1), 0)) + "\r\nProfileName=" + name +
           "\r\nProfileVersion=1\r\n" + keys;
}

// The test framework builds a new fixture for each test, so no test sees a file left by another.
class CustomTableFile : public ::testing::Test {
protected:
    std::string file() const { return dir / "Default.ini"; }
    qvCustomTableProfileList Load(const std::string& text) {
        qvtest::WriteFile(file(), text);
        qvCustomTableProfileList list;
        // An EXPECT and not an ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(CustomTableProfileList_LoadFile(file(), &list));
        return list;
    }
    qvtest::TempDir dir;
};

TEST(CustomTableCodes, NamesAndCodesMapBothWays) {
    EXPECT_STREQ("ReferringSite", CustomTableCode_Name(19));
    // The valid codes are 0 to 41, so 99 and -1 try both sides of the range.
    EXPECT_STREQ("(None)", CustomTableCode_Name(99));
    EXPECT_STREQ("(None)", CustomTableCode_Name(-1));
    EXPECT_STREQ("UniqueVisitorCount", CustomTableCode_Name(41));
    EXPECT_EQ(40, CustomTableCode_FromName("SessionCount"));
    EXPECT_EQ(0, CustomTableCode_FromName("sessioncount")) << "names compare with their case";
    EXPECT_EQ(0, CustomTableCode_FromName(nullptr));
    // Runs over the whole table, including 0, whose name "(None)" is not searched for but comes
    // back as 0 all the same. A missing or doubled name would show up here.
    for (int32_t code = 0; code <= kCustomTableLastCode; ++code)
        EXPECT_EQ(code, CustomTableCode_FromName(CustomTableCode_Name(code))) << code;
}

TEST_F(CustomTableFile, ColumnsAreReadWithTheirCodesAndQueryProfile) {
    // Of the five sections two are skipped: number 2 for its zero columns and number 3 for its
    // empty name. Numbers 0, 1 and 4 remain, so section 4 is found at list[2].
    qvCustomTableProfileList list = Load(
        "[Default]\r\nCustomTableProfileCount=5\r\n" +
        Section(0, "Orders by item",
                "ProfileDescription=What sells\r\nSortType=3\r\nColumnCount=2\r\n"
                "Column0ColumnType=Dimension\r\nColumn0DataType=Query\r\nColumn0QueryID=" +
                    IDText(kQueryID) +
                    "\r\n"
                    "Column1ColumnType=Data\r\nColumn1DataType=SessionCount\r\n") +
        Section(1, "Wrong case",
                "ColumnCount=3\r\nColumn0ColumnType=Data\r\nColumn0DataType=hitcount\r\n"
                "Column1ColumnType=data\r\nColumn1DataType=HitCount\r\n"
                "Column2ColumnType=Data\r\nColumn2DataType=ByteCount\r\nColumn2QueryID=not base 62\r\n") +
        Section(2, "No columns", "ColumnCount=0\r\n") + Section(3, "", "ColumnCount=1\r\n") +
        Section(4, "Nothing usable", "ColumnCount=1\r\nColumn0ColumnType=Data\r\n"));
    // Has to be fatal, as the lines below index the list.
    ASSERT_EQ(3u, list.size());
    const qvCustomTableProfile& orders = list[0];
    EXPECT_STREQ("What sells", orders.Description());
    EXPECT_EQ(3, orders.SortType);
    ASSERT_EQ(2u, orders.Columns.size());
    EXPECT_EQ(qvCustomTableColumn::kDimension, orders.Columns[0].ColumnType);
    // 16 is the position of "Query" in the name table, and 40 further down that of "SessionCount".
    EXPECT_EQ(16, orders.Columns[0].DataType);
    EXPECT_EQ(kQueryID, orders.Columns[0].QueryID);
    EXPECT_EQ(qvCustomTableColumn::kData, orders.Columns[1].ColumnType);
    EXPECT_EQ(40, orders.Columns[1].DataType);
    EXPECT_EQ(0u, orders.Columns[1].QueryID);

    const qvCustomTableProfile& wrongCase = list[1];
    EXPECT_EQ(1, wrongCase.SortType) << "no SortType reads 1";
    // Column0 fails by its data type "hitcount" and Column1 by its column type "data". Only
    // Column2 is left, moved to position 0, with code 32 for "ByteCount".
    ASSERT_EQ(1u, wrongCase.Columns.size()) << "hitcount and data are not names of the tables";
    EXPECT_EQ(32, wrongCase.Columns[0].DataType);
    EXPECT_EQ(0u, wrongCase.Columns[0].QueryID) << "an id text that is not base-62 gives no id";

    EXPECT_STREQ("Nothing usable", list[2].Header().GetName());
    // ColumnCount=1 passes the count test, but Column0 has no DataType, reads as "(None)" and is
    // dropped, which leaves a named profile without columns.
    EXPECT_TRUE(list[2].Columns.empty()) << "a profile whose columns were all dropped stays";
}

TEST_F(CustomTableFile, AListWrittenAndReadBackIsTheSame) {
    qvCustomTableProfileList list(1);
    list[0].Header().SetName("Browsers");
    list[0].SetDescription("Sessions per browser");
    list[0].SortType = 2;
    // The codes stand for Browser (4), SessionCount (40) and QueryValues (18); only the last
    // carries a query profile ID.
    list[0].Columns = {{qvCustomTableColumn::kDimension, 4, 0}, {qvCustomTableColumn::kData, 40, 0},
                       {qvCustomTableColumn::kDimension, 18, kQueryID}};
    ASSERT_TRUE(CustomTableProfileList_SaveFile(file(), &list));
    // Looks at the raw keys before reading the list back. A round trip alone would also pass if
    // writer and reader shared the same wrong name.
    qvConfig config;
    ASSERT_EQ(1, config.Load(file().c_str()));
    EXPECT_EQ("QueryValues", config.GetString("Column2DataType", std::string(), "CustomTableProfile0"));
    EXPECT_EQ("Data", config.GetString("Column1ColumnType", std::string(), "CustomTableProfile0"));

    qvCustomTableProfileList back;
    ASSERT_TRUE(CustomTableProfileList_LoadFile(file(), &back));
    ASSERT_EQ(1u, back.size());
    // The test sets no ID itself, so this compares whatever ID the header holds after the save
    // with the one read from the file.
    EXPECT_EQ(list[0].Header().GetID(), back[0].Header().GetID());
    EXPECT_STREQ("Sessions per browser", back[0].Description());
    EXPECT_EQ(2, back[0].SortType);
    ASSERT_EQ(3u, back[0].Columns.size());
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(list[0].Columns[c].ColumnType, back[0].Columns[c].ColumnType) << c;
        EXPECT_EQ(list[0].Columns[c].DataType, back[0].Columns[c].DataType) << c;
        EXPECT_EQ(list[0].Columns[c].QueryID, back[0].Columns[c].QueryID) << c;
    }
}

TEST_F(CustomTableFile, AColumnWithoutATypeFailsTheWholeSaveAndLeavesTheOldFile) {
    const std::string old = "[Default]\r\nCustomTableProfileCount=0\r\n";
    qvtest::WriteFile(file(), old);
    qvCustomTableProfileList list(2);
    list[0].Header().SetName("Fine");
    // The first profile can be written (34 is HitCount), so the failure comes only at the second
    // one. That shows that a save which is already under way leaves the file untouched.
    list[0].Columns = {{qvCustomTableColumn::kData, 34, 0}};
    list[1].Header().SetName("Broken");
    // A default column has the type kNone, which WriteINI refuses.
    list[1].Columns = {{qvCustomTableColumn::kData, 34, 0}, qvCustomTableColumn()};
    EXPECT_FALSE(CustomTableProfileList_SaveFile(file(), &list));
    EXPECT_EQ(old, qvtest::ReadFile(file()));
    EXPECT_FALSE(CustomTableProfileList_SaveFile(file(), nullptr));
    EXPECT_EQ(0, CustomTableProfileList_Save(nullptr));
}

// The list starts as later, earlier, later again. Selecting everything puts 0x60000000 before
// 0x70000000 and keeps "Later", the first of the two profiles that share an ID.
TEST(CustomTableSelection, KeepsTheIncludedTablesInProfileIDOrderOneOfEachID) {
    const uint64_t later = qvProfileHeader::MakeID(0x70000000, 1, 0);
    const uint64_t earlier = qvProfileHeader::MakeID(0x60000000, 1, 0);
    qvCustomTableProfileList list(3);
    list[0].Header().SetID(later);
    list[0].Header().SetName("Later");
    list[1].Header().SetID(earlier);
    list[1].Header().SetName("Earlier");
    list[2].Header().SetID(later);
    list[2].Header().SetName("Later again");
    // Selection changes the list in place, so a copy is used here and the original three profiles
    // remain for the null include list below.
    qvCustomTableProfileList all = list;
    FilterString* star = nullptr;
    ASSERT_EQ(1, FilterStringToStruct("*", &star, 1));
    CustomTableProfileList_Select(&all, star);
    FreeFilterStrings(star);
    ASSERT_EQ(2u, all.size());
    EXPECT_STREQ("Earlier", all[0].Header().GetName());
    EXPECT_STREQ("Later", all[1].Header().GetName());
    CustomTableProfileList_Select(&list, nullptr);
    EXPECT_TRUE(list.empty()) << "an empty include list keeps none";
    CustomTableProfileList_Select(nullptr, nullptr);
}

TEST_F(CustomTableFile, AMissingFileGivesAnEmptyList) {
    // Starts with one profile, so that an empty list afterwards proves the failed load cleared it.
    qvCustomTableProfileList list(1);
    EXPECT_FALSE(CustomTableProfileList_LoadFile(dir / "missing.ini", &list));
    EXPECT_TRUE(list.empty());
    qvCustomTableProfileList* loaded = nullptr;
    // This reads the real profile folder of the machine, where a file may or may not exist. Only
    // the stored list is certain, and it must be empty only when the answer is 0.
    int read = CustomTableProfileList_Load(&loaded);
    ASSERT_NE(nullptr, loaded) << "a list is stored even when there is no file";
    if (!read) {
        EXPECT_TRUE(loaded->empty());
    }
    CustomTableProfileList_Free(loaded);
}

}  // namespace custom_table_profiles_test
}  // namespace
ZAN_NAMESPACE_END
