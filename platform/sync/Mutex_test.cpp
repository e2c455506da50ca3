/*
 * Checks ownership between threads, exclusion between objects of one name, and failure when the
 * lock folder cannot be made.
 */
#include "platform/sync/Mutex.h"

#include <gtest/gtest.h>
#include <thread>

#include "tests/support/TempDir.h"

namespace {

using namespace qv::sync;

// The lock folder is shared by the whole process, so it is set before a test constructs its
// mutexes and reset afterwards.
class MutexTest : public ::testing::Test {
protected:
    void SetUp() override { SetLockFolder(dir_.path() + "run"); }
    void TearDown() override { SetLockFolder(""); }
    qvtest::TempDir dir_;
};

TEST_F(MutexTest, OwnerTakesAgainAndOthersTimeOut) {
    Mutex mutex("Quorvane!Test");
    ASSERT_TRUE(mutex.ok());
    EXPECT_EQ(mutex.Wait(0), kWaitObject0);
    EXPECT_EQ(mutex.Wait(0), kWaitObject0);  // recursive for the owner
    std::thread([&] {
        EXPECT_EQ(mutex.Wait(20), kWaitTimeout);
        EXPECT_FALSE(mutex.Release());  // not the owner
    }).join();
    EXPECT_TRUE(mutex.Release());
    EXPECT_TRUE(mutex.Release());
    EXPECT_FALSE(mutex.Release());
    std::thread([&] {
        // A time-out of 0 succeeds when the mutex is free.
        EXPECT_EQ(mutex.Wait(0), kWaitObject0);
        EXPECT_TRUE(mutex.Release());
    }).join();
}

TEST_F(MutexTest, TwoObjectsOfOneNameExcludeEachOther) {
    Mutex a("shared/name"), b("shared/name");
    Mutex other("another");
    ASSERT_EQ(a.Wait(0), kWaitObject0);
    // Each object has its own owner and descriptor, so b is refused by the file lock, even in the
    // same thread.
    EXPECT_EQ(b.Wait(30), kWaitTimeout);
    EXPECT_EQ(other.Wait(0), kWaitObject0);
    EXPECT_TRUE(a.Release());
    EXPECT_EQ(b.Wait(1000), kWaitObject0);
    EXPECT_TRUE(b.Release());
    EXPECT_TRUE(other.Release());
    EXPECT_EQ(LockFilePath("shared/name"), dir_.path() + "run/shared%2Fname.lock");
}

TEST_F(MutexTest, ALockFolderThatCannotBeMadeFailsEveryWait) {
    qvtest::WriteFile(dir_ / "file", "x");
    // "file" is a plain file, so creating "sub" below it fails.
    SetLockFolder(dir_ / "file/sub");
    Mutex mutex("x");
    EXPECT_FALSE(mutex.ok());
    EXPECT_EQ(mutex.Wait(0), kWaitFailed);
    // An unnamed mutex uses no lock file, so the bad folder does not matter.
    Mutex unnamed;
    EXPECT_EQ(unnamed.Wait(0), kWaitObject0);
    EXPECT_TRUE(unnamed.Release());
}

}  // namespace
