/*
 * Runs the quorvane program's scan and records commands on profiles in a temporary folder and
 * checks the exit status and what lands on stdout and stderr. A test first puts a profile on disk,
 * by WriteProfile or by the profile create command, since the commands under test read it from
 * there. The fixture class supplies the folders and the shared command line; the records tests
 * inherit both. The expected sizes, times and record lines follow the fixture logs and the printed
 * form, so a change to either must be matched here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace scan_command_test {

// Pins the time zone, so that expected time texts do not depend on the machine the tests run on.
const std::vector<std::string> kEnv = {"TZ=UTC"};

std::string Fixture(const char* name) { return qvtest::FixturePath(std::string("loglist/") + name); }

// Scan and records commands. An application folder with one profile "00000001.wlp" in its profile
// folder, whose log sources are the given paths (one server each).
class ScanCommandTest : public ::testing::Test {
protected:
    // WriteProfile puts its file into the first of these folders, so both exist before a test body
    // starts.
    void SetUp() override {
        std::filesystem::create_directories(app() + "qvm_log/datfiles");
        std::filesystem::create_directories(dir / "data");
    }
    // Ends in a slash because callers append relative paths to it as plain text.
    std::string app() const { return dir / "app/"; }
    std::string profileFile() const { return app() + "qvm_log/datfiles/00000001.wlp"; }
    // Takes one source per server, in order; the position in sources is the server number that
    // scan and records print.
    void WriteProfile(const std::vector<std::string>& sources) {
        std::string text = "[Profile]\r\nVersion=5\r\nDescription=Loglist\r\nIsServerCluster=0\r\n";
        for (size_t i = 0; i < sources.size(); ++i) {
            // The first server's keys carry no number and the next ones count from 2, while the
            // names count from 0: two sources give ServerName=server0 and LogFilePath, then
            // ServerName2=server1 and LogFilePath2.
            std::string n = i ? std::to_string(i + 1) : "";
            text += "ServerName" + n + "=server" + std::to_string(i) + "\r\nLogFilePath" + n + "=" + sources[i] +
                    "\r\n";
        }
        qvtest::WriteFile(profileFile(), text);
    }
    // Puts the folder options after the command word, so {"scan", "00000001"} runs as scan --app A
    // --data D 00000001. args must hold at least the command, since the insertion point is one
    // past its start. Tests that need other folders or none call RunQuorvane themselves.
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--app", app(), "--data", dir / "data"});
        return qvtest::RunQuorvane(args, kEnv);
    }
    qvtest::TempDir dir;
};

TEST_F(ScanCommandTest, ListsFilesTimesAndSizeAndTheSecondScanReadsNoLog) {
    WriteProfile({Fixture("one.log"), Fixture("two.log")});
    auto result = Run({"scan", "00000001"});
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    EXPECT_NE(result.out.find("file: " + Fixture("one.log") + " (311 bytes, server 0)\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("file: " + Fixture("two.log") + " (312 bytes, server 1)\n"), std::string::npos);
    // The span runs over both logs, 70 seconds from 1431856800 to 1431856870. The total is not the
    // byte sum rounded up: 311 + 312 = 623 bytes would give 1 KB, not 2.
    EXPECT_NE(result.out.find("files: 2\nfirst: 2015-05-17 10:00:00 (1431856800)\n"
                              "last: 2015-05-17 10:01:10 (1431856870)\ntotal size: 2 KB\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("result: 0 (log times found)\n"), std::string::npos);
    // The first run has to read both logs; this is the count that the 0 of the second run is held
    // against.
    EXPECT_NE(result.out.find("logs read: 2\n"), std::string::npos) << result.out;
    EXPECT_TRUE(std::filesystem::exists(app() + "qvm_log/datfiles/cache/00000001.qvc"));

    // The same profile named by its path: answered from the time cache.
    result = Run({"scan", profileFile()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("last: 2015-05-17 10:01:10 (1431856870)\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("logs read: 0\n"), std::string::npos) << result.out;
}

TEST_F(ScanCommandTest, PatternsMatchingNothingGiveNoLogTimes) {
    // The pattern lies in the test's own folder, where nothing is named none*.log, so it is a
    // well-formed source without files.
    WriteProfile({(dir / "none") + "*.log"});
    auto result = Run({"scan", "00000001"});
    // A scan that finds no log times still prints its report on stdout, but exits with 1 so that
    // scripts can tell.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("files: 0\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("result: 10 (a pattern matched nothing or a folder) (no log times)\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("logs read: 0\n"), std::string::npos);
}

TEST_F(ScanCommandTest, DayFirstLogsSetTheDateOrderAndRewriteTheProfile) {
    WriteProfile({Fixture("dmy.log")});
    // Names the profile with its extension, where the other tests leave it to be added.
    auto result = Run({"scan", "00000001.wlp"});
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    EXPECT_NE(result.out.find("first: 2001-03-20 07:20:00"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("last: 2001-03-22 07:22:00"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("date order: day-month-year\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("problem file"), std::string::npos) << result.out;
    std::string text = qvtest::ReadFile(profileFile());
    // WriteProfile never writes this key, so finding it shows that the scan stored the detected
    // format in the profile file.
    EXPECT_NE(text.find("LogFileFormat=9"), std::string::npos) << text;
}

TEST_F(ScanCommandTest, UnreadableProfilesAndRemoteSourcesFail) {
    // No profile has been written at this point, so the name is well formed but leads to no file.
    auto result = Run({"scan", "00000009"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot read the profile 00000009"), std::string::npos) << result.err;
    // scan reads what is local: remote logs are quorvane fetch's.
    WriteProfile({"ftp://127.0.0.1:1/logs/*.log"});
    // The source is a loopback address, and the expected message is about network libraries that
    // are not loaded, so the test needs no server.
    result = Run({"scan", "00000001"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot fetch the logs of 00000001: The network libraries are not loaded."),
              std::string::npos)
        << result.err;
    // A missing profile argument and an unknown option are usage errors with status 2, apart from
    // the 1 of a run that started and failed. Neither needs an application folder.
    EXPECT_EQ(qvtest::RunQuorvane({"scan"}, kEnv).status, 2);
    EXPECT_EQ(qvtest::RunQuorvane({"scan", "--bogus", "x"}, kEnv).status, 2);
}

// The record stream of the same profiles.
class RecordsCommandTest : public ScanCommandTest {};

// The logs run from 10:00:00 to 10:01:10, so this range cuts off the first and the last record.
// The six left alternate between server 1 and server 0, which shows a merge by time and not one
// log after the other.
TEST_F(RecordsCommandTest, RecordsMergeTheLogsInTimeOrder) {
    WriteProfile({Fixture("one.log"), Fixture("two.log")});
    auto result = Run({"records", "00000001", "2015-05-17 10:00:05", "2015-05-17 10:01:05"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "2015-05-17 10:00:10 [1] 192.0.2.2 GET /two10.html 200 110\n"
              "2015-05-17 10:00:20 [0] 192.0.2.1 GET /one20.html 200 120\n"
              "2015-05-17 10:00:30 [1] 192.0.2.2 GET /two30.html 200 130\n"
              "2015-05-17 10:00:40 [0] 192.0.2.1 GET /one40.html 200 140\n"
              "2015-05-17 10:00:50 [1] 192.0.2.2 GET /two50.html 200 150\n"
              "2015-05-17 10:01:00 [0] 192.0.2.1 GET /one60.html 200 160\n");
    EXPECT_NE(result.err.find("records: 6 from 2 files"), std::string::npos) << result.err;

    // A valid range without records is a success with empty output; a reversed range or an
    // unreadable time below is a usage error.
    result = Run({"records", "00000001", "2015-05-18", "2015-05-19"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Run({"records", "00000001", "2015-05-19", "2015-05-18"}).status, 2);
    EXPECT_EQ(Run({"records", "00000001", "yesterday", "2015-05-18"}).status, 2);
}

// The streaming-media engine's record view: a stream profile over the media
// logs shows each record's flags word and media block (the method as the
// line wrote it: none in a media W3C line without cs-method); a web line of
// the same log shows an empty block.
TEST_F(RecordsCommandTest, StreamRecordsShowTheirMediaBlock) {
    // SetUp makes only the web engine's folder. This test also bypasses Run, whose --data would
    // replace the default data folder qvm_stream/datfiles, where the stream profiles live.
    std::filesystem::create_directories(app() + "qvm_stream");
    const std::string w3c = qvtest::FixturePath("logs/media-w3c.log");
    const std::string tail = qvtest::FixturePath("logs/media-tail.log");
    // Points the key file into the temporary folder, so that the test does not depend on one
    // belonging to the user.
    const std::vector<std::string> env = {"TZ=UTC", "QUORVANE_KEY_FILE=" + (dir / "secret.key")};
    auto created = qvtest::RunQuorvane({"profile", "create", "--stream", "--app", app(), "--log", w3c}, env);
    ASSERT_EQ(created.status, 0) << created.err << created.out;
    ASSERT_TRUE(std::filesystem::exists(app() + "qvm_stream/datfiles/00000001.slp"));

    auto result = qvtest::RunQuorvane(
        {"records", "--stream", "--app", app(), "00000001", "2026-03-02 10:00:00", "2026-03-02 10:00:59"}, env);
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    EXPECT_EQ(result.out,
              "2026-03-02 10:00:01 [0] 10.0.0.1 - //media.example/news/evening.asf 200 512000 0xcfd bw=56000 "
              "played=61 length=600 buffer=3000 quality=95 sent=900 received=880 resent=0 cpu=40 clients=12 "
              "os=Windows_98 player=player.exe/6.4.07 audio=Voice_V2 video=Video_V7 server=192.168.1.9\n");
    EXPECT_NE(result.err.find("records: 1 from 1 file"), std::string::npos) << result.err;

    // The same name with its extension, over the common log with its
    // bracketed tail: the media line and the plain web line beside it.
    auto tailProfile = qvtest::RunQuorvane({"profile", "create", "--stream", "--app", app(), "--log", tail}, env);
    ASSERT_EQ(tailProfile.status, 0) << tailProfile.err << tailProfile.out;
    // The second profile created in this folder gets the next number, 00000002.
    result = qvtest::RunQuorvane(
        {"records", "--stream", "--app", app(), "00000002.slp", "2026-03-02 10:00:00", "2026-03-02 10:00:59"}, env);
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    // Searched for and not compared whole, because the output also holds the web line checked
    // next.
    EXPECT_NE(result.out.find("2026-03-02 10:00:01 [0] 10.1.1.7 GET /news/evening.rm 200 7827000 0x1fb bw=56000 "
                              "played=1113 length=1800 buffer=5885 quality=0 sent=7827 received=7824 resent=4 "
                              "cpu=0 clients=0 os=WinNT player=play32/6.0.7.380 audio=Cook_Audio "
                              "video=RV40_Video server=192.168.10.1\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("2026-03-02 10:00:09 [0] 10.1.1.7 GET /index.html 200 5120 0x000 bw=0 played=0 "),
              std::string::npos)
        << result.out;

    // Without --stream the web engine looks for a web profile of that name.
    EXPECT_EQ(qvtest::RunQuorvane({"records", "--app", app(), "--data", dir / "data", "00000001", "2026-03-02",
                                   "2026-03-03"},
                                  env)
                  .status,
              1);
}

}  // namespace scan_command_test
}  // namespace
