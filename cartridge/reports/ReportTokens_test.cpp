/*
 * Checks the token table, the duration and date formats, the choice of status-log fields and the
 * skipping of separators, mostly with tables of inputs and expected texts. The date test needs a
 * known time zone, so its fixture sets TZ for the whole process and puts the old state back
 * afterwards. The other tests share no state.
 */
#include "cartridge/reports/ReportTokens.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "cartridge/reports/ReportFolders.h"

namespace {
namespace report_tokens_test {

// Report times are local: these tests read them in UTC.
class ReportTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied before setenv runs, which may make the pointer from getenv invalid.
        saved_ = tz ? tz : "";
        // Kept apart from the value, because a TZ set to an empty text is not the same as no TZ.
        had_ = tz != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // Changing the variable is not enough: tzset makes the C library take up the restored zone, as
    // localtime_r need not read TZ again.
    void TearDown() override {
        if (had_) ::setenv("TZ", saved_.c_str(), 1); else ::unsetenv("TZ");
        ::tzset();
    }
    std::string saved_;
    bool had_ = false;
};

TEST(ReportTokenTable, HoldsEveryCodeOnceExceptTheProfileNameTwice) {
    std::multiset<int> codes;
    int rows = 0;
    for (const qvm::ReportToken* row = qvm::ReportTokenTable(); row->Name; ++row, ++rows) codes.insert(row->Code);
    EXPECT_EQ(rows, 48);
    // 46 codes once and code 2 twice make up the 48 rows, so no row can hold a code outside 1 to
    // 47.
    for (int code = 1; code <= 47; ++code) EXPECT_EQ(codes.count(code), code == 2 ? 2u : 1u) << code;
}

TEST(ReportTokenTable, NamesAreFoundWholeAndWithoutRegardToCase) {
    // The misses are near ones: a row suffix, a letter too few, a character too many. A comparison
    // of beginnings only would let some of them through.
    const struct { const char* name; int code; } cases[] = {
        {"var_alert_status", 32},          {"VAR_ALERT_REPORT_TITLE", 1},   {"Var_Alert_Profile_Name", 2},
        {"Default_Report_Language", 47},   {"Var_Alert_Auto_Frequency", 40}, {"Var_Alert_Status[0]", -1},
        {"Var_Alert_Statu", -1},           {"Var_Alert_Status_", -1},        {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qvm::FindReportToken(c.name), c.code);
    }
    EXPECT_EQ(qvm::FindReportToken(nullptr), -1);
}

TEST(FormatDuration, WritesOnlyTheNonZeroPartsWithTheirBlanks) {
    // "2 hours " and "1 minutes " keep their last blank, because it belongs to the part and isn't
    // trimmed when nothing follows.
    const struct { int64_t seconds; const char* text; } cases[] = {
        {0, "0"},
        {61, "1 minutes 1 seconds"},
        {3725, "1 hours 2 minutes 5 seconds"},
        {7200, "2 hours "},
        {60, "1 minutes "},
        {3601, "1 hours 1 seconds"},
        {59, "59 seconds"},
        {90061, "25 hours 1 minutes 1 seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(qvm::FormatDuration(c.seconds), c.text);
    }
}

TEST_F(ReportTime, DatesAndTimesUseFixedEnglishNamesAndNaForZero) {
    // 1999-01-04 09:05:02 UTC, a Monday.
    const int64_t t = 915440702;
    EXPECT_EQ(qvm::FormatReportDate(t), "Mon, Jan 4, 1999");
    EXPECT_EQ(qvm::FormatReportTime(t), "09:05:02");
    EXPECT_EQ(qvm::FormatReportDateTimeOf(t), "Mon, Jan 4, 1999 at 09:05:02");
    EXPECT_EQ(qvm::FormatReportDate(0), "n/a");
    EXPECT_EQ(qvm::FormatReportTime(0), "n/a");
    // Before 1970 is still a date.
    EXPECT_EQ(qvm::FormatReportDate(-86400), "Wed, Dec 31, 1969");
    // " at " and the eight characters of the time make 12, so the word has to start 12 before the
    // end whatever the date.
    EXPECT_EQ(qvm::FormatReportDateTime().find(" at "), qvm::FormatReportDateTime().size() - 12);
}

QVLS_ReadField Field(int32_t id, const char* text) {
    QVLS_ReadField f{};
    f.id = id;
    // f starts as zeros and its last byte is never written, so a text that is too long is cut and
    // still ended.
    std::strncpy(f.text, text, sizeof f.text - 1);
    return f;
}

TEST(GetLogFieldValue, TakesTheFirstWordOrTheRestOfTheOrdinalField) {
    // The three fields with id 6 stand at the indexes 1, 2 and 4, so a lookup that took ordinal
    // for a position would fail.
    const QVLS_ReadField fields[] = {
        Field(4, "STATUS"), Field(6, "RESTART service spooler"), Field(6, "RUN  ,:=[c:\\x.exe]"),
        Field(5, "DOWN"),   Field(6, "REBOOT"),                  Field(11, "7 ;  "),
    };
    const int n = static_cast<int>(std::size(fields));
    // In {6, 1, 1} the whole run of separators after RUN is skipped, while the closing bracket
    // stays because skipping ends at the first other character.
    const struct { int32_t id; int ordinal; int skip; const char* value; } cases[] = {
        {6, 0, 0, "RESTART"},      {6, 0, 1, "service spooler"}, {6, 1, 1, "c:\\x.exe]"},
        {6, 2, 1, "REBOOT"},       // no blank: the whole text
        {11, 0, 1, "7 ;  "},       // only separators after the blank: the whole text
        {5, 0, 0, "DOWN"},         {6, 3, 0, ""},                {9, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.ordinal) + "/" + std::to_string(c.skip));
        // Filled beforehand to show that a field that isn't found empties the text.
        std::string out = "stale";
        EXPECT_EQ(qvm::GetLogFieldValue(fields, n, c.id, c.ordinal, c.skip, out), c.value);
    }
    std::string out = "stale";
    EXPECT_EQ(qvm::GetLogFieldValue(nullptr, 3, 6, 0, 0, out), "");
}

TEST(Separators, AreTheTenCharactersAndSkippingStopsAtTheCount) {
    for (char c : std::string("\t\n\r ,:;=[]")) EXPECT_TRUE(qvm::IsSeparator(c)) << int(c);
    for (char c : std::string("a0-_.|{}\\/")) EXPECT_FALSE(qvm::IsSeparator(c)) << c;
    // Three separators stand before x, so a count of 6 leaves 3 at x, while a count of 2 runs out
    // first and gives null.
    const char* text = " ,:x y";
    int count = 6;
    EXPECT_EQ(qvm::SkipSeparators(text, &count), text + 3);
    EXPECT_EQ(count, 3);
    count = 2;
    EXPECT_EQ(qvm::SkipSeparators(text, &count), nullptr);
    EXPECT_EQ(count, 0);
}

}  // namespace report_tokens_test
}  // namespace
