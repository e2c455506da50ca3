/*
 * Checks the deletion of a download list against real files: each test builds a mirror folder and,
 * except in the missing-list case, a list in a fresh temporary folder, calls the function once on
 * that list and then looks at what is left on disk. The lists are written by hand in the CR LF
 * format, so a change of that format must be made here too.
 */
#include "logsource/FtpDownloadList.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

TEST(DeleteFtpDownloadList, DeletesTheListItsMirrorCopiesAndTheEmptyMirror) {
    qvtest::TempDir dir;
    std::filesystem::create_directories(dir / "site.ftp");
    qvtest::WriteFile(dir / "site.ftp/a.log", "a");
    qvtest::WriteFile(dir / "site.ftp/b.log", "b");
    // The second entry joins folder and name with a backslash, while the file was created with a
    // forward slash; both spellings must lead to the same copy.
    qvtest::WriteFile(dir / "site.dir",
                      "ftp://host/logs\r\n" + dir / "site.ftp/a.log" + "\r\n/logs/a.log\r\n-rw a\r\n" +
                          dir.path() + "site.ftp\\b.log\r\n/logs/b.log\r\n-rw b\r\n");
    EXPECT_EQ(DeleteFtpDownloadList((dir / "site.dir").c_str()), 0);
    EXPECT_FALSE(qvtest::FileExists(dir / "site.ftp/a.log"));
    EXPECT_FALSE(qvtest::FileExists(dir / "site.ftp/b.log"));
    EXPECT_FALSE(qvtest::FileExists(dir / "site.dir"));
    EXPECT_FALSE(qvtest::FileExists(dir / "site.ftp"));
}

TEST(DeleteFtpDownloadList, LeavesFilesOutsideItsMirrorFolder) {
    qvtest::TempDir dir;
    std::filesystem::create_directories(dir / "site.ftp");
    std::filesystem::create_directories(dir / "other.ftp");
    qvtest::WriteFile(dir / "keep.txt", "k");
    qvtest::WriteFile(dir / "other.ftp/x.log", "x");
    qvtest::WriteFile(dir / "site.ftp/extra.log", "e");  // not listed: stays, and so does the folder
    // The second path begins with the mirror folder's own text but climbs out through "..", so
    // comparing prefixes alone would delete other.ftp/x.log.
    qvtest::WriteFile(dir / "site.dir", "src\r\n" + dir / "keep.txt" + "\r\nr\r\nl\r\n" + dir /
                                            "site.ftp/../other.ftp/x.log" + "\r\nr\r\nl\r\n");
    DeleteFtpDownloadList((dir / "site.dir").c_str());
    EXPECT_TRUE(qvtest::FileExists(dir / "keep.txt"));
    EXPECT_TRUE(qvtest::FileExists(dir / "other.ftp/x.log"));
    EXPECT_TRUE(qvtest::FileExists(dir / "site.ftp/extra.log"));
    // The list goes even though none of the files it names was deleted.
    EXPECT_FALSE(qvtest::FileExists(dir / "site.dir"));
}

TEST(DeleteFtpDownloadList, MissingListDeletesNothing) {
    qvtest::TempDir dir;
    // An empty mirror is what a successful run would remove, so its survival shows that nothing is
    // cleaned up without a list.
    std::filesystem::create_directories(dir / "site.ftp");
    EXPECT_EQ(DeleteFtpDownloadList((dir / "site.dir").c_str()), 0);
    EXPECT_TRUE(qvtest::FileExists(dir / "site.ftp"));
    EXPECT_EQ(DeleteFtpDownloadList(nullptr), 0);
}

}  // namespace
ZAN_NAMESPACE_END
