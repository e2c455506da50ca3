/*
 * Checks the /proc line parser on a fixed text and the whole reading on the running machine, where
 * only "greater than zero" can be expected.
 */
#include "platform/memstatus/MemoryStatus.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryStatus, KilobyteFieldsOfAProcText) {
    // SwapTotalX stands before SwapTotal so that a mere prefix match would return 9 kB.
    const char* text =
        "MemTotal:       16314064 kB\n"
        "SwapTotalX:          9 kB\n"
        "SwapTotal:       2097148 kB\n"
        "Broken:   x kB\n"
        "VmPeak:\t  123 kB";
    EXPECT_EQ(ProcKilobyteField(text, "MemTotal"), 16314064ull * 1024);
    EXPECT_EQ(ProcKilobyteField(text, "SwapTotal"), 2097148ull * 1024);  // not the longer key before it
    EXPECT_EQ(ProcKilobyteField(text, "VmPeak"), 123ull * 1024);        // last line without a line feed
    EXPECT_EQ(ProcKilobyteField(text, "Broken"), 0u);
    EXPECT_EQ(ProcKilobyteField(text, "Missing"), 0u);
    EXPECT_EQ(ProcKilobyteField("", "MemTotal"), 0u);
}

// Needs a working sysinfo and a mounted /proc.
TEST(MemoryStatus, TheMachineAndThisProcessHaveMemory) {
    MemoryStatus status = ReadMemoryStatus();
    EXPECT_GT(status.physicalBytes, 0u);
    EXPECT_GT(status.processVirtualBytes, 0u);
}

}  // namespace
