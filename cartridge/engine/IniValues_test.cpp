/*
 * Checks the conversions at their limits: directly, on a Document, and through a file in a
 * temporary directory. The numeric cases centre on the 32-bit and 64-bit boundaries. The text
 * cases check that a value cut to its field stays the same when it is stored and read again.
 */
#include "cartridge/engine/IniValues.h"

#include <gtest/gtest.h>

#include "platform/ini/Ini.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

TEST(IniValues, IntegersAreWrittenAsUnsigned32BitDecimal) {
    EXPECT_EQ(UIntText(static_cast<uint32_t>(-1)), "4294967295");
    EXPECT_EQ(UIntText(0), "0");
    EXPECT_EQ(UInt64Text((uint64_t{1} << 32) | 2), "1;2");
    Document doc;
    SetUInt(doc, "S", "PortID", static_cast<uint32_t>(-1));
    EXPECT_EQ(GetInt(doc, "S", "PortID", 0), -1);  // reads back as -1
    EXPECT_EQ(GetInt(doc, "S", "Missing", 5), 5);
    // A key that is present but empty must give the default as well, not 0.
    doc.Set("S", "Empty", "");
    EXPECT_EQ(GetInt(doc, "S", "Empty", 7), 7);
}

TEST(IniValues, SixtyFourBitValuesParseWithRangeChecks) {
    // Valid forms come first, then the refused ones. The third case shows that blanks may stand
    // around either half, and that a half may reach 4294967295.
    struct Case { const char* text; std::optional<uint64_t> value; } cases[] = {
        {"5", 5},
        {"1;2", (uint64_t{1} << 32) | 2},
        {" 0 ; 4294967295 ", 4294967295u},
        {"3000000000", 3000000000u},                    // a file size above 2^31
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},         // above 2^64 - 1
        {"4294967296;0", std::nullopt},                 // a half above 32 bits
        {"1;", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        // Adds the text under test to a failure message, since all cases share one check.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseUInt64(c.text), c.value);
    }
    // 2^32 against 2^32 - 1: the low halves alone are 0 and 4294967295 and would give the opposite
    // answer.
    EXPECT_EQ(CompareUInt64((uint64_t{1} << 32), 4294967295u), 1);
    EXPECT_EQ(CompareUInt64(4, 5), -1);
    EXPECT_EQ(CompareUInt64(5, 5), 0);
}

TEST(IniValues, FileFormsReadTheDefaultForBadValues) {
    qvtest::TempDir dir;
    std::string file = dir / "p.amp";
    ASSERT_TRUE(WriteProfileUInt64("Monitor", "FileSize", (uint64_t{2} << 32) | 7, file.c_str()));
    ASSERT_TRUE(WriteProfileUInt("Monitor", "PortID", static_cast<uint32_t>(-1), file.c_str()));
    // Read through the INI library and not through ReadProfileUInt64, so the stored text itself is
    // checked.
    EXPECT_EQ(qv::ini::Read(file, "Monitor", "FileSize"), "2;7");
    EXPECT_EQ(qv::ini::Read(file, "Monitor", "PortID"), "4294967295");
    uint64_t value = 0;
    ReadProfileUInt64("Monitor", "FileSize", nullptr, &value, file.c_str());
    EXPECT_EQ(value, (uint64_t{2} << 32) | 7);
    WritePrivateProfileString("Monitor", "FileEoln", "junk", file.c_str());
    uint64_t fallback = 42;
    // The key exists but its text is no number, so the result must be the given 42 and not 0.
    ReadProfileUInt64("Monitor", "FileEoln", &fallback, &value, file.c_str());
    EXPECT_EQ(value, 42u);
    // The variable still holds 42 from the read before, so 0 proves that the call stored the
    // default when no default was passed.
    ReadProfileUInt64("Monitor", "Missing", nullptr, &value, file.c_str());
    EXPECT_EQ(value, 0u);
}

TEST(IniValues, TextsAreCutToTheirField) {
    Document doc;
    doc.Set("P", "Description", std::string(100, 'x'));
    EXPECT_EQ(GetText(doc, "P", "Description", "", 79), std::string(79, 'x'));
    // The width of 255 is far larger than the text, so only the trimming of the default can
    // shorten it.
    EXPECT_EQ(GetText(doc, "P", "Missing", "dflt  ", 255), "dflt");
}

// A text cut to its field reads back the same once written: the cut drops the
// blanks it leaves at the end and a last quote that would pair with the first.
TEST(IniValues, ACutTextReadsBackOnceWritten) {
    // All cases are read at width 4. "abc  def" is first cut to "abc" and one blank, which then
    // goes; "abcd e" fills the field exactly; "ab" is not cut at all.
    const struct {
        const char* value;
        const char* cut;
    } cases[] = {
        {"abc  def", "abc"}, {"\"ab\" cd", "\"ab"}, {"\"a \" \"b", "\"a"}, {"abcd e", "abcd"}, {"ab", "ab"},
    };
    for (const auto& c : cases) {
        Document doc;
        doc.Set("P", "Description", c.value);
        const std::string cut = GetText(doc, "P", "Description", "", 4);
        EXPECT_EQ(c.cut, cut) << c.value;
        // A fresh document holding only the cut text stands for the profile written back; reading
        // it must change nothing more.
        Document again;
        again.Set("P", "Description", cut);
        EXPECT_EQ(cut, GetText(again, "P", "Description", "", 4)) << c.value;
    }
}

}  // namespace
