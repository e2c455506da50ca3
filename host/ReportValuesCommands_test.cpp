// quorvane rows and quorvane labels as a user runs them: one day of a site
// whose visitors came back 1, 1, 2 and 12 times, the rows of a table in the
// report's number formats (front to back and back to front), the time
// labels of the run and its histogram of visits per visitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace report_values_commands_test {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// getline drops the line ends, and a final newline adds no empty last line. The reversed-order
// test relies on this when it takes the last three lines as the table's rows.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each test gets fresh application and data folders holding one log and one profile, 00000001, and
// calls the program through Run.
class ReportValuesCommands : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(app / "qvm_log/datfiles");
        // 10.0.0.4 comes every hour from 00:00 to 11:00 (12 visits) with
        // 300,000,000 bytes each: 3,600,000,000 bytes in all, more than a
        // 32-bit signed number holds. 10.0.0.3 comes at 02:00 and 05:00,
        // 10.0.0.1 and 10.0.0.2 once each after 13:00.
        struct Hit {
            int hour, minute;
            const char* host;
            const char* page;
            unsigned long bytes;
        };
        // The hits are gathered visitor by visitor and put into time order afterwards, which keeps
        // the list below easy to read.
        std::vector<Hit> hits;
        for (int h = 0; h < 12; ++h) hits.push_back({h, 0, "10.0.0.4", "/b/b.html", 300000000});
        hits.push_back({2, 30, "10.0.0.3", "/a/a.html", 2000});
        hits.push_back({5, 30, "10.0.0.3", "/a/a.html", 2000});
        hits.push_back({13, 0, "10.0.0.1", "/index.html", 1000});
        hits.push_back({13, 5, "10.0.0.2", "/index.html", 1000});
        // The key is minutes since midnight: the hit at 02:30 has key 150 and lands between 02:00
        // (120) and 03:00 (180). The log lines then run forward in time.
        std::stable_sort(hits.begin(), hits.end(),
                         [](const Hit& a, const Hit& b) { return a.hour * 60 + a.minute < b.hour * 60 + b.minute; });
        std::string log;
        for (const Hit& h : hits) {
            char line[256];
            // One line in the combined log format, dated 1 March 2024 at offset +0000, so every
            // hit lies inside the range that Run asks for.
            std::snprintf(line, sizeof line,
                          "%s - - [01/Mar/2024:%02d:%02d:00 +0000] \"GET %s HTTP/1.0\" 200 %lu \"-\" \"Mozilla/5.0\"\n",
                          h.host, h.hour, h.minute, h.page, h.bytes);
            log += line;
        }
        qvtest::WriteFile(app / "visits.log", log);
        qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Visits site\r\nIsServerCluster=0\r\n"
                          "ServerName=site\r\nLogFilePath=" + (app / "visits.log") +
                              "\r\nHomePageBaseDir=http://www.site.example/\r\nHomePageDefaults=index.html\r\n");
    }
    // Builds the command line as command, folders, the test's own arguments, then the range.
    // TZ=UTC keeps the result independent of the time zone of the machine running the tests.
    qvtest::ProgramResult Run(const char* command, std::vector<std::string> args) {
        args.insert(args.begin(), {command, "--app", app.path(), "--data", data.path()});
        // The range ends at the day's last second. The end time is one argument that contains a
        // space, so it must not be split.
        for (const char* a : {"--from", "2024-03-01", "--to", "2024-03-01 23:59:59"}) args.push_back(a);
        return qvtest::RunQuorvane(args, {"TZ=UTC"});
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
};

TEST_F(ReportValuesCommands, RowsInTheReportsNumberFormatsFrontAndBack) {
    // The table is asked for in lower case and printed as TopDirectory, which shows that the name
    // is matched in any case and shown in the engine's spelling.
    auto r = Run("rows", {"00000001", "topdirectory"});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    EXPECT_TRUE(Contains(r.out, "table: TopDirectory, 3 of 3 rows\n")) << r.out;
    // 12 of the 16 hits; the byte sum keeps its value past 2^31.
    EXPECT_TRUE(Contains(r.out, "    0             12")) << r.out;
    EXPECT_TRUE(Contains(r.out, "      3,600,000,000       75%  http://www.site.example/b\n")) << r.out;
    // Two of the 16 hits fall in /a: 2 / 16 = 12.5%, and 2 x 2,000 bytes = 4,000.
    EXPECT_TRUE(Contains(r.out, "          4,000     12.5%  http://www.site.example/a\n")) << r.out;

    auto back = Run("rows", {"00000001", "TopDirectory", "--reversed"});
    ASSERT_EQ(0, back.status) << back.err << back.out;
    EXPECT_TRUE(Contains(back.out, "table: TopDirectory, 3 of 3 rows, last row first\n")) << back.out;
    std::vector<std::string> front = Lines(r.out), rear = Lines(back.out);
    ASSERT_GE(front.size(), 3u);
    ASSERT_EQ(front.size(), rear.size());
    // Row 0 of the reversed order is the table's last row, and so on.
    size_t first = front.size() - 3;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The first five characters are the row number, which differs between the two orders, so
        // they are cut off before comparing. For i = 0 this pairs the first row of the front list
        // with the last line of the reversed one.
        EXPECT_EQ(front[first + i].substr(5), rear[front.size() - 1 - i].substr(5));
    }

    auto one = Run("rows", {"00000001", "TopDirectory", "--rows", "1"});
    ASSERT_EQ(0, one.status) << one.err;
    // --rows also bounds what the report keeps, so the check leaves the total after "of" open.
    EXPECT_TRUE(Contains(one.out, "table: TopDirectory, 1 of ")) << one.out;
}

TEST_F(ReportValuesCommands, RowsOfANameThatIsNoTableIsAUsageError) {
    // Both runs must end in status 2: the first names an unknown table, the second leaves the
    // table out altogether.
    auto r = Run("rows", {"00000001", "TopNothing"});
    EXPECT_EQ(2, r.status);
    EXPECT_TRUE(Contains(r.err, "no report table is named TopNothing")) << r.err;
    auto missing = Run("rows", {"00000001"});
    EXPECT_EQ(2, missing.status);
}

TEST_F(ReportValuesCommands, LabelsOfTheSlotsTheRangeAndTheVisitHistogram) {
    auto r = Run("labels", {"00000001"});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    // A range of one day is divided into hours, which gives the 24 slots checked next. Slots count
    // from 0, so slot 13 starts at 13:00.
    EXPECT_TRUE(Contains(r.out, "analysis range: 03/01/2024 00:00:00 - 03/01/2024 23:59:59 (Hourly)\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "time slots: 24\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "   13  13:00                     13:00:00 - 13:59:59\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "visitors: 4 (one-time 2, multi-time 2)\n")) << r.out;
    // Percentages are of the 4 visitors: 2 / 4 = 50%.
    EXPECT_TRUE(Contains(r.out, "  1 visit                    2       50%\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  2 visits                   1       25%\n")) << r.out;
    // A count that no visitor reached still gets its line, with 0%.
    EXPECT_TRUE(Contains(r.out, "  9 visits                   0        0%\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  10 or more visits          1       25%\n")) << r.out;
}

}  // namespace report_values_commands_test
}  // namespace
