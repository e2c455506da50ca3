/*
 * Checks the result codes and the exclusion of each lock kind, using short-lived second threads
 * where ownership matters. Ownership belongs to a thread, so a foreign Unlock or a competing
 * TryLock has to be made from another one. Those threads are joined before their results are read.
 */
#include "foundation/qvSyncLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using zan::qvSyncLock;

TEST(qvSyncLock, ReentrantKindIsFreeOnlyAfterLastUnlock) {
    qvSyncLock lock(qvSyncLock::kReentrantMutex);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, lock.Lock(nullptr));

    std::atomic<bool> taken{false};
    std::thread other([&] {
        lock.Lock(nullptr);
        taken = true;
        lock.Unlock(nullptr);
    });
    ASSERT_EQ(0, lock.Unlock(nullptr));
    ASSERT_EQ(0, lock.Unlock(nullptr));
    // Gives the other thread time to get in if the second Unlock had freed the lock too early; one
    // hold is still left here.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken) << "another thread took the lock while it was still held once";
    ASSERT_EQ(0, lock.Unlock(nullptr));
    other.join();
    EXPECT_TRUE(taken);
}

TEST(qvSyncLock, NonReentrantKindRefusesSecondLockFromHolder) {
    qvSyncLock lock(qvSyncLock::kMutex);
    int error = 99;
    ASSERT_EQ(0, lock.Lock(&error));
    EXPECT_EQ(0, error);
    EXPECT_EQ(qvSyncLock::kLockHeldByCaller, lock.Lock(&error));
    // A refusal is not a success, so the out error keeps the -2 from the start of the call.
    EXPECT_EQ(-2, error);
    ASSERT_EQ(0, lock.Unlock(nullptr));
    EXPECT_EQ(qvSyncLock::kNotHeld, lock.Unlock(nullptr)) << "one Unlock must free it";
}

TEST(qvSyncLock, UnlockOfFreeOrForeignLock) {
    for (int kind : {qvSyncLock::kMutex, qvSyncLock::kReentrantMutex}) {
        qvSyncLock lock(kind);
        EXPECT_EQ(qvSyncLock::kNotHeld, lock.Unlock(nullptr));
        ASSERT_EQ(0, lock.Lock(nullptr));
        // No lock operation answers -100, so a matching result proves that the thread stored one.
        int result = -100;
        std::thread([&] { result = lock.Unlock(nullptr); }).join();
        EXPECT_EQ(qvSyncLock::kHeldByOther, result);
        EXPECT_EQ(0, lock.Unlock(nullptr));
    }
}

TEST(qvSyncLock, UnknownKindIsNoLock) {
    qvSyncLock lock(7);
    int error = 5;
    EXPECT_EQ(0, lock.Lock(&error));
    EXPECT_EQ(0, error);
    EXPECT_EQ(0, lock.Lock(nullptr));
    EXPECT_EQ(0, lock.Unlock(nullptr));
    EXPECT_EQ(0, lock.Unlock(nullptr));
    EXPECT_EQ(0, lock.TryLock(nullptr));
}

TEST(qvSyncLock, CriticalSectionIsReentrantAndExcludesOthers) {
    qvSyncLock& lock = zan::ConfigFileLock();
    ASSERT_EQ(0, lock.Lock(nullptr));
    ASSERT_EQ(0, lock.Lock(nullptr));
    int tried = -1;
    // The holder itself would succeed, as this kind can be entered again; only another thread sees
    // kBusy.
    std::thread([&] { tried = lock.TryLock(nullptr); }).join();
    EXPECT_EQ(qvSyncLock::kBusy, tried);
    lock.Unlock(nullptr);
    lock.Unlock(nullptr);
    std::thread([&] {
        tried = lock.TryLock(nullptr);
        // The thread that took the lock must also release it, before it ends.
        if (tried == 0) lock.Unlock(nullptr);
    }).join();
    EXPECT_EQ(0, tried);
}
