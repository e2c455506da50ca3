/*
 * Checks path lookup and atomic writing against real files in a temporary folder, looking at what
 * is left on disk as well as at the returned values.
 */
#include "platform/fs/Path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/TempDir.h"

using qvtest::TempDir;

TEST(Path, ResolvePathFindsNamesDifferingInCase) {
    TempDir dir;
    ::mkdir((dir / "Qvm_Log").c_str(), 0755);
    qvtest::WriteFile(dir / "Qvm_Log/QVM_LOG.INI", "x");
    EXPECT_EQ(dir / "Qvm_Log/QVM_LOG.INI", qv::fs::ResolvePath(dir.path() + "qvm_log\\qvm_log.ini"));
    EXPECT_EQ(dir / "Qvm_Log/new.ini", qv::fs::ResolvePath(dir.path() + "QVM_LOG/new.ini"))
        << "a missing name keeps its spelling under the resolved folder";
    // No entry matches "none", so both components stay as given and only the separator changes.
    EXPECT_EQ(dir / "none/x.ini", qv::fs::ResolvePath(dir.path() + "none\\x.ini"));
}

TEST(Path, WriteFileAtomicReplacesWholeFile) {
    TempDir dir;
    qvtest::WriteFile(dir / "a.txt", "old contents that are longer");
    ::chmod((dir / "a.txt").c_str(), 0640);
    // The default mode is 0644, so finding 0640 afterwards shows that the mode came from the old
    // file.
    ASSERT_TRUE(qv::fs::WriteFileAtomic(dir / "a.txt", "new"));
    EXPECT_EQ("new", qvtest::ReadFile(dir / "a.txt"));
    struct stat st;
    ::stat((dir / "a.txt").c_str(), &st);
    EXPECT_EQ(0640u, st.st_mode & 0777) << "the old file's permissions are kept";
}

TEST(Path, FailedAtomicWriteReportsAndLeavesNoTemporary) {
    TempDir dir;
    ::mkdir((dir / "target").c_str(), 0755);
    qvtest::WriteFile(dir / "target/keep", "x");
    // The target is a folder, so the temporary file is written in full and it is the final rename
    // that fails.
    EXPECT_FALSE(qv::fs::WriteFileAtomic(dir / "target", "new"));
    EXPECT_EQ("x", qvtest::ReadFile(dir / "target/keep"));
    // Only "target" itself may remain; a forgotten temporary file would make the count 2.
    int entries = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(1, entries) << "the temporary file is removed";
}
