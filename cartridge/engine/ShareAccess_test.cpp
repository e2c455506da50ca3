// The Disk Space, File, Log File and network-server monitors on a share of
// a private smbd (tests/support/SambaServer), and the refusals that happen
// before any connection.
#include "cartridge/engine/ShareAccess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cartridge/engine/LogFileProbe.h"
#include "cartridge/engine/MonitorPass.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/ProbeDispatch.h"
#include "platform/smb/SmbClient.h"
#include "tests/support/Ci.h"
#include "tests/support/SambaServer.h"
#include "tests/support/TempDir.h"

namespace {
namespace share_access_test {

using namespace qvm;
using qvtest::SambaServer;

struct Poll {
    int result;
    std::string message;
};

// A TCP listener that only counts who tried to connect.
class Listener {
public:
    Listener() {
        // Non-blocking, so that Knocked returns at once when nobody has connected.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in address is 0, so the system picks a free one and getsockname reads it back.
        // port_ stays 0 if a step fails.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    int port() const { return port_; }
    // The system completes connections into the listen queue by itself, so a knock made during a
    // poll is still found afterwards. Each call takes one connection out of the queue.
    bool Knocked() const {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return false;
        ::close(client);
        return true;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

class ShareTest : public ::testing::Test {
protected:
    // One server runs for the whole suite, so files stay in its folder from test to test; the
    // tests keep apart by using different file names.
    static void SetUpTestSuite() { server = new SambaServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!qv::smb::SmbAvailable()) QVTEST_SKIP_OUTSIDE_CI(qv::smb::LoadError());
        if (!server->ok()) QVTEST_SKIP_OUTSIDE_CI(server->error());
        // The hook holds this fixture's address, so TearDown has to remove it before the fixture
        // goes away.
        SetAlertsForTesting([this](MonitorStatus& r, int, const char*) { events_.push_back(r.EventMessage); });
    }
    void TearDown() override { SetAlertsForTesting(nullptr); }

    // Baseline and Record point into the fixture, so what one poll stores is there for the next
    // one, even through a new target. A test that needs a fresh start assigns an empty
    // FileBaseline.
    ProbeTarget Target(int32_t type, const std::string& host, int32_t port = 0) {
        ProbeTarget target;
        target.Type = type;
        target.Host = host;
        target.Port = port;
        target.UserName = SambaServer::kUser;
        target.Password = SambaServer::kPassword;
        target.MaxConnectMs = 10000;
        target.Baseline = &baseline_;
        target.Record = &record_;
        return target;
    }
    static Poll Run(const ProbeTarget& target) {
        char message[64] = "0 OK";
        const int result = RunProbe(target, message, sizeof message);
        return {result, message};
    }
    // The server's own path of a shared file: tests change the file here while the probe sees it
    // through SMB.
    std::string Local(const std::string& name) const { return server->shareFolder() + name; }

    static SambaServer* server;
    FileBaseline baseline_;
    MonitorStatus record_;
    std::vector<std::string> events_;
};

SambaServer* ShareTest::server = nullptr;

TEST_F(ShareTest, DiskSpaceOfAShareWithTheProfilesCredentials) {
    for (const std::string& path : {server->SharePath(), server->SharePath("\\"),
                                    "//" + server->Server() + "/" + SambaServer::kShare + "/"}) {
        SCOPED_TRACE(path);
        Poll poll = Run(Target(kDiskSpace, path, 0));
        EXPECT_EQ(poll.result, 1);
        EXPECT_EQ(poll.message, "0 OK");
        // Port carries the limit for this monitor: 0 is met and 100000000 is not. The message
        // stays "0 OK" because the share itself could be read.
        poll = Run(Target(kDiskSpace, path, 100000000));
        EXPECT_EQ(poll.result, 0);
        EXPECT_EQ(poll.message, "0 OK");
    }
    ProbeTarget wrong = Target(kDiskSpace, server->SharePath(), 0);
    wrong.Password = "not it";
    // A wrong password and a missing folder give the same message.
    EXPECT_EQ(Run(wrong).message, "3 Cannot access Disk");
    EXPECT_EQ(Run(Target(kDiskSpace, server->SharePath("\\missing-folder"), 0)).message, "3 Cannot access Disk");
    EXPECT_EQ(server->OpenConnections(), 0);
}

TEST_F(ShareTest, RefusedSharePathsNeverConnect) {
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    const std::string host = "\\\\127.0.0.1:" + std::to_string(listener.port());
    // The first two paths lack a share name; the others have a ".." after the share, in place of
    // the share, and written with forward slashes.
    for (const std::string& path : {host, host + "\\", host + "\\share\\..\\x", host + "\\..\\share\\x",
                                    host + "/share/a/../../b"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Run(Target(kDiskSpace, path, 0)).message, "3 Cannot access Disk");
        baseline_ = FileBaseline{};
        Poll file = Run(Target(kFileMonitor, path));
        EXPECT_EQ(file.result, 0);
        EXPECT_EQ(file.message, kInvalidSharePath);
        EXPECT_NE(baseline_.FileMonitorFlags & 4, 0);
        // The file poll has just set bit 4, so the log poll needs a new baseline to show that it
        // refuses the path by itself.
        baseline_ = FileBaseline{};
        Poll log = Run(Target(kLogFile, path));
        EXPECT_EQ(log.result, 0);
        EXPECT_EQ(log.message, kInvalidSharePath);
    }
    // Has to be checked before the poll below, whose connection would also count as a knock.
    EXPECT_FALSE(listener.Knocked());
    // A path that is not refused does knock (the listener speaks no SMB).
    ProbeTarget target = Target(kDiskSpace, host + "\\share", 0);
    // The listener never replies, so the poll lasts until its wait runs out; this keeps that
    // short.
    target.MaxConnectMs = 500;
    EXPECT_EQ(Run(target).result, 0);
    EXPECT_TRUE(listener.Knocked());
}

TEST_F(ShareTest, FileOnAShareIsWatchedForChanges) {
    qvtest::WriteFile(Local("watched.txt"), "first\n");
    baseline_.FileMonitorFlags = 1 | 2;
    // Makes the first poll store the file's present stamp, the 6 bytes of "first\n", instead of
    // comparing with an empty one.
    baseline_.ResetBaseline = true;
    const ProbeTarget target = Target(kFileMonitor, server->SharePath("\\watched.txt"));
    EXPECT_EQ(Run(target).result, 1);
    EXPECT_EQ(baseline_.FileSize, 6u);
    EXPECT_NE(baseline_.FileModTime, 0u);
    EXPECT_EQ(Run(target).result, 1);
    // The size goes from 6 to 12, so the change does not depend on the modification time alone.
    std::ofstream(Local("watched.txt"), std::ios::app) << "grown\n";
    EXPECT_EQ(Run(target).result, 0);
    EXPECT_EQ(baseline_.FileChanged, 1);
    EXPECT_EQ(Run(target).result, 0);  // still a change until a new baseline

    // Missing: down with bit 2, up without it; back: the baseline is retaken.
    ::unlink(Local("watched.txt").c_str());
    EXPECT_EQ(Run(target).result, 0);
    EXPECT_NE(baseline_.FileMonitorFlags & 4, 0);
    baseline_.FileMonitorFlags &= ~2;
    EXPECT_EQ(Run(target).result, 1);
    qvtest::WriteFile(Local("watched.txt"), "back again\n");
    EXPECT_EQ(Run(target).result, 1);
    EXPECT_EQ(baseline_.FileMonitorFlags & 4, 0);
    // "back again\n" has 11 bytes. The poll is up because the returned file sets a new baseline
    // and is not compared with the old one.
    EXPECT_EQ(baseline_.FileSize, 11u);
    // A folder is not a file.
    ::mkdir(Local("folder").c_str(), 0755);
    baseline_.FileMonitorFlags = 2;
    EXPECT_EQ(Run(Target(kFileMonitor, server->SharePath("\\folder"))).result, 0);
    EXPECT_EQ(server->OpenConnections(), 0);
}

TEST_F(ShareTest, LogFileOnAShareReadsOnlyWhatWasAppended) {
    std::string lines;
    // 3000 lines make 40890 bytes: 10 for the text and line end of each, and 10890 digits.
    for (int i = 0; i < 3000; ++i) lines += "old line " + std::to_string(i) + "\n";
    qvtest::WriteFile(Local("app.log"), lines);
    baseline_.FileMonitorFlags = 2;
    baseline_.ResetBaseline = true;
    const ProbeTarget target = Target(kLogFile, server->SharePath("\\app.log"));
    EXPECT_EQ(Run(target).result, 1);
    EXPECT_TRUE(events_.empty());
    // The first poll puts the read position behind the last old line, which is why none of them
    // became an event.
    EXPECT_EQ(baseline_.FileEoln, lines.size());

    // "half" has no line end yet, so it is held back and reported as one line once " done\n"
    // follows. Line ends, "\r\n" too, stay in the event text.
    std::ofstream(Local("app.log"), std::ios::app) << "new one\r\nnew two\nhalf";
    EXPECT_EQ(Run(target).result, 1);
    EXPECT_EQ(events_, (std::vector<std::string>{"new one\r\n", "new two\n"}));
    events_.clear();
    std::ofstream(Local("app.log"), std::ios::app) << " done\n";
    EXPECT_EQ(Run(target).result, 1);
    EXPECT_EQ(events_, std::vector<std::string>{"half done\n"});
    EXPECT_EQ(baseline_.FileEoln, baseline_.FileSize);

    // Gone: one down event; back small: its lines are read from the start.
    events_.clear();
    ::unlink(Local("app.log").c_str());
    EXPECT_EQ(Run(target).result, 0);
    EXPECT_EQ(events_, std::vector<std::string>{"Failed to access specified logfile."});
    events_.clear();
    // The new file has 6 bytes against the 40917 read before, so the old position cannot apply to
    // it.
    qvtest::WriteFile(Local("app.log"), "fresh\n");
    EXPECT_EQ(Run(target).result, 1);
    EXPECT_EQ(events_, (std::vector<std::string>{"Specified logfile is now accessible.", "fresh\n"}));
    EXPECT_EQ(server->OpenConnections(), 0);
}

TEST_F(ShareTest, ConnectionTestOfAServer) {
    for (int32_t type : {kWindowsSystem, kNetwareServer}) {
        // The server may be given by its bare name or with two leading backslashes.
        for (const std::string& name : {server->Server(), "\\\\" + server->Server()}) {
            SCOPED_TRACE(name);
            Poll poll = Run(Target(type, name, 1));
            EXPECT_EQ(poll.result, 1);
            EXPECT_EQ(poll.message, "0 OK");
        }
    }
    // Refused credentials: down, and no connection is left open.
    ProbeTarget wrong = Target(kWindowsSystem, server->Server(), 1);
    wrong.Password = "wrong";
    EXPECT_EQ(Run(wrong).result, 0);
    EXPECT_EQ(server->OpenConnections(), 0);
    ProbeTarget nobody = Target(kWindowsSystem, server->Server(), 1);
    // Without a user name and password the server test is down too.
    nobody.UserName.clear();
    nobody.Password.clear();
    EXPECT_EQ(Run(nobody).result, 0);
    // No server there.
    Listener closed;
    const std::string gone = "127.0.0.1:" + std::to_string(closed.port());
    ProbeTarget quick = Target(kWindowsSystem, gone, 1);
    quick.MaxConnectMs = 500;
    EXPECT_EQ(Run(quick).result, 0);
    // A share name after the server gives down, although the server itself is up.
    EXPECT_EQ(Run(Target(kWindowsSystem, "\\\\" + server->Server() + "\\share", 1)).result, 0);
    EXPECT_EQ(server->OpenConnections(), 0);
}

TEST_F(ShareTest, ThePasswordNeverShowsInMessagesOrTraces) {
    qvtest::TempDir dir;
    const std::string trace = dir / "trace.txt";
    ::setenv("QUORVANE_TRACE", trace.c_str(), 1);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    std::vector<std::string> messages;
    // A path with ".." is refused before any connection, and that refusal is what the trace has to
    // show further down.
    const std::string refused = "\\\\127.0.0.1:1\\share\\..\\x";
    // The second password is wrong on purpose, so the failed logon is covered as well; its
    // punctuation would show up a leak that is cut short at the ";".
    for (const std::string& password : {std::string(SambaServer::kPassword), std::string("Wr0ng;pa$$word")}) {
        for (int32_t type : {kDiskSpace, kFileMonitor, kLogFile, kWindowsSystem}) {
            // A missing file, a refused path, a bare server and a server without a share: with
            // four types and two passwords that makes 32 polls.
            for (const std::string& host :
                 {server->SharePath("\\nothing.txt"), refused, server->Server(), std::string("\\\\127.0.0.1")}) {
                ProbeTarget target = Target(type, host, type == kWindowsSystem ? 1 : 0);
                target.Password = password;
                target.MaxConnectMs = 2000;
                // Each poll starts afresh, so nothing an earlier one stored can change which
                // messages it writes.
                baseline_ = FileBaseline{};
                messages.push_back(Run(target).message);
            }
        }
    }
    // Both captures end before the checks, so that a failed check can print as usual.
    const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    ::unsetenv("QUORVANE_TRACE");
    std::string all = out + qvtest::ReadFile(trace);
    for (const std::string& m : messages) all += m + "\n";
    for (const std::string& e : events_) all += e + "\n";
    // Shows that the trace was really written; with an empty text the searches below would pass
    // without proving anything.
    EXPECT_NE(all.find("may not hold"), std::string::npos) << "the refusal is traced";
    // The short pieces catch a password that was shortened or only partly masked.
    for (const char* secret : {SambaServer::kPassword, "Wr0ng;pa$$word", "Sm8", "Wr0ng"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(all.find(secret), std::string::npos);
    }
}

}  // namespace share_access_test
}  // namespace
