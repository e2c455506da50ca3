/*
 * Runs FileProbe against real files in a temporary directory and against small HTTP and FTP
 * servers, and checks both the result and what is left in the baseline. The fixture's target
 * points at the fixture's own FileBaseline, so successive polls in a test build on each other, and
 * a test starts a new case by assigning a fresh baseline or setting its flags.
 */
#include "cartridge/engine/FileProbe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "cartridge/engine/MonitorSettings.h"
#include "tests/support/Ci.h"
#include "tests/support/FtpServer.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

class FileProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_ / "watch.txt";
        target_.Type = kFileMonitor;
        target_.Host = path_;
        target_.Baseline = &baseline_;
        target_.MaxConnectMs = 5000;
        baseline_.ResetBaseline = true;
    }
    // The buffer is filled beforehand, so the comparison after the call proves that the probe
    // wrote no message.
    int Poll() {
        char message[32] = "0 OK";
        int r = FileProbe(target_, message, sizeof message);
        EXPECT_STREQ(message, "0 OK");
        return r;
    }
    qvtest::TempDir dir_;
    std::string path_;
    FileBaseline baseline_;
    ProbeTarget target_;
};

TEST_F(FileProbeTest, AChangeAgainstTheBaselineStaysDown) {
    qvtest::WriteFile(path_, "one\n");
    baseline_.FileMonitorFlags = 1 | 2;
    EXPECT_EQ(Poll(), 1);  // the baseline is taken
    EXPECT_EQ(baseline_.FileSize, 4u);
    EXPECT_GT(baseline_.FileModTime, 116444736000000000ULL);  // after 1970, in units since 1601
    EXPECT_FALSE(baseline_.ResetBaseline);
    EXPECT_EQ(Poll(), 1);
    // Appending changes the size from 4 to 6 bytes, so the change shows even if both writes fall
    // on the same timestamp.
    std::ofstream(path_, std::ios::app) << "x\n";
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(baseline_.FileChanged, 1);
    EXPECT_EQ(baseline_.FileSize, 4u);  // the baseline is not replaced
    // Still down because the 6 bytes are compared with the stored 4 again.
    EXPECT_EQ(Poll(), 0);

    // Without bit 1 a change is no alarm.
    baseline_ = FileBaseline();
    baseline_.FileMonitorFlags = 2;
    EXPECT_EQ(Poll(), 1);
    // The file grows from 6 to 11 bytes, but the comparison is skipped.
    std::ofstream(path_, std::ios::app) << "more\n";
    EXPECT_EQ(Poll(), 1);
}

TEST_F(FileProbeTest, AMissingFileIsDownOnlyWithBitTwoAndComesBackWithANewBaseline) {
    baseline_.FileMonitorFlags = 1 | 2;
    // With the reset off, the baseline taken further down can only come from the return of the
    // file, not from the fixture's first-poll setting.
    baseline_.ResetBaseline = false;
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(baseline_.FileMonitorFlags & 4, 4);
    qvtest::WriteFile(path_, "back again\n");
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(baseline_.FileMonitorFlags & 4, 0);
    // "back again\n" is 11 bytes: the size of the returned file was stored.
    EXPECT_EQ(baseline_.FileSize, 11u);
    EXPECT_EQ(Poll(), 1);

    ::unlink(path_.c_str());
    // Assigning the flags also clears bit 4 left by earlier polls.
    baseline_.FileMonitorFlags = 1;
    EXPECT_EQ(Poll(), 1);  // missing, but not an alarm without bit 2
    // In the literal each pair of backslashes is one character. The name is a well-formed share
    // path, so it must fail as unreachable; a refused path would write a message and fail the
    // check in Poll.
    target_.Host = "\\\\server\\share\\file.txt";  // shares are not reachable here
    baseline_.FileMonitorFlags = 2;
    EXPECT_EQ(Poll(), 0);
}

TEST_F(FileProbeTest, RemoteFilesAreAskedForTheirSizeAndTime) {
    qvtest::HttpServer http;
    ASSERT_TRUE(http.ok());
    http.SetText("/f.txt", "12345");
    target_.Host = http.Url("/f.txt");
    baseline_.FileMonitorFlags = 1 | 2;
    baseline_.ResetBaseline = false;
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(baseline_.FileSize, 5u);
    ASSERT_FALSE(http.Requests().empty());
    EXPECT_EQ(http.Requests().back()[0], "HEAD /f.txt HTTP/1.1");
    EXPECT_EQ(qvtest::HeaderOf(http.Requests().back(), "User-Agent"), "Quorvane Alerting and Monitoring");
    // The body grows from 5 to 6 bytes while the baseline still holds 5.
    http.AppendText("/f.txt", "6");
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(baseline_.FileChanged, 1);
    target_.Host = http.Url("/gone.txt");
    baseline_ = FileBaseline();
    EXPECT_EQ(Poll(), 0);  // 404: missing
    EXPECT_EQ(baseline_.FileMonitorFlags & 4, 4);

    qvtest::TempDir root;
    qvtest::WriteFile(root / "f.txt", "abc");
    qvtest::FtpServer ftp({root.path()});
    // The FTP checks come last, so the HTTP ones have already run if no FTP server starts.
    if (!ftp.ok()) QVTEST_SKIP_OUTSIDE_CI("no FTP server: " + ftp.error());
    target_.Host = ftp.Url("/f.txt");
    target_.UserName = ftp.options().user;
    target_.Password = ftp.options().password;
    baseline_ = FileBaseline();
    baseline_.FileMonitorFlags = 1 | 2;
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(baseline_.FileSize, 3u);
    // 3 bytes become 7, which differs from the stored size.
    std::ofstream(root / "f.txt", std::ios::app) << "defg";
    EXPECT_EQ(Poll(), 0);
    target_.Host = ftp.Url("/none.txt");
    baseline_ = FileBaseline();
    EXPECT_EQ(Poll(), 0);
}

}  // namespace
