/*
 * Runs the records command as a program on a small application folder built for the test, and
 * compares its exit status and output. The fixture makes the folders first; a test then writes the
 * profile, and Run adds the folder options to the command line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

const std::vector<std::string> kEnv = {"TZ=UTC"};

std::string Fixture(const char* name) { return qvtest::FixturePath(std::string("loglist/") + name); }

// An application folder with one profile "00000001.wlp" in its profile
// folder, whose log sources are the given paths (one server each).
class RecordsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(app() + "qvm_log/datfiles");
        std::filesystem::create_directories(dir / "data");
    }
    std::string app() const { return dir / "app/"; }
    std::string profileFile() const { return app() + "qvm_log/datfiles/00000001.wlp"; }
    // The first source's keys carry no number and the second's end in 2, while server names count
    // from 0: the second source is written as ServerName2=server1 and LogFilePath2.
    void WriteProfile(const std::vector<std::string>& sources) {
        std::string text = "[Profile]\r\nVersion=5\r\nDescription=Loglist\r\nIsServerCluster=0\r\n";
        for (size_t i = 0; i < sources.size(); ++i) {
            std::string n = i ? std::to_string(i + 1) : "";
            text += "ServerName" + n + "=server" + std::to_string(i) + "\r\nLogFilePath" + n + "=" + sources[i] +
                    "\r\n";
        }
        qvtest::WriteFile(profileFile(), text);
    }
    // The options go in right behind the command name, so args must hold at least that name.
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--app", app(), "--data", dir / "data"});
        return qvtest::RunQuorvane(args, kEnv);
    }
    qvtest::TempDir dir;
};

TEST_F(RecordsCommandTest, RecordsMergeTheLogsInTimeOrder) {
    WriteProfile({Fixture("one.log"), Fixture("two.log")});
    auto result = Run({"records", "00000001", "2015-05-17 10:00:05", "2015-05-17 10:01:05"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The number in brackets is the server's place in the profile, from 0: one.log is 0 and
    // two.log is 1. Comparing the whole output also catches extra lines and a wrong order.
    EXPECT_EQ(result.out,
              "2015-05-17 10:00:10 [1] 192.0.2.2 GET /two10.html 200 110\n"
              "2015-05-17 10:00:20 [0] 192.0.2.1 GET /one20.html 200 120\n"
              "2015-05-17 10:00:30 [1] 192.0.2.2 GET /two30.html 200 130\n"
              "2015-05-17 10:00:40 [0] 192.0.2.1 GET /one40.html 200 140\n"
              "2015-05-17 10:00:50 [1] 192.0.2.2 GET /two50.html 200 150\n"
              "2015-05-17 10:01:00 [0] 192.0.2.1 GET /one60.html 200 160\n");
    EXPECT_NE(result.err.find("records: 6 from 2 files"), std::string::npos) << result.err;

    // A range without records is a success with empty output. A reversed range or an unreadable
    // time ends with status 2 before the engine is loaded.
    result = Run({"records", "00000001", "2015-05-18", "2015-05-19"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Run({"records", "00000001", "2015-05-19", "2015-05-18"}).status, 2);
    EXPECT_EQ(Run({"records", "00000001", "yesterday", "2015-05-18"}).status, 2);
}

}  // namespace
