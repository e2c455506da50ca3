#include "foundation/TokenList.h"

#include <gtest/gtest.h>

#include <string>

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

    words = ReadIniTokenList(ini.c_str(), &count, "FetchTitleTypes", "htm,html");
    ASSERT_NE(nullptr, words);
    ASSERT_EQ(2, count);
    EXPECT_STREQ("html", words[1]);
    FreeStringArray(words, count);

    EXPECT_EQ(nullptr, ReadIniTokenList(ini.c_str(), &count, "Empty", " ; , "));
    EXPECT_EQ(0, count);
}

}  // namespace
}  // namespace zan
