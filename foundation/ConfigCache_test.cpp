#include "foundation/ConfigCache.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "foundation/qvConfig.h"
#include "tests/engine/TestClock.h"
#include "tests/support/TempDir.h"

using qvtest::ReadFile;
using qvtest::TempDir;
using qvtest::WriteFile;

namespace {
namespace config_cache_test {

constexpr int64_t kStampTime = 945968709;  // 1999-12-23 17:05:09 UTC
// A save that has changes to write ends the file with this line. Expected texts use \r\n
// throughout, even where the test wrote its input with \n.
const std::string kStamp = "# Edited by Quorvane: December 23, 1999 - 17:05:09\r\n";

class ConfigCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Changes the environment of the whole process; tzset makes the C library take the new
        // zone.
        setenv("TZ", "UTC", 1);
        tzset();
        ConfigCache_SetStampTime(kStampTime);
    }
    void TearDown() override {
        // The registry lives in the engine, not in the fixture, so entries would otherwise stay
        // held into the next test.
        ConfigCache_CloseAll();
        ConfigCache_SetStampTime(0);
    }
    TempDir dir_;
};

TEST_F(ConfigCacheTest, OpenCreatesMissingFolderAndEmptyFile) {
    std::string path = dir_ / "cache/sub/site.qvc";
    EXPECT_EQ(1, ConfigCache_Open(path.c_str()));
    EXPECT_TRUE(qvtest::FileExists(path));
    // The open itself makes the file; with no save yet there is no stamp in it.
    EXPECT_EQ("", ReadFile(path));
    EXPECT_EQ(1, ConfigCache_IsOpen(path.c_str()));
}

TEST_F(ConfigCacheTest, GettersOfHeldAndUnheldFiles) {
    std::string path = dir_ / "a.qvc";
    WriteFile(path, "[access.log]\nModTime = 77\nName = x\n");
    // 5 and "unchanged" are markers: a getter refused for a file not held must leave them as they
    // are.
    int value = 5;
    const char* text = "unchanged";
    EXPECT_EQ(0, ConfigCache_GetInt(path.c_str(), "ModTime", &value, "access.log")) << "not held yet";
    EXPECT_EQ(5, value);
    EXPECT_EQ(0, ConfigCache_GetString(path.c_str(), "Name", &text, "access.log"));
    EXPECT_STREQ("unchanged", text);

    ASSERT_EQ(1, ConfigCache_Open(path.c_str()));
    EXPECT_EQ(0, ConfigCache_SelectSection(path.c_str(), "other.log"));
    // Section names match in any letter case. The call also makes this the section that the empty
    // name in the next call refers to.
    EXPECT_EQ(1, ConfigCache_SelectSection(path.c_str(), "ACCESS.LOG"));
    EXPECT_EQ(1, ConfigCache_GetInt(path.c_str(), "modtime", &value, ""));
    EXPECT_EQ(77, value);
    EXPECT_EQ(1, ConfigCache_GetInt(path.c_str(), "Missing", &value, nullptr)) << "a missing key reads 0";
    EXPECT_EQ(0, value);
    EXPECT_EQ(1, ConfigCache_GetString(path.c_str(), "Name", &text, "access.log"));
    EXPECT_STREQ("x", text);
    // text holds "x" from the call before, so the null below shows that a missing key overwrites
    // it.
    EXPECT_EQ(1, ConfigCache_GetString(path.c_str(), "Missing", &text, "access.log"));
    EXPECT_EQ(nullptr, text);
}

TEST_F(ConfigCacheTest, SetIntKeepsTheLow32BitsAsSigned) {
    std::string path = dir_ / "a.qvc";
    ASSERT_EQ(1, ConfigCache_Open(path.c_str()));
    // Makes the section and selects it, which is why the empty section names below end up under
    // [log].
    ConfigCache_AddSection(path.c_str(), "log");
    ConfigCache_SetInt(path.c_str(), "Wrapped", 4294967297LL, "");
    ConfigCache_SetInt(path.c_str(), "AllOnes", 4294967295LL, "");
    ConfigCache_SetString(path.c_str(), "Text", "a b", "");
    ASSERT_EQ(1, ConfigCache_Save(path.c_str()));
    // The keys come out in alphabetical order, not in the order they were set.
    EXPECT_EQ("[log]\r\nAllOnes = -1\r\nText = a b\r\nWrapped = 1\r\n" + kStamp, ReadFile(path));
}

TEST_F(ConfigCacheTest, CloseWithoutSaveAndReopenLoseChanges) {
    std::string path = dir_ / "a.qvc";
    // Written with \n and without a stamp, so that any save would show in the comparison at the
    // end.
    const std::string original = "[S]\nk = 1\n";
    WriteFile(path, original);
    ASSERT_EQ(1, ConfigCache_Open(path.c_str()));
    ConfigCache_SetInt(path.c_str(), "k", 2, "S");
    // The reopen throws away the unsaved k = 2 and reads k = 1 from disk again.
    ASSERT_EQ(1, ConfigCache_Open(path.c_str())) << "opening a held path loads it again";
    int value = 0;
    ConfigCache_GetInt(path.c_str(), "k", &value, "S");
    EXPECT_EQ(1, value);
    ConfigCache_SetInt(path.c_str(), "k", 3, "S");
    ConfigCache_Close(path.c_str());
    EXPECT_EQ(0, ConfigCache_IsOpen(path.c_str()));
    EXPECT_EQ(original, ReadFile(path));
    EXPECT_EQ(0, ConfigCache_Save(path.c_str())) << "a path that is not held has nothing to save";
}

TEST_F(ConfigCacheTest, SpellingsOfOnePathShareOneEntry) {
    std::string folder = dir_ / "Cache";
    std::filesystem::create_directory(folder);
    std::string path = folder + "/Site.qvc";
    // This open also creates Site.qvc. The spelling in other letter cases needs that, as only an
    // existing file is found whatever its case.
    ASSERT_EQ(1, ConfigCache_Open(path.c_str()));

    std::string backslashes = path;
    for (char& c : backslashes)
        if (c == '/') c = '\\';
    // The folder sub does not exist, so its ".." step has to cancel it without help from the disk.
    const std::string spellings[] = {
        backslashes,
        dir_ / "Cache/./sub/../Site.qvc",
        dir_ / "Cache//Site.qvc",
        dir_ / "cache/SITE.QVC",  // the existing file, spelled in other letter cases
    };
    for (const auto& spelling : spellings) EXPECT_EQ(1, ConfigCache_IsOpen(spelling.c_str())) << spelling;

    std::string cwd = std::filesystem::current_path().string();
    // The working folder belongs to the whole process. The check after it is an EXPECT, which
    // carries on after a failure, so the folder is put back either way.
    std::filesystem::current_path(dir_.path());
    EXPECT_EQ(1, ConfigCache_IsOpen("Cache/Site.qvc")) << "a relative spelling";
    std::filesystem::current_path(cwd);

    // Changes made under two spellings land in one object, saved once.
    ConfigCache_SetInt(spellings[0].c_str(), "A", 1, "S");
    ConfigCache_SetInt(spellings[3].c_str(), "B", 2, "S");
    ASSERT_EQ(1, ConfigCache_Save(spellings[2].c_str()));
    EXPECT_EQ("[S]\r\nA = 1\r\nB = 2\r\n" + kStamp, ReadFile(path));
    // Closing under one spelling closes the entry for all of them.
    ConfigCache_Close(spellings[1].c_str());
    EXPECT_EQ(0, ConfigCache_IsOpen(path.c_str()));
}

TEST_F(ConfigCacheTest, FailedSaveIsReportedAndKeepsTheFile) {
    std::string path = dir_ / "a.qvc";
    const std::string original = "; keep\n[S]\nk = 1\n";
    WriteFile(path, original);
    ASSERT_EQ(1, ConfigCache_Open(path.c_str()));
    ConfigCache_SetInt(path.c_str(), "k", 2, "S");
    // Answers as rename does when source and target lie on different file systems. The save must
    // report this and leave the old file whole.
    zan::qvConfig::SetRenameForTesting([](const char*, const char*) {
        errno = EXDEV;
        return -1;
    });
    // Takes what the failing save prints out of the test log. GoogleTest allows one capture of
    // stderr at a time, so each start needs its matching Get.
    testing::internal::CaptureStderr();
    int saved = ConfigCache_Save(path.c_str());
    testing::internal::GetCapturedStderr();
    zan::qvConfig::SetRenameForTesting(nullptr);
    EXPECT_EQ(0, saved);
    EXPECT_EQ(original, ReadFile(path));
    EXPECT_EQ(1, ConfigCache_Save(path.c_str())) << "the entry kept its changes";
    EXPECT_EQ("; keep\r\n[S]\r\nk = 2\r\n" + kStamp, ReadFile(path));
}

TEST_F(ConfigCacheTest, FileThatCannotBeOpenedLeavesAnEmptyEntry) {
    std::string path = dir_ / "folder.qvc";
    std::filesystem::create_directory(path);
    // OpenHeld inserts the entry before it loads, so the path is held despite the 0, and getters
    // answer 1 with default values.
    EXPECT_EQ(0, ConfigCache_Open(path.c_str()));
    EXPECT_EQ(1, ConfigCache_IsOpen(path.c_str()));
    int value = 9;
    EXPECT_EQ(1, ConfigCache_GetInt(path.c_str(), "k", &value, "S"));
    EXPECT_EQ(0, value);
    // A save without changes can answer 1 with nothing to write, as in NullArgumentsAreRefused, so
    // the entry is changed first to force a write.
    ConfigCache_SetInt(path.c_str(), "k", 1, "S");
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, ConfigCache_Save(path.c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(ConfigCacheTest, NullArgumentsAreRefused) {
    EXPECT_EQ(0, ConfigCache_Open(nullptr));
    EXPECT_EQ(0, ConfigCache_Open(""));
    EXPECT_EQ(0, ConfigCache_IsOpen(nullptr));
    std::string path = dir_ / "a.qvc";
    ASSERT_EQ(1, ConfigCache_Open(path.c_str()));
    EXPECT_EQ(0, ConfigCache_GetInt(path.c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(0, ConfigCache_GetString(path.c_str(), "k", nullptr, nullptr));
    EXPECT_EQ(0, ConfigCache_SelectSection(path.c_str(), nullptr));
    // The refused calls must not mark the entry as changed: the save below then leaves the file
    // empty, without even a stamp.
    ConfigCache_SetString(path.c_str(), "k", nullptr, "S");
    ConfigCache_SetString(path.c_str(), nullptr, "v", "S");
    ConfigCache_AddSection(path.c_str(), nullptr);
    ConfigCache_Close(nullptr);
    EXPECT_EQ(1, ConfigCache_Save(path.c_str())) << "nothing was changed";
    EXPECT_EQ("", ReadFile(path));
}

}  // namespace config_cache_test
}  // namespace
