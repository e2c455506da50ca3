// quorvane fetch and quorvane upload against an FTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/secret/Secret.h"
#include "tests/support/FtpServer.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One log line; every line of these tests is kLine bytes long.
std::string Log(const char* time, const char* url) {
    return std::string("10.0.0.1 - - [") + time + " +0000] \"GET " + url + " HTTP/1.0\" 200 10\n";
}
const size_t kLine = Log("17/May/2015:10:00:00", "/a").size();

// A server with root/logs/{access,other}.log and an application folder whose
// profile 00000001 names "/logs/*.log" on it.
class TransferCommands : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "root/logs");
        fs::create_directories(dir / "root/up");
        fs::create_directories(dir / "app/qvm_log/datfiles");
        qvtest::WriteFile(dir / "root/logs/access.log", Log("17/May/2015:10:00:00", "/a") + Log("17/May/2015:10:00:05", "/b"));
        qvtest::WriteFile(dir / "root/logs/other.log", Log("18/May/2015:11:00:00", "/c"));
        qvtest::FtpServer::Options options;
        options.root = dir / "root";
        server = std::make_unique<qvtest::FtpServer>(options);
        ASSERT_TRUE(server->ok()) << server->error();
        qv::secret::SetKeyFile(dir / "secret.key");
        qvtest::WriteFile(dir / "app/qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Remote\r\nIsServerCluster=0\r\nServerName=web\r\n"
                          "LogFilePath=" + server->Url("/logs/*.log") + "\r\nLogFileUsername=" +
                              *qv::secret::Encrypt(server->options().user) + "\r\nLogFilePassword=" +
                              *qv::secret::Encrypt(server->options().password) + "\r\n");
        qv::secret::SetKeyFile("");
    }
    qvtest::ProgramResult Fetch() {
        return qvtest::RunQuorvane({"fetch", "--app", dir / "app", "--data", dir / "data", "00000001"},
                                   {"QUORVANE_KEY_FILE=" + (dir / "secret.key"), "TZ=UTC"});
    }
    std::string Mirror() const { return dir / "data/00000001.ftp/"; }

    qvtest::TempDir dir;
    std::unique_ptr<qvtest::FtpServer> server;
};

TEST_F(TransferCommands, FetchMirrorsTheListAndFetchesOnlyWhatChanged) {
    auto run = Fetch();
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(Contains(run.err, "Logging in to FTP as logs on 127.0.0.1...\n")) << run.err;
    EXPECT_TRUE(Contains(run.err, "Checking /logs/access.log\n")) << run.err;
    EXPECT_FALSE(Contains(run.err + run.out, server->options().password));
    EXPECT_TRUE(Contains(run.out, "file: " + Mirror() + "access.log (" + std::to_string(2 * kLine) + " bytes) (fetched)\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "file: " + Mirror() + "other.log (" + std::to_string(kLine) + " bytes) (fetched)\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "files: 2\nfirst: 2015-05-17 10:00:00\nlast: 2015-05-18 11:00:00\n")) << run.out;
    std::string list = qvtest::ReadFile(dir / "data/00000001.dir");
    EXPECT_TRUE(list.starts_with("/logs/*.log\r\n" + Mirror() + "access.log\r\n/logs/access.log\r\n")) << list;

    // Detect (the default): nothing changed, nothing is fetched.
    run = Fetch();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(Contains(run.out, "(fetched)")) << run.out;
    EXPECT_TRUE(Contains(run.out, "files: 2\n"));

    // A file changed on the server is fetched again; one removed from it
    // loses its local copy.
    qvtest::WriteFile(dir / "root/logs/access.log", Log("17/May/2015:10:00:00", "/a") +
                                                        Log("17/May/2015:10:00:05", "/b") +
                                                        Log("17/May/2015:10:00:09", "/n"));
    fs::remove(dir / "root/logs/other.log");
    run = Fetch();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "file: " + Mirror() + "access.log (" + std::to_string(3 * kLine) + " bytes) (fetched)\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "files: 1\n")) << run.out;
    EXPECT_FALSE(fs::exists(Mirror() + "other.log"));
}

TEST_F(TransferCommands, FetchReportsTheServersRefusal) {
    server.reset();  // nobody listens there any more
    auto run = Fetch();
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "quorvane fetch: cannot fetch the logs of 00000001: The server cannot be reached.\n"))
        << run.err;
}

TEST_F(TransferCommands, UploadSendsAFile) {
    std::string file = dir / "x.log";
    qvtest::WriteFile(file, Log("17/May/2015:10:00:00", "/a"));
    std::string url = "ftp://" + server->options().user + "@127.0.0.1:" + std::to_string(server->port()) + "/up/x.log";
    auto run = qvtest::RunQuorvane({"upload", url, file}, {"QUORVANE_FTP_PASSWORD=" + server->options().password});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(qvtest::ReadFile(dir / "root/up/x.log"), Log("17/May/2015:10:00:00", "/a"));
    EXPECT_TRUE(Contains(run.out, "sent: " + file + "\nto: " + url + "\n")) << run.out;

    run = qvtest::RunQuorvane({"upload", url, file}, {"QUORVANE_FTP_PASSWORD=wrong"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "The server refused the user name or password.")) << run.err;

    std::string withPassword = "ftp://u:secret@127.0.0.1:" + std::to_string(server->port()) + "/up/y.log";
    run = qvtest::RunQuorvane({"upload", withPassword, file});
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(fs::exists(dir / "root/up/y.log"));
}

}  // namespace
