/*
 * Checks the string-file parser, the lookups on its tables, the bounded copy into a caller's
 * buffer, the re-read of a changed file and the comparison of printf conversions. The parsing
 * cases feed literal bytes to Parse() and then ask Find(), FindText() and problems() what became
 * of each line. The cases about missing and changing files work in a temporary directory, and the
 * last one reads en.txt from the source tree.
 */
#include "platform/hoststrings/HostStrings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"

namespace {

using qv::hoststrings::FormatMatches;
using qv::hoststrings::HostStringFile;
using qv::hoststrings::HostStrings;

TEST(HostStrings, ReadsStringsTextsAndEscapes) {
    HostStrings strings;
    // The input mixes CR LF and LF line ends and puts blanks around an id, and neither may reach
    // the stored id or text. The C++ literal doubles each backslash, so the parser itself sees \t,
    // \x41 and \0 and has to decode them.
    strings.Parse(
        "# comment\r\n"
        "5614=Unresolved\r\n"
        "  5600 =Connecting to \n"
        "5522=%cLog File:\\t%c%s\n"
        "5700=C:\\App\\x41\\\\end\n"
        "\n"
        "[text 5613]\n"
        "Andorra,AD\n"
        "\n"
        "# not a comment inside a text\n"
        "[end]\n"
        "[text 5501]\n"
        "All\\0all\\0\n"
        "[end]\n"
        "[text Script]\n"
        "line\n"
        "[end]\n");
    EXPECT_TRUE(strings.problems().empty());
    ASSERT_NE(strings.Find(5614), nullptr);
    EXPECT_EQ(*strings.Find(5614), "Unresolved");
    EXPECT_EQ(*strings.Find(5600), "Connecting to ");  // blanks at the end are kept
    EXPECT_EQ(*strings.Find(5522), "%cLog File:\t%c%s");
    EXPECT_EQ(*strings.Find(5700), "C:\\AppA\\end");  // "\A" stands for itself, "\x41" is 'A'
    ASSERT_NE(strings.FindText(5613), nullptr);
    EXPECT_EQ(*strings.FindText(5613), "Andorra,AD\r\n\r\n# not a comment inside a text\r\n");
    // The length is given because the text holds NUL bytes: 3 + 1 + 3 + 1 characters and CR LF
    // make 10. Without it the expected string would end at the first NUL.
    EXPECT_EQ(*strings.FindText(5501), std::string("All\0all\0\r\n", 10));
    // The file says "Script"; names are kept upper-cased, so a lookup in another case must still
    // find it.
    ASSERT_NE(strings.FindText("SCRIPT"), nullptr);
    EXPECT_EQ(strings.Find(5613), nullptr);  // a text resource is not a string
    EXPECT_EQ(strings.FindText(5614), nullptr);
}

TEST(HostStrings, BadLinesAreSkippedAndReported) {
    HostStrings strings;
    strings.Parse(
        "5500=first\n"
        "5500=second\n"
        "no equals sign\n"
        "70000=id too large\n"
        "abc=not a number\n"
        "5501=\n"
        "[txt 5]\n"
        "5502=kept\n"
        "[text 5503]\n"
        "unterminated\n");
    EXPECT_EQ(*strings.Find(5500), "first");
    EXPECT_EQ(strings.Find(5501), nullptr);  // an empty text is missing
    EXPECT_EQ(*strings.Find(5502), "kept");
    ASSERT_NE(strings.FindText(5503), nullptr);
    EXPECT_EQ(strings.problems().size(), 6u);
    EXPECT_EQ(strings.problems()[0].rfind("line 2:", 0), 0u) << strings.problems()[0];
}

TEST(HostStrings, LoadStringCutsToTheBuffer) {
    HostStrings strings;
    // 600 bytes do not fit into 511: 510 are copied and the last place goes to the NUL.
    strings.Parse("1=" + std::string(600, 'x') + "\n");
    char buffer[511];
    EXPECT_EQ(qv::hoststrings::LoadString(strings, 1, buffer, sizeof buffer), 510);
    EXPECT_EQ(std::string(buffer), std::string(510, 'x'));
    // The buffer still holds the 510 bytes of the previous call, so the empty text checked next
    // proves that a missing id also writes the terminator.
    EXPECT_EQ(qv::hoststrings::LoadString(strings, 2, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(HostStrings, MissingFileLoadsNothing) {
    qvtest::TempDir dir;
    HostStrings strings;
    EXPECT_FALSE(strings.Load(dir / "missing.txt"));
    EXPECT_EQ(strings.StringCount(), 0u);
}

TEST(HostStringFile, ReadsAgainWhenTheFileChanges) {
    qvtest::TempDir dir;
    std::string path = dir / "strings.txt";
    qvtest::WriteFile(path, "5500=one\n");
    HostStringFile file(path);
    EXPECT_EQ(file.Strings().Find(5501), nullptr);
    EXPECT_FALSE(file.Refresh());
    // The file grows from 9 to 18 bytes, so Refresh() sees a new size even if both writes fall
    // within one tick of the file's modification time.
    qvtest::WriteFile(path, "5500=one\n5501=two\n");
    EXPECT_TRUE(file.Refresh());
    ASSERT_NE(file.Strings().Find(5501), nullptr);
    EXPECT_EQ(*file.Strings().Find(5501), "two");
}

TEST(HostStrings, FormatMatchesComparesConversions) {
    struct Case {
        const char* format;
        const char* expected;
        bool matches;
    };
    // Each row pairs a text with the conversions its caller would supply. Literal text, flags and
    // widths drop out, so "%-20s done" reduces to "%s", while a lone "%" at the end fails even
    // where no conversion is expected.
    const Case cases[] = {
        {"Cannot open %s.", "%s", true},
        {"%-20s done", "%s", true},
        {"%cLog:\t%c%s", "%c%c%s", true},
        {"%c%c%s", "%d%d%s", true},     // characters are passed as ints
        {"100%% of %s", "%s", true},
        {"%lu bytes (%lu%%)", "%lu%lu", true},
        {"%s", "%s%s", false},          // too few conversions is a mismatch too
        {"%s %s", "%s", false},
        {"%d", "%s", false},
        {"%u", "%lu", false},           // 32-bit and 64-bit arguments differ
        {"%s%n", "%s", false},          // %n is never accepted
        {"%*s", "%s", false},           // a width taken from the arguments
        {"ends with %", "", false},
        {"plain text", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatMatches(c.format, c.expected), c.matches) << c.format;
}

TEST(HostStrings, DefaultEnglishFileLoadsCleanly) {
    HostStrings strings;
    // The lookups below dereference their results, so the test stops here if the file cannot be
    // read.
    ASSERT_TRUE(strings.Load(qvtest::SourceDir() + "/host/strings/en.txt"));
    for (const std::string& problem : strings.problems()) ADD_FAILURE() << problem;
    EXPECT_EQ(*strings.Find(5614), "Unresolved");
    EXPECT_EQ(*strings.Find(5626), "United States");
    ASSERT_NE(strings.FindText(5613), nullptr);
    EXPECT_NE(strings.FindText(5613)->find("Germany,DE\r\n"), std::string::npos);
    EXPECT_TRUE(FormatMatches(*strings.Find(5591), "%s"));
    EXPECT_TRUE(FormatMatches(*strings.Find(5601), "%s%s"));
    EXPECT_TRUE(FormatMatches(*strings.Find(5522), "%c%c%s"));
}

}  // namespace
