// The streaming-media engine as a user drives it from quorvane: fetch
// --stream against an FTP server on 127.0.0.1 and an analysis of what it
// fetched, title --stream against an HTTP server on 127.0.0.1, and the
// filter options of a report element.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/secret/Secret.h"
#include "tests/support/FtpServer.h"
#include "tests/support/HttpServer.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace stream_transfer_commands_test {

namespace fs = std::filesystem;

// An empty part is found in every text, so a check made with one would prove nothing.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives one web log line with its newline, so that calls can be joined with +. The time is written
// as UTC, which matches the TZ=UTC of the runs: 17/May/2015:10:00:00 is expected back as
// 2015-05-17 10:00:00.
std::string Log(const char* time, const char* url) {
    return std::string("10.0.0.1 - - [") + time + " +0000] \"GET " + url + " HTTP/1.0\" 200 10\n";
}

// Each test gets its own folder with an FTP server on top of it. A test writes a profile first and
// then runs the program, which finds the profile by its name in the data folder.
class StreamTransferCommands : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "root/logs");
        fs::create_directories(dir / "app/qvm_stream");
        fs::create_directories(dir / "data");
        // Two hits here and one in other.log on the next day make three in all, and the two files
        // together set the first and last times that the fetch reports.
        qvtest::WriteFile(dir / "root/logs/access.log",
                          Log("17/May/2015:10:00:00", "/a.asf") + Log("17/May/2015:10:00:05", "/b.asf"));
        qvtest::WriteFile(dir / "root/logs/other.log", Log("18/May/2015:11:00:00", "/c.asf"));
        qvtest::FtpServer::Options options;
        options.root = dir / "root";
        server = std::make_unique<qvtest::FtpServer>(options);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the server
        // without checking it again.
        ASSERT_TRUE(server->ok()) << server->error();
    }
    // Profile NAME.slp of the data folder with these servers of the FTP
    // server (path lists), credentials enciphered with the test's key.
    void WriteProfile(const std::string& name, const std::vector<std::string>& paths) {
        // The key is set for this process, which enciphers the credentials. Quorvane() hands the
        // same file to the program through QUORVANE_KEY_FILE, and without that the two sides would
        // not share a key.
        qv::secret::SetKeyFile(dir / "secret.key");
        std::string text = "[Profile]\r\nVersion=5\r\nDescription=Remote media\r\nIsServerCluster=" +
                           std::string(paths.size() > 1 ? "1" : "0") + "\r\n";
        for (size_t i = 0; i < paths.size(); ++i) {
            // The first server has no number and the next ones count from 2, while the server
            // names count from 0: two paths give ServerName=s0 and ServerName2=s1.
            std::string n = i == 0 ? "" : std::to_string(i + 1);
            text += "ServerName" + n + "=s" + std::to_string(i) + "\r\nLogFilePath" + n + "=" + server->Url(paths[i]) +
                    "\r\nLogFileUsername" + n + "=" + *qv::secret::Encrypt(server->options().user) +
                    "\r\nLogFilePassword" + n + "=" + *qv::secret::Encrypt(server->options().password) + "\r\n";
        }
        // Takes back the setting made above, so that it does not stay on this test's folder after
        // the profile is written.
        qv::secret::SetKeyFile("");
        qvtest::WriteFile(dir / ("data/" + name + ".slp"), text);
    }
    qvtest::ProgramResult Quorvane(std::vector<std::string> words) {
        return qvtest::RunQuorvane(words, {"QUORVANE_KEY_FILE=" + (dir / "secret.key"), "TZ=UTC"});
    }
    qvtest::ProgramResult Fetch(const std::string& name) {
        return Quorvane({"fetch", "--app", dir / "app", "--data", dir / "data", "--stream", name});
    }

    // Members are destroyed in reverse order, so dir must stay above server: the server goes
    // first, while the folder it serves still has its owner.
    qvtest::TempDir dir;
    std::unique_ptr<qvtest::FtpServer> server;
};

TEST_F(StreamTransferCommands, FetchMirrorsOneServerAndTheAnalysisReadsTheMirror) {
    WriteProfile("00000001", {"/logs/*.log"});
    auto run = Fetch("00000001");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    // The mirror folder takes the name of the profile, and its closing slash lets the file names
    // be appended directly.
    const std::string mirror = dir / "data/00000001.ftp/";
    EXPECT_TRUE(Contains(run.err, "Connecting to the log server...")) << run.err;
    // The password must not show up in either stream, nor in the .dir list checked below.
    EXPECT_FALSE(Contains(run.err + run.out, server->options().password));
    EXPECT_TRUE(Contains(run.out, "file: " + mirror + "access.log")) << run.out;
    EXPECT_TRUE(Contains(run.out, "file: " + mirror + "other.log")) << run.out;
    // The span runs over both files: its first time comes from access.log and its last from
    // other.log.
    EXPECT_TRUE(Contains(run.out, "files: 2\nfirst: 2015-05-17 10:00:00\nlast: 2015-05-18 11:00:00\n")) << run.out;
    EXPECT_EQ(qvtest::ReadFile(mirror + "other.log"), Log("18/May/2015:11:00:00", "/c.asf"));
    std::string list = qvtest::ReadFile(dir / "data/00000001.dir");
    // The list opens with the path asked of the server, followed by the local copies, one per CRLF
    // line.
    EXPECT_TRUE(list.starts_with("/logs/*.log\r\n" + mirror + "access.log\r\n")) << list;
    EXPECT_FALSE(Contains(list, server->options().password));

    run = Quorvane({"analyze", "--app", dir / "app", "--data", dir / "data", "00000001", "--stream"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(Contains(run.out, "profile: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "3")) << run.out;
}

TEST_F(StreamTransferCommands, AProfileOfTwoServersIsRefusedAndNothingIsFetched) {
    // Two paths make WriteProfile set IsServerCluster=1 and number the second server's keys.
    WriteProfile("00000002", {"/logs/access.log", "/logs/other.log"});
    auto run = Fetch("00000002");
    EXPECT_EQ(run.status, 1) << run.err << run.out;
    EXPECT_TRUE(Contains(run.err, "2 log servers")) << run.err;
    EXPECT_FALSE(fs::exists(dir / "data/00000002.ftp"));
    EXPECT_FALSE(fs::exists(dir / "data/00000002.dir"));
    // s0 is the name WriteProfile gives the first server, so this also rules out a mirror folder
    // made for that server alone.
    EXPECT_FALSE(fs::exists(dir / "data/00000002_s0.ftp"));
}

TEST_F(StreamTransferCommands, ALocalProfileIsOnlyListed) {
    fs::create_directories(dir / "local");
    qvtest::WriteFile(dir / "local/media.log", Log("19/May/2015:09:00:00", "/d.asf"));
    // Written by hand because WriteProfile turns each path into an FTP address with credentials,
    // while this profile needs a plain local path.
    qvtest::WriteFile(dir / "data/00000003.slp",
                      "[Profile]\r\nVersion=5\r\nServerName=here\r\nLogFilePath=" + (dir / "local/*.log") + "\r\n");
    auto run = Fetch("00000003");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(Contains(run.out, "file: " + (dir / "local/media.log"))) << run.out;
    // Local logs are listed where they lie, so no mirror folder may appear.
    EXPECT_FALSE(fs::exists(dir / "data/00000003.ftp"));
}

// The steps share one server and one app folder, and their order matters: a server mode holds
// until it is changed, and the ini file that turns titles off stays for the runs after it.
TEST(StreamTitleCommand, PrintsThePageTitleAndNoneWhenTitlesAreOff) {
    qvtest::TempDir dir;
    qvtest::HttpServer http;
    ASSERT_TRUE(http.ok());
    http.SetText("/index.html", "<html><head><title>Media Library</title></head><body>x</body></html>");
    fs::create_directories(dir / "app/qvm_stream");
    // Each call starts the program anew, so a change to the server or the ini file counts from the
    // next call on.
    auto title = [&](const std::string& path) {
        return qvtest::RunQuorvane({"title", "--app", dir / "app", "--data", dir / "data", "--stream", http.Url(path)},
                                   {"TZ=UTC"});
    };
    auto run = title("/index.html");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(Contains(run.out, "title: Media Library\n")) << run.out;

    // The error page has a title of its own, which shows that the 404 decides and the page's text
    // is not taken for an answer.
    http.SetAnswer("/gone.html", 404, "<title>Not Found</title>");
    run = title("/gone.html");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_FALSE(Contains(run.out, "Not Found")) << run.out;

    // The split header and the early close still give the title.
    http.SetText("/split.html", "<title>Split</title>" + std::string(3000, ' '));
    http.SetMode(qvtest::HttpServer::Mode::kSplitHeader);
    run = title("/split.html");
    EXPECT_TRUE(Contains(run.out, "title: Split\n")) << run.err << run.out;
    http.SetMode(qvtest::HttpServer::Mode::kEarlyClose);
    // The title stands at the front with 3000 spaces after it, so it can arrive even when the rest
    // of the body does not.
    http.SetText("/early.html", "<title>Early</title>" + std::string(3000, ' '));
    run = title("/early.html");
    EXPECT_TRUE(Contains(run.out, "title: Early\n")) << run.err << run.out;

    qvtest::WriteFile(dir / "app/qvm_stream/qvm_stream.ini", "[Defaults]\r\nNoHTMLTitles=1\r\n");
    http.SetText("/other.html", "<title>Other</title>");
    // Back to normal answers, so that a missing title can only come from the ini setting and not
    // from the early close.
    http.SetMode(qvtest::HttpServer::Mode::kNormal);
    run = title("/other.html");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_FALSE(Contains(run.out, "title:")) << run.out;
}

TEST(FilterOptionsCommand, PrintsTheHeadingAndPairsOfTheKind) {
    struct Case {
        const char* kind;
        std::string out;
    } cases[] = {
        {"0x3400", "Server Options\n  All Servers = all\n  Selected Servers = selected\n2 options\n"},
        {"12288", "Stream Options\n"},  // 0x3000
        {"7", "Filter Options\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto run = qvtest::RunQuorvane({"filter-options", "--kind", c.kind, "--stream"});
        ASSERT_EQ(run.status, 0) << run.err;
        // Only the start is compared. The 0x3400 case includes the pairs and their count, while
        // the other two check just the heading and ignore what follows it.
        EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;
    }
    // The same kind without --stream is a usage error: status 2, where a failed title or fetch
    // above ends with 1.
    auto run = qvtest::RunQuorvane({"filter-options", "--kind", "0x3400"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, "--stream")) << run.err;
    // 0x10000 is 65536, one more than 16 bits can hold, and is refused with the same status.
    run = qvtest::RunQuorvane({"filter-options", "--kind", "0x10000", "--stream"});
    EXPECT_EQ(run.status, 2);
}

}  // namespace stream_transfer_commands_test
}  // namespace
