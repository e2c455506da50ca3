// The streaming-media engine's log transfers where they differ from the web
// engine's: a single server only, its own first progress text, the end of
// every source but local files announced, and the log list counted as built
// on any scan result but 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "logsource/LogReadingTestFixture.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/secret/Secret.h"
#include "profile/AnalysisProfileFiles.h"
#include "remotelogs/UrlErrors.h"
#include "remotelogs/UrlTransfer.h"
#include "tests/support/FtpServer.h"
#include "tests/support/TempDir.h"
#include "zanthor/LogList.h"
#include "zanthor/Network.h"
#include "zanthor/ProfileSet.h"
#include "zanthor/UrlTransfer.h"

// Runs transfers from opening through pumping to closing, against an FTP server the test starts
// itself or against local paths. A progress target on the event loop records the message numbers
// and texts, which the tests compare afterwards. The fixture holds the open transfer and the
// loaded profile, and TearDown releases whatever is still set, so a test that closes or frees one
// itself must null the member. The server has to run before its profile lines are built, and the
// profile must be written before the transfer is opened.
ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_transfer_test {

constexpr const char* kUser = "logs";
// Occurs in nothing else the tests write, so finding it in a progress text or the list file can
// only mean that the password was shown.
constexpr const char* kPassword = "Pw-never-shown";

// The lines are one second apart from 10:00:00 UTC. The index follows a fixed "0" in the seconds,
// so count must not exceed 10.
std::string LogLines(const char* day, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "10.0.0.1 - - [" + std::string(day) + ":10:00:0" + std::to_string(i) + " +0000] \"GET /p" +
                std::to_string(i) + " HTTP/1.0\" 200 1\n";
    return text;
}

class StreamTransferTest : public LogReadingTestFixture {
protected:
    void SetUp() override {
        LogReadingTestFixture::SetUp();
        qv::secret::SetKeyFile(dir / "secret.key");
        // Texts 5600 and 5775 differ in wording, so a test can tell which of them a transfer sends
        // first.
        qvtest::WriteFile(stringFile(), "5600=Connecting to \n5775=Connecting to the log server...\n"
                                        "5601=Logging in to FTP as %s on %s...\n5603=Fetching \n");
        root = dir / "root/";
        std::filesystem::create_directories(root + "logs");
        qvtest::WriteFile(root + "logs/access.log", LogLines("17/May/2015", 3));
        // The callback captures the fixture, so the target must be destroyed before the fixture
        // goes. For a text message lParam is a C string, copied at once into texts.
        progress = qv::eventloop::TheEventLoop().Create(
            "PROGRESS", [this](qv::eventloop::Target&, uint32_t message, uintptr_t, intptr_t lParam) -> intptr_t {
                messages.push_back(message);
                if (message == ZAN_URL_MSG_TEXT) texts.push_back(reinterpret_cast<const char*>(lParam));
                return 0;
            });
    }
    void TearDown() override {
        // Closes before the progress target is destroyed, because closing can still send messages
        // to it. The handle is set here when a test stopped early.
        if (transfer) ZAN_CloseFTP(0, transfer, nullptr);
        if (profile) {
            ZAN_FreeURL(profile);
            AnalysisProfile_Free(profile);
        }
        qv::eventloop::TheEventLoop().Destroy(progress);
        ClearURLError();
        LogReadingTestFixture::TearDown();
        engine.DeRegister(0);
        qv::secret::SetKeyFile("");
    }
    // A failed ASSERT ends only this helper and not the calling test, which then runs on without a
    // usable server.
    void Start() {
        qvtest::FtpServer::Options options;
        options.root = root;
        options.user = kUser;
        options.password = kPassword;
        server = std::make_unique<qvtest::FtpServer>(options);
        ASSERT_TRUE(server->ok()) << server->error();
        int32_t net = 0;
        ASSERT_NE(Register(0, &net), 0xFFFF);
        ASSERT_EQ(net, 1);
    }
    // The profile "00000001.slp" with these server lines.
    void WriteProfile(const std::string& servers) {
        qvtest::WriteFile(ProfileFolder() + "00000001.slp", "[Profile]\r\nVersion=5\r\n" + servers);
        // Overwrites the pointer without freeing the old profile, so a test that calls this twice
        // must free the first one in between.
        profile = ZAN_GetSet("00000001.slp");
        ASSERT_NE(profile, nullptr);
    }
    // The suffix numbers the server's keys: empty for the first, "2" for the second, giving
    // ServerName2=s2. User name and password are stored encrypted, which uses the key file named
    // in SetUp.
    std::string FtpServerLines(const std::string& suffix, const std::string& path) const {
        return "ServerName" + suffix + "=s" + suffix + "\r\nLogFilePath" + suffix + "=" + server->Url(path) +
               "\r\nLogFileUsername" + suffix + "=" + *qv::secret::Encrypt(kUser) + "\r\nLogFilePassword" + suffix +
               "=" + *qv::secret::Encrypt(kPassword) + "\r\n";
    }
    // The records are cleared first, so texts.front() is the first text of this transfer.
    uint16_t Open() {
        messages.clear();
        texts.clear();
        return ZAN_OpenURL(progress, "00000001.slp", &transfer);
    }
    // True means only that the transfer ended, not that it succeeded; the result of closing tells
    // that.
    bool RunToEnd() {
        for (int round = 0; ZAN_PeekURL() == 0; ++round)
            if (round > 400) return false;  // 40 s of 100 ms pumps
        return true;
    }
    std::string ErrorText() const {
        char out[ZAN_URL_ERROR_SIZE];
        ZAN_GetURLErrMsg(out);
        return out;
    }
    std::string Mirror() const { return dataFolder() + "00000001.ftp/"; }
    std::string ListFile() const { return dataFolder() + "00000001.dir"; }

    // Ends in a slash, so relative paths are appended to it directly.
    std::string root;
    std::unique_ptr<qvtest::FtpServer> server;
    qv::eventloop::Target* progress = nullptr;
    std::vector<uint32_t> messages;
    std::vector<std::string> texts;
    void* transfer = nullptr;
    AnalysisProfile* profile = nullptr;
};

TEST_F(StreamTransferTest, OneFtpServerIsMirroredIntoTheDataFolderWithItsOwnFirstText) {
    Start();
    WriteProfile("IsServerCluster=0\r\n" + FtpServerLines("", "/logs/*.log"));
    ASSERT_EQ(Open(), ZAN_URL_OK) << ErrorText();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Connecting to the log server...");  // the text alone, no source behind it
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(ZAN_CloseURL(0, transfer, profile), 0) << ErrorText();
    // ZAN_CloseURL has already closed the handle; left set, it would be closed again in TearDown.
    transfer = nullptr;
    EXPECT_EQ(+profile->FastRefresh, 1);
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), LogLines("17/May/2015", 3));
    EXPECT_TRUE(qvtest::FileExists(ListFile()));
    EXPECT_EQ(ZAN_LogList_Count(profile), 1u);
    // 17 May 2015, 10:00:00 UTC, the time of the first line LogLines wrote.
    EXPECT_EQ(+profile->FirstRecordTime.Seconds, 1431856800u);
    // Neither the progress texts nor the list file show the password.
    for (const std::string& text : texts) EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
    EXPECT_EQ(qvtest::ReadFile(ListFile()).find(kPassword), std::string::npos);
}

TEST_F(StreamTransferTest, ASourceOfTwoServersIsRefusedAndNothingIsFetched) {
    Start();
    for (const char* cluster : {"1", "0"}) {
        SCOPED_TRACE(cluster);
        WriteProfile(std::string("IsServerCluster=") + cluster + "\r\n" + FtpServerLines("", "/logs/*.log") +
                     FtpServerLines("2", "/logs/access.log"));
        // Makes sure both servers were read from the profile, so the refusal below is about their
        // number. It must come whether the cluster flag is 1 or 0.
        ASSERT_EQ(ServerList_Count(&profile->Servers), 2u);
        EXPECT_EQ(Open(), ZAN_URL_FAILED);
        EXPECT_EQ(transfer, nullptr);
        EXPECT_NE(ErrorText().find("2 log servers"), std::string::npos) << ErrorText();
        EXPECT_FALSE(std::filesystem::exists(Mirror()));
        EXPECT_FALSE(std::filesystem::exists(dataFolder() + "00000001_s.ftp"));
        EXPECT_FALSE(std::filesystem::exists(ListFile()));
        // Each round loads a new profile, so this one is freed and the member nulled; after a
        // failed ASSERT, TearDown frees it instead.
        AnalysisProfile_Free(std::exchange(profile, nullptr));
    }
}

TEST_F(StreamTransferTest, ClosingAnnouncesTheEndOfEverySourceButLocalFiles) {
    ASSERT_NE(Register(), 0xFFFF);
    struct Case {
        const char* path;
        std::vector<uint32_t> sent;
    } cases[] = {
        {"file:///tmp/none/*.log", {}},
        {"ftp://127.0.0.1:1/logs/*.log", {ZAN_URL_MSG_CLOSING, ZAN_URL_MSG_CLOSED}},
        {"http://127.0.0.1:1/a.log", {ZAN_URL_MSG_CLOSING, ZAN_URL_MSG_CLOSED}},
        {"odbc:DSN=logs;TABLE=hits", {ZAN_URL_MSG_CLOSING, ZAN_URL_MSG_CLOSED_ODBC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The progress window is the one of the transfer opened last.
        void* handle = nullptr;
        // Every case opens the same local source, which needs no server. The case's own path comes
        // into play only at closing, so nothing has to listen on port 1.
        WriteProfile("ServerName=s\r\nLogFilePath=file:///tmp/none/*.log\r\n");
        ASSERT_EQ(ZAN_OpenURL(progress, "00000001.slp", &handle), ZAN_URL_OK);
        AnalysisProfile_Free(std::exchange(profile, nullptr));
        WriteProfile(std::string("ServerName=s\r\nLogFilePath=") + c.path + "\r\n");
        // Drops what opening sent, so only messages from closing are compared.
        messages.clear();
        ZAN_CloseFTP(0, handle, profile);
        std::vector<uint32_t> ends;
        // Other messages may come in between; only the end messages count, in the order they were
        // sent.
        for (uint32_t m : messages)
            if (m == ZAN_URL_MSG_CLOSING || m == ZAN_URL_MSG_CLOSED || m == ZAN_URL_MSG_CLOSED_ODBC) ends.push_back(m);
        EXPECT_EQ(ends, c.sent);
        AnalysisProfile_Free(std::exchange(profile, nullptr));
    }
}

TEST_F(StreamTransferTest, AnyScanResultButNothingCountsAsABuiltList) {
    ASSERT_NE(Register(), 0xFFFF);
    std::string logs = dir / "logs/";
    std::filesystem::create_directories(logs);
    WriteProfile("LogFilePath=" + logs + "none*.log\r\n");  // matches nothing: the scan answers 2 | 8
    void* handle = nullptr;
    ASSERT_EQ(ZAN_OpenURL(nullptr, "00000001.slp", &handle), ZAN_URL_OK);
    EXPECT_EQ(ZAN_CloseURL(0, handle, profile), 0);
    // The scan's 2 | 8 is 10, not 0, so the list counts as built although no file matched.
    EXPECT_EQ(+profile->FastRefresh, 1);
}

TEST_F(StreamTransferTest, AnUploadStartsWithTheStreamText) {
    Start();
    std::string local = dir / "up.log";
    qvtest::WriteFile(local, "x\n");
    // The upload does not go through Open(), so the records are cleared by hand.
    messages.clear();
    texts.clear();
    ASSERT_EQ(ZAN_Cre8URL(progress, server->Url("/logs/up.log").c_str(), kUser, kPassword, local.c_str(), &transfer),
              ZAN_URL_OK)
        << ErrorText();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Connecting to the log server...");
    ASSERT_TRUE(RunToEnd());
    ZAN_CloseFTP(0, std::exchange(transfer, nullptr), nullptr);
    // The server serves root, so the uploaded file must turn up there with the local file's
    // content.
    EXPECT_EQ(qvtest::ReadFile(root + "logs/up.log"), "x\n");
}

}  // namespace stream_transfer_test
}  // namespace
ZAN_NAMESPACE_END
