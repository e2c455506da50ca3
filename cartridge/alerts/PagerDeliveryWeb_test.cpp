// Web pages against the recording HTTP server on loopback, and the choice
// of path in PagerAlert::Deliver.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/alerts/SerialPort.h"
#include "platform/qvui/SuiteLibrary.h"
#include "tests/support/HttpServer.h"
#include "tests/support/ModemSimulator.h"

namespace {

using namespace qvm;

// A TCP server on loopback that reads a request and then answers with a
// fixed text, or never answers.
class RawServer {
public:
    // Binds to port 0 so that the system picks a free port, which getsockname then reports. The
    // socket listens before the constructor returns, so a client can connect even if the thread
    // has not reached accept yet.
    explicit RawServer(std::string answer, bool answers = true) : answer_(std::move(answer)), answers_(answers) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Serves one connection and ends. The listener is polled for 20 ms at a time so that a
        // server nobody connects to still notices stop_.
        thread_ = std::thread([this] {
            pollfd p{listener_, POLLIN, 0};
            while (!stop_ && ::poll(&p, 1, 20) == 0) {
            }
            if (stop_) return;
            int client = ::accept(listener_, nullptr, nullptr);
            char buffer[4096];
            pollfd c{client, POLLIN, 0};
            // Waits up to two seconds for the request and takes what one recv gives; its content
            // does not matter.
            if (::poll(&c, 1, 2000) > 0) [[maybe_unused]] ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            // A silent server keeps the connection open until it is stopped. Closing it would look
            // to the client like the end of an empty reply and not like a timeout.
            if (answers_) [[maybe_unused]] ssize_t n = ::send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            while (!answers_ && !stop_) ::poll(&c, 1, 20);
            ::close(client);
        });
    }
    ~RawServer() {
        // The flag must come before the join, or a waiting thread would never end. The listener is
        // closed last because the thread polls it until then.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    std::string answer_;
    bool answers_;
    int listener_ = -1;
    int port_ = 0;
    // Written by the destructor while the thread reads it, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs SendWebPage and Deliver against a loopback server, on a stepping clock and with each notice
// recorded in notices_.
class WebPageTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        SetSerialClockForTesting(&clock_);
        SetAlertNoticeSinkForTesting([this](const AlertNoticeEvent& e) { notices_.push_back(e); });
        ServiceRunning = true;
        // The flag is global, so each test starts with it cleared, whatever an earlier one left
        // behind.
        TestCancelFlag = false;
        ASSERT_TRUE(service_.ok());
        service_.SetText("/send", "sent");
        service_.SetText("/page", "sent");
    }
    void TearDown() override {
        // The clock and the sink refer to members of this fixture and have to be taken out before
        // those are destroyed.
        SetSerialClockForTesting(nullptr);
        SetAlertNoticeSinkForTesting(nullptr);
        ServiceRunning = false;
        CartridgeTest::TearDown();
    }
    // Port 0 stands for the fixture's own server. "Acme Paging" is the name part that SendWebPage
    // drops up to the first slash.
    PagerAlert WebPager(const std::string& pathTemplate, int port = 0) {
        PagerAlert pager;
        pager.SetWebDelivery();
        pager.WebPageUrl =
            "Acme Paging/http://127.0.0.1:" + std::to_string(port ? port : service_.port()) + pathTemplate;
        pager.SetPagerID("12");
        pager.SetMessage("Disk down");
        return pager;
    }
    std::vector<std::string> Texts(int32_t kind) const {
        std::vector<std::string> out;
        for (const auto& n : notices_)
            if (n.kind == kind) out.push_back(n.text);
        return out;
    }
    // The text of the last error notice, or "" when there was none, so a successful page compares
    // equal to "".
    std::string Error() const {
        const auto errors = Texts(StatusNotice::kError);
        return errors.empty() ? "" : errors.back();
    }

    qvtest::SteppingClock clock_;
    qvtest::HttpServer service_;
    std::vector<AlertNoticeEvent> notices_;
};

TEST_F(WebPageTest, TheTemplateBecomesOneGetRequest) {
    // The second %id% is there on purpose: a token is replaced once, so it has to arrive
    // unchanged. The blank in the argument value becomes "+".
    PagerAlert pager = WebPager("/send?id=%id%&msg=%msg%&num=%num%&key=%arg:Key=ab c%&id2=%id%");
    pager.SetNumber("555 1234");
    EXPECT_TRUE(pager.SendWebPage());
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Comparing the whole list also proves that a direct GET carries no proxy or form headers.
    const std::vector<std::string> expected = {
        "GET /send?id=12&msg=Disk+down&num=555+1234&key=ab+c&id2=%id% HTTP/1.0",
        "Host: 127.0.0.1",
        "User-Agent: Quorvane Alerting and Monitoring",
        "Accept: */*",
    };
    EXPECT_EQ(requests[0], expected);
    EXPECT_EQ(Texts(StatusNotice::kProgress),
              (std::vector<std::string>{"Initializing", "Resolving Host Address", "Connecting to Host",
                                        "Sending Request to Host", "Waiting for Response from Host",
                                        "Web Page successfully sent."}));
    // Outside a test each notice goes to one window only.
    for (const auto& n : notices_) EXPECT_EQ(n.window, AlertWindow::kAlertErrors);
}

TEST_F(WebPageTest, MonitoredTextsCannotChangeTheRequest) {
    PagerAlert pager = WebPager("/send?id=%id%&msg=%msg%");
    // Unescaped, the "&" and "=" would add a second parameter to the query.
    pager.SetPagerID("12&admin=1");
    // The line break is removed before escaping, which joins "c" and "next"; the other special
    // characters arrive as %XX.
    pager.SetMessage("50% full #2? a+b/c\r\nnext");
    EXPECT_TRUE(pager.SendWebPage());
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][0], "GET /send?id=12%26admin%3D1&msg=50%25+full+%232%3F+a%2Bb%2Fcnext HTTP/1.0");

    struct Case {
        const char* name;
        std::string id;
        std::string pathTemplate;
    } refused[] = {
        {"a line feed in the identifier", "12\nX-Injected: 1", "/send?id=%id%"},
        {"a tab in the template", "12", "/send?id=%id%\tmore"},
        {"no http://", "12", ""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        notices_.clear();
        PagerAlert bad = WebPager(c.pathTemplate);
        bad.SetPagerID(c.id.c_str());
        if (!*c.pathTemplate.c_str()) bad.WebPageUrl = "Acme/ftp://127.0.0.1/send";
        EXPECT_FALSE(bad.SendWebPage());
        EXPECT_EQ(Error(), "Invalid Address");
    }
    // Still the one request from above, so no refused page reached the server.
    EXPECT_EQ(service_.Requests().size(), 1u);
}

TEST_F(WebPageTest, ADoubleQuestionMarkMakesAFormPost) {
    PagerAlert pager = WebPager("/page??pin=%id%&text=%msg%");
    // A numeric pager is identified by its PIN, so the "12" that WebPager sets as pager ID must
    // not appear.
    pager.SetNumeric();
    pager.SetPIN("4711");
    EXPECT_TRUE(pager.SendWebPage());
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][0], "POST /page HTTP/1.0");
    EXPECT_EQ(qvtest::HeaderOf(requests[0], "Content-Type"), "application/x-www-form-urlencoded");
    // 23 characters, which is the length the header has to give; the line end sent after the body
    // is not counted.
    const std::string body = "pin=4711&text=Disk+down";
    EXPECT_EQ(qvtest::HeaderOf(requests[0], "Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(service_.Bodies(), std::vector<std::string>{body});
}

TEST_F(WebPageTest, TheStatusLineDecides) {
    service_.SetAnswer("/moved", 302, "elsewhere");
    service_.SetAnswer("/broken", 500, "oops");
    // The first answer has no HTTP status line at all; the second has one, but its status starts
    // with 1, which is neither 2 nor 3.
    RawServer noStatus("hello there\r\n\r\n");
    RawServer informational("HTTP/1.0 199 Odd\r\n\r\n");
    // A redirect counts as sent, since the service did answer; it is not followed. Port 0 again
    // means the fixture's server.
    struct Case {
        const char* path;
        int port;
        bool sent;
    } cases[] = {
        {"/send", 0, true},       {"/moved", 0, true},       {"/missing", 0, false},
        {"/broken", 0, false},    {"/x", noStatus.port(), false}, {"/x", informational.port(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        notices_.clear();
        PagerAlert pager = WebPager(c.path, c.port);
        EXPECT_EQ(pager.SendWebPage(), c.sent);
        EXPECT_EQ(Error(), c.sent ? "" : "Unknown response from Host");
    }
}

TEST_F(WebPageTest, AServiceThatIsDownOrSilentFailsWithinItsLimits) {
    {
        SCOPED_TRACE("nothing listens");
        // Opening and closing a server yields a port number on which nothing listens any more, so
        // the connection is refused.
        RawServer* gone = new RawServer("", true);
        const int port = gone->port();
        delete gone;
        PagerAlert pager = WebPager("/send", port);
        EXPECT_FALSE(pager.SendWebPage());
        EXPECT_EQ(Error(), "Cannot Connect to Host");
    }
    {
        SCOPED_TRACE("never answers");
        // Has to be written before the page is sent, because SendWebPage reads its limits anew for
        // each page.
        qvtest::WriteFile(Cartridge("qvm_alrt.ini"), "[Pager]\r\nReceiveTimeout=20\r\n");
        RawServer silent("", false);
        PagerAlert pager = WebPager("/send", silent.port());
        const uint64_t start = clock_.NowMs();
        EXPECT_FALSE(pager.SendWebPage());
        EXPECT_EQ(Error(), "Host did not answer");
        // The limit of 20 seconds is measured on the stepping clock; the upper bound allows one
        // more second, the longest single wait in Receive.
        EXPECT_GE(clock_.NowMs() - start, 20000u);
        EXPECT_LT(clock_.NowMs() - start, 21000u);
    }
}

TEST_F(WebPageTest, AProxyGetsTheFullUrlAndTheCredentials) {
    qvtest::HttpServer proxy;
    proxy.SetText("/send", "sent");
    // The plain keys are written first, and the encrypted credentials are then added to the same
    // file.
    const std::string ini = suite_ / "quorvane.ini";
    qvtest::WriteFile(ini, "[Defaults]\r\nProxyEnable=True\r\nHttpProxy=127.0.0.1:" + std::to_string(proxy.port()) +
                               "\r\n");
    ASSERT_EQ(QVUI_WriteEncrypt("Defaults", "HttpProxyAuth", ini.c_str(), "ops:pa55"), 1);
    PagerAlert pager = WebPager("/send?id=%id%");
    EXPECT_TRUE(pager.SendWebPage());
    // The service's own server must see nothing: its address appears only in the request line that
    // the proxy receives.
    EXPECT_TRUE(service_.Requests().empty());
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][0], "GET http://127.0.0.1:" + std::to_string(service_.port()) + "/send?id=12 HTTP/1.0");
    EXPECT_EQ(qvtest::HeaderOf(requests[0], "Proxy-Authorization"), "Basic b3BzOnBhNTU=");
    // The password must not show up in any notice.
    for (const auto& n : notices_) EXPECT_EQ(n.text.find("pa55"), std::string::npos);

    // Off: straight to the service, no credentials.
    qvtest::WriteFile(ini, "[Defaults]\r\nProxyEnable=0\r\nHttpProxy=127.0.0.1:1\r\n");
    PagerAlert direct = WebPager("/send?id=%id%");
    EXPECT_TRUE(direct.SendWebPage());
    ASSERT_EQ(service_.Requests().size(), 1u);
    EXPECT_EQ(qvtest::HeaderOf(service_.Requests()[0], "Proxy-Authorization"), "");
}

TEST_F(WebPageTest, DeliverChoosesThePathAndReportsATestFromBeginToEnd) {
    // The pager ID "12" from WebPager is overridden in effect by SetNumeric and the PIN, so id=43
    // proves which one was used.
    PagerAlert numeric = WebPager("/send?id=%id%&msg=%msg%");
    numeric.SetNumeric();
    numeric.SetPIN("43");
    numeric.SetMessage("7");
    numeric.TestMode = true;
    EXPECT_TRUE(numeric.Deliver());
    ASSERT_EQ(service_.Requests().size(), 1u);
    EXPECT_EQ(service_.Requests()[0][0], "GET /send?id=43&msg=7 HTTP/1.0");
    // Begin, the opening text, the closing text and end make four; the progress notices of
    // SendWebPage lie between them.
    ASSERT_GE(notices_.size(), 4u);
    EXPECT_EQ(notices_.front().message, WM_ALERT_KIND_BEGIN);
    EXPECT_EQ(notices_.front().param, kKindCodePager);
    EXPECT_EQ(notices_[1].text, "Generating Pager alert...");
    EXPECT_EQ(notices_[notices_.size() - 2].text, "Pager alert done.");
    EXPECT_EQ(notices_.back().message, WM_ALERT_KIND_END);
    for (const auto& n : notices_) EXPECT_EQ(n.window, AlertWindow::kTestStatus);

    notices_.clear();
    PagerAlert nowhere = WebPager("/send");
    // An unknown mode sends nothing, yet Deliver returns true; only the notice tells that the page
    // was dropped.
    nowhere.DeliveryMode = 2;  // a hand-edited file
    EXPECT_TRUE(nowhere.Deliver());
    EXPECT_EQ(Texts(StatusNotice::kProgress).back(), "Invalid Profile Configuration. Page Aborted.");
    EXPECT_EQ(service_.Requests().size(), 1u);
}

TEST_F(WebPageTest, AClosedTestWindowAbortsATestPage) {
    PagerAlert pager = WebPager("/send");
    pager.TestMode = true;
    // Set before the call, so the page ends at the first check, after the address has been
    // validated and before any connection.
    TestCancelFlag = true;
    EXPECT_FALSE(pager.SendWebPage());
    EXPECT_EQ(Error(), "Aborted");
    EXPECT_TRUE(service_.Requests().empty());
    TestCancelFlag = false;
}

}  // namespace
