/*
 * Checks the parts of the listing code that need no server: splitting a path list, reading a size
 * from a listing line, and matching a new list with the old one. The matching tests use real files
 * in a temporary mirror folder, because the result depends on which copies exist and shows in
 * which of them are deleted. They share a fixture whose old and new lists overlap in part.
 */
#include "remotelogs/FtpListing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

TEST(FtpListing, PathListsSplitAtBarsAndBlanks) {
    EXPECT_EQ(SplitPathList("/logs/*.log|/old/*.log"), (std::vector<std::string>{"/logs/*.log", "/old/*.log"}));
    // "/c/" stays a token although it has no pattern; skipping it is left to ParseFtpDirListing.
    EXPECT_EQ(SplitPathList(" /a/x.log | b.log||/c/ d.log "),
              (std::vector<std::string>{"/a/x.log", "b.log", "/c/", "d.log"}));
    EXPECT_TRUE(SplitPathList("| |").empty());
}

TEST(FtpListing, SizesComeFromTheListingLine) {
    struct Case {
        const char* line;
        std::optional<uint64_t> size;
    };
    // A folder's "<DIR>" stands where the size would be and reads as 0, which differs from no size
    // at all: the line with four fields lacks the fifth and gives nothing. Tabs separate fields
    // like blanks.
    for (const Case& c : {Case{"-rw-r--r--   1 user     group      300000 May 17 10:00 access.log", 300000},
                          Case{"05-17-15  10:00AM               123456 access.log", 123456},
                          Case{"05-17-15  10:00PM       <DIR>          logs", 0},
                          Case{"-rw-r--r--\t1 user\tgroup\t42\tMay 17 2015 a.log", 42},
                          Case{"-rw-r--r-- 1 user group", std::nullopt}, Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ListingSize(c.line), c.size);
    }
}

// The previous run's list against this run's listing, in a mirror folder.
class MatchWithOldListTest : public ::testing::Test {
protected:
    void SetUp() override {
        mirror = dir / "site.ftp";
        std::filesystem::create_directories(mirror);
        for (const char* name : {"a.log", "b.log", "gone.log", "c.log"}) qvtest::WriteFile(mirror + "/" + name, name);
        qvtest::WriteFile(dir / "outside.log", "keep");
        // Two of these paths lie outside the mirror, one openly and one through "..". The entries
        // for gone.log and c.log have no counterpart in the new list, so their copies are due for
        // deletion.
        old.entries = {{0, mirror + "/a.log", "/logs/a.log", "-rw 10 a.log"},
                       {0, mirror + "/b.log", "/logs/b.log", "-rw 20 b.log"},
                       {0, mirror + "/gone.log", "/logs/gone.log", "-rw 30 gone.log"},
                       {0, dir / "outside.log", "/logs/outside.log", "-rw"},
                       {0, mirror + "/../outside.log", "/logs/x.log", "-rw"},
                       {0, mirror + "/c.log", "/logs/c.log", "-rw 40 c.log"}};
        // Local paths are empty, as they are when a fresh listing reaches the matching. b.log
        // differs from the old list in its size, 21 against 20.
        now.entries = {{0, "", "/logs/a.log", "-rw 10 a.log"},
                       {0, "", "/logs/b.log", "-rw 21 b.log"},
                       {0, "", "/logs/x.log", "-rw"},
                       {0, "", "/logs/new.log", "-rw"}};
    }
    qvtest::TempDir dir;
    std::string mirror;
    FtpDownloadList old, now;
};

TEST_F(MatchWithOldListTest, DetectKeepsNamesMarksUnchangedFilesAndDeletesVanishedOnes) {
    MatchWithOldList(now, old, kDownloadDetect, mirror);
    EXPECT_EQ(now.entries[0].localPath, mirror + "/a.log");
    EXPECT_EQ(now.entries[0].unchanged, 1);
    EXPECT_EQ(now.entries[1].localPath, mirror + "/b.log");
    EXPECT_EQ(now.entries[1].unchanged, 0);  // its listing line changed
    EXPECT_EQ(now.entries[2].localPath, "");  // a stored path outside the mirror is not taken
    EXPECT_EQ(now.entries[3].localPath, "");
    EXPECT_FALSE(qvtest::FileExists(mirror + "/gone.log"));
    EXPECT_FALSE(qvtest::FileExists(mirror + "/c.log"));
    EXPECT_TRUE(qvtest::FileExists(dir / "outside.log"));  // never deleted: not in the mirror
}

TEST_F(MatchWithOldListTest, OtherModesMarkNothingUnchangedAndAMissingCopyIsFetched) {
    MatchWithOldList(now, old, kDownloadEverything, mirror);
    // The local name is carried over in this mode too; the mark alone depends on Detect.
    EXPECT_EQ(now.entries[0].localPath, mirror + "/a.log");
    EXPECT_EQ(now.entries[0].unchanged, 0);

    // The first call filled in local paths and deleted files, so both the lists and the folder are
    // set up anew.
    SetUp();
    std::filesystem::remove(mirror + "/a.log");
    MatchWithOldList(now, old, kDownloadDetect, mirror);
    EXPECT_EQ(now.entries[0].unchanged, 0);
}

TEST_F(MatchWithOldListTest, ALocalNameListedTwiceIsTakenOnce) {
    // The listing line of b.log equals the new one here, so its empty name below comes from the
    // taken file and not from a change.
    old.entries = {{0, mirror + "/a.log", "/logs/a.log", "-rw 10 a.log"},
                   {0, mirror + "/a.log", "/logs/b.log", "-rw 21 b.log"}};
    MatchWithOldList(now, old, kDownloadDetect, mirror);
    EXPECT_EQ(now.entries[0].localPath, mirror + "/a.log");
    EXPECT_EQ(now.entries[1].localPath, "");
    EXPECT_TRUE(qvtest::FileExists(mirror + "/a.log"));
}

}  // namespace
ZAN_NAMESPACE_END
