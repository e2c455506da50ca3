/*
 * Tests the socket exchange of monitor records from both ends: the byte layout, the server's start
 * and stop, and how it treats peers that ask properly, misbehave or run as another user. The
 * fixture makes three profiles and marks this process as the monitoring one; a test fills the
 * status list only when it needs records, so the others expect a count of 0. The server runs on a
 * thread of the test process, while tests that need a second process fork one and judge it by its
 * exit code or by text sent through a pipe.
 */
#include "cartridge/engine/MonitorDataExchange.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"

namespace {

class MonitorDataExchange : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        // Written before Attach, so that the cartridge has three profiles for Records() to walk.
        for (int i = 0; i < 3; ++i)
            qvtest::WriteFile(Dat("lert000" + std::to_string(i) + ".amp"),
                              "[Profile]\r\nDescription=device " + std::to_string(i) +
                                  "\r\n[Monitor]\r\nMonitorType=PING\r\nHostName=10.0.0." + std::to_string(i) +
                                  "\r\nPollTime=30\r\nPollTimeUnit=0\r\nFailTime=60\r\nFailTimeUnit=0\r\n");
        Attach();
        qvm::TheCartridge()->IsMonitorProcess = true;
    }
    void TearDown() override {
        // Also runs after tests that stopped the server themselves or never started it, and comes
        // before the base class takes down the cartridge the server reads from.
        qvm::StopMonitorDataServer();
        CartridgeTest::TearDown();
    }
    // Gives each profile one record, in profile order, with values that tell them apart: i = 1
    // becomes "Down" with display state 2 and time 1700000001, the others "Up" with 0.
    void Records() {
        qvm::AlertCartridge* c = qvm::TheCartridge();
        for (size_t i = 0; i < c->Profiles.size(); ++i) {
            auto record = c->StatusList.New(c->Profiles[i]);
            std::lock_guard<std::mutex> fields(record->Lock);
            record->Host = c->Profiles[i]->GetSettings()->GetHostName();
            record->StateSinceTime = 1700000000 + static_cast<int32_t>(i);
            record->SetStatus(i == 1 ? "Down" : "Up", i == 1 ? 2 : 0);
        }
    }
    // A raw connection to the server.
    int Connect() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, qvm::MonitorDataSocketPath().c_str());
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }
};

TEST(MonitorDataRecordForm, IsLittleEndianAtTheRecordsOffsetsAndTextsEndWithinTheirField) {
    qvm::MonitorDataRecord r{};
    std::strcpy(r.Host, "h");
    r.LastResult = 1;
    r.Disabled = 0;
    // Four different bytes, so a wrong byte order shows: little-endian puts 04 03 02 01 at offsets
    // 264 to 267.
    r.DisplayState = 0x01020304;
    std::strcpy(r.Description, "d");
    std::strcpy(r.TypeName, "PING");
    // A negative value checks the sign too: -2 is FE FF FF FF at offsets 780 to 783, and must come
    // back as -2.
    r.StateSinceTime = -2;
    std::strcpy(r.StatusText, "Up");
    unsigned char bytes[1040];
    qvm::EncodeMonitorDataRecord(r, bytes);
    EXPECT_EQ(bytes[0], 'h');
    EXPECT_EQ(bytes[256], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 264), 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(bytes[268], 'd');
    EXPECT_EQ(bytes[524], 'P');
    EXPECT_EQ(bytes[780], 0xFE);
    EXPECT_EQ(bytes[783], 0xFF);
    EXPECT_EQ(bytes[784], 'U');
    // Fills the whole 256-byte status field, leaving no terminator. The decoder has to give up the
    // last byte for one, hence the 255 characters expected below.
    std::memset(bytes + 784, 'x', 256);  // a text without its end
    qvm::MonitorDataRecord back{};
    qvm::DecodeMonitorDataRecord(bytes, &back);
    EXPECT_EQ(back.DisplayState, 0x01020304);
    EXPECT_EQ(back.StateSinceTime, -2);
    EXPECT_STREQ(back.TypeName, "PING");
    EXPECT_EQ(std::string(back.StatusText), std::string(255, 'x'));
}

TEST_F(MonitorDataExchange, WithoutAServerTheAnswerIsMinusOne) {
    qvm::MonitorDataRecord* data = nullptr;
    EXPECT_EQ(qvm::FetchMonitorData(qvm::MonitorDataSocketPath(), &data), -1);
    // 200 characters do not fit in sun_path (108 bytes on Linux), so this path must fail cleanly
    // instead of being cut short or overrunning the address.
    EXPECT_EQ(qvm::FetchMonitorData(std::string(200, 'x'), &data), -1);
    EXPECT_EQ(data, nullptr);
}

TEST_F(MonitorDataExchange, AServerWithoutRecordsAnswersZeroAndLeavesThePointer) {
    ASSERT_TRUE(qvm::StartMonitorDataServer());
    struct stat st;
    ASSERT_EQ(::stat(qvm::MonitorDataSocketPath().c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    qvm::MonitorDataRecord* data = nullptr;
    EXPECT_EQ(qvm::FetchMonitorData(qvm::MonitorDataSocketPath(), &data), 0);
    EXPECT_EQ(data, nullptr);
    qvm::StopMonitorDataServer();
    EXPECT_NE(::stat(qvm::MonitorDataSocketPath().c_str(), &st), 0);  // the socket went with it
}

// A process that finds the socket (quorvane monitor status run as the monitor
// starts) is answered, never refused as if no monitoring process ran; and
// the socket's own name is the only one the server leaves in the folder.
TEST_F(MonitorDataExchange, TheSocketAnswersAsSoonAsItIsThere) {
    const std::string path = qvm::MonitorDataSocketPath();
    // Repeated because the gap between the name appearing and the server accepting is a matter of
    // timing; one round could miss it.
    for (int round = 0; round < 50; ++round) {
        std::thread server([] { EXPECT_TRUE(qvm::StartMonitorDataServer()); });
        // Polls without sleeping, so that the fetch comes as soon after the name appears as
        // possible.
        while (::access(path.c_str(), F_OK) != 0) {
        }
        qvm::MonitorDataRecord* data = nullptr;
        EXPECT_EQ(qvm::FetchMonitorData(path, &data), 0) << "round " << round;
        server.join();
        qvm::StopMonitorDataServer();
    }
    ASSERT_TRUE(qvm::StartMonitorDataServer());
    const std::string name = path.substr(path.rfind('/') + 1);
    DIR* folder = ::opendir(path.substr(0, path.rfind('/')).c_str());
    ASSERT_NE(folder, nullptr);
    int sockets = 0;
    // Compares only the start of the name, so a leftover made of the socket's name plus a suffix
    // would be counted as well.
    while (const dirent* entry = ::readdir(folder))
        if (std::strncmp(entry->d_name, name.c_str(), name.size()) == 0) ++sockets;
    ::closedir(folder);
    EXPECT_EQ(sockets, 1);
}

TEST_F(MonitorDataExchange, AnotherProcessGetsTheRecordsInListOrder) {
    Records();
    ASSERT_TRUE(qvm::StartMonitorDataServer());
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The child inherits the records but not the server thread, as fork copies only the calling
    // thread; the answer has to come from the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Not the monitoring process: asks over the socket.
        qvm::TheCartridge()->IsMonitorProcess = false;
        qvm::MonitorDataRecord* data = nullptr;
        int count = qvm::GetMonitorData(&data);
        std::string answer = std::to_string(count);
        for (int i = 0; i < count; ++i)
            answer += std::string("|") + data[i].Description + "," + data[i].Host + "," + data[i].StatusText + "," +
                      std::to_string(data[i].DisplayState) + "," + std::to_string(data[i].StateSinceTime);
        // The child leaves through _exit, so it never runs the fixture's teardown or the remaining
        // tests.
        if (::write(pipeFds[1], answer.data(), answer.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[512];
    // Reaches end of file only because the parent closed its own write end above and the child's
    // closes when it exits.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(answer,
              "3|device 0,10.0.0.0,Up,0,1700000000|device 1,10.0.0.1,Down,2,1700000001|"
              "device 2,10.0.0.2,Up,0,1700000002");
}

TEST_F(MonitorDataExchange, APeerThatSaysTooMuchOrLeavesEarlyIsDroppedAndTheNextIsServed) {
    Records();
    ASSERT_TRUE(qvm::StartMonitorDataServer());
    // More than its byte: the server closes without an answer.
    int fd = Connect();
    ASSERT_EQ(::send(fd, "ab", 2, 0), 2);
    char reply[8];
    // 0 means the server closed the connection without sending even the four count bytes.
    EXPECT_EQ(::recv(fd, reply, sizeof reply, 0), 0);
    ::close(fd);
    // Gone before the answer.
    fd = Connect();
    // Writing to a closed peer raises SIGPIPE by default, which would end this whole process,
    // since the server is one of its threads.
    ASSERT_EQ(::send(fd, "a", 1, 0), 1);
    ::close(fd);
    // Connected and silent, then gone.
    fd = Connect();
    ::close(fd);
    qvm::MonitorDataRecord* data = nullptr;
    // A full count of 3 shows that none of the three dropped connections stopped the server.
    ASSERT_EQ(qvm::FetchMonitorData(qvm::MonitorDataSocketPath(), &data), 3);
    EXPECT_STREQ(data[2].Description, "device 2");
    qvm::FreeMonitorData(data);
}

TEST_F(MonitorDataExchange, AnotherUserCannotAsk) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to become another user";
    Records();
    ASSERT_TRUE(qvm::StartMonitorDataServer());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit code 3 keeps a failed switch apart from an answered request, which gives 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        qvm::MonitorDataRecord* data = nullptr;
        ::_exit(qvm::FetchMonitorData(qvm::MonitorDataSocketPath(), &data) == -1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(MonitorDataExchange, ASecondServerOfTheSameSuiteDoesNotStart) {
    // The pipe holds the child back until the parent serves. The child must be forked before that:
    // forked later, it would inherit the state of a running server and not count as a separate
    // starter.
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another process of the suite, started after the first server.
        char byte;
        if (::read(started[0], &byte, 1) != 1) ::_exit(2);
        ::_exit(qvm::StartMonitorDataServer() ? 1 : 0);
    }
    ASSERT_TRUE(qvm::StartMonitorDataServer());
    ASSERT_EQ(::write(started[1], "x", 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(started[0]);
    ::close(started[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The first one still serves.
    qvm::MonitorDataRecord* data = nullptr;
    // 0 is the empty list's count; -1 here would mean the child's attempt had taken away the first
    // server's socket.
    EXPECT_EQ(qvm::FetchMonitorData(qvm::MonitorDataSocketPath(), &data), 0);
}

}  // namespace
