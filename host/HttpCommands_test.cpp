// quorvane fetch of an http:// profile and quorvane title, against an HTTP
// server on 127.0.0.1.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "tests/support/HttpServer.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace http_commands_test {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Makes log lines numbered first to first + count - 1. The number serves as the minute and the
// page name, so it must stay below 60. A line depends on its number alone, which makes Lines(0,
// 40) followed by Lines(40, 10) equal to Lines(0, 50), byte for byte.
std::string Lines(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += "10.0.0.1 - - [17/May/2015:10:" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                ":00 +0000] \"GET /page" + std::to_string(i) + ".html HTTP/1.0\" 200 1234\n";
    return text;
}

class HttpCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The server must be up before the profile is written, since the profile holds its URL. A
        // failure here keeps the test body from running.
        ASSERT_TRUE(server.ok());
        fs::create_directories(dir / "app/qvm_log/datfiles");
        qvtest::WriteFile(dir / "app/qvm_log/datfiles/00000003.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Over HTTP\r\nLogFilePath=" +
                              server.Url("/logs/access.log") + "\r\n");
    }
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        // Puts the directories right after the command word, so args must hold at least that word:
        // fetch 00000003 becomes fetch --app ... --data ... 00000003.
        args.insert(args.begin() + 1, {"--app", dir / "app", "--data", dir / "data"});
        return qvtest::RunQuorvane(args, {"TZ=UTC"});
    }
    std::string Mirror() const { return dir / "data/00000003.ftp/"; }

    qvtest::TempDir dir;
    qvtest::HttpServer server;
};

TEST_F(HttpCommands, FetchGetsTheWholeLogThenResumesAndReportsA404) {
    std::string first = Lines(0, 40);
    server.SetText("/logs/access.log", first);
    auto run = Run({"fetch", "00000003"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(Contains(run.out, "file: " + Mirror() + "access.log (" + std::to_string(first.size()) +
                                      " bytes) (fetched)\n"))
        << run.out;
    // With no mirror yet there is nothing to resume, so the request must carry no Range.
    EXPECT_EQ(qvtest::HeaderOf(server.Requests().back(), "Range"), "");

    server.AppendText("/logs/access.log", Lines(40, 10));
    run = Run({"fetch", "00000003"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    // The resumed request starts 1024 bytes before the end of what the mirror holds. The first 40
    // lines are 3150 bytes (10 of 78 and 30 of 79), so it asks for bytes=2126-.
    EXPECT_EQ(qvtest::HeaderOf(server.Requests().back(), "Range"), "bytes=" + std::to_string(first.size() - 1024) + "-");
    // The overlap must not be stored twice: the mirror has to equal the 50 lines exactly.
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), Lines(0, 50));

    server.SetAnswer("/logs/access.log", 404, "gone\n");
    run = Run({"fetch", "00000003"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "the server answered 404 Not Found")) << run.err;
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), Lines(0, 50));  // the mirror keeps what it had
}

TEST_F(HttpCommands, TitlePrintsThePageTitleAndKeepsIt) {
    server.SetText("/index.html", "<html><head><title>Welcome <b>home</b></title></head></html>\n");
    auto run = Run({"title", server.Url("/index.html")});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(Contains(run.out, "title: Welcome home\n")) << run.out;
    // The stored title already has its inner tags removed, the same text that is printed.
    EXPECT_TRUE(Contains(qvtest::ReadFile(dir / "data/title.wdb"), "Welcome home\r\r\n"));
    run = Run({"title", server.Url("/index.html")});
    EXPECT_TRUE(Contains(run.out, "title: Welcome home\n")) << run.out;
    EXPECT_EQ(server.Requests().size(), 1u);  // the second answer came from the cache
}

// A server that cannot be reached gives no title: the command fails, and
// the failure is kept for a few minutes only, not for the cache's lifespan.
// A page the server answers without a title is no title either.
TEST_F(HttpCommands, TitleOfAPageThatCannotBeFetchedIsAFailureKeptBriefly) {
    // The inner server is destroyed at the end of its block, which leaves a port number that was
    // just in use and that nothing should be listening on now.
    int port = 0;
    { qvtest::HttpServer closed; port = closed.port(); }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x.html";
    // Read before the command runs, so that the expiry can be bounded from both sides: at least
    // before + 300, and at most the time after the run + 300.
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    auto run = Run({"title", url});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(Contains(run.err, "the server cannot be reached")) << run.err;
    const std::string cached = qvtest::ReadFile(dir / "data/title.wdb");
    // A failure is kept as the URL, an empty title and then the expiry time. The two line ends
    // between URL and expiry are three bytes each, hence the 6 added below.
    const size_t at = cached.find(url + "\r\r\n\r\r\n");
    ASSERT_NE(at, std::string::npos) << cached;
    const uint32_t expires = static_cast<uint32_t>(std::stoul(cached.substr(at + url.size() + 6)));
    EXPECT_LE(expires, static_cast<uint32_t>(std::time(nullptr)) + 300);
    EXPECT_GE(expires, before + 300);
    run = Run({"title", url});
    EXPECT_EQ(run.status, 1) << "a cached failure is no title: " << run.out;
    EXPECT_FALSE(Contains(run.out, "title:")) << run.out;

    server.SetText("/untitled.html", "<html><body>no title</body></html>\n");
    // The second call may find the first one's result in the cache, and must fail with the same
    // message.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        run = Run({"title", server.Url("/untitled.html")});
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_TRUE(Contains(run.err, "no title")) << run.err;
    }
}

}  // namespace http_commands_test
}  // namespace
