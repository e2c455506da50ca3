// quorvane update --stream, db show --stream and analyze --stream --realtime
// on a media site of three days: the days stored one by one and analysed
// as a realtime range give the totals, the day record and the tables of one
// direct run over the same logs, also when visits go on across a midnight or
// across two updates of a day; lines appended to the log are added by the
// next update alone; update --stream --all updates every realtime profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Ci.h"
#include "tests/support/OdbcDataSources.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace stream_update_command_test {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr const char kFields[] =
    "#Software: Media Services\n"
    "#Fields: date time c-ip cs-uri-stem c-status sc-bytes x-duration filelength avgbandwidth protocol audiocodec "
    "videocodec c-os c-hostexe c-hostexever s-pkts-sent c-pkts-received c-pkts-recovered-resent c-totalbuffertime "
    "c-quality s-ip s-totalclients s-cpu-util\n";

// A media line of March 2024.
std::string Line(int day, const char* time, const char* client, const char* url, int status = 200,
                 const char* bytes = "400000", const char* length = "100", const char* bandwidth = "28800",
                 const char* os = "Windows_98") {
    char text[512];
    std::snprintf(text, sizeof text,
                  "2024-03-%02d %s %s %s %d %s 45 %s %s mms WMA WMV8 %s wmplayer.exe 6.4.07 700 690 3 2 97 "
                  "192.168.1.9 10 30\n",
                  day, time, client, url, status, bytes, length, bandwidth, os);
    return text;
}

// Three days (a Friday and a weekend): clients coming back on a later day
// (a new visit), a clip without a length, a 404 and a 500, two platforms.
std::string ThreeDays() {
    return Line(8, "09:00:00", "10.0.0.1", "/news/evening.asf") +
           Line(8, "09:05:00", "10.0.0.1", "/news/morning.asf", 200, "300000") +
           Line(8, "11:00:00", "10.0.0.2", "/music/live.asf", 200, "400000", "0", "56001") +
           Line(8, "11:01:00", "10.0.0.2", "/music/missing.asf", 404, "0") +
           Line(8, "14:00:00", "10.0.0.3", "/news/evening.asf", 200, "400000", "100", "28800", "Windows_XP") +
           Line(9, "08:00:00", "10.0.0.1", "/news/evening.asf") +
           Line(9, "20:00:00", "10.0.0.4", "/music/live.asf", 200, "400000", "100", "9600") +
           Line(9, "20:10:00", "10.0.0.4", "/news/morning.asf", 200, "400000", "100", "9600") +
           Line(10, "07:30:00", "10.0.0.2", "/news/evening.asf") +
           Line(10, "12:00:00", "10.0.0.3", "/music/live.asf", 200, "400000", "100", "28800", "Windows_XP") +
           Line(10, "12:03:00", "10.0.0.3", "/news/morning.asf", 500, "0", "100", "28800", "Windows_XP");
}

// The three days with visits that go on across the cuts of the updates
// (a visit lasts while its client comes back within 30 minutes):
// 10.0.0.6 from 23:50 on the 8th to 00:20 on the 9th, coming back to a clip
// it saw before midnight; 10.0.0.8 seen at 23:58 on the 8th only (its visit
// ends that day); 10.0.0.7 across an update cut at 13:05 on the 9th;
// 10.0.0.9 across the midnight of the 9th, with the 10th's last visits open
// at the end of the logs.
std::vector<std::string> CrossingDays() {
    return {
        Line(8, "09:00:00", "10.0.0.1", "/news/evening.asf"),
        Line(8, "09:05:00", "10.0.0.1", "/news/morning.asf", 200, "300000"),
        Line(8, "11:00:00", "10.0.0.2", "/music/live.asf", 200, "400000", "0", "56001"),
        Line(8, "11:01:00", "10.0.0.2", "/music/missing.asf", 404, "0"),
        Line(8, "23:50:00", "10.0.0.6", "/music/live.asf"),
        Line(8, "23:58:00", "10.0.0.8", "/news/evening.asf", 200, "400000", "100", "28800", "Windows_XP"),
        Line(9, "00:02:00", "10.0.0.1", "/news/evening.asf"),
        Line(9, "00:10:00", "10.0.0.6", "/news/morning.asf"),
        Line(9, "00:20:00", "10.0.0.6", "/music/live.asf"),
        Line(9, "08:00:00", "10.0.0.3", "/news/evening.asf"),
        Line(9, "13:00:00", "10.0.0.7", "/news/evening.asf"),
        Line(9, "13:10:00", "10.0.0.7", "/music/live.asf", 200, "400000", "100", "9600"),
        Line(9, "13:12:00", "10.0.0.7", "/news/evening.asf", 500, "0"),
        Line(9, "23:59:00", "10.0.0.9", "/music/live.asf"),
        Line(10, "00:01:00", "10.0.0.9", "/news/evening.asf"),
        Line(10, "00:15:00", "10.0.0.9", "/news/morning.asf", 200, "400000", "100", "9600"),
        Line(10, "07:30:00", "10.0.0.2", "/news/evening.asf"),
        Line(10, "12:00:00", "10.0.0.3", "/music/live.asf", 200, "400000", "100", "28800", "Windows_XP"),
        Line(10, "12:03:00", "10.0.0.3", "/news/morning.asf"),
    };
}

// The lines of CrossingDays up to the nth.
std::string LinesUpTo(size_t n) {
    std::string text = kFields;
    std::vector<std::string> lines = CrossingDays();
    for (size_t i = 0; i < n && i < lines.size(); ++i) text += lines[i];
    return text;
}

// An analyze printout taken apart: the lines before the first table (the
// profile, the range and the records read left out) and each table's block.
struct Printout {
    std::string head;
    std::map<std::string, std::string> tables;
};

Printout TakeApart(const std::string& out) {
    Printout p;
    std::istringstream in(out);
    std::string line, table;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0) table = line.substr(3, line.find(':') - 3);
        if (!table.empty()) {
            // The blank line after a table is not part of it (the last
            // table printed has none).
            if (!line.empty()) p.tables[table] += line + "\n";
        } else if (line.rfind("profile: ", 0) != 0 && line.rfind("range: ", 0) != 0 &&
                   line.rfind("realtime range ", 0) != 0 && line.rfind("records: ", 0) != 0) {
            p.head += line + "\n";
        }
    }
    return p;
}

class StreamUpdateCommand : public ::testing::Test {
protected:
    void SetUp() override {
        log = data / "media.log";
        qvtest::WriteFile(log, kFields + ThreeDays());
        MakeProfile("00000001", "RealtimeAnalysis=1\r\n");
    }
    void MakeProfile(const std::string& name, const std::string& realtime,
                     const std::string& database = "FleetbaseFlag=1\r\n") {
        qvtest::WriteFile(data / (name + ".slp"), "[Profile]\r\nVersion=5\r\nDescription=Media site\r\n"
                                                  "HomePageBaseDir=http://media.example/\r\nLogFilePath=" +
                                                      log + "\r\n" + database + realtime +
                                                      "[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
    }
    qvtest::ProgramResult Run(std::vector<std::string> command, const std::vector<std::string>& args) {
        for (const std::string& word :
             {std::string("--app"), app.path(), std::string("--data"), data.path(), std::string("--stream")})
            command.push_back(word);
        command.insert(command.end(), args.begin(), args.end());
        return qvtest::RunQuorvane(command, env);
    }
    qvtest::ProgramResult Update() { return Run({"update", "00000001"}, {}); }
    // The profile keeps its results database in a new SQLite data source.
    void UseDataSource() {
        env.push_back("QUORVANE_KEY_FILE=" + (data / "secret.key"));
        const std::string conn = qvtest::SqliteConnection(data / "results.db");
        ASSERT_EQ(0, qvtest::RunQuorvane({"odbc", "create", "--stream", "--conn", conn}, env).status);
        auto enc = qvtest::RunQuorvane({"secret", "enc", conn}, env);
        ASSERT_EQ(0, enc.status) << enc.err;
        MakeProfile("00000001", "RealtimeAnalysis=1\r\n",
                    "FleetbaseFlag=2\r\nODBCFleetbase=" + enc.out.substr(0, enc.out.find('\n')) + "\r\n");
    }
    qvtest::ProgramResult Analyze(bool realtime, const std::string& from = "2024-03-08") {
        std::vector<std::string> args = {"--from", from, "--to", "2024-03-10 23:59:59", "--rows", "50"};
        if (realtime) args.insert(args.end(), {"--realtime", "1"});
        return Run({"analyze", "00000001"}, args);
    }
    // The realtime run over the stored days against the direct run: the
    // same totals, day record and tables. The realtime report switches off
    // the tables without rows or with only their "other" row.
    void ExpectRealtimeEqualsDirect(const std::string& from = "2024-03-08", size_t tablesWithRows = 20) {
        SCOPED_TRACE("from " + from);
        auto direct = Analyze(false, from);
        ASSERT_EQ(0, direct.status) << direct.err;
        auto realtime = Analyze(true, from);
        ASSERT_EQ(0, realtime.status) << realtime.err;
        EXPECT_TRUE(Contains(realtime.err, "Merging Mar/10/2024")) << realtime.err;
        Printout d = TakeApart(direct.out), r = TakeApart(realtime.out);
        EXPECT_EQ(d.head, r.head);
        size_t compared = 0;
        for (const auto& [name, block] : d.tables) {
            SCOPED_TRACE(name);
            auto found = r.tables.find(name);
            if (found == r.tables.end()) {
                EXPECT_TRUE(Contains(block, ": 0 rows") || Contains(block, ": 1 row\n")) << block;
                continue;
            }
            EXPECT_EQ(block, found->second);
            ++compared;
        }
        EXPECT_GE(compared, tablesWithRows);
    }

    // The log grows in three steps: up to 00:02 on the 9th (the visits of the
    // 8th's last minutes are open and not yet back), up to 13:00 on the 9th
    // (10.0.0.7's visit open), then whole.
    void StoreCrossingDaysInThreeUpdates() {
        qvtest::WriteFile(log, LinesUpTo(7));
        auto first = Update();
        ASSERT_EQ(0, first.status) << first.err;
        EXPECT_TRUE(Contains(first.out, "2024-03-09: empty -> partial up to 00:02:00\n")) << first.out;
        qvtest::WriteFile(log, LinesUpTo(11));
        auto second = Update();
        ASSERT_EQ(0, second.status) << second.err;
        EXPECT_TRUE(Contains(second.out, "2024-03-09: partial up to 00:02:00 -> partial up to 13:00:00\n"))
            << second.out;
        qvtest::WriteFile(log, LinesUpTo(CrossingDays().size()));
        auto third = Update();
        ASSERT_EQ(0, third.status) << third.err;
        EXPECT_TRUE(Contains(third.out, "2024-03-09: partial up to 13:00:00 -> closed\n")) << third.out;
        EXPECT_TRUE(Contains(third.out, "2024-03-10: empty -> partial up to 12:03:00\n")) << third.out;
    }

    qvtest::TempDir app;
    qvtest::TempDir data;
    std::string log;
    std::vector<std::string> env = {"TZ=UTC"};
};

TEST_F(StreamUpdateCommand, DaysStoredOneByOneGiveTheTablesOfOneDirectRun) {
    auto update = Update();
    ASSERT_EQ(0, update.status) << update.err;
    EXPECT_TRUE(Contains(update.out, "2024-03-08: empty -> closed\n")) << update.out;
    EXPECT_TRUE(Contains(update.out, "2024-03-09: empty -> closed\n")) << update.out;
    EXPECT_TRUE(Contains(update.out, "2024-03-10: empty -> partial up to 12:03:00\n")) << update.out;
    EXPECT_TRUE(Contains(update.out, "2 days closed, 1 partial")) << update.out;

    auto show = Run({"db", "show", "00000001"}, {});
    ASSERT_EQ(0, show.status) << show.err;
    EXPECT_TRUE(Contains(show.out, "periods: 3\n")) << show.out;
    EXPECT_TRUE(Contains(show.out, "65ea5500.dat  2024-03-08 00:00:00")) << show.out;
    EXPECT_TRUE(Contains(show.out, "range: 2024-03-08 00:00:00 (1709856000) - 2024-03-10 12:03:00")) << show.out;
    const fs::path daily = fs::path(app.path()) / "qvm_stream/datfiles/00000001.dat/daily";
    auto dump = qvtest::RunQuorvane({"db", "dump", (daily / "65ea5500.dat").string(), "--app", app.path(), "--stream"});
    ASSERT_EQ(0, dump.status) << dump.err;

    ExpectRealtimeEqualsDirect();

    // Nothing new: nothing changes.
    auto again = Update();
    ASSERT_EQ(0, again.status) << again.err;
    EXPECT_FALSE(Contains(again.out, "->")) << again.out;
}

TEST_F(StreamUpdateCommand, DaysStoredInADataSourceGiveTheTablesOfOneDirectRun) {
    if (!qvtest::UsePrivateOdbcIni()) QVTEST_SKIP_OUTSIDE_CI("no SQLite ODBC driver");
    UseDataSource();

    auto update = Update();
    ASSERT_EQ(0, update.status) << update.err << update.out;
    EXPECT_TRUE(Contains(update.out, "2 days closed, 1 partial")) << update.out;
    auto show = Run({"db", "show", "00000001"}, {});
    ASSERT_EQ(0, show.status) << show.err;
    EXPECT_TRUE(Contains(show.out, "database: tables in an ODBC data source")) << show.out;
    EXPECT_TRUE(Contains(show.out, "range: 2024-03-08 00:00:00 (1709856000) - 2024-03-10 12:03:00")) << show.out;
    EXPECT_FALSE(fs::exists(fs::path(app.path()) / "qvm_stream/datfiles/00000001.dat")) << "no files";
    ExpectRealtimeEqualsDirect();
}

TEST_F(StreamUpdateCommand, VisitsAcrossMidnightsAndUpdatesAreCountedOnceInTheStoredDays) {
    StoreCrossingDaysInThreeUpdates();
    ExpectRealtimeEqualsDirect();
    // The visits by day: 10.0.0.6 and 10.0.0.9 count on the day they
    // began, 10.0.0.7 once.
    auto realtime = Analyze(true);
    for (const char* day : {"   0  2024-03-08 00:00:00          6        4", "   1  2024-03-09 00:00:00          8        4",
                            "   2  2024-03-10 00:00:00          5        2", " all                              19       10"})
        EXPECT_TRUE(Contains(realtime.out, day)) << day << "\n" << realtime.out;
}

TEST_F(StreamUpdateCommand, VisitsAcrossMidnightsAndUpdatesAreCountedOnceInADataSource) {
    if (!qvtest::UsePrivateOdbcIni()) QVTEST_SKIP_OUTSIDE_CI("no SQLite ODBC driver");
    UseDataSource();
    StoreCrossingDaysInThreeUpdates();
    ExpectRealtimeEqualsDirect();
}

// A range that starts on a day which went on with visits of the day before
// (10.0.0.6 after the 8th's midnight, 10.0.0.9 after the 9th's): they are
// new visits at their first hit of the range, as a run from that midnight
// counts them.
TEST_F(StreamUpdateCommand, ARangeFromADayThatWentOnWithVisitsOfTheDayBeforeCountsThemAsNewVisits) {
    StoreCrossingDaysInThreeUpdates();
    ExpectRealtimeEqualsDirect("2024-03-09");
    ExpectRealtimeEqualsDirect("2024-03-10", 18);
    auto realtime = Analyze(true, "2024-03-09");
    for (const char* day : {"   0  2024-03-09 00:00:00          8        5", " all                              13        7"})
        EXPECT_TRUE(Contains(realtime.out, day)) << day << "\n" << realtime.out;
}

TEST_F(StreamUpdateCommand, ARangeFromADayThatWentOnWithVisitsOfTheDayBeforeInADataSource) {
    if (!qvtest::UsePrivateOdbcIni()) QVTEST_SKIP_OUTSIDE_CI("no SQLite ODBC driver");
    UseDataSource();
    StoreCrossingDaysInThreeUpdates();
    ExpectRealtimeEqualsDirect("2024-03-09");
    ExpectRealtimeEqualsDirect("2024-03-10", 18);
}

// Once the logs no longer hold that day as it was stored (its first lines
// rotated away, or all of them), the stored day is merged as it is, and the
// trace says why.
TEST_F(StreamUpdateCommand, ARangeFromADayTheLogsNoLongerHoldMergesTheStoredDay) {
    StoreCrossingDaysInThreeUpdates();
    auto reread = Analyze(true, "2024-03-09");
    ASSERT_EQ(0, reread.status) << reread.err;
    env.push_back("QUORVANE_TRACE=stderr");
    const struct {
        size_t firstKept;  // the first line of CrossingDays the log keeps
        const char* trace;
    } cases[] = {
        {7, "period Mar/9/2024: the logs hold other records of it; the stored day is merged as it is"},
        {14, "period Mar/9/2024: the logs no longer hold its records; the stored day is merged as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstKept);
        std::vector<std::string> lines = CrossingDays();
        std::string rotated = kFields;
        for (size_t i = c.firstKept; i < lines.size(); ++i) rotated += lines[i];
        qvtest::WriteFile(log, rotated);
        auto stored = Analyze(true, "2024-03-09");
        ASSERT_EQ(0, stored.status) << stored.err;
        EXPECT_TRUE(Contains(stored.err, c.trace)) << stored.err;
        // The stored day counts 10.0.0.6 going on from the 8th: no new visit.
        EXPECT_TRUE(Contains(stored.out, "   0  2024-03-09 00:00:00          8        4")) << stored.out;
        EXPECT_NE(TakeApart(reread.out).tables, TakeApart(stored.out).tables);
    }
}

TEST_F(StreamUpdateCommand, LinesAppendedToALogAreAddedByTheNextUpdateAlone) {
    ASSERT_EQ(0, Update().status);
    // Later the same day: a new client, and a client back after its visit
    // ended (a new visit).
    qvtest::WriteFile(log, kFields + ThreeDays() + Line(10, "18:00:00", "10.0.0.5", "/news/evening.asf") +
                               Line(10, "22:00:00", "10.0.0.3", "/news/evening.asf", 200, "400000", "100",
                                    "28800", "Windows_XP"));
    auto update = Update();
    ASSERT_EQ(0, update.status) << update.err;
    EXPECT_TRUE(Contains(update.out, "2024-03-10: partial up to 12:03:00 -> partial up to 22:00:00\n"))
        << update.out;
    EXPECT_FALSE(Contains(update.out, "2024-03-08")) << update.out;
    ExpectRealtimeEqualsDirect();

    // --update-only brings the days up to date and merges nothing.
    auto only = Run({"analyze", "00000001"}, {"--realtime", "1", "--update-only", "--from", "2024-03-08", "--to",
                                              "2024-03-10 23:59:59"});
    ASSERT_EQ(0, only.status) << only.err;
    EXPECT_TRUE(Contains(only.out, "up to date; nothing was merged")) << only.out;
}

TEST_F(StreamUpdateCommand, AllUpdatesEveryRealtimeProfilePassByPass) {
    MakeProfile("00000002", "RealtimeAnalysis=0\r\n");
    auto all = qvtest::RunQuorvane({"update", "--stream", "--all", "--app", app.path(), "--data", data.path()},
                                   {"TZ=UTC"});
    ASSERT_EQ(0, all.status) << all.err;
    EXPECT_TRUE(Contains(all.out, "00000001.slp:\n  2024-03-08: empty -> closed\n")) << all.out;
    EXPECT_FALSE(Contains(all.out, "00000002.slp:")) << all.out;
    EXPECT_TRUE(Contains(all.out, "2 profiles, 1 with a results database kept up to date")) << all.out;

    // The web engine's update has no --all; --all takes no profile.
    EXPECT_EQ(2, qvtest::RunQuorvane({"update", "--all", "--app", app.path()}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"update", "--stream", "--all", "00000001", "--app", app.path()}).status);
}

TEST_F(StreamUpdateCommand, ARealtimeRunOfAProfileWithoutADatabaseFails) {
    qvtest::WriteFile(data / "00000001.slp", "[Profile]\r\nVersion=5\r\nDescription=Media site\r\nLogFilePath=" + log +
                                                 "\r\n[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
    auto r = Analyze(true);
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(Contains(r.err, "keeps no results database")) << r.err;
}

}  // namespace stream_update_command_test
}  // namespace
