/*
 * Exercises Session and File against a Samba server shared by the suite, checking results against
 * the same files seen through the local file system. Each test makes its own sessions, and several
 * count the server's open connections after those sessions are gone. Two further tests need no
 * Samba server: one blocks the library with a silent listener to test giving up the wait, the
 * other runs a child process in which the library cannot be found.
 */
#include "platform/smb/SmbClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/Ci.h"
#include "tests/support/SambaServer.h"
#include "tests/support/TempDir.h"

namespace qv::smb {
namespace {

using qvtest::SambaServer;

// One server for the whole suite (it takes a moment to start).
class SmbClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new SambaServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // Asked first, since without the library no test of the suite can say anything about the
        // server.
        if (!SmbAvailable()) QVTEST_SKIP_OUTSIDE_CI(LoadError());
        if (!server_.ok()) QVTEST_SKIP_OUTSIDE_CI(server_.error());
    }

    // Builds the path through the real parser, so these tests also depend on ParseSharePath. An
    // empty rest names the share itself.
    SharePath Path(const std::string& rest) const {
        SharePath path;
        std::string why;
        EXPECT_TRUE(ParseSharePath(server_.SharePath(rest), &path, &why)) << why;
        return path;
    }
    SharePath Server() const {
        SharePath server;
        std::string why;
        EXPECT_TRUE(ParseServerName(server_.Server(), &server, &why)) << why;
        return server;
    }
    static Credentials Good() { return {SambaServer::kUser, SambaServer::kPassword}; }

    static SambaServer* server;
    // Bound anew for each test's fixture object, which is built after SetUpTestSuite has created
    // the server; the pointer is not null by then.
    const SambaServer& server_ = *server;
};

SambaServer* SmbClientTest::server = nullptr;

TEST_F(SmbClientTest, FreeSpaceOfAShareIsThatOfItsFolder) {
    Session session(Good(), 10000);
    ASSERT_TRUE(session.ok()) << session.error();
    uint64_t freeBytes = 0;
    int error = 0;
    ASSERT_TRUE(session.FreeBytes(Path(""), &freeBytes, &error)) << error;
    struct statvfs local {};
    ASSERT_EQ(::statvfs(server_.shareFolder().c_str(), &local), 0);
    // The server tells what its user may take.
    const uint64_t expected = static_cast<uint64_t>(local.f_bavail) * local.f_frsize;
    // Other programs write to the same disk meanwhile.
    const uint64_t slack = 512ull * 1024 * 1024;
    // The values are unsigned, so the smaller is taken from the larger; a plain difference could
    // wrap to a huge number.
    EXPECT_LT(freeBytes > expected ? freeBytes - expected : expected - freeBytes, slack)
        << freeBytes << " against " << expected;
}

TEST_F(SmbClientTest, StatAndReadAFileInAFolder) {
    ::mkdir((server_.shareFolder() + "logs").c_str(), 0755);
    std::string body;
    // Gives 48,890 bytes: 5000 lines of six fixed characters plus one to four digits. That is more
    // than the 7000-byte buffer below, so reading it all takes several calls.
    for (int i = 0; i < 5000; ++i) body += "line " + std::to_string(i) + "\n";
    qvtest::WriteFile(server_.shareFolder() + "logs/web log.txt", body);
    struct stat local {};
    ASSERT_EQ(::stat((server_.shareFolder() + "logs/web log.txt").c_str(), &local), 0);

    Session session(Good(), 10000);
    FileInfo info;
    int error = 0;
    ASSERT_TRUE(session.Stat(Path("\\logs\\web log.txt"), &info, &error)) << error;
    EXPECT_EQ(info.size, body.size());
    EXPECT_EQ(info.modSeconds, local.st_mtim.tv_sec);
    EXPECT_FALSE(info.directory);

    std::unique_ptr<File> file = session.OpenForReading(Path("/logs/web log.txt"), &error);
    ASSERT_TRUE(file) << error;
    // Reads at any offset, backwards too.
    char block[16];
    ASSERT_EQ(file->ReadAt(block, 10, 7), 10);
    EXPECT_EQ(std::string(block, 10), body.substr(7, 10));
    ASSERT_EQ(file->ReadAt(block, 5, 0), 5);
    EXPECT_EQ(std::string(block, 5), "line ");
    // A read that starts exactly at the end gives 0, not an error.
    EXPECT_EQ(file->ReadAt(block, sizeof block, body.size()), 0);
    std::string all;
    std::vector<char> big(7000);
    // Moves on by what was really read, as a read may return less than asked for. Each offset then
    // equals the file's tracked position, so this is the path without seeks.
    for (uint64_t offset = 0;;) {
        const ssize_t got = file->ReadAt(big.data(), big.size(), offset);
        ASSERT_GE(got, 0);
        if (got == 0) break;
        all.append(big.data(), static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
    }
    EXPECT_EQ(all, body);
    ASSERT_TRUE(file->Stat(&info, &error));
    EXPECT_EQ(info.size, body.size());
}

TEST_F(SmbClientTest, MissingFilesAndRefusedCredentialsAreErrors) {
    {
        Session session(Good(), 10000);
        FileInfo info;
        int error = 0;
        EXPECT_FALSE(session.Stat(Path("\\no-such.log"), &info, &error));
        EXPECT_EQ(error, ENOENT);
        EXPECT_FALSE(session.OpenForReading(Path("\\no-such.log"), &error));
    }
    // The session itself is made without trouble, as nothing connects until the first request; the
    // refusal shows in FreeBytes.
    Session wrong({SambaServer::kUser, "not the password"}, 10000);
    uint64_t freeBytes = 0;
    int error = 0;
    EXPECT_FALSE(wrong.FreeBytes(Path(""), &freeBytes, &error));
    EXPECT_EQ(error, EACCES);
    // No anonymous logon in place of refused credentials, nor without any.
    Session anonymous({}, 10000);
    // Only the failure is checked, not which errno value comes with it.
    EXPECT_FALSE(anonymous.FreeBytes(Path(""), &freeBytes, &error));
}

TEST_F(SmbClientTest, ConnectionTestLeavesNoConnectionOpen) {
    {
        Session session(Good(), 10000);
        int error = 0;
        EXPECT_TRUE(session.TestConnection(Server(), &error)) << error;
    }
    // The block above ends the session first, because its destructor is what closes the
    // connections. The second block repeats this for a refused logon, which must not leave one
    // behind either.
    EXPECT_EQ(server_.OpenConnections(), 0);
    {
        Session session({SambaServer::kUser, "wrong"}, 10000);
        int error = 0;
        EXPECT_FALSE(session.TestConnection(Server(), &error));
        EXPECT_EQ(error, EACCES);
    }
    EXPECT_EQ(server_.OpenConnections(), 0);
    // A server that is not there.
    SharePath closed = Server();
    // The neighbouring port is taken as closed. For 65535 the one below is used, because 65536
    // would wrap to 0, which stands for the default port.
    closed.port = static_cast<uint16_t>(server_.port() == 65535 ? 65534 : server_.port() + 1);
    // A shorter time-out keeps the test quick should the connection go unanswered instead of being
    // refused.
    Session session(Good(), 2000);
    int error = 0;
    EXPECT_FALSE(session.TestConnection(closed, &error));
    EXPECT_NE(error, 0);
}

TEST_F(SmbClientTest, ListsTheSharesOfAServer) {
    Session session(Good(), 10000);
    std::vector<BrowseEntry> entries;
    int error = 0;
    ASSERT_TRUE(session.List(SmbUrl(Server()), &entries, &error)) << error;
    // Looks for the one share it knows, since a server may list others beside it, such as IPC$.
    const bool hasData = std::any_of(entries.begin(), entries.end(), [](const BrowseEntry& e) {
        return e.kind == EntryKind::kShare && e.name == SambaServer::kShare;
    });
    EXPECT_TRUE(hasData);
}

TEST_F(SmbClientTest, SessionsOfManyThreadsTakeTurns) {
    qvtest::WriteFile(server_.shareFolder() + "a.txt", "hello\n");
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                Session session(Good(), 10000);
                FileInfo info;
                int error = 0;
                // Counts only a call that succeeds and sees the six bytes of "hello\n". Four
                // threads with three sessions each must reach 12.
                if (session.Stat(Path("\\a.txt"), &info, &error) && info.size == 6) ++good;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(good.load(), 12);
    EXPECT_EQ(server_.OpenConnections(), 0);
}

// Calls into the library take turns; a session whose run is stopping gives up
// waiting for its turn.
TEST(SmbTurnsTest, AStoppingSessionGivesUpWaitingForItsTurn) {
    if (!SmbAvailable()) QVTEST_SKIP_OUTSIDE_CI(LoadError());
    // A server that takes connections and never answers keeps the library
    // busy for the first session's whole time-out.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // The port was bound as 0, so the system chose one; it is read back here for the share path.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const SharePath silent{"127.0.0.1", ntohs(address.sin_port), "data", ""};
    std::thread busy([&] {
        Session session({"u", "p"}, 30000);
        uint64_t freeBytes = 0;
        int error = 0;
        EXPECT_FALSE(session.FreeBytes(silent, &freeBytes, &error));
    });
    // The first session is in the library once its connection is waiting.
    pollfd waiting_connection{listener, POLLIN, 0};
    // The listener becomes readable when a connection is queued. The first session connects from
    // inside FreeBytes with the lock held, so from this point the lock is known to be taken.
    EXPECT_EQ(::poll(&waiting_connection, 1, 60000), 1);
    // Set from the start: the constructor's first 50 ms try fails, it sees the flag and gives up
    // with ECANCELED.
    std::atomic<bool> stop{true};
    const auto start = std::chrono::steady_clock::now();
    Session waiting({"u", "p"}, 3000, &stop);
    uint64_t freeBytes = 0;
    int error = 0;
    EXPECT_FALSE(waiting.FreeBytes(silent, &freeBytes, &error));
    // The constructor got no context, so FreeBytes returns the error stored there without trying
    // for the lock itself.
    EXPECT_EQ(error, waiting.ok() ? ECANCELED : waiting.error());
    EXPECT_EQ(waiting.error(), ECANCELED);
    // Far less than the first session's time-out, which a session that
    // waited for its turn would have sat out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    // Closing the listener refuses the waiting connection: the first session
    // ends now instead of at its time-out.
    ::close(listener);
    // Must come before the function ends, as the thread uses its local variables and destroying a
    // joinable thread ends the program.
    busy.join();
}

// A machine without libsmbclient only loses shares: the session fails every
// call with ENOSYS. (Run in a fresh process, as the library is bound once.)
TEST(SmbLibraryTest, WithoutTheLibraryEverySessionCallFails) {
    // In this style the child starts the test program afresh instead of going on from a fork, so a
    // library bound by earlier tests is not bound in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The checks are gathered into one exit code because the parent process sees nothing else of
    // the child's result. The variable is set before the first use of the library, which is when
    // its name is read.
    EXPECT_EXIT(
        {
            ::setenv("QUORVANE_SMBCLIENT_LIBRARY", "libsmbclient-not-here.so.0", 1);
            Session session({"u", "p"}, 1000);
            uint64_t freeBytes = 0;
            int error = 0;
            const bool failed = !SmbAvailable() && !session.ok() && session.error() == ENOSYS &&
                                !session.FreeBytes(SharePath{"s", 0, "x", ""}, &freeBytes, &error) &&
                                error == ENOSYS && LoadError().find("libsmbclient-not-here") != std::string::npos;
            std::exit(failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv::smb
