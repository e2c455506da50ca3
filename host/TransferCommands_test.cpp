// quorvane fetch and quorvane upload against an FTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/secret/Secret.h"
#include "tests/support/FtpServer.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace transfer_commands_test {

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

// Every byte of every file under folder, for a search of a text no file may
// hold.
std::string EveryFile(const std::string& folder) {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) all += entry.path().string() + "\n" + qvtest::ReadFile(entry.path()) + "\n";
    return all;
}

// A profile made from an ftp:// URL with user and password: the path keeps
// no credential, the password is stored enciphered, and no file, message or
// trace of creating, showing, fetching or scanning it holds the password in
// clear; the fetch still logs in with it.
TEST_F(TransferCommands, ARemoteProfileFromAUrlKeepsItsPasswordEnciphered) {
    qvtest::FtpServer::Options options = server->options();
    options.password = "s3cr@t:pw";  // needs escapes in a URL
    server.reset();
    server = std::make_unique<qvtest::FtpServer>(options);
    ASSERT_TRUE(server->ok()) << server->error();
    const std::string password = options.password;
    fs::remove(dir / "app/qvm_log/datfiles/00000001.wlp");
    std::string trace = dir / "trace.txt";
    std::vector<std::string> env{"QUORVANE_KEY_FILE=" + (dir / "secret.key"), "TZ=UTC", "QUORVANE_TRACE=" + trace,
                                 "HOME=" + (dir / "home")};
    std::string url = "ftp://logs:s3cr%40t%3Apw@127.0.0.1:" + std::to_string(server->port()) + "/logs/*.log";

    std::string shown;
    auto run = qvtest::RunQuorvane({"profile", "create", "--app", dir / "app", "--log", url}, env);
    ASSERT_EQ(run.status, 0) << run.err;
    shown += run.out + run.err;
    std::string profile = qvtest::ReadFile(dir / "app/qvm_log/datfiles/00000001.wlp");
    EXPECT_TRUE(Contains(profile, "LogFilePath=ftp://127.0.0.1:" + std::to_string(server->port()) + "/logs/*.log\r\n"))
        << profile;
    EXPECT_TRUE(Contains(profile, "LogFilePassword=qv1:")) << profile;
    EXPECT_TRUE(Contains(profile, "LogFileUsername=qv1:")) << profile;

    run = qvtest::RunQuorvane({"profile", "show", "00000001", "--app", dir / "app"}, env);
    ASSERT_EQ(run.status, 0) << run.err;
    shown += run.out + run.err;
    EXPECT_TRUE(Contains(run.out, "Protocol                       1 (ftp)\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "LogFileUsername                logs\nLogFilePassword                (set)\n"))
        << run.out;

    run = qvtest::RunQuorvane({"fetch", "--app", dir / "app", "--data", dir / "data", "00000001"}, env);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    shown += run.out + run.err;
    EXPECT_TRUE(Contains(run.err, "Connecting to ftp://127.0.0.1:")) << run.err;
    EXPECT_TRUE(Contains(run.out, "files: 2\n")) << run.out;

    run = qvtest::RunQuorvane({"scan", "--app", dir / "app", "--data", dir / "data", "00000001"}, env);
    shown += run.out + run.err;

    for (const std::string& clear : {password, std::string("s3cr%40t")}) {
        EXPECT_FALSE(Contains(shown, clear)) << shown;
        EXPECT_FALSE(Contains(EveryFile(dir / "app"), clear));
        EXPECT_FALSE(Contains(EveryFile(dir / "data"), clear));
        EXPECT_FALSE(Contains(qvtest::ReadFile(trace), clear));
    }
}

// A remote profile that yields nothing fails and says why; a profile whose
// path still holds a password (an older file) never shows it.
TEST_F(TransferCommands, ARemoteProfileThatFetchesNothingFails) {
    std::vector<std::string> env{"QUORVANE_KEY_FILE=" + (dir / "secret.key"), "HOME=" + (dir / "home"),
                                 "QUORVANE_FTP_PASSWORD=" + server->options().password};
    std::string url = "ftp://logs@127.0.0.1:" + std::to_string(server->port()) + "/none/*.log";
    auto run = qvtest::RunQuorvane({"profile", "create", "--app", dir / "app", "--log", url}, env);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(Contains(run.out, "created 00000002.wlp")) << run.out;
    run = qvtest::RunQuorvane({"fetch", "--app", dir / "app", "--data", dir / "data", "00000002"}, env);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(Contains(run.err, "quorvane fetch: cannot fetch the logs of 00000002: ")) << run.err;
    EXPECT_FALSE(Contains(run.err, "refused the user name or password")) << "the password came from the environment";
    run = qvtest::RunQuorvane({"scan", "--app", dir / "app", "--data", dir / "data", "00000002"}, env);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(Contains(run.err, "'quorvane fetch 00000002' fetches and lists them")) << run.err;

    qvtest::WriteFile(dir / "app/qvm_log/datfiles/00000003.wlp",
                      "[Profile]\r\nVersion=5\r\nLogFilePath=file:///ftp://u:hunter2@127.0.0.1:1/logs/*.log\r\n");
    run = qvtest::RunQuorvane({"profile", "show", "00000003", "--app", dir / "app"}, env);
    EXPECT_TRUE(Contains(run.out, "ftp://u:***@127.0.0.1:1/logs/*.log")) << run.out;
    std::string shown = run.out + run.err;
    run = qvtest::RunQuorvane({"fetch", "--app", dir / "app", "--data", dir / "data", "00000003"}, env);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(Contains(run.err, "quorvane fetch: 00000003 has no log to read")) << run.err;
    shown += run.out + run.err;
    EXPECT_FALSE(Contains(shown, "hunter2")) << shown;
}

// A key file others may read is not used: the user is told once how to
// make it private, and the fetch fails rather than log in without the
// credentials.
TEST_F(TransferCommands, AKeyFileOthersCanReadIsRefusedWithTheWayToMendIt) {
    fs::permissions(dir / "secret.key", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::others_read);
    auto run = Fetch();
    EXPECT_EQ(run.status, 1) << run.out;
    std::string told = "quorvane: key file " + (dir / "secret.key") + " has mode 0644: others may read it, so it is "
                       "not used (make it private: chmod 600 " + (dir / "secret.key") + ")\n";
    size_t first = run.err.find(told);
    ASSERT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(told, first + 1), std::string::npos) << "told once: " << run.err;
    EXPECT_FALSE(fs::exists(Mirror() + "access.log"));

    fs::permissions(dir / "secret.key", fs::perms::owner_read | fs::perms::owner_write);
    run = Fetch();
    EXPECT_EQ(run.status, 0) << run.err;
}

// Log sources profile create cannot read are refused before anything is
// written.
TEST_F(TransferCommands, ProfileCreateRefusesLogsItCannotRead) {
    for (const char* log : {"https://u:pw@host/logs/a.log", "sftp://host/a.log", "ftp://u:pw@host", "ftp://u:pw@/a.log"}) {
        auto run = qvtest::RunQuorvane({"profile", "create", "--app", dir / "app", "--log", log},
                                       {"QUORVANE_KEY_FILE=" + (dir / "secret.key")});
        EXPECT_EQ(run.status, 2) << log << run.out;
        EXPECT_TRUE(Contains(run.err, "quorvane profile: ")) << run.err;
        EXPECT_FALSE(Contains(run.err, ":pw@")) << run.err;
        EXPECT_FALSE(fs::exists(dir / "app/qvm_log/datfiles/00000002.wlp")) << log;
    }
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

}  // namespace transfer_commands_test
}  // namespace
