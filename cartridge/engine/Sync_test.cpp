#include "cartridge/engine/Sync.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

TEST(SyncMutex, NamedMutexHeldByAnotherProcessTimesOutUntilReleased) {
    qvtest::TempDir dir;
    qv::sync::SetLockFolder(dir / "run");
    const char* name = "Quorvane!Monitoring&Alerting!Audio!Queue!Access";
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SyncMutex mutex(false, name);
        char byte = mutex.Wait(qv::sync::kInfinite) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(go[0], &byte, 1);
        mutex.Release();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    SyncMutex mutex(false, name);
    EXPECT_EQ(mutex.GetLastError(), 0);
    EXPECT_NE(mutex.GetHandle(), nullptr);
    EXPECT_EQ(mutex.Wait(1000), 258u);  // time-out
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    EXPECT_EQ(mutex.Wait(10000), 0u);
    EXPECT_TRUE(mutex.Release());
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    qv::sync::SetLockFolder("");
}

TEST(SyncMutex, UnnamedMutexAndCriticalSection) {
    SyncMutex mutex;
    EXPECT_EQ(mutex.Wait(0), 0u);
    std::thread([&] { EXPECT_EQ(mutex.Wait(10), 258u); }).join();
    EXPECT_TRUE(mutex.Release());
    EXPECT_FALSE(mutex.Release());
    mutex.Close();
    EXPECT_EQ(mutex.GetHandle(), nullptr);
    EXPECT_EQ(mutex.Wait(0), 0xFFFFFFFFu);

    CritSecLock lock;
    lock.Enter();
    lock.Enter();  // the holder takes it again
    lock.Leave();
    lock.Leave();
}

}  // namespace
