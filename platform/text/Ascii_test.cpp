#include "platform/text/Ascii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using qv::text::AsciiLower;
using qv::text::AsciiLower8;
using qv::text::AsciiUpper;
using qv::text::CompareNoCase;
using qv::text::ContainsNoCase;
using qv::text::EndsWithNoCase;
using qv::text::EqualsJoinedNoCase;
using qv::text::EqualsNoCase;
using qv::text::HexValue;
using qv::text::IsBlank;
using qv::text::IsBlankOrLineEnd;
using qv::text::IsDigit;
using qv::text::StartsWith;
using qv::text::StartsWithJoinedNoCase;
using qv::text::StartsWithNoCase;
using qv::text::Trim;
using qv::text::TrimLeft;
using qv::text::TrimRight;

TEST(Ascii, OnlyAsciiLettersChangeCase) {
    EXPECT_EQ('a', AsciiLower('A'));
    EXPECT_EQ('z', AsciiLower('Z'));
    EXPECT_EQ('[', AsciiLower('['));  // just past 'Z'
    EXPECT_EQ('@', AsciiLower('@'));  // just before 'A'
    EXPECT_EQ('Z', AsciiUpper('z'));
    EXPECT_EQ('{', AsciiUpper('{'));
    // Bytes of Windows-1252 or UTF-8 texts pass through, whatever the locale.
    EXPECT_EQ('\xC4', AsciiLower('\xC4'));
    EXPECT_EQ('\xE4', AsciiUpper('\xE4'));
    EXPECT_EQ("http://x\xC3\x84y/", AsciiLower(std::string("HTTP://X\xC3\x84Y/")));
    EXPECT_EQ("W3SVC1", AsciiUpper(std::string("w3svc1")));
}

TEST(Ascii, EightBytesAtOnceFoldAsEachByteAlone) {
    // Every byte value in every lane, beside neighbours that could carry
    // into it.
    for (unsigned b = 0; b < 256; ++b) {
        for (unsigned lane = 0; lane < 8; ++lane) {
            unsigned char bytes[8] = {'@', 'Z', '[', 0xFF, 'A', 0x80, '`', 'z'};
            bytes[lane] = static_cast<unsigned char>(b);
            uint64_t word = 0, want = 0;
            for (int i = 7; i >= 0; --i) {
                word = (word << 8) | bytes[i];
                want = (want << 8) | AsciiLower(bytes[i]);
            }
            ASSERT_EQ(want, AsciiLower8(word)) << "byte " << b << " in lane " << lane;
        }
    }
}

TEST(Ascii, EqualsNoCaseFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(EqualsNoCase("Printer Friendly", "PRINTER friendly"));
    EXPECT_TRUE(EqualsNoCase("", ""));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    EXPECT_FALSE(EqualsNoCase("[", "{"));  // differ by the case bit, but are not letters
    EXPECT_FALSE(EqualsNoCase("\xC4", "\xE4"));
}

TEST(Ascii, PrefixAndSuffixWithoutRegardToCase) {
    EXPECT_TRUE(EndsWithNoCase("SHOP.WLP", ".wlp"));
    EXPECT_TRUE(EndsWithNoCase("TopPagesBeginSection", "beginsection"));
    EXPECT_TRUE(EndsWithNoCase("x", ""));
    EXPECT_FALSE(EndsWithNoCase("wlp", ".wlp"));  // shorter than the suffix
    EXPECT_FALSE(EndsWithNoCase("a.wlpx", ".wlp"));
    EXPECT_TRUE(StartsWithNoCase("TopSearchEnginesKeyPhraseDetail", "TOPSEARCHENGINES"));
    EXPECT_FALSE(StartsWithNoCase("Top", "TopPages"));
    EXPECT_FALSE(StartsWithNoCase("[x", "{x"));
    EXPECT_TRUE(ContainsNoCase("Disk FAILING soon", "failing"));
    EXPECT_TRUE(ContainsNoCase("abc", "ABC"));  // the whole text
    EXPECT_TRUE(ContainsNoCase("", ""));        // an empty part stands everywhere
    EXPECT_FALSE(ContainsNoCase("ab", "abc"));
    EXPECT_FALSE(ContainsNoCase("a[b", "A{B"));
    EXPECT_TRUE(EqualsJoinedNoCase("TopHoursWorkHoursUSERS", {"TopHours", "WorkHours", "Users"}));
    EXPECT_TRUE(EqualsJoinedNoCase("", {}));
    EXPECT_TRUE(EqualsJoinedNoCase("ab", {"", "a", "", "b"}));
    EXPECT_FALSE(EqualsJoinedNoCase("TopHoursWorkHoursUsersX", {"TopHours", "WorkHours", "Users"}));  // longer
    EXPECT_FALSE(EqualsJoinedNoCase("TopHoursWorkHours", {"TopHours", "WorkHours", "Users"}));        // shorter
    EXPECT_FALSE(EqualsJoinedNoCase("TopHoursAfterHoursUsers", {"TopHours", "WorkHours", "Users"}));
    EXPECT_TRUE(StartsWithJoinedNoCase("topusersDESC[3]", {"TopUsers", "Desc"}));
    EXPECT_FALSE(StartsWithJoinedNoCase("TopUsersDes", {"TopUsers", "Desc"}));
}

// The order bisection over a sorted file relies on: bytes folded to lower
// case and compared unsigned, a text before every longer one it begins.
TEST(Ascii, CompareNoCaseOrdersAsFoldedUnsignedBytes) {
    struct Case {
        std::string_view a, b;
        int sign;
    } cases[] = {
        {"Example.COM", "example.com", 0},
        {"", "", 0},
        {"abc", "abd", -1},
        {"ABD", "abc", 1},
        {"ab", "abc", -1},
        {"abc", "AB", 1},
        {"_", "a", -1},          // '_' (0x5F) before 'a', though after 'A'
        {"z", "\xE4", -1},      // bytes past 0x7F come last
        {"\xC4", "\xE4", -1},  // and are not folded
    };
    for (const Case& c : cases) {
        int got = CompareNoCase(c.a, c.b);
        EXPECT_EQ(c.sign, (got > 0) - (got < 0)) << c.a << " / " << c.b;
    }
}

TEST(Ascii, BlanksAreSpaceAndTab) {
    EXPECT_TRUE(IsBlank(' '));
    EXPECT_TRUE(IsBlank('\t'));
    for (char c : {'\r', '\n', '\0', '\v', '\f', 'x'}) EXPECT_FALSE(IsBlank(c)) << int(c);
}

// Every byte, the high ones (negative as char) among them: only its own
// class answers yes.
TEST(Ascii, DigitsHexDigitsAndLineEndsOverEveryByte) {
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(IsDigit(c), i >= '0' && i <= '9');
        EXPECT_EQ(IsBlankOrLineEnd(c), i == ' ' || i == '\t' || i == '\r' || i == '\n');
        const int hex = i >= '0' && i <= '9'   ? i - '0'
                        : i >= 'a' && i <= 'f' ? i - 'a' + 10
                        : i >= 'A' && i <= 'F' ? i - 'A' + 10
                                               : -1;
        EXPECT_EQ(HexValue(c), hex);
    }
}

// The zero-terminated form answers as the measured one, a text that ends
// before the prefix included.
TEST(Ascii, PrefixesOfZeroTerminatedAndMeasuredTexts) {
    struct Case {
        const char* text;
        const char* prefix;
        bool exact, noCase;
    } cases[] = {
        {"http://x", "http://", true, true},
        {"HTTP://x", "http://", false, true},
        {"http", "http://", false, false},  // the text ends first
        {"", "", true, true},
        {"abc", "", true, true},
        {"", "a", false, false},
        {"[x", "{x", false, false},   // differ in the case bit, but no letters
        {"@a", "`a", false, false},
        {"Top\xC4", "top\xE4", false, false},  // bytes past 0x7F are not folded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.prefix);
        EXPECT_EQ(StartsWith(c.text, c.prefix), c.exact);
        EXPECT_EQ(StartsWithNoCase(std::string_view(c.text), std::string_view(c.prefix)), c.noCase);
        EXPECT_EQ(StartsWithNoCase(c.text, c.prefix), c.noCase);
    }
}

TEST(Ascii, TrimTakesAwayOnlyTheGivenCharacters) {
    struct Case {
        std::string_view text, strip, left, right, both;
    } cases[] = {
        {" \ta b\t ", qv::text::kBlanks, "a b\t ", " \ta b", "a b"},
        {"a", qv::text::kBlanks, "a", "a", "a"},
        {" \t ", qv::text::kBlanks, "", "", ""},
        {"", qv::text::kBlanks, "", "", ""},
        {" key \r\n", " \t\r\n", "key \r\n", " key", "key"},
        {"\r x \r", qv::text::kBlanks, "\r x \r", "\r x \r", "\r x \r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(c.left, TrimLeft(c.text, c.strip));
        EXPECT_EQ(c.right, TrimRight(c.text, c.strip));
        EXPECT_EQ(c.both, Trim(c.text, c.strip));
    }
    // What is left is a view into the text itself, never a null view.
    std::string_view blanks = "   ";
    EXPECT_EQ(blanks.data() + 3, TrimLeft(blanks).data());
    EXPECT_EQ(blanks.data(), TrimRight(blanks).data());
    static_assert(Trim("  x ") == "x");
}

}  // namespace
