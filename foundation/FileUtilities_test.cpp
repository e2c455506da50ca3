/*
 * Runs the helpers on real files and folders, mostly inside a temporary folder made for the test,
 * and compares their answers with what the system reports. The ReadFileChecked tests replace the
 * engine's error display with one that stores title and message in two globals, so a test can tell
 * whether the user would have seen anything. Where a failure is expected, errno is checked
 * straight after the call, before other calls can change it.
 */
#include "foundation/FileUtilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/Engine.h"
#include "foundation/UtilityHooks.h"
#include "tests/support/TempDir.h"

namespace zan {
namespace {

// Uses plain stat without ResolvePath, so the case-blind lookup of the helpers cannot hide a
// folder made under the wrong spelling.
bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(CreateDirectoryTree, CreatesEveryMissingFolder) {
    qvtest::TempDir dir;
    // The first folder is there already, so the walk has to pass over it and make only the two
    // below.
    ASSERT_EQ(0, ::mkdir((dir / "a").c_str(), 0755));
    // Backslashes separate as well as slashes.
    std::string path = dir / "a\\b\\c";
    EXPECT_EQ(1, CreateDirectoryTree(path.c_str()));
    EXPECT_TRUE(IsFolder(dir / "a/b"));
    EXPECT_TRUE(IsFolder(dir / "a/b/c"));
    // Existing: nothing to do; a trailing separator is no extra folder.
    EXPECT_EQ(1, CreateDirectoryTree(path.c_str()));
    EXPECT_EQ(1, CreateDirectoryTree((dir / "a/b/d/").c_str()));
    EXPECT_TRUE(IsFolder(dir / "a/b/d"));
}

TEST(CreateDirectoryTree, UsesAFolderWhoseNameDiffersInCase) {
    qvtest::TempDir dir;
    ASSERT_EQ(0, ::mkdir((dir / "Logs").c_str(), 0755));
    // The path as a whole is missing, but its first folder resolves to "Logs", and "2040" is made
    // in there.
    EXPECT_EQ(1, CreateDirectoryTree((dir / "LOGS/2040").c_str()));
    EXPECT_TRUE(IsFolder(dir / "Logs/2040"));
    // No second folder in the other spelling may appear beside it.
    EXPECT_FALSE(IsFolder(dir / "LOGS"));
}

TEST(CreateDirectoryTree, FailsWhereAFolderCannotBeMade) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "file", "x");
    // The walk stops at "file": mkdir fails because the name is taken, and the folder test then
    // answers 0, so the names below it are never tried.
    EXPECT_EQ(0, CreateDirectoryTree((dir / "file/sub/deeper").c_str()));
    EXPECT_EQ(0, CreateDirectoryTree(""));
    EXPECT_EQ(0, CreateDirectoryTree(nullptr));
}

TEST(IsDirectoryPath, FoldersWithAndWithoutTrailingSeparator) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "file", "x");
    EXPECT_EQ(1, IsDirectoryPath(dir.path().c_str()));
    // The temporary folder's path ends with a separator, which is cut off here to get the bare
    // form.
    std::string noSlash = dir.path().substr(0, dir.path().size() - 1);
    EXPECT_EQ(1, IsDirectoryPath(noSlash.c_str()));
    EXPECT_EQ(1, IsDirectoryPath((noSlash + "\\").c_str()));
    EXPECT_EQ(0, IsDirectoryPath((dir / "file").c_str()));
    // Fails on both tries, with the separator and without it.
    EXPECT_EQ(0, IsDirectoryPath((dir / "missing/").c_str()));
    EXPECT_EQ(0, IsDirectoryPath(""));
}

// Filled by the display function below, which captures nothing and so cannot store into the
// fixture.
std::string g_title, g_message;

class ReadFileCheckedTest : public ::testing::Test {
protected:
    ReadFileCheckedTest() : current_(engine_) {}
    void SetUp() override {
        // Globals outlive a test, so text left by an earlier one has to go before the next starts.
        g_title.clear();
        g_message.clear();
        engine_.Utilities().displayError = [](const char* title, const char* message) {
            g_title = title;
            g_message = message;
        };
    }

    qvtest::TempDir dir;
    // Declared before current_, which is built from it, and therefore also destroyed after it.
    Engine engine_;
    ScopedEngine current_;
};

TEST_F(ReadFileCheckedTest, ReadsWholeCountsAndShortCountsAtTheEnd) {
    qvtest::WriteFile(dir / "log", "0123456789");
    int fd = ::open((dir / "log").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buffer[16] = {};
    uint32_t got = 0;
    EXPECT_EQ(1, ReadFileChecked(fd, buffer, 4, &got));
    EXPECT_EQ(4u, got);
    EXPECT_EQ("0123", std::string(buffer, 4));
    // Only 6 of the 10 bytes are left after the first read. A short count at the end of the file
    // is a success.
    EXPECT_EQ(1, ReadFileChecked(fd, buffer, 16, &got));
    EXPECT_EQ(6u, got);
    // The position is at the end by now, so getting "78" shows that the offset is used instead of
    // it.
    int64_t offset = 7;
    EXPECT_EQ(1, ReadFileChecked(fd, buffer, 2, &got, &offset));
    EXPECT_EQ("78", std::string(buffer, 2));
    ::close(fd);
    EXPECT_EQ("", g_message);
}

TEST_F(ReadFileCheckedTest, AFailedReadIsShownAndReturned) {
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);  // reading a folder fails
    ASSERT_GE(fd, 0);
    char buffer[8];
    // Has to be overwritten even though the read fails: no byte arrived, so 0 is expected.
    uint32_t got = 99;
    EXPECT_EQ(0, ReadFileChecked(fd, buffer, sizeof buffer, &got));
    EXPECT_EQ(EISDIR, errno);
    EXPECT_EQ(0u, got);
    EXPECT_EQ("Quorvane", g_title);
    char expected[128];
    // The descriptor is printed with eight digits and the error number with as few as it needs.
    std::snprintf(expected, sizeof expected, "Error [Is a directory (0x%x)] reading from file handle %.8X.", EISDIR,
                  static_cast<unsigned>(fd));
    EXPECT_EQ(expected, g_message);
    ::close(fd);
}

TEST(SeekAndSize, SixtyFourBitPositionsAndCheckedSizes) {
    qvtest::TempDir dir;
    int fd = ::open((dir / "big").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 5368709120 bytes, more than 32 bits can hold, so a size or position cut to 32 bits would
    // show.
    const int64_t fiveGiB = 5LL << 30;
    ASSERT_EQ(0, ::ftruncate(fd, fiveGiB));  // sparse: no disk space used
    EXPECT_EQ(fiveGiB, GetFileSize64(fd));
    EXPECT_EQ(fiveGiB - 10, SeekFile64(fd, -10, 2));
    // Counts from where the previous seek ended: 10 before the end plus 6 is 4 before the end. The
    // order of these calls matters.
    EXPECT_EQ(fiveGiB - 4, SeekFile64(fd, 6, 1));
    EXPECT_EQ(100, SeekFile64(fd, 100, 0));
    // Two different refusals: lseek itself rejects a position before the start, while method 7
    // never gets that far.
    EXPECT_EQ(-1, SeekFile64(fd, -1, 0));
    EXPECT_EQ(-1, SeekFile64(fd, 0, 7));
    ::close(fd);

    // A size that cannot be had is an error, not a number.
    EXPECT_EQ(-1, GetFileSize64(fd));
    // The closed descriptor is still a positive number, so this error comes from fstat; the -1
    // below is caught by the function's own check.
    EXPECT_EQ(EBADF, errno);
    EXPECT_EQ(-1, GetFileSize64(-1));
}

TEST(GetSystemErrorText, TextAndNumberOrEmpty) {
    char buffer[512];
    errno = ENOENT;
    EXPECT_STREQ("No such file or directory (0x2)", GetSystemErrorText(buffer, sizeof buffer));
    EXPECT_EQ(ENOENT, errno);
    // 25 characters of text need 39 bytes.
    char small[20] = "junk";
    // The old content must be gone too, not just left without an error text.
    EXPECT_STREQ("", GetSystemErrorText(small, sizeof small));
    char exact[39];
    EXPECT_STREQ("No such file or directory (0x2)", GetSystemErrorText(exact, sizeof exact));
    // With 38 bytes the answer is empty although this text and its terminator fill only 32,
    // because room for an eight-digit number is required.
    EXPECT_STREQ("", GetSystemErrorText(exact, sizeof exact - 1));
    errno = 123456;  // no text for it
    EXPECT_STREQ("", GetSystemErrorText(buffer, sizeof buffer));
    errno = EACCES;
    EXPECT_EQ("Permission denied (0xd)", SystemErrorText());
    EXPECT_EQ(EACCES, errno);
    EXPECT_EQ(nullptr, GetSystemErrorText(nullptr, 0));
}

TEST(GetFileNamePart, AfterTheLastSeparatorOrColon) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:name.txt", "name.txt"}, {"dir/name.txt", "name.txt"}, {"C:\\logs\\a.log", "a.log"},
        {"name.txt", "name.txt"},   {"/var/log/", ""},
    };
    char out[64];
    for (const Case& c : cases) {
        GetFileNamePart(c.path, out, sizeof out);
        EXPECT_STREQ(c.expected, out) << c.path;
    }
    // Five bytes hold four characters and the terminator.
    GetFileNamePart("/a/longname", out, 5);
    EXPECT_STREQ("long", out);
}

TEST(MemoryHelpers, ZeroAllocAndFrees) {
    auto* block = static_cast<unsigned char*>(ZeroAlloc(64));
    ASSERT_NE(nullptr, block);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(0, block[i]);
    FreeIfNotNull(block);
    FreeIfNotNull(nullptr);

    // The slots start as null and the middle one stays so, which makes the later free meet a gap
    // in the array.
    auto** texts = static_cast<char**>(ZeroAlloc(3 * sizeof(char*)));
    texts[0] = strdup("a");
    texts[2] = strdup("c");
    // The array has to survive this call, since the next line still reads from it.
    FreeStringArray(texts, 0);  // a count of 0 frees nothing
    EXPECT_STREQ("a", texts[0]);
    FreeStringArray(texts, 3);
    FreeStringArray(nullptr, 3);
}

}  // namespace
}  // namespace zan
