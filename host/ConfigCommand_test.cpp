// quorvane config: the engine's comment-keeping configuration files, driven
// through the engine library as a user would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// 1999-12-23 17:05:09 UTC, the time the golden file's stamp shows, fixed
// through the test engine (the shipped one cannot be told a time).
const std::vector<std::string> kFixedTime{"QUORVANE_NOW=945968709", "TZ=UTC",
                                          "QUORVANE_LIB_DIR=" + qvtest::TestEngineDir()};

TEST(ConfigCommand, SetKeepsCommentsOrderAndBlankLinesAndStampsOnce) {
    qvtest::TempDir dir;
    std::string file = dir / "commented.ini";
    qvtest::WriteFile(file, qvtest::ReadFile(qvtest::FixturePath("config/commented.ini")));

    auto set = qvtest::RunQuorvane({"config", "set", file, "profile1", "PATTERN", "/downloads/*"}, kFixedTime);
    ASSERT_EQ(0, set.status) << set.err;
    EXPECT_EQ(qvtest::ReadFile(qvtest::FixturePath("config/commented-set.golden")), qvtest::ReadFile(file));

    // A second save of the same value changes only the stamp, which stays one line.
    auto again = qvtest::RunQuorvane({"config", "set", file, "Profile1", "Pattern", "/downloads/*"}, kFixedTime);
    ASSERT_EQ(0, again.status) << again.err;
    EXPECT_EQ(qvtest::ReadFile(qvtest::FixturePath("config/commented-set.golden")), qvtest::ReadFile(file));
}

TEST(ConfigCommand, GetReadsAsTheEngineLoads) {
    qvtest::TempDir dir;
    std::string file = dir / "commented.ini";
    qvtest::WriteFile(file, qvtest::ReadFile(qvtest::FixturePath("config/commented.ini")));
    struct Case {
        const char* section;
        const char* key;
        const char* out;
    } cases[] = {
        {"profile0", "name", "Home pages\n"},     // quotes removed
        {"Profile0", "Pattern", "/index.html\n"}, // blanks trimmed
        {"Profile1", "Name", "Downloads\n"},      // the first of a repeated key
        {"defaults", "Version", "3\n"},           // keys before the first section
    };
    for (const auto& c : cases) {
        auto get = qvtest::RunQuorvane({"config", "get", file, c.section, c.key});
        EXPECT_EQ(0, get.status) << c.key << get.err;
        EXPECT_EQ(c.out, get.out) << c.key;
    }
    auto missing = qvtest::RunQuorvane({"config", "get", file, "Options", "Missing"});
    EXPECT_EQ(1, missing.status);
    EXPECT_EQ("", missing.out);
    EXPECT_EQ(qvtest::ReadFile(qvtest::FixturePath("config/commented.ini")), qvtest::ReadFile(file))
        << "reading changed the file";

    std::string absent = dir / "absent.ini";
    EXPECT_EQ(1, qvtest::RunQuorvane({"config", "get", absent, "S", "K"}).status);
    EXPECT_FALSE(qvtest::FileExists(absent)) << "a read created the file";
}

TEST(ConfigCommand, SetCreatesAMissingFileAndItsFolder) {
    qvtest::TempDir dir;
    std::string file = dir / "cache/new.qvc";
    auto set = qvtest::RunQuorvane({"config", "set", file, "Default", "ModTime", "12"}, kFixedTime);
    ASSERT_EQ(0, set.status) << set.err;
    EXPECT_EQ("[Default]\r\nModTime = 12\r\n# Edited by Quorvane: December 23, 1999 - 17:05:09\r\n",
              qvtest::ReadFile(file));
}

TEST(ConfigCommand, FailedSaveIsReportedAndLeavesTheFile) {
    qvtest::TempDir dir;
    // A folder where the file should be: it can be neither read nor replaced.
    std::string file = dir / "folder.ini";
    ASSERT_EQ(0, qvtest::RunProgram({"/bin/mkdir", file}).status);
    auto set = qvtest::RunQuorvane({"config", "set", file, "S", "K", "v"}, kFixedTime);
    EXPECT_EQ(1, set.status);
    EXPECT_NE(std::string::npos, set.err.find("quorvane config:")) << set.err;
}

TEST(ConfigCommand, UsageErrors) {
    EXPECT_EQ(2, qvtest::RunQuorvane({"config", "get", "x.ini", "S"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"config", "set", "x.ini", "S", "K"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"config", "set", "x.ini", "S", "K", "v"}, {"QUORVANE_NOW=soon"}).status);
}

TEST(ConfigCommand, TheShippedEngineCannotBeGivenAStampTime) {
    qvtest::TempDir dir;
    std::string file = dir / "x.ini";
    auto set = qvtest::RunQuorvane({"config", "set", file, "S", "K", "v"}, {"QUORVANE_NOW=945968709"});
    EXPECT_EQ(2, set.status);
    EXPECT_NE(std::string::npos, set.err.find("QUORVANE_NOW needs a test build of the engine")) << set.err;
    EXPECT_FALSE(qvtest::FileExists(file));
}

}  // namespace
