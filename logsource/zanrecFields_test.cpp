/*
 * Checks the log-field helpers against fixed expected values, mostly in tables whose failure
 * messages name the input. Helpers that write in place get a writable copy or array, and results
 * are read as C strings, because a NUL written into a std::string does not change its size. Many
 * cases sit on either side of a limit, such as a length, a range end or the year where the century
 * changes.
 */
#include "logsource/zanrecFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/CalendarFields.h"
#include "logsource/zanrec.h"

namespace zan {
namespace {

TEST(TruncateURL, CutsLongURLsAndMarksACutQuery) {
    std::string plain(600, 'a');
    // Without a '?' the text is only cut, so all 512 characters remain and no dots are written.
    TruncateURL(plain.data());
    EXPECT_EQ(512u, std::strlen(plain.c_str()));

    // 8 + 592 = 600 characters, with the '?' at index 7, well inside the part that is kept.
    std::string query = "/search?" + std::string(592, 'q');
    TruncateURL(query.data());
    // Copying from c_str() stops at the NUL written at index 511, so the size is 508 kept
    // characters plus three dots.
    std::string cut = query.c_str();
    EXPECT_EQ(511u, cut.size());
    EXPECT_EQ("...", cut.substr(508));
    EXPECT_EQ(query.substr(0, 508), cut.substr(0, 508));

    // At the limit nothing changes.
    std::string exact = "/a?" + std::string(509, 'b');
    // 3 + 509 = 512 characters, exactly the limit: the '?' alone must not bring in the dots, so
    // the last 'b' survives.
    TruncateURL(exact.data());
    EXPECT_EQ(512u, std::strlen(exact.c_str()));
    EXPECT_EQ('b', exact[511]);
    TruncateURL(nullptr);
}

TEST(DecodeURLEscapes, DecodesHexPairsOnly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"%41%4a", "AJ"},
        {"%41%4A%6a", "AJj"},
        {"/a%20b+c", "/a b+c"},
        {"100%", "100%"},
        {"%zz%4", "%zz%4"},
        {"%%41", "%A"},
        {"%2541", "%41"},  // decoding goes on after the produced byte
        {"ab%00cd", "ab"},  // an escaped NUL ends the text
        {"", ""},
    };
    for (const Case& c : cases) {
        // Decoding writes into its argument, so each literal is copied first.
        std::string text = c.in;
        DecodeURLEscapes(text.data());
        EXPECT_STREQ(c.out, text.c_str()) << c.in;
    }
    DecodeURLEscapes(nullptr);
}

// 69 and 70 are the two sides of the century change: 2069 and 1970. "2106" still gives 206 here,
// because the upper log year is enforced by ValidateTimeFields and not by the conversion.
TEST(YearFromText, TwoDigitAndFullYears) {
    struct Case {
        const char* text;
        int years;
    } cases[] = {
        {"69", 169},  {"70", 70},    {"99", 99},     {"100", -1},   {"1899", -1},   {"1900", 0},
        {"1999", 99}, {"2000", 100}, {"0", 100},     {"00", 100},   {"2036", 136},  {"2105", 205},
        {"2106", 206}, {"-5", -1},   {"1999:10", 99}, {" 2001", 101},
    };
    for (const Case& c : cases) EXPECT_EQ(c.years, YearFromText(c.text)) << c.text;
    EXPECT_EQ(-1, YearFromText(nullptr));
}

TEST(ValidateTimeFields, RangesOfEachField) {
    // Takes values as struct tm counts them and converts them for CalendarFields, which is given a
    // full year and a month from 1. So year 93 with month 0 is passed on as January 1993.
    auto fields = [](int sec, int min, int hour, int mday, int mon, int year) {
        return qv::CalendarFields(year + 1900, mon + 1, mday, hour, min, sec);
    };
    struct Case {
        struct tm t;
        int valid;
        const char* what;
    } cases[] = {
        {fields(0, 0, 0, 1, 0, 93), 1, "earliest year 1993"},
        {fields(59, 59, 23, 31, 11, 99), 1, "end of 1999"},
        {fields(0, 0, 47, 1, 0, 100), 1, "hour 47"},
        {fields(0, 0, 48, 1, 0, 100), 0, "hour 48"},
        {fields(0, 0, -1, 1, 0, 100), 0, "negative hour"},
        {fields(0, 0, 0, 1, 0, 92), 0, "year 1992"},
        {fields(0, 0, 0, 1, 0, 136), 1, "year 2036"},
        {fields(0, 0, 0, 1, 0, 138), 1, "year 2038"},
        {fields(0, 0, 0, 1, 0, 205), 1, "year 2105"},
        {fields(0, 0, 0, 1, 0, 206), 0, "year 2106"},
        {fields(0, 0, 0, 0, 0, 100), 0, "day 0"},
        {fields(0, 0, 0, 32, 0, 100), 0, "day 32"},
        {fields(0, 0, 0, 1, 12, 100), 0, "month 12"},
        {fields(0, 0, 0, 1, -1, 100), 0, "month -1"},
        {fields(0, 60, 0, 1, 0, 100), 0, "minute 60"},
        {fields(60, 0, 0, 1, 0, 100), 0, "second 60"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.valid, ValidateTimeFields(&c.t)) << c.what;
    EXPECT_EQ(0, ValidateTimeFields(nullptr));
}

TEST(MonthFromName, ThreeLettersAnyCase) {
    EXPECT_EQ(0, MonthFromName("Jan"));
    EXPECT_EQ(11, MonthFromName("dec"));
    // Only the first three letters count, so whatever follows them, a slash or the rest of the
    // name, is ignored.
    EXPECT_EQ(4, MonthFromName("MAY/1999"));
    EXPECT_EQ(8, MonthFromName("September"));
    EXPECT_EQ(-1, MonthFromName("Ja"));
    EXPECT_EQ(-1, MonthFromName("Foo"));
    EXPECT_EQ(-1, MonthFromName(""));
    EXPECT_EQ(-1, MonthFromName(nullptr));
}

TEST(LineEndLength, FindsTheFirstCROrElseLF) {
    struct Case {
        const char* line;
        size_t length;
        const char* cut;
    } cases[] = {
        {"abc\r\ndef", 5, "abc"},   {"abc\ndef", 4, "abc"},       {"abc", 3, "abc"},
        {"abc\r\n\r\nx", 7, "abc"}, {"a\nb\rc", 4, "a\nb"},        {"", 0, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.line;
        // The call without cut must come first: it has to leave the text whole, and the second
        // call needs the line end still in place to find the same length. For "abc\r\n\r\nx" that
        // is 3 + 4 = 7, the empty line being skipped too.
        EXPECT_EQ(c.length, LineEndLength(text.data(), false)) << c.line;
        EXPECT_EQ(std::string(c.line), text);
        EXPECT_EQ(c.length, LineEndLength(text.data(), true)) << c.line;
        EXPECT_STREQ(c.cut, text.c_str());
    }
    EXPECT_EQ(0u, LineEndLength(nullptr, true));
}

TEST(FieldCutting, CutsAndSkipsBlanksAndTabs) {
    char line[] = "GET  \t /index.html";
    // Index 5 is the tab. It becomes NUL, then the spaces at 4 and 3 do, and the walk back stops
    // at 'T'.
    CutFieldAt(line, 5);
    EXPECT_STREQ("GET", line);
    EXPECT_EQ('\0', line[3]);
    EXPECT_EQ(' ', line[6]);  // after the position: untouched

    char leading[] = "  x";
    // The 'x' is overwritten and both blanks before it are cleared; the walk ends at index 0
    // instead of running in front of the array.
    CutFieldAt(leading, 2);
    EXPECT_STREQ("", leading);

    const char* text = "a \t b";
    // The blanks are at 1 to 3 and 'b' at 4. SkipBlankRun answers the last blank, SkipBlanks the
    // character after it, so the two differ by one on the same run.
    EXPECT_EQ(3u, SkipBlankRun(text, 1));
    EXPECT_EQ(3u, SkipBlankRun(text, 0));
    EXPECT_EQ(0u, SkipBlankRun("ab", 0));
    EXPECT_EQ(4u, SkipBlanks(text, 1));
    EXPECT_EQ(0u, SkipBlanks(text, 0));
}

TEST(MapDashToEmpty, OnlyALoneDashIsEmpty) {
    char dash[] = "-";
    char* field = dash;
    // The field is both the text read and the pointer replaced, so a match redirects it to the
    // empty text and leaves the array alone.
    EXPECT_EQ(0, MapDashToEmpty(field, &field));
    EXPECT_TRUE(IsEmptyText(field));

    char other[] = "-x";
    field = other;
    EXPECT_NE(0, MapDashToEmpty(field, &field));
    // Compares addresses, not characters: without a match the pointer itself must be untouched.
    EXPECT_EQ(other, field);
}

}  // namespace
}  // namespace zan
