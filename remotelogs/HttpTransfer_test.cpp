#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "logsource/LogReadingTestFixture.h"
#include "remotelogs/UrlErrors.h"
#include "remotelogs/UrlTransfer.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/secret/Secret.h"
#include "profile/AnalysisProfileFiles.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TempDir.h"
#include "zanthor/LogList.h"
#include "zanthor/Network.h"
#include "zanthor/ProfileSet.h"
#include "zanthor/UrlTransfer.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace http_transfer_test {

using Mode = qvtest::HttpServer::Mode;

std::string LogLines(const char* day, int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += "10.0.0.1 - - [" + std::string(day) + ":10:" + (i / 60 < 10 ? "0" : "") + std::to_string(i / 60) +
                ":" + (i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + " +0000] \"GET /page" + std::to_string(i) +
                ".html HTTP/1.0\" 200 1234\n";
    return text;
}

// Remote logs fetched over HTTP from a server on 127.0.0.1 through a
// registered engine; the profile "00000002.wlp" names the source.
class HttpTransferTest : public LogReadingTestFixture {
protected:
    void SetUp() override {
        LogReadingTestFixture::SetUp();
        qv::secret::SetKeyFile(dir / "secret.key");
        qvtest::WriteFile(stringFile(), "5607=Logging in to HTTP as %s on %s...\n5603=Fetching \n5600=Connecting to \n"
                                        "5563=The transfer timed out.\n5553=No file.\n");
        std::filesystem::create_directories(ProfileFolder());
        ASSERT_TRUE(server.ok());
    }
    void TearDown() override {
        if (transfer) ZAN_CloseFTP(0, transfer, nullptr);
        if (profile) {
            ZAN_FreeURL(profile);
            AnalysisProfile_Free(profile);
        }
        ClearURLError();
        LogReadingTestFixture::TearDown();
        engine.DeRegister(0);
        qv::secret::SetKeyFile("");
    }
    void Start(const char* mode = "Detect", const std::string& baseIni = "") {
        WriteModuleIni(std::string("[Defaults]\r\nFTPDownload=") + mode + "\r\n");
        if (!baseIni.empty()) qvtest::WriteFile(this->baseIni(), baseIni);
        engine.NotifyIniFileChanged();
        int32_t net = 0;
        ASSERT_NE(Register(0, &net), 0xFFFF);
        ASSERT_EQ(net, 1);
    }
    void WriteProfile(const std::string& url, const std::string& user = "", const std::string& password = "") {
        std::string text = "[Profile]\r\nVersion=5\r\nDescription=Remote\r\nLogFilePath=" + url + "\r\n";
        if (!user.empty())
            text += "LogFileUsername=" + *qv::secret::Encrypt(user) +
                    "\r\nLogFilePassword=" + *qv::secret::Encrypt(password) + "\r\n";
        qvtest::WriteFile(ProfileFolder() + "00000002.wlp", text);
    }
    // A whole fetch: open, run to the end (20 s at most), close with the
    // scan of the mirror. Answers ZAN_CloseURL's answer, or ZAN_OpenURL's
    // when that failed.
    uint16_t Fetch() {
        if (!profile) profile = ZAN_GetSet("00000002.wlp");
        EXPECT_NE(profile, nullptr);
        uint16_t status = ZAN_OpenURL(nullptr, "00000002.wlp", &transfer);
        if (status != ZAN_URL_OK) return status;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ZAN_PeekURL() == 0) {
            ZAN_GetURLDonePercent(transfer);
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the transfer did not end";
                break;
            }
        }
        uint16_t scan = ZAN_CloseURL(0, transfer, profile);
        transfer = nullptr;
        return scan;
    }
    std::string Mirror() const { return dataFolder() + "00000002.ftp/"; }
    std::string ErrorText() const {
        char out[ZAN_URL_ERROR_SIZE];
        ZAN_GetURLErrMsg(out);
        return out;
    }
    std::string RangeOf(size_t request) const {
        auto requests = server.Requests();
        return request < requests.size() ? qvtest::HeaderOf(requests[request], "Range") : "(no request)";
    }

    qvtest::HttpServer server;
    void* transfer = nullptr;
    AnalysisProfile* profile = nullptr;
};

TEST_F(HttpTransferTest, WholeFetchThenResumeThenHeadWhenTheTailChanged) {
    Start();
    std::string first = LogLines("17/May/2015", 0, 60);  // about 4.6 KB
    server.SetText("/logs/access.log", first);
    WriteProfile(server.Url("/logs/access.log"));
    ASSERT_EQ(Fetch(), 0) << ErrorText();
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), first);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0][0], "GET /logs/access.log HTTP/1.0");
    EXPECT_EQ(qvtest::HeaderOf(server.Requests()[0], "Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(RangeOf(0), "");
    EXPECT_EQ(ZAN_LogList_Count(profile), 1u);

    // Lines appended: resumed from 1024 bytes before the copy's end.
    std::string more = LogLines("17/May/2015", 60, 30);
    server.AppendText("/logs/access.log", more);
    server.ClearRequests();
    ASSERT_EQ(Fetch(), 0) << ErrorText();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(RangeOf(0), "bytes=" + std::to_string(first.size() - 1024) + "-");
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), first + more);

    // The log was replaced by another of the same start but a new tail: the
    // head is asked for on a second request.
    std::string replaced = first + LogLines("18/May/2015", 0, 40);
    replaced.replace(replaced.size() - 2000, 10, "10.9.9.9 -");
    server.SetText("/logs/access.log", replaced);
    server.ClearRequests();
    uint64_t size = (first + more).size();
    ASSERT_EQ(Fetch(), 0) << ErrorText();
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(RangeOf(0), "bytes=" + std::to_string(size - 1024) + "-");
    EXPECT_EQ(RangeOf(1), "bytes=0-" + std::to_string(size - 1024));
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), replaced);
}

TEST_F(HttpTransferTest, ServerModesAllEndWithTheRemoteFile) {
    struct Case {
        const char* name;
        Mode mode;
        size_t localSize;
    };
    const Case cases[] = {
        {"range ignored: rewritten whole", Mode::kIgnoreRange, 5000},
        {"multipart answer", Mode::kMultipart, 5000},
        {"header split across writes", Mode::kSplitHeader, 5000},
        {"a copy of 1023 bytes is fetched whole", Mode::kNormal, 1023},
        {"a copy longer than the remote file", Mode::kNormal, 12000},
    };
    Start();
    std::string remote = LogLines("17/May/2015", 0, 120);
    server.SetText("/access.log", remote);
    WriteProfile(server.Url("/access.log"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(Mirror());
        std::string local = c.localSize <= remote.size() ? remote.substr(0, c.localSize)
                                                         : remote + std::string(c.localSize - remote.size(), 'x');
        qvtest::WriteFile(Mirror() + "access.log", local);
        // The list of a previous run names the copy.
        qvtest::WriteFile(dataFolder() + "00000002.dir", "/access.log\r\n" + Mirror() + "access.log\r\n127.0.0.1/access.log\r\nHTTP\r\n");
        server.SetMode(c.mode);
        server.ClearRequests();
        ASSERT_EQ(Fetch(), 0) << ErrorText();
        EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), remote);
        EXPECT_EQ(RangeOf(0), c.localSize >= 1024 ? "bytes=" + std::to_string(c.localSize - 1024) + "-" : "");
    }
}

TEST_F(HttpTransferTest, EveryNameOfThePathListIsFetched) {
    Start();
    server.SetText("/a/access.log", LogLines("17/May/2015", 0, 3));
    server.SetText("/b/access.log", LogLines("18/May/2015", 0, 2));
    WriteProfile(server.Url("/a/access.log|/b/access.log"));
    ASSERT_EQ(Fetch(), 0) << ErrorText();
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), LogLines("17/May/2015", 0, 3));
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "acce0000.log"), LogLines("18/May/2015", 0, 2));
    EXPECT_EQ(ZAN_LogList_Count(profile), 2u);
    std::string list = qvtest::ReadFile(dataFolder() + "00000002.dir");
    EXPECT_NE(list.find("127.0.0.1/b/access.log\r\nHTTP\r\n"), std::string::npos) << list;
}

TEST_F(HttpTransferTest, FailuresEndWithATextAndKeepTheMirror) {
    struct Case {
        const char* name;
        Mode mode;
        const char* path;
        std::string error;
    };
    const Case cases[] = {
        {"404", Mode::kNormal, "/missing.log", "127.0.0.1/missing.log: the server answered 404 Not Found"},
        {"early close", Mode::kEarlyClose, "/access.log", "127.0.0.1/access.log: the connection closed after"},
    };
    Start("Everything");
    server.SetText("/access.log", LogLines("17/May/2015", 0, 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(Mirror());
        qvtest::WriteFile(Mirror() + "access.log", "what the mirror had\n");
        std::filesystem::remove(dataFolder() + "00000002.dir");
        WriteProfile(server.Url(c.path));
        server.SetMode(c.mode);
        EXPECT_EQ(Fetch(), ZAN_URL_FAILED);
        EXPECT_EQ(ErrorText().substr(0, c.error.size()), c.error);
        EXPECT_EQ(ZAN_LogList_Count(profile), 0u);
        if (c.mode == Mode::kNormal) {
            EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), "what the mirror had\n");
        }
    }
}

TEST_F(HttpTransferTest, ProxyIsAskedForHostPortAndPathWithCredentialsToTheHost) {
    // The proxy is the test server itself; the URL names another port.
    Start("Detect", "[Defaults]\r\nProxyEnable=1\r\nHttpProxy=127.0.0.1:" + std::to_string(server.port()) +
                        "\r\nHttpFrom=ops@example.test\r\n");
    server.SetText("/logs/access.log", LogLines("17/May/2015", 0, 5));
    WriteProfile("http://logs.example.test:8080/logs/access.log", "reader", "s3cret");
    ASSERT_EQ(Fetch(), 0) << ErrorText();
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::vector<std::string> request = server.Requests()[0];
    EXPECT_EQ(request[0], "GET http://logs.example.test:8080/logs/access.log HTTP/1.0");
    EXPECT_EQ(qvtest::HeaderOf(request, "Host"), "logs.example.test:8080");
    EXPECT_EQ(qvtest::HeaderOf(request, "Authorization"), "Basic cmVhZGVyOnMzY3JldA==");
    EXPECT_EQ(qvtest::HeaderOf(request, "From"), "ops@example.test");
    EXPECT_EQ(qvtest::HeaderOf(request, "Referrer"), "");
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), LogLines("17/May/2015", 0, 5));
}

}  // namespace http_transfer_test
}  // namespace
ZAN_NAMESPACE_END
