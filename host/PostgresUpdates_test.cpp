// Several sites updated at once into one PostgreSQL server, as a user who
// outgrew one machine runs them: four `quorvane update` processes, one per
// profile, each keeping its results database in a database of the same
// server (the stored tables have no profile column, so each profile has a
// database of its own), while a fifth process (psql) reads the stored days.
// Every day a reader sees is the day before or after an update, never a
// mix; and each profile's realtime report over its closed days counts what
// the direct run over its log counts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Ci.h"
#include "tests/support/LogLines.h"
#include "tests/support/OdbcDataSources.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using qvtest::weblog::Line;

constexpr int kSites = 4;

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A site's log from day `firstDay` hour `fromHour` up to (not including)
// day `lastDay` hour `toHour`, March 2024: a visit of two to four pages
// every other hour, hosts and pages of the site's own, a 404 now and then.
std::string SiteLog(int site, int firstDay, int fromHour, int lastDay, int toHour) {
    static const char* const kPages[] = {"/index.html", "/shoes.html", "/boots.html", "/cart.html", "/about.html"};
    std::string log;
    for (int day = firstDay; day <= lastDay; ++day) {
        int startHour = day == firstDay ? fromHour : 0;
        int endHour = day == lastDay ? toHour : 24;
        for (int hour = startHour + startHour % 2; hour < endHour; hour += 2) {
            int visit = day * 24 + hour;
            std::string host =
                "10." + std::to_string(site) + "." + std::to_string(visit % 7) + "." + std::to_string(1 + visit % 11);
            int minute = (visit * 7 + site) % 50;
            int pages = 2 + (visit + site) % 3;
            for (int page = 0; page < pages; ++page) {
                std::string when = Two(day) + "/Mar/2024:" + Two(hour) + ":" + Two(minute + page * 3) + ":" +
                                   Two((site * 7 + page * 13) % 60);
                const char* url = kPages[(visit + page * site) % 5];
                bool missing = (visit + page) % 17 == 0;
                log += Line(host.c_str(), when, missing ? "/gone.html" : url, missing ? 404 : 200,
                            300 + 10 * site + page);
            }
        }
    }
    return log;
}

// What a reader sees of a stored day, in one statement (one snapshot): the
// master row's last analysed second, and the day's rows: the template row's
// hit count and the number of its name rows.
constexpr const char* kDaysQuery =
    "SELECT m.starttime, m.currenttime,"
    " (SELECT COALESCE(MAX(t.todayshits), -1) FROM qvlogtemplatetable t WHERE t.starttime = m.starttime),"
    " (SELECT COUNT(*) FROM qvlognametable n WHERE n.starttime = m.starttime)"
    " FROM qvlogmastertable m ORDER BY m.starttime";

// Day start -> "currenttime|hits|names".
using DayStates = std::map<std::string, std::string>;
// A day with its master row and nothing analysed.
constexpr const char* kEmptyDay = "0|-1|0";

bool ReadDays(const qvtest::PostgresCluster& cluster, const std::string& database, DayStates* days,
              std::string* error) {
    std::string out;
    if (!cluster.Psql(database, {"-At", "-F", "|", "-c", kDaysQuery}, &out)) {
        *error = out;
        return false;
    }
    days->clear();
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        at = end + 1;
        size_t bar = line.find('|');
        if (bar != std::string::npos) (*days)[line.substr(0, bar)] = line.substr(bar + 1);
    }
    return true;
}

// What analyze prints of a run, in parts: "slots" (the slot lines and the
// totals after them, up to the status counters), "days" (the day record)
// and one part per report table ("== NAME: ..." and its rows).
std::map<std::string, std::string> PartsOf(const std::string& out) {
    std::map<std::string, std::string> parts;
    auto cut = [&out](size_t from, size_t to) {
        return from == std::string::npos ? std::string() : out.substr(from, to == std::string::npos ? to : to - from);
    };
    size_t slots = out.find("\nslots: ");
    size_t counters = out.find("\nstatus counters: ");
    if (counters != std::string::npos) counters = out.find('\n', counters + 1);
    parts["slots"] = cut(slots, counters);
    size_t days = out.find("\nday record:");
    size_t table = out.find("\n== ");
    parts["days"] = cut(days, table);
    while (table != std::string::npos) {
        size_t next = out.find("\n== ", table + 1);
        std::string text = cut(table + 1, next);
        parts[text.substr(0, text.find(':'))] = text;
        table = next;
    }
    return parts;
}

class PostgresUpdates : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qvtest::UsePrivateOdbcIni()) QVTEST_SKIP_OUTSIDE_CI("no SQLite ODBC driver");
        if (!cluster.ok()) QVTEST_SKIP_OUTSIDE_CI(cluster.error());
        env = {"QUORVANE_KEY_FILE=" + (dir / "secret.key"), "TZ=UTC"};
        app = dir / "app/";
        data = dir / "data/";
        fs::create_directories(app + "qvm_log/datfiles");
        fs::create_directories(data);
        for (int site = 1; site <= kSites; ++site) {
            std::string database = "site" + std::to_string(site);
            ASSERT_TRUE(cluster.AddDatabase(database)) << cluster.error();
            auto enc = qvtest::RunQuorvane({"secret", "enc", cluster.DatabaseConnection(database)}, env);
            ASSERT_EQ(enc.status, 0) << enc.err;
            std::string stored = enc.out.substr(0, enc.out.find('\n'));
            auto create = qvtest::RunQuorvane(
                {"odbc", "create", "--conn", cluster.DatabaseConnection(database)}, env);
            ASSERT_EQ(create.status, 0) << create.out << create.err;
            qvtest::WriteFile(LogOf(site), "");
            qvtest::WriteFile(app + "qvm_log/datfiles/0000000" + std::to_string(site) + ".wlp",
                              "[Profile]\r\nVersion=5\r\nDescription=Site " + std::to_string(site) +
                                  "\r\nLogFilePath=" + LogOf(site) + "\r\nFleetbaseFlag=2\r\nODBCFleetbase=" + stored +
                                  "\r\nRealtimeAnalysis=1\r\n");
        }
    }

    std::string LogOf(int site) { return dir / ("site" + std::to_string(site) + ".log"); }
    std::string Profile(int site) { return "0000000" + std::to_string(site); }
    void Append(int site, const std::string& lines) {
        qvtest::WriteFile(LogOf(site), qvtest::ReadFile(LogOf(site)) + lines);
    }

    // Runs `quorvane update` for every site at once; the results in site order.
    std::vector<qvtest::ProgramResult> UpdateAll() {
        std::vector<qvtest::ProgramResult> results(kSites);
        std::vector<std::thread> threads;
        for (int site = 1; site <= kSites; ++site)
            threads.emplace_back([this, site, &results] {
                results[site - 1] =
                    qvtest::RunQuorvane({"update", "--app", app, "--data", data, Profile(site)}, env);
            });
        for (std::thread& t : threads) t.join();
        return results;
    }

    qvtest::PostgresCluster cluster;
    qvtest::TempDir dir;
    std::vector<std::string> env;
    std::string app, data;
};

TEST_F(PostgresUpdates, FourUpdatesAtOnceAndAReaderSeesEachDayWhole) {
    // The first update: a day and the morning of the second.
    for (int site = 1; site <= kSites; ++site) Append(site, SiteLog(site, 1, 0, 2, 12));
    for (const qvtest::ProgramResult& r : UpdateAll()) ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<DayStates> before(kSites);
    std::string error;
    for (int site = 1; site <= kSites; ++site) {
        ASSERT_TRUE(ReadDays(cluster, "site" + std::to_string(site), &before[site - 1], &error)) << error;
        EXPECT_EQ(before[site - 1].size(), 2u) << "site " << site;
    }

    // The rest of the second day and most of a third, updated by four
    // processes at once while a fifth reads every site's days again and again.
    for (int site = 1; site <= kSites; ++site) Append(site, SiteLog(site, 2, 12, 3, 20));
    std::atomic<bool> writing{true};
    std::vector<std::vector<DayStates>> seen(kSites);
    std::string readError;
    std::thread reader([&] {
        while (writing.load()) {
            for (int site = 1; site <= kSites && readError.empty(); ++site) {
                DayStates days;
                if (ReadDays(cluster, "site" + std::to_string(site), &days, &readError))
                    seen[site - 1].push_back(days);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::vector<qvtest::ProgramResult> results = UpdateAll();
    writing = false;
    reader.join();
    ASSERT_EQ(readError, "");
    for (const qvtest::ProgramResult& r : results) ASSERT_EQ(r.status, 0) << r.out << r.err;

    // The realtime report of every site over its closed days, all at once,
    // and the direct run over the log over the same days.
    std::vector<qvtest::ProgramResult> realtime(kSites), direct(kSites);
    std::vector<std::thread> reports;
    for (int site = 1; site <= kSites; ++site) {
        const std::vector<std::string> days = {"--app", app, "--data", data, "--from", "2024-03-01 00:00:00",
                                               "--to", "2024-03-02 23:59:59"};
        std::vector<std::string> fromDays = {"analyze", Profile(site), "--realtime", "0"};
        fromDays.insert(fromDays.end(), days.begin(), days.end());
        std::vector<std::string> fromLog = {"analyze", Profile(site)};
        fromLog.insert(fromLog.end(), days.begin(), days.end());
        reports.emplace_back([&, site, fromDays] { realtime[site - 1] = qvtest::RunQuorvane(fromDays, env); });
        reports.emplace_back([&, site, fromLog] { direct[site - 1] = qvtest::RunQuorvane(fromLog, env); });
    }
    for (std::thread& t : reports) t.join();

    for (int site = 1; site <= kSites; ++site) {
        SCOPED_TRACE("site " + std::to_string(site));
        EXPECT_FALSE(seen[site - 1].empty());
        DayStates after;
        ASSERT_TRUE(ReadDays(cluster, "site" + std::to_string(site), &after, &error)) << error;
        ASSERT_EQ(after.size(), 3u);
        EXPECT_NE(after, before[site - 1]);
        for (const DayStates& days : seen[site - 1]) {
            for (const auto& [start, state] : days) {
                // A day the database did not cover yet was empty before.
                auto old = before[site - 1].find(start);
                bool isOld = old != before[site - 1].end() ? old->second == state : state == kEmptyDay;
                EXPECT_TRUE(isOld || after.at(start) == state)
                    << "day " << start << " seen as " << state << "; before "
                    << (old != before[site - 1].end() ? old->second : "(none)") << ", after " << after.at(start);
            }
        }

        // The realtime report against the direct run: the slots, totals and
        // status counters, the day record, and every table the report holds.
        ASSERT_EQ(realtime[site - 1].status, 0) << realtime[site - 1].out << realtime[site - 1].err;
        ASSERT_EQ(direct[site - 1].status, 0) << direct[site - 1].out << direct[site - 1].err;
        std::map<std::string, std::string> fromDays = PartsOf(realtime[site - 1].out);
        std::map<std::string, std::string> fromLog = PartsOf(direct[site - 1].out);
        EXPECT_NE(fromLog["slots"], "");
        EXPECT_GT(fromDays.size(), 10u) << realtime[site - 1].out;
        for (const auto& [name, text] : fromDays) EXPECT_EQ(text, fromLog[name]) << name;
    }
}

}  // namespace
