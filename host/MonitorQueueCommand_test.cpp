/*
 * Runs the queue listing on three handmade queue files and compares its text output. The two email
 * files get fixed modification times, because the expected lines contain those times and follow
 * their order. A call without --app must end with status 2.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

void Stamp(const std::string& path, time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(MonitorQueueCommand, ListsTheWaitingFilesInDeliveryOrderWithTheirRetryCounts) {
    qvtest::TempDir suite;
    ::mkdir((suite / "qvm_alrt").c_str(), 0755);
    ::mkdir((suite / "qvm_alrt/queue").c_str(), 0755);
    const std::string mail =
        "[Email]\r\nMessage=m\r\nMessageFormat=<mt>\r\nAddress=ops@localhost; dev@localhost\r\nProfileName=p\r\n"
        "Subject=<mt>\r\nTestMode=0\r\n";
    qvtest::WriteFile(suite / "qvm_alrt/queue/lert9999.eap", mail);
    qvtest::WriteFile(suite / "qvm_alrt/queue/lert0000.eap", mail + "[EmailServer]\r\nRetryCount=2\r\n");
    // Left unstamped, so it carries the current time and comes last; with Address alone it is
    // expected to be listed as incomplete.
    qvtest::WriteFile(suite / "qvm_alrt/queue/lert0001.sap", "[SNMP]\r\nAddress=x\r\n");
    // The higher number gets the older time, so an order by name or number would fail the test.
    Stamp(suite / "qvm_alrt/queue/lert9999.eap", 1000000000);  // 2001-09-09 01:46:40 UTC
    Stamp(suite / "qvm_alrt/queue/lert0000.eap", 1000000060);

    auto result = qvtest::RunQuorvane({"monitor", "queue", "--app", suite.path()});
    ASSERT_EQ(result.status, 0) << result.err;
    // Ends before the third file's date, which differs from run to run.
    const std::string expected =
        "email  lert9999.eap  #9999  2001-09-09 01:46:40  RetryCount=0  to ops@localhost; dev@localhost\n"
        "email  lert0000.eap  #0  2001-09-09 01:47:40  RetryCount=2  to ops@localhost; dev@localhost\n"
        "snmp  lert0001.sap  #1  ";
    EXPECT_EQ(result.out.find(expected), 0u) << result.out;
    EXPECT_NE(result.out.find("RetryCount=0  incomplete (kept, skipped)\n3 queue files\n"), std::string::npos)
        << result.out;

    EXPECT_EQ(qvtest::RunQuorvane({"monitor", "queue"}).status, 2);
}

}  // namespace
