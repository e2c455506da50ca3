#include "platform/scheduler/Scheduler.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

TEST(Scheduler, DeletesTheScheduleFilesThatNameTheProfile) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "ALERT0.AMS", "[Main]\r\nAssociatedProfileFilename=" + dir.path() + "LERT0001.AMP\r\n");
    qvtest::WriteFile(dir / "alert1.ams", "[main]\r\nassociatedprofilefilename=" + dir.path() + "lert0001.amp\r\n");
    qvtest::WriteFile(dir / "ALERT2.AMS", "[Main]\r\nAssociatedProfileFilename=" + dir.path() + "lert0002.amp\r\n");
    qvtest::WriteFile(dir / "ALERT3.AMS", "[Main]\r\nStartTime=0\r\n");
    qvtest::WriteFile(dir / "lert0001.amp", "");
    EXPECT_EQ(QVSCHED_DeleteScheduledEventsGivenProfile(4, (dir / "lert0001.amp").c_str()), 2);
    EXPECT_FALSE(qvtest::FileExists(dir / "ALERT0.AMS"));
    EXPECT_FALSE(qvtest::FileExists(dir / "alert1.ams"));
    EXPECT_TRUE(qvtest::FileExists(dir / "ALERT2.AMS"));
    EXPECT_TRUE(qvtest::FileExists(dir / "ALERT3.AMS"));
    EXPECT_EQ(QVSCHED_DeleteScheduledEventsGivenProfile(4, nullptr), 0);
    EXPECT_EQ(QVSCHED_DeleteScheduledEventsGivenProfile(4, (dir / "missing/lert0001.amp").c_str()), 0);
}

}  // namespace
