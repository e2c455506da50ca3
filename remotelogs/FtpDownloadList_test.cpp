/*
 * Checks the text file that keeps the download list of a log source, and the rules that tie it to
 * its mirror folder. Lists are written and read back, or typed in as raw text, so that both the
 * file layout and the tolerance for damaged input are pinned. The deletion tests go through the
 * same file: the paths stored in it name the copies to remove, and those lying in the mirror
 * folder beside the list may go. Each test works in a temporary folder of its own, so they share
 * no state.
 */
#include "remotelogs/FtpDownloadList.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

TEST(FtpDownloadList, WrittenListsReadBackWithoutTheUnchangedMarks) {
    qvtest::TempDir dir;
    FtpDownloadList list;
    list.sourceText = "/logs/*.log|/old/*.log";
    list.entries.push_back({1, dir / "site.ftp/access.log", "/logs/access.log", "-rw-r--r-- 1 u g 10 May 17 10:00 access.log"});
    list.entries.push_back({0, dir / "site.ftp/acce0000.log", "/old/access.log", "-rw-r--r-- 1 u g 20 May 17 10:00 access.log"});
    ASSERT_EQ(WriteFtpDownloadList((dir / "site.dir").c_str(), list), 0);
    std::string text = qvtest::ReadFile(dir / "site.dir");
    // The division binds tighter than the plus, so the rest of this literal, line ends and remote
    // path included, is joined to the folder as one string. The layout pinned is the source line,
    // then local path, remote path and listing per entry, each ended by CR LF.
    EXPECT_TRUE(text.starts_with("/logs/*.log|/old/*.log\r\n" + dir / "site.ftp/access.log\r\n/logs/access.log\r\n"))
        << text;

    FtpDownloadList read;
    // Five blank entries are there beforehand, so the size of 2 below shows that reading replaces
    // the list and does not append to it.
    read.entries.resize(5);
    ASSERT_EQ(ReadFtpDownloadList((dir / "site.dir").c_str(), read), 0);
    EXPECT_EQ(read.sourceText, list.sourceText);
    ASSERT_EQ(read.entries.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // The first entry was written with the mark set to 1; it reads back as 0 because the mark
        // belongs to one run.
        EXPECT_EQ(read.entries[i].unchanged, 0);
        EXPECT_EQ(read.entries[i].localPath, list.entries[i].localPath);
        EXPECT_EQ(read.entries[i].remotePath, list.entries[i].remotePath);
        EXPECT_EQ(read.entries[i].listing, list.entries[i].listing);
    }
}

TEST(FtpDownloadList, ALastRecordCutShortReadsAsOneEntryLess) {
    qvtest::TempDir dir;
    struct Case {
        const char* name;
        std::string text;
        size_t entries;
    };
    // An entry counts once it has a local and a non-empty remote path. With "l2" alone the second
    // record is dropped, with "l2" and "r2" it stays even though its listing line is absent. Bare
    // LF line ends read like CR LF.
    for (const Case& c : {Case{"whole", "src\r\nl1\r\nr1\r\nx1\r\nl2\r\nr2\r\nx2\r\n", 2},
                          Case{"local path only", "src\r\nl1\r\nr1\r\nx1\r\nl2\r\n", 1},
                          Case{"no listing line", "src\nl1\nr1\nx1\nl2\nr2", 2},
                          Case{"empty remote path", "src\r\nl1\r\n\r\nx1\r\n", 0},
                          Case{"source only", "src", 0}, Case{"empty", "", 0}}) {
        SCOPED_TRACE(c.name);
        qvtest::WriteFile(dir / "x.dir", c.text);
        FtpDownloadList list;
        ReadFtpDownloadList((dir / "x.dir").c_str(), list);
        EXPECT_EQ(list.entries.size(), c.entries);
    }
    FtpDownloadList list;
    list.sourceText = "stale";
    // A file that cannot be read still empties the list, so nothing stale from an earlier use
    // survives.
    ReadFtpDownloadList((dir / "missing.dir").c_str(), list);
    EXPECT_EQ(list.sourceText, "");
    EXPECT_TRUE(list.entries.empty());
}

TEST(FtpDownloadList, OverlongFieldsAreCutToTheirWidths) {
    qvtest::TempDir dir;
    // Each field is longer than its width. The rest of a cut line must be skipped: if the 141
    // characters left of the 400 ran on into the next field, the local path would be 141 long and
    // not 259.
    qvtest::WriteFile(dir / "x.dir", std::string(400, 's') + "\r\n" + std::string(300, 'l') + "\r\n" +
                                         std::string(300, 'r') + "\r\n" + std::string(200, 'x') + "\r\n");
    FtpDownloadList list;
    ReadFtpDownloadList((dir / "x.dir").c_str(), list);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.sourceText.size(), 259u);
    EXPECT_EQ(list.entries[0].localPath.size(), 259u);
    EXPECT_EQ(list.entries[0].remotePath.size(), 259u);
    EXPECT_EQ(list.entries[0].listing.size(), 99u);
}

TEST(FtpDownloadList, LiesInFolderTakesOnlyFilesDirectlyInside) {
    struct Case {
        const char* path;
        bool inside;
    };
    // Both kinds of slash separate, and doubled separators and "." change nothing. A ".." leads
    // out of the folder, a further folder level is too deep, and the folder's own path names no
    // file in it.
    for (const Case& c : {Case{"/d/site.ftp/a.log", true}, Case{"/d/site.ftp//a.log", true},
                          Case{"\\d\\site.ftp\\a.log", true}, Case{"/d/site.ftp/./a.log", true},
                          Case{"/d/site.ftp/sub/a.log", false}, Case{"/d/site.ftp/../a.log", false},
                          Case{"/d/site.ftp/../other.ftp/a.log", false}, Case{"/d/site.ftp", false},
                          Case{"/d/site.ftp/", false}, Case{"a.log", false}, Case{"", false}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LiesInFolder("/d/site.ftp", c.path), c.inside);
    }
    // The extension is replaced in the last path component; the dot in "/d.x" belongs to a folder
    // and must not be taken for one.
    EXPECT_EQ(MirrorFolderOfList("/d/site.dir"), "/d/site.ftp");
    EXPECT_EQ(MirrorFolderOfList("/d.x/site"), "/d.x/site.ftp");
}

TEST(DeleteFtpDownloadList, DeletesTheListItsMirrorCopiesAndTheEmptyMirror) {
    qvtest::TempDir dir;
    std::filesystem::create_directories(dir / "site.ftp");
    qvtest::WriteFile(dir / "site.ftp/a.log", "a");
    qvtest::WriteFile(dir / "site.ftp/b.log", "b");
    // The second local path is spelled with a backslash, so b.log goes only if the separators are
    // treated alike when the file is deleted.
    qvtest::WriteFile(dir / "site.dir",
                      "ftp://host/logs\r\n" + dir / "site.ftp/a.log" + "\r\n/logs/a.log\r\n-rw a\r\n" +
                          dir.path() + "site.ftp\\b.log\r\n/logs/b.log\r\n-rw b\r\n");
    EXPECT_EQ(DeleteFtpDownloadList((dir / "site.dir").c_str()), 0);
    EXPECT_FALSE(qvtest::FileExists(dir / "site.ftp/a.log"));
    EXPECT_FALSE(qvtest::FileExists(dir / "site.ftp/b.log"));
    EXPECT_FALSE(qvtest::FileExists(dir / "site.dir"));
    // The folder can go because both of its files were listed; one unlisted file would keep it, as
    // the next test shows.
    EXPECT_FALSE(qvtest::FileExists(dir / "site.ftp"));
}

TEST(DeleteFtpDownloadList, LeavesFilesOutsideItsMirrorFolder) {
    qvtest::TempDir dir;
    std::filesystem::create_directories(dir / "site.ftp");
    std::filesystem::create_directories(dir / "other.ftp");
    qvtest::WriteFile(dir / "keep.txt", "k");
    qvtest::WriteFile(dir / "other.ftp/x.log", "x");
    qvtest::WriteFile(dir / "site.ftp/extra.log", "e");  // not listed: stays, and so does the folder
    // The second path begins with the mirror's own path but leaves it again through "..", so
    // comparing beginnings alone would delete x.log in the other mirror.
    qvtest::WriteFile(dir / "site.dir", "src\r\n" + dir / "keep.txt" + "\r\nr\r\nl\r\n" + dir /
                                            "site.ftp/../other.ftp/x.log" + "\r\nr\r\nl\r\n");
    DeleteFtpDownloadList((dir / "site.dir").c_str());
    EXPECT_TRUE(qvtest::FileExists(dir / "keep.txt"));
    EXPECT_TRUE(qvtest::FileExists(dir / "other.ftp/x.log"));
    EXPECT_TRUE(qvtest::FileExists(dir / "site.ftp/extra.log"));
    EXPECT_FALSE(qvtest::FileExists(dir / "site.dir"));
}

TEST(DeleteFtpDownloadList, MissingListDeletesNothing) {
    qvtest::TempDir dir;
    std::filesystem::create_directories(dir / "site.ftp");
    // Without a list nothing says which copies belong to it, so even an empty mirror folder stays.
    // A missing list and a null path both count as success.
    EXPECT_EQ(DeleteFtpDownloadList((dir / "site.dir").c_str()), 0);
    EXPECT_TRUE(qvtest::FileExists(dir / "site.ftp"));
    EXPECT_EQ(DeleteFtpDownloadList(nullptr), 0);
}

}  // namespace
ZAN_NAMESPACE_END
