/*
 * Checks the INI word lists against real files written to a temporary folder. One test covers the
 * separators, the default value and the empty list; the other covers a list of many words and the
 * cut at the engine's length limit. Arrays that come back non-null are handed to FreeStringArray
 * with the count that came with them.
 */
#include "foundation/TokenList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/FileUtilities.h"
#include "tests/support/TempDir.h"

namespace zan {
namespace {

TEST(ReadIniTokenList, SplitsAtBlanksSemicolonsAndCommas) {
    qvtest::TempDir dir;
    std::string ini = dir / "qvm_log.ini";
    qvtest::WriteFile(ini, "[Defaults]\r\nUSDomains=com, edu;net  org\r\n");
    uint16_t count = 0;
    char** words = ReadIniTokenList(ini.c_str(), &count, "USDomains", "x");
    ASSERT_NE(nullptr, words);
    ASSERT_EQ(4, count);
    EXPECT_STREQ("com", words[0]);
    EXPECT_STREQ("edu", words[1]);
    EXPECT_STREQ("net", words[2]);
    EXPECT_STREQ("org", words[3]);
    FreeStringArray(words, count);

    // The file has no such key, so the words come from the default value.
    words = ReadIniTokenList(ini.c_str(), &count, "FetchTitleTypes", "htm,html");
    ASSERT_NE(nullptr, words);
    ASSERT_EQ(2, count);
    EXPECT_STREQ("html", words[1]);
    FreeStringArray(words, count);

    // A default of separators alone holds no word: the answer is null, and the count goes from 2
    // back to 0.
    EXPECT_EQ(nullptr, ReadIniTokenList(ini.c_str(), &count, "Empty", " ; , "));
    EXPECT_EQ(0, count);
}

TEST(ReadIniTokenList, KeepsEveryWordOfTheValueReadAndCutsTheValueAtTheEnginesLength) {
    qvtest::TempDir dir;
    std::string ini = dir / "module.ini";
    // 130 one-letter words: more than a hundred, within either engine's length.
    std::string many;
    // Each word takes two characters with its blank, 260 in all, which stays below 299. Index 25
    // and index 129 (4 x 26 + 25) both hold "z".
    for (int i = 0; i < 130; ++i) many += std::string(1, static_cast<char>('a' + i % 26)) + " ";
    // One word longer than the streaming engine reads.
    std::string longWord(kTokenListValueLimit + 20, 'w');
    qvtest::WriteFile(ini, "[Defaults]\r\nMany=" + many + "\r\nLong=" + longWord + "\r\n");

    uint16_t count = 0;
    char** words = ReadIniTokenList(ini.c_str(), &count, "Many", "");
    ASSERT_NE(nullptr, words);
    ASSERT_EQ(130, count);
    EXPECT_STREQ("z", words[25]);
    EXPECT_STREQ("z", words[129]);
    FreeStringArray(words, count);

    std::vector<std::string> read = ReadIniTokenWords(ini.c_str(), "Long", "");
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ(kTokenListValueLimit, read[0].size());
    EXPECT_EQ(Flavor::kStream ? 299u : 2047u, kTokenListValueLimit);
}

}  // namespace
}  // namespace zan
