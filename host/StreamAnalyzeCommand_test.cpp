// quorvane analyze --stream and quorvane logs check --stream, as a user runs
// them on a small media site: a Windows Media log (connection speeds at the
// class bounds, view percentages of 45 and 100 of a 100-second clip and of a
// clip without a length, a play at the cutoff, statuses 404 and 999, two
// servers), a RealServer log of a second server, and a web log of the same
// clients (the pages that lead to the streams). The whole output is
// compared with a golden file; QV_UPDATE_GOLDEN=1 rewrites it instead
// (docs/analysis-output.md).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace stream_analyze_command_test {

namespace fs = std::filesystem;

const std::string kFixtures = qvtest::SourceDir() + "/tests/fixtures/stream-analysis/";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class StreamAnalyzeCommand : public ::testing::Test {
protected:
    // Profile 00000001 of the data folder (where the streaming-media engine
    // keeps its profiles): the media log and the RealServer log as two
    // servers, the web log as the web-log source.
    void MakeApp(const std::string& servers, const std::string& extra = "") {
        qvtest::WriteFile(data / "00000001.slp",
                          "[Profile]\r\nVersion=5\r\nDescription=Media site\r\n"
                          "HomePageBaseDir=http://media.example/\r\nHomePageDefaults=index.html\r\n" +
                              servers + extra + "[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
    }
    // The intranet list names the clients 10.0.0.0 to 10.0.0.3 (no DNS).
    void MakeMediaSite() {
        qvtest::WriteFile(app / "QVINTRA.TXT", "lab.media.example,Media Labs,Boston,MA,US,10.0.0.0/30\r\n");
        MakeApp("IsServerCluster=1\r\nServerName=wms\r\nLogFilePath=" + kFixtures +
                "media.log\r\nServerName2=real\r\nLogFilePath2=" + kFixtures + "real.log\r\nWebLogPath=" + kFixtures +
                "web.log\r\n");
    }
    // The command's words, then the application folder, the profile,
    // --stream and args.
    qvtest::ProgramResult Run(std::vector<std::string> command, const std::vector<std::string>& args) {
        for (const std::string& word : {std::string("--app"), app.path(), std::string("--data"), data.path(),
                                        std::string("00000001"), std::string("--stream")})
            command.push_back(word);
        command.insert(command.end(), args.begin(), args.end());
        return qvtest::RunQuorvane(command, {"TZ=America/New_York"});
    }
    qvtest::ProgramResult Analyze(const std::vector<std::string>& args) { return Run({"analyze"}, args); }
    qvtest::ProgramResult Check(const char* from, const char* to) {
        return Run({"logs", "check"}, {"--from", from, "--to", to});
    }
    // The output without the lines that name where the test's folders lie.
    static std::string Portable(const std::string& out) {
        std::istringstream in(out);
        std::string line, kept;
        while (std::getline(in, line))
            if (line.rfind("profile: ", 0) != 0) kept += line + "\n";
        return kept;
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
};

// Two days of the site: the visits of three clients (one of them back the
// next day, a new visit), the class rows at their bounds, the intranet's
// company for three clients and an unresolved fourth.
TEST_F(StreamAnalyzeCommand, AMediaSiteOfTwoDaysGivesTheGoldenTables) {
    MakeMediaSite();
    auto r = Analyze({"--from", "2024-03-08", "--to", "2024-03-09 23:59:59", "--rows", "20"});
    ASSERT_EQ(0, r.status) << r.err;
    std::string out = Portable(r.out);
    std::string golden = kFixtures + "two-days.golden";
    if (std::getenv("QV_UPDATE_GOLDEN")) {
        qvtest::WriteFile(golden, out);
        GTEST_SKIP() << "rewrote " << golden;
    }
    EXPECT_EQ(out, qvtest::ReadFile(golden)) << "QV_UPDATE_GOLDEN=1 rewrites the golden file";
}

TEST_F(StreamAnalyzeCommand, TotalsAloneAndChosenTables) {
    MakeMediaSite();
    auto totals = Analyze({"--from", "2024-03-08", "--to", "2024-03-09 23:59:59", "--totals"});
    ASSERT_EQ(0, totals.status) << totals.err;
    EXPECT_TRUE(Contains(totals.out, "records: ")) << totals.out;
    EXPECT_FALSE(Contains(totals.out, "day record:")) << totals.out;
    EXPECT_FALSE(Contains(totals.out, "\n== ")) << totals.out;

    auto chosen = Analyze({"--from", "2024-03-08", "--to", "2024-03-09 23:59:59", "--tables",
                           "topconnectionspeeds,TopReturnCodes", "--rows", "1"});
    ASSERT_EQ(0, chosen.status) << chosen.err;
    EXPECT_TRUE(Contains(chosen.out, "== TopConnectionSpeeds: ")) << chosen.out;
    EXPECT_TRUE(Contains(chosen.out, "== TopReturnCodes: ")) << chosen.out;
    EXPECT_FALSE(Contains(chosen.out, "== TopPlayers")) << chosen.out;
}

TEST_F(StreamAnalyzeCommand, OptionsOfTheWebRunAreRefused) {
    MakeMediaSite();
    for (const char* option : {"--by-day", "--unsorted", "--commerce", "--dns"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(2, Analyze({option}).status);
    }
}

// Two logs of one server: overlapping by more than 4500 seconds (the run
// goes on, and with a results database is refused), by 4500 seconds or
// less, and a range none of them has records in.
TEST_F(StreamAnalyzeCommand, LogsCheckSaysWhatTheSelectionFound) {
    const std::string fields = "#Fields: date time c-ip cs-uri-stem c-status sc-bytes x-duration filelength avgbandwidth\n";
    auto line = [](const char* time) { return std::string("2024-03-08 ") + time + " 10.0.0.1 /a.asf 200 5000 45 100 9600\n"; };
    struct Case {
        const char* secondStart;
        const char* database;  // the profile's FleetbaseFlag line
        const char* from;
        const char* status;
        const char* opened;
    } cases[] = {
        {"10:30:00", "", "2024-03-08", "status: 0x8003 ", "logs opened: 2\n"},
        {"10:30:00", "FleetbaseFlag=1\r\n", "2024-03-08", "status: 0x8005 ", "logs opened: 0\n"},
        {"10:45:00", "", "2024-03-08", "status: 0x0000 ", "logs opened: 2\n"},
        {"10:45:00", "", "2024-03-10", "status: 0x8002 ", "logs opened: 0\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.secondStart) + " " + c.database + " " + c.from);
        // Logs of their own for each case (the scan keeps the times of a log it read).
        ++n;
        const std::string a = data / ("a" + std::to_string(n) + ".log"), b = data / ("b" + std::to_string(n) + ".log");
        qvtest::WriteFile(a, fields + line("10:00:00") + line("12:00:00"));
        qvtest::WriteFile(b, fields + line(c.secondStart) + line("13:00:00"));
        MakeApp("LogFilePath=" + a + "|" + b + "\r\n", c.database);
        std::string to = std::string(c.from) + " 23:59:59";
        auto r = Check(c.from, to.c_str());
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_TRUE(Contains(r.out, c.status)) << r.out;
        EXPECT_TRUE(Contains(r.out, c.opened)) << r.out;
        EXPECT_TRUE(Contains(r.out, "closed: 0 logs open\n")) << r.out;
        // The overlap check alone agrees with the selection.
        EXPECT_TRUE(Contains(r.out, "overlap check alone: " + std::string(c.status).substr(8, 6) + "\n")) << r.out;
    }
    auto web = qvtest::RunQuorvane({"logs", "check", "--app", app.path(), "00000001", "--from", "2024-03-08", "--to",
                                    "2024-03-09"});
    EXPECT_EQ(2, web.status);
    EXPECT_TRUE(Contains(web.err, "give --stream")) << web.err;
}

TEST_F(StreamAnalyzeCommand, OverlappingLogsAreCountedWithANote) {
    const std::string a = data / "a.log", b = data / "b.log";
    const std::string fields = "#Fields: date time c-ip cs-uri-stem c-status sc-bytes x-duration filelength avgbandwidth\n";
    qvtest::WriteFile(a, fields + "2024-03-08 10:00:00 10.0.0.1 /a.asf 200 5000 45 100 9600\n"
                                  "2024-03-08 12:00:00 10.0.0.1 /a.asf 200 5000 45 100 9600\n");
    qvtest::WriteFile(b, fields + "2024-03-08 10:30:00 10.0.0.2 /b.asf 200 5000 45 100 9600\n"
                                  "2024-03-08 13:00:00 10.0.0.2 /b.asf 200 5000 45 100 9600\n");
    MakeApp("LogFilePath=" + a + "|" + b + "\r\n");
    auto r = Analyze({"--from", "2024-03-08", "--to", "2024-03-08 23:59:59", "--totals"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.err, "overlap by more than 4500 seconds")) << r.err;
    EXPECT_TRUE(Contains(r.out, "records: 4 read, 4 passed the filters\n")) << r.out;
}

// A whole-log run of a W3C log whose sections differ (the second has no
// date column and takes its date from "#Date: ", the third orders its
// columns otherwise), found by its number in the application folder: every
// record counted, the slots over the log's true span.
TEST_F(StreamAnalyzeCommand, EverySectionOfAW3CLogIsCountedInAWholeLogRun) {
    std::string log = "#Date: 2024-03-08 00:00:00\n#Fields: date time c-ip cs-uri-stem c-status sc-bytes\n";
    for (int i = 0; i < 40; ++i) log += "2024-03-08 10:00:" + std::to_string(10 + i) + " 10.0.0.1 /a.asf 200 5000\n";
    log += "#Date: 2024-03-09 00:00:00\n#Fields: time c-ip cs-uri-stem c-status sc-bytes\n";
    for (int i = 0; i < 30; ++i) log += "11:00:" + std::to_string(10 + i) + " 10.0.0.2 /b.asf 200 5000\n";
    log += "#Date: 2024-03-10 00:00:00\n#Fields: c-ip c-status cs-uri-stem sc-bytes date time\n";
    for (int i = 0; i < 30; ++i) log += "10.0.0.3 200 /c.asf 5000 2024-03-10 12:00:" + std::to_string(10 + i) + "\n";
    const std::string path = data / "sections.log";
    qvtest::WriteFile(path, log);
    const fs::path folder = fs::path(app.path()) / "qvm_stream" / "datfiles";
    fs::create_directories(folder);
    qvtest::WriteFile((folder / "00000001.slp").string(),
                      "[Profile]\r\nVersion=5\r\nDescription=Sections\r\nLogFilePath=" + path +
                          "\r\n[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
    // No --data: the profile is found by its number.
    auto r = qvtest::RunQuorvane({"analyze", "--app", app.path(), "00000001", "--stream", "--totals"},
                                 {"TZ=America/New_York"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "records: 100 read, 100 passed the filters\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, " from 2024-03-08 ")) << r.out;
    EXPECT_FALSE(Contains(r.out, "1970-01-01")) << r.out;
    EXPECT_FALSE(Contains(r.err, "line")) << r.err;
}

// A line longer than the read buffer and a line cut short are skipped,
// counted once each and said, wherever they stand; the records around them
// are read.
TEST_F(StreamAnalyzeCommand, UnreadableLinesAreSkippedCountedAndSaid) {
    const std::string fields = "#Fields: date time c-ip cs-uri-stem c-status sc-bytes\n";
    auto record = [](int second) {
        return "2024-03-08 10:00:0" + std::to_string(second) + " 10.0.0.1 /a.asf 200 5000\n";
    };
    const std::string longLine = "2024-03-08 10:00:05 10.0.0.1 /" + std::string(1 << 20, 'x') + ".asf 200 5000\n";
    const std::string cut = "2024-03-08 10:0";
    struct Case {
        const char* name;
        std::string log;
        const char* records;
        const char* lines;
    } cases[] = {
        {"between records", fields + record(0) + longLine + record(2) + cut + "\n" + record(4), "3", "2"},
        {"a long last line", fields + record(0) + record(1) + longLine, "2", "1"},
        {"a cut last line", fields + record(0) + record(1) + cut, "2", "1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = data / ("damaged" + std::to_string(++n) + ".log");
        qvtest::WriteFile(path, c.log);
        MakeApp("LogFilePath=" + path + "\r\n");
        auto r = Analyze({"--totals"});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_TRUE(Contains(r.out, "records: " + std::string(c.records) + " read, " + c.records +
                                        " passed the filters\n"))
            << r.out;
        EXPECT_TRUE(Contains(r.out, "lines not read: " + std::string(c.lines) + " (skipped)\n")) << r.out;
        EXPECT_TRUE(Contains(r.err, std::string(c.lines) + " line")) << r.err;
    }
}

}  // namespace stream_analyze_command_test
}  // namespace
