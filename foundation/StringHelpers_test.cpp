/*
 * Pins down what the string helpers answer for ordinary, empty, null and oversized input, with
 * tables of cases where one call pattern fits many inputs. The helpers that write in place are
 * given std::string copies, because a literal must not be written to. The file lookup runs against
 * a temporary folder made for the test.
 */
#include "foundation/StringHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"

namespace zan {
namespace {

TEST(SplitURLPath, FolderNameAndExtension) {
    // The rows turn on where the last dot sits: in "/a.b/c" it belongs to a folder, so the whole
    // path is the folder part, and "archive.tar.gz" is split at its second dot.
    struct Case {
        const char* url;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"/a/b/c.html", "/a/b", "c", "html"},
        {"/index.html", "/", "index", "html"},
        {"/a/b", "/a/b", "", ""},
        {"/a/b/", "/a/b", "", ""},
        {"/", "/", "", ""},
        {"page.htm", "", "page", "htm"},
        {"/a.b/c", "/a.b/c", "", ""},
        {"/a/archive.tar.gz", "/a", "archive.tar", "gz"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // Filled with junk first, so that a part left unwritten shows as a mismatch instead of
        // passing for empty.
        char dir[260] = "junk", name[260] = "junk", ext[260] = "junk";
        SplitURLPath(c.url, dir, sizeof dir, name, sizeof name, ext, sizeof ext);
        EXPECT_STREQ(c.dir, dir) << c.url;
        EXPECT_STREQ(c.name, name) << c.url;
        EXPECT_STREQ(c.ext, ext) << c.url;
    }
}

TEST(SplitURLPath, APartThatDoesNotFitIsLeftEmpty) {
    char dir[5], name[4], ext[4];
    SplitURLPath("/abcd/name.html", dir, sizeof dir, name, sizeof name, ext, sizeof ext);
    EXPECT_STREQ("", dir);   // "/abcd" needs 6 bytes
    EXPECT_STREQ("", name);  // "name" needs 5
    EXPECT_STREQ("", ext);   // "html" needs 5
    // The same buffers with shorter parts that fit exactly: "/abc" and its zero take the 5 bytes
    // of dir.
    SplitURLPath("/abc/nam.htm", dir, sizeof dir, name, sizeof name, ext, sizeof ext);
    EXPECT_STREQ("/abc", dir);
    EXPECT_STREQ("nam", name);
    EXPECT_STREQ("htm", ext);
    // A null URL must empty the buffers that are given and skip the name, which is null with size
    // 0.
    SplitURLPath(nullptr, dir, sizeof dir, nullptr, 0, ext, sizeof ext);
    EXPECT_STREQ("", dir);
}

TEST(FormatURLReferrerLabel, LabelsAndCuts) {
    char out[64];
    FormatURLReferrerLabel("", "x", out, sizeof out);
    EXPECT_STREQ("(no URL)\tx", out);
    FormatURLReferrerLabel("/missing.html", nullptr, out, sizeof out);
    EXPECT_STREQ("/missing.html\t(no referrer)", out);
    FormatURLReferrerLabel("/a", "http://example.com/page", out, 12);
    EXPECT_STREQ("/a\thttp://e", out);
    // Even a URL longer than the buffer stays inside it.
    std::string longUrl(100, 'u');
    FormatURLReferrerLabel(longUrl.c_str(), "r", out, sizeof out);
    EXPECT_EQ(std::string(63, 'u'), out);
    // The cut may fall on the tab or leave nothing but the end.
    FormatURLReferrerLabel("/a", "b", out, 4);
    EXPECT_STREQ("/a\t", out);
    // With size 1 there is room for 0 characters, so just the terminating zero is written.
    FormatURLReferrerLabel("/a", "b", out, 1);
    EXPECT_STREQ("", out);
    // There is no result to check: the call passes by returning without writing through the null
    // buffer.
    FormatURLReferrerLabel("a", "b", nullptr, 10);
}

TEST(TrimWhiteSpace, RemovesBlanksAtBothEndsOnly) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"   ", ""}, {" a b ", "a b"}, {"\ta\t", "\ta\t"}, {"", ""}, {"ab", "ab"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        TrimWhiteSpace(text.data());
        // Read through c_str(), which stops at the zero the trim wrote; the std::string itself
        // still has its old size.
        EXPECT_STREQ(c.expected, text.c_str()) << '"' << c.text << '"';
    }
    TrimWhiteSpace(nullptr);
}

TEST(StripExtension, CutsOnlyTheLastComponentsExtension) {
    std::string path = "logs/access.2000.log";
    char* dot = StripExtension(path.data());
    ASSERT_NE(nullptr, dot);
    EXPECT_STREQ("logs/access.2000", path.c_str());
    // "logs/access.2000" has 16 characters, so the dot that was cut sat at offset 16.
    EXPECT_EQ(path.data() + 16, dot);

    std::string folderDot = "/var/site.d/access";
    EXPECT_EQ(nullptr, StripExtension(folderDot.data()));
    // Built from c_str() so that a zero written at the folder's dot would shorten the text and
    // fail the comparison.
    EXPECT_EQ("/var/site.d/access", std::string(folderDot.c_str()));
    std::string backslash = "C:\\site.d\\access";
    EXPECT_EQ(nullptr, StripExtension(backslash.data()));
}

TEST(FileExists, FindsNamesThatDifferInCase) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "Access.LOG", "x");
    EXPECT_EQ(1, FileExists((dir / "access.log").c_str()));
    EXPECT_EQ(1, FileExists(dir.path().c_str()));
    EXPECT_EQ(0, FileExists((dir / "other.log").c_str()));
    EXPECT_EQ(0, FileExists(nullptr));
}

TEST(AsciiCompareNoCase, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(0, AsciiCompareNoCase("DateTime", "dATEtIME"));
    // The shorter text ends first, and its zero byte sorts below '_'.
    EXPECT_LT(AsciiCompareNoCase("TIME", "TIME_ZONE"), 0);
    EXPECT_LT(AsciiCompareNoCase("TIME_ZONE", "timez"), 0);  // '_' before the lower-case letters
    EXPECT_NE(0, AsciiCompareNoCase("\xC4", "\xE4"));        // Latin-1 letters are not folded
    // The limit of 3 stops the comparison before 'X' and 'y', which differ.
    EXPECT_EQ(0, AsciiCompareNoCase("abcX", "ABCy", 3));
}

}  // namespace
}  // namespace zan
