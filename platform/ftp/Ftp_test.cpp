/*
 * Exercises the FTP client library through its public calls and checks result codes, listing
 * files, transferred files and posted messages. One remote tree and one server are built per test
 * suite and shared by its tests, while the library session, the event loop target and the local
 * folder are new for each test. The target's handler collects messages in notes; the asynchronous
 * tests start a transfer, pump the loop and read its course from there. A second fixture puts a
 * server that stops sending in place of the shared one, so that a transfer can be aborted midway.
 */
#include "platform/ftp/Ftp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FtpServer.h"
#include "tests/support/TempDir.h"

namespace qv::ftp {
namespace {

// The message number the transfers are told to post; the handler in SetUp drops every other
// number.
constexpr uint32_t kDone = eventloop::kUser + 80;

// One message as it arrived: wParam 0 with a byte count in lParam, or wParam 1 with the result
// code.
struct Note {
    uintptr_t wParam;
    intptr_t lParam;
};

// The library against a real server; root/logs holds a few files.
class FtpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root = std::make_unique<qvtest::TempDir>();
        // A folder whose name matches "*.log": the listing tests pass only if folders are left out
        // by kind, not by name.
        std::filesystem::create_directories(*root / "logs/sub.log");
        std::filesystem::create_directories(*root / "up");
        qvtest::WriteFile(*root / "logs/b.log", "bbb\n");
        // The size is looked for in the long listing and in the progress checks, and it exceeds
        // the 4096 bytes after which the stalled server goes quiet.
        qvtest::WriteFile(*root / "logs/a.log", std::string(300000, 'a'));
        qvtest::WriteFile(*root / "logs/notes.txt", "n\n");
        qvtest::WriteFile(*root / "logs/.hidden.log", "h\n");
        qvtest::FtpServer::Options options;
        options.root = root->path();
        server = std::make_unique<qvtest::FtpServer>(options);
    }
    static void TearDownTestSuite() {
        // The server serves files out of root, so it goes first.
        server.reset();
        root.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(server->ok()) << server->error();
        ASSERT_EQ(FtpInit(nullptr), kFtpOk);
        // Modes, port and time-out are set for every test, since a failed ASSERT can leave a test
        // before it switches back to synchronous mode.
        FtpSetSynchronousMode();
        FtpSetPassiveMode(true);
        FtpSetDefaultPort(server->port());
        FtpSetDefaultTimeOut(20);
        // The handler holds this fixture's address, so the target must be destroyed before the
        // fixture is; TearDown does that.
        window = eventloop::TheEventLoop().Create("TEST", [this](eventloop::Target&, uint32_t m, uintptr_t w,
                                                                  intptr_t l) -> intptr_t {
            if (m == kDone) notes.push_back({w, l});
            return 0;
        });
    }
    void TearDown() override {
        // Closing the session cancels a transfer still running without a message. The target goes
        // last, because a transfer may post to it until then.
        FtpCloseConnection();
        FtpRelease();
        eventloop::TheEventLoop().Destroy(window);
    }
    int Login() {
        return FtpLogin("127.0.0.1", server->options().user.c_str(), server->options().password.c_str(), nullptr, 0);
    }
    // Pumps until the end message arrives (or 20 s pass); answers its code.
    intptr_t WaitForEnd() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // Notes are searched before pumping, so an end message that has already come in is
            // found at once. The first one wins, so notes must be cleared before a second transfer
            // in the same test.
            for (const Note& n : notes)
                if (n.wParam == 1) return n.lParam;
            eventloop::TheEventLoop().Pump(100);
        }
        // Not a result code, so a time-out fails any comparison with one.
        return -12345;
    }

    static std::unique_ptr<qvtest::TempDir> root;
    static std::unique_ptr<qvtest::FtpServer> server;
    // Belongs to the fixture object, which is new for each test, so no local file carries over.
    qvtest::TempDir local;
    eventloop::Target* window = nullptr;
    std::vector<Note> notes;
};

std::unique_ptr<qvtest::TempDir> FtpTest::root;
std::unique_ptr<qvtest::FtpServer> FtpTest::server;

TEST_F(FtpTest, LoginFoldersAndListings) {
    EXPECT_EQ(FtpCWD("/logs"), kFtpNotConnected);
    EXPECT_EQ(FtpLogin("127.0.0.1", "logs", "wrong", nullptr, 0), kFtpLoginRefused);
    ASSERT_EQ(Login(), kFtpOk);
    char folder[300];
    ASSERT_EQ(FtpPWD(folder, sizeof folder), kFtpOk);
    EXPECT_STREQ(folder, "/");
    EXPECT_EQ(FtpCWD("/none"), kFtpNoSuchFile);
    ASSERT_EQ(FtpCWD("/logs"), kFtpOk);
    FtpPWD(folder, sizeof folder);
    EXPECT_STREQ(folder, "/logs");

    // Names and long lines of the same files in the same order; folders and
    // names with a leading dot are left out.
    std::string names = local / "short", lines = local / "long";
    ASSERT_EQ(FtpDir("*.log", names.c_str(), false, nullptr, 0), kFtpOk);
    ASSERT_EQ(FtpDir("*.log", lines.c_str(), true, nullptr, 0), kFtpOk);
    EXPECT_EQ(qvtest::ReadFile(names), "a.log\r\nb.log\r\n");
    std::string longText = qvtest::ReadFile(lines);
    size_t split = longText.find("\r\n");
    ASSERT_NE(split, std::string::npos) << longText;
    EXPECT_EQ(longText[0], '-');
    // The blanks around the number make it match a whole column, not part of a longer number.
    EXPECT_NE(longText.substr(0, split).find(" 300000 "), std::string::npos) << longText;
    EXPECT_TRUE(longText.substr(0, split).ends_with(" a.log")) << longText;
    EXPECT_TRUE(longText.ends_with(" b.log\r\n")) << longText;

    ASSERT_EQ(FtpDir("b.log", names.c_str(), false, nullptr, 0), kFtpOk);
    EXPECT_EQ(qvtest::ReadFile(names), "b.log\r\n");
    ASSERT_EQ(FtpDir(".*", names.c_str(), false, nullptr, 0), kFtpOk);
    EXPECT_EQ(qvtest::ReadFile(names), ".hidden.log\r\n");
    // The file still holds the previous listing here, so an empty result shows that a listing
    // without matches overwrites it.
    ASSERT_EQ(FtpDir("*.gz", names.c_str(), false, nullptr, 0), kFtpOk);
    EXPECT_EQ(qvtest::ReadFile(names), "");
}

TEST_F(FtpTest, SynchronousTransfersAndAFailedOneKeepsTheOldCopy) {
    ASSERT_EQ(Login(), kFtpOk);
    std::string copy = local / "b.log";
    ASSERT_EQ(FtpRecvFile("/logs/b.log", copy.c_str(), 'I', false, nullptr, 0), kFtpOk);
    EXPECT_EQ(qvtest::ReadFile(copy), "bbb\n");
    // Uses the same local name as the download before, so the old content must survive and no
    // ".part" file may remain.
    EXPECT_EQ(FtpRecvFile("/logs/gone.log", copy.c_str(), 'I', false, nullptr, 0), kFtpNoSuchFile);
    EXPECT_EQ(qvtest::ReadFile(copy), "bbb\n");
    EXPECT_FALSE(qvtest::FileExists(copy + ".part"));

    std::string upload = local / "up.log";
    qvtest::WriteFile(upload, "uploaded\n");
    ASSERT_EQ(FtpSendFile(upload.c_str(), "/up/x.log", 'I', false, nullptr, 0), kFtpOk);
    EXPECT_EQ(qvtest::ReadFile(*root / "up/x.log"), "uploaded\n");
    // "uploaded" and its line feed make 9 bytes, the size of the local file.
    EXPECT_EQ(FtpBytesToBeTransferred(), 9u);
    EXPECT_EQ(FtpSendFile((local / "missing").c_str(), "/up/y.log", 'I', false, nullptr, 0), kFtpLocalFileError);
    // A missing remote folder is reported as kFtpNoSuchFile, not as kFtpUploadRefused.
    EXPECT_EQ(FtpSendFile(upload.c_str(), "/nofolder/y.log", 'I', false, nullptr, 0), kFtpNoSuchFile);
}

TEST_F(FtpTest, ControlCharactersInServerPathsAreRefused) {
    ASSERT_EQ(Login(), kFtpOk);
    std::string copy = local / "x";
    // Sent as it stands, the first path would put a DELE command on a line of its own on the
    // control connection.
    for (const char* path : {"/logs/a.log\r\nDELE b.log", "/logs/\x01", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FtpRecvFile(path, copy.c_str(), 'I', false, nullptr, 0), kFtpBadArgument);
        EXPECT_EQ(FtpCWD(path), kFtpBadArgument);
    }
    EXPECT_EQ(FtpDir("*\n", copy.c_str(), false, nullptr, 0), kFtpBadArgument);
    EXPECT_EQ(FtpLogin("127.0.0.1\r\n", "u", "p", nullptr, 0), kFtpBadArgument);
    EXPECT_TRUE(qvtest::FileExists(*root / "logs/b.log"));
}

TEST_F(FtpTest, AsynchronousDownloadReportsProgressAndItsEnd) {
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        // Without this the second pass would find the end message of the first and stop waiting
        // too early.
        notes.clear();
        FtpSetPassiveMode(passive);
        ASSERT_EQ(Login(), kFtpOk);
        FtpSetAsynchronousMode();
        std::string copy = local / "a.log";
        ASSERT_EQ(FtpRecvFile("/logs/a.log", copy.c_str(), 'I', true, window, kDone), kFtpOk);
        // The transfer advances only while the loop is pumped, and nothing has pumped it since the
        // start, so it is certain to be running here.
        EXPECT_EQ(FtpCWD("/logs"), kFtpBusy);
        EXPECT_EQ(WaitForEnd(), kFtpOk);
        EXPECT_EQ(std::filesystem::file_size(copy), 300000u);
        // At least one progress note and the end note; this also keeps the index size() - 2 below
        // in range.
        ASSERT_GE(notes.size(), 2u);
        EXPECT_EQ(notes.front().wParam, 0u);  // progress first
        EXPECT_GT(notes.front().lParam, 0);
        // The last note before the end. It may report less than the full size, as no progress
        // message is promised for the final byte.
        EXPECT_LE(notes[notes.size() - 2].lParam, 300000);
        EXPECT_EQ(FtpBytesToBeTransferred(), 300000u);
        FtpSetSynchronousMode();
        FtpCloseConnection();
    }
}

TEST_F(FtpTest, ConnectFailureAndCallsWithoutLogin) {
    EXPECT_EQ(FtpRecvFile("/logs/a.log", (local / "a").c_str(), 'I', false, nullptr, 0), kFtpNotConnected);
    EXPECT_EQ(FtpCloseConnection(), kFtpNotConnected);
    EXPECT_EQ(FtpAbort(), kFtpFailed);
    // A port nobody listens on: the server's own port once it is stopped.
    qvtest::TempDir empty;
    // Declared outside the block because the number is needed after the server has been destroyed
    // at the block's end.
    int port;
    {
        qvtest::FtpServer::Options options;
        options.root = empty.path();
        qvtest::FtpServer gone(options);
        ASSERT_TRUE(gone.ok()) << gone.error();
        port = gone.port();
    }
    FtpSetDefaultPort(port);
    EXPECT_EQ(FtpLogin("127.0.0.1", "u", "p", nullptr, 0), kFtpConnectFailed);
}

// A server that sends the first 4096 bytes of a file and then nothing.
class StalledFtpTest : public FtpTest {
protected:
    void SetUp() override {
        // The base sets the shared server's port, so this must run before the port is replaced
        // below.
        FtpTest::SetUp();
        qvtest::FtpServer::Options options;
        options.root = root->path();
        options.stallAfter = 4096;
        stalled = std::make_unique<qvtest::FtpServer>(options);
        ASSERT_TRUE(stalled->ok()) << stalled->error();
        FtpSetDefaultPort(stalled->port());
    }
    // Destroyed with the fixture, after TearDown has closed the session that uses it.
    std::unique_ptr<qvtest::FtpServer> stalled;
};

TEST_F(StalledFtpTest, AbortEndsAStalledDownloadAndKeepsThePreviousCopy) {
    ASSERT_EQ(Login(), kFtpOk);
    FtpSetAsynchronousMode();
    std::string copy = local / "a.log";
    qvtest::WriteFile(copy, "old copy\n");
    ASSERT_EQ(FtpRecvFile("/logs/a.log", copy.c_str(), 'I', true, window, kDone), kFtpOk);
    // Waits for the first progress note, so that the abort hits a transfer that has already
    // received data.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (notes.empty() && std::chrono::steady_clock::now() < deadline) eventloop::TheEventLoop().Pump(100);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().wParam, 0u);
    EXPECT_LE(notes.back().lParam, 4096);
    eventloop::TheEventLoop().Pump(200);  // nothing more comes
    EXPECT_EQ(notes.back().wParam, 0u);

    EXPECT_EQ(FtpAbort(), kFtpOk);
    // The abort's result reaches the target as a message, so the loop has to be pumped again to
    // see it.
    EXPECT_EQ(WaitForEnd(), kFtpAborted);
    EXPECT_EQ(qvtest::ReadFile(copy), "old copy\n");
    EXPECT_FALSE(qvtest::FileExists(copy + ".part"));
    // The transfer has ended, so there is nothing left to abort.
    EXPECT_EQ(FtpAbort(), kFtpFailed);
    FtpSetSynchronousMode();
}

}  // namespace
}  // namespace qv::ftp
