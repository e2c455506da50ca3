#include "pagetitles/StreamTitleFetch.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "platform/eventloop/EventLoop.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

// The fetch on one end of a socket pair; the test plays the server on the
// other end and reads what the fetch wrote to its output file.
class StreamTitleFetchTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        qvtest::WriteFile(stringFile(), "5604=%lu bytes received (%lu%%)\n");
        ASSERT_EQ(Register(), 0);
        Current() = this;
        NewPair();
    }
    void TearDown() override {
        Current() = nullptr;
        ClosePair();
        qv::eventloop::TheEventLoop().SetTickSource(nullptr);
        engine.DeRegister(0);
    }
    // A fresh socket pair and an empty output file.
    void NewPair() {
        ClosePair();
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        outPath = dir / "page.tmp";
        out = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        reports.clear();
    }
    void ClosePair() {
        for (int& fd : ends) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        if (out >= 0) ::close(out);
        out = -1;
    }
    void Serve(const std::string& text) { ASSERT_EQ(::write(ends[1], text.data(), text.size()), ssize_t(text.size())); }
    void HangUp() {
        ::close(ends[1]);
        ends[1] = -1;
    }
    void SetTransferTimeout(int32_t seconds) {
        EngineSettings settings = engine.Settings();
        settings.TransferTimeout = seconds;
        engine.ReplaceSettings(settings);
    }
    // Runs the fetch on the pair (it takes the fetch's end), reporting to
    // the recording callback.
    uint16_t Run(bool withCallback = true) {
        StreamTitleFetch fetch(ends[0], out, withCallback ? &Callback : nullptr);
        ends[0] = -1;
        uint16_t result = fetch.Run();
        status = fetch.status();
        expected = fetch.expected();
        received = fetch.received();
        return result;
    }
    std::string Written() const { return qvtest::ReadFile(outPath); }

    static StreamTitleFetchTest*& Current() {
        static StreamTitleFetchTest* current = nullptr;
        return current;
    }
    static int Callback(void*, const char* text, void*) {
        StreamTitleFetchTest* test = Current();
        test->reports.push_back(text ? text : "(null)");
        if (test->onReport) test->onReport();
        return 0;
    }

    int ends[2] = {-1, -1};
    std::string outPath;
    int out = -1;
    std::vector<std::string> reports;
    std::function<void()> onReport;
    int status = 0;
    uint64_t expected = 0, received = 0;
};

TEST_F(StreamTitleFetchTest, AnswersThatEndWithTheClose) {
    struct Case {
        const char* what;
        std::string answer;
        uint16_t result;
        int status;
        std::string body;
    } cases[] = {
        {"CR LF header end", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>A</title>", 0, 200,
         "<title>A</title>"},
        {"CR CR header end", "HTTP/1.0 200 OK\rServer: x\r\r<title>B</title>", 0, 200, "<title>B</title>"},
        {"LF LF header end", "HTTP/1.0 200 OK\nServer: x\n\n<title>C</title>", 0, 200, "<title>C</title>"},
        // "\r\n\r\n" is tried before "\n\n", wherever each stands.
        {"the ends tried in order", "HTTP/1.0 200 OK\n\nfirst\r\n\r\nsecond", 0, 200, "second"},
        {"a moved page's body", "http/1.1 302 Found\r\nLocation: /x\r\n\r\n<title>Moved</title>", 0, 302,
         "<title>Moved</title>"},
        {"404", "HTTP/1.0 404 Not Found\r\n\r\n<title>Missing</title>", 0xFFFF, 0, ""},
        {"500", "HTTP/1.0 500 Oops\r\n\r\n<title>Error</title>", 0xFFFF, 0, ""},
        {"not HTTP", "220 ftp.example.net ready\r\n\r\n<title>No</title>", 0xFFFF, 0, ""},
        {"closed before a status", "HTTP/1.0", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewPair();
        Serve(c.answer);
        HangUp();
        EXPECT_EQ(Run(), c.result);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(Written(), c.body);
        EXPECT_EQ(received, c.body.size());
    }
}

TEST_F(StreamTitleFetchTest, HeaderAndBodyInOneReadAreWrittenAtOnce) {
    // The server stays connected: the body's length ends the fetch.
    const std::string body = "<html><title>Whole</title></html>";
    Serve("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(expected, body.size());
    EXPECT_EQ(received, body.size());
    EXPECT_EQ(Written(), body);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "33 bytes received (100%)");
}

TEST_F(StreamTitleFetchTest, AHeaderSplitAcrossReadsIsWaitedFor) {
    Serve("HTTP/1.0 200 OK\r\nContent-Length: 12\r");
    int round = 0;
    onReport = [&] {
        if (++round == 2) Serve("\n\r\n<title>S");
        if (round == 4) Serve("</title>");
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Written(), "<title>S</title>");
    EXPECT_EQ(received, 16u);  // more than announced: the read that passed it is written whole
    // Progress is told when it changed, a null text otherwise.
    EXPECT_NE(std::find(reports.begin(), reports.end(), "(null)"), reports.end());
    EXPECT_NE(std::find(reports.begin(), reports.end(), "8 bytes received (66%)"), reports.end())
        << ::testing::PrintToString(reports);
}

// A clock that moves a quarter second each time it is read: timers fall due
// without the test waiting real seconds, and without help from the callback.
class QuarterSecondTicks : public qv::eventloop::TickSource {
public:
    uint64_t NowMs() override { return now_ += 250; }

private:
    uint64_t now_ = 0;
};

TEST_F(StreamTitleFetchTest, AStalledServerIsLeftAfterTheTransferTimeoutWithOrWithoutACallback) {
    for (bool withCallback : {true, false}) {
        SCOPED_TRACE(withCallback);
        NewPair();
        QuarterSecondTicks ticks;
        qv::eventloop::TheEventLoop().SetTickSource(&ticks);
        SetTransferTimeout(3);
        Serve("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n<title>Stal");
        EXPECT_EQ(Run(withCallback), 0xFFFF);
        // The sizes become the output file's.
        EXPECT_EQ(Written(), "<title>Stal");
        EXPECT_EQ(received, 11u);
        EXPECT_EQ(expected, 11u);
        qv::eventloop::TheEventLoop().SetTickSource(nullptr);
    }
}

TEST_F(StreamTitleFetchTest, APeerThatClosesWithDataPendingIsReadABoundedNumberOfTimes) {
    // The hang-up is seen with the first read: one receive for the read,
    // then at most kTitleCloseReceives while bytes are still pending.
    std::string body(30000, 'x');
    Serve("HTTP/1.0 200 OK\r\nContent-Length: 30000\r\n\r\n" + body);
    HangUp();
    EXPECT_EQ(Run(), 0);
    const size_t header = std::string("HTTP/1.0 200 OK\r\nContent-Length: 30000\r\n\r\n").size();
    EXPECT_EQ(received, (1 + kTitleCloseReceives) * (kTitleBufferBytes - 1) - header);
    EXPECT_EQ(expected, received);

    // A short answer is read whole.
    NewPair();
    Serve("HTTP/1.0 200 OK\r\nContent-Length: 3000\r\n\r\n" + std::string(3000, 'y'));
    HangUp();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(received, 3000u);
}

TEST_F(StreamTitleFetchTest, AHeaderLongerThanTheBufferEndsTheFetch) {
    Serve("HTTP/1.0 200 OK\r\nX-Filler: " + std::string(1100, 'f') + "\r\n\r\n<title>Late</title>");
    HangUp();
    EXPECT_EQ(Run(), 0xFFFF);
    EXPECT_EQ(Written(), "");
}

}  // namespace
ZAN_NAMESPACE_END
