#include "cartridge/engine/DiskSpaceProbe.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <climits>
#include <string>

#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/ProbeDispatch.h"

namespace {
namespace disk_space_probe_test {

using namespace qvm;

struct Poll {
    int result;
    std::string message;
};

Poll RunDisk(const std::string& host, int32_t minimum) {
    ProbeTarget target;
    target.Type = kDiskSpace;
    target.Host = host;
    target.Port = minimum;
    char message[128] = "0 OK";
    const int result = RunProbe(target, message, sizeof message);
    return {result, message};
}

TEST(DiskSpaceProbe, ReadableSpaceIsComparedInMegabytesOf1048576) {
    const std::string dir = ::testing::TempDir();
    uint64_t freeBytes = 0;
    ASSERT_TRUE(DiskFreeBytes(dir.c_str(), &freeBytes));
    struct statvfs fs;
    ASSERT_EQ(::statvfs(dir.c_str(), &fs), 0);
    // Other writers on the same file system move the figure between the two
    // reads: the probe must read the same counter, not the same byte.
    const double statvfsBytes = static_cast<double>(fs.f_bfree) * fs.f_frsize;
    EXPECT_NEAR(static_cast<double>(freeBytes), statvfsBytes, 256.0 * 1048576);
    const int64_t megabytes = static_cast<int64_t>(freeBytes / 1048576);
    ASSERT_LT(megabytes, INT32_MAX - 1000);

    struct Case {
        int32_t minimum;
        int result;
    } cases[] = {
        {0, 1}, {-5, 1}, {1, megabytes >= 1 ? 1 : 0}, {INT32_MAX, 0}, {100000000, 0},
        // Far enough from the current figure that other writers do not move it across.
        {static_cast<int32_t>(megabytes) + 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimum);
        Poll poll = RunDisk(dir, c.minimum);
        EXPECT_EQ(poll.result, c.result);
        EXPECT_EQ(poll.message, "0 OK");
    }
    // One trailing separator is dropped; "/" itself stays the root.
    EXPECT_EQ(RunDisk(dir + "/", 0).result, 1);
    EXPECT_EQ(RunDisk("/", 0).result, 1);
}

TEST(DiskSpaceProbe, UnreadablePathIsDownWithCannotAccess) {
    // Share paths refused before any connection (no share name, "..").
    for (const char* host : {"", "/no/such/folder/anywhere", "\\\\server", "\\\\server\\..\\x", "C:\\"}) {
        SCOPED_TRACE(host);
        Poll poll = RunDisk(host, 0);
        EXPECT_EQ(poll.result, 0);
        EXPECT_EQ(poll.message, "3 Cannot access Disk");
    }
}

}  // namespace disk_space_probe_test
}  // namespace
