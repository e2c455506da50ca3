/*
 * Runs ZAN_HTTP_Get against a local HTTP server and reads back both the output file and the
 * request that the server saw. Completion arrives as a message to a notify target, which collects
 * the error codes in results while Await pumps the event loop. Nothing is reported unless the loop
 * is pumped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "logsource/LogReadingTestFixture.h"
#include "platform/eventloop/EventLoop.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TempDir.h"
#include "zanthor/Network.h"

ZAN_NAMESPACE_BEGIN
namespace {

constexpr uint32_t kDone = qv::eventloop::kUser + 500;

class HttpGetTest : public LogReadingTestFixture {
protected:
    void SetUp() override {
        LogReadingTestFixture::SetUp();
        ASSERT_TRUE(server.ok());
        WriteModuleIni("[Defaults]\r\n");
        engine.NotifyIniFileChanged();
        int32_t net = 0;
        ASSERT_NE(Register(0, &net), 0xFFFF);
        // Stands in for the host's window: wParam holds the error code of the finished GET, 0 for
        // success.
        notify = qv::eventloop::TheEventLoop().Create(
            "NOTIFY", [this](qv::eventloop::Target&, uint32_t message, uintptr_t wParam, intptr_t) -> intptr_t {
                if (message == kDone) results.push_back(static_cast<int>(wParam));
                return 0;
            });
    }
    void TearDown() override {
        qv::eventloop::TheEventLoop().Destroy(notify);
        LogReadingTestFixture::TearDown();
        engine.DeRegister(0);
    }
    // Pumps until count fetches were reported (10 s at most).
    void Await(size_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (results.size() < count && std::chrono::steady_clock::now() < deadline)
            qv::eventloop::TheEventLoop().Pump(50);
        ASSERT_EQ(results.size(), count);
    }

    qvtest::HttpServer server;
    qv::eventloop::Target* notify = nullptr;
    std::vector<int> results;
};

TEST_F(HttpGetTest, TheWholeAnswerLandsInTheFile) {
    server.SetText("/data.txt", "some data\n");
    std::string out = dir / "out.txt";
    ASSERT_EQ(ZAN_HTTP_Get(server.Url("/data.txt").c_str(), out.c_str(), "user", "pw", "http://referrer.test/",
                           "Agent/1.0", notify, kDone),
              1);
    Await(1);
    EXPECT_EQ(results[0], 0);
    std::string text = qvtest::ReadFile(out);
    // The file begins with the status line because the answer is stored with its header.
    EXPECT_TRUE(text.starts_with("HTTP/1.0 200 OK\r\n")) << text;
    EXPECT_TRUE(text.ends_with("\r\n\r\nsome data\n")) << text;
    auto request = server.Requests().at(0);
    EXPECT_EQ(request[0], "GET /data.txt HTTP/1.0");
    EXPECT_EQ(qvtest::HeaderOf(request, "Authorization"), "Basic dXNlcjpwdw==");
    EXPECT_EQ(qvtest::HeaderOf(request, "Referrer"), "http://referrer.test/");
    EXPECT_EQ(qvtest::HeaderOf(request, "User-Agent"), "Agent/1.0");

    // Without a user name no Authorization line; a refused connection is
    // reported with its error.
    ASSERT_EQ(ZAN_HTTP_Get(server.Url("/data.txt").c_str(), out.c_str(), "", "", nullptr, nullptr, notify, kDone), 1);
    Await(2);
    EXPECT_EQ(qvtest::HeaderOf(server.Requests().at(1), "Authorization"), "");
    // A server is started and dropped just to obtain a port number on which it no longer listens.
    int port = 0;
    { qvtest::HttpServer gone; port = gone.port(); }
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
    // (Refused at once, or reported once the connection fails.)
    if (ZAN_HTTP_Get(url.c_str(), out.c_str(), "", "", nullptr, nullptr, notify, kDone) == 1) {
        Await(3);
        EXPECT_NE(results[2], 0);
    }
    // Any protocol other than HTTP is turned down before a socket or file is opened, so the call
    // returns 0 and sends no message.
    EXPECT_EQ(ZAN_HTTP_Get("ftp://127.0.0.1/x", out.c_str(), "", "", nullptr, nullptr, notify, kDone), 0);
}

}  // namespace
ZAN_NAMESPACE_END
