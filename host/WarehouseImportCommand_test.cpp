// quorvane warehouse import as a user runs it: a profile's logs loaded into
// the SQLite database of the data folder by the built program, with the
// engine copied into a library folder of the test's own beside the real
// warehouse library.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/OdbcDataSources.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kRealLog = qvtest::SharedTestData("real/apache-combined-10k.log");

// Every hit row of a data set as its texts, in a fixed order: ids may
// differ between data sets holding the same hits.
std::string HitTextsQuery(const std::string& set) {
    std::string q = "SELECT h.datetime_id, ho.name, u.name, me.name, ur.name, q.name, a.name, ma.name FROM QV_@_hit h "
                    "JOIN QV_@_host ho ON ho.id = h.host_id JOIN QV_@_user u ON u.id = h.user_id "
                    "JOIN QV_@_method me ON me.id = h.method_id JOIN QV_@_url ur ON ur.id = h.url_id "
                    "LEFT JOIN QV_@_query q ON q.id = h.query_id JOIN QV_@_agent a ON a.id = h.agent_id "
                    "JOIN QV_@_machine ma ON ma.id = h.machine_id ORDER BY 1, 2, 3, 4, 5, 6, 7, 8";
    for (size_t at = q.find('@'); at != std::string::npos; at = q.find('@', at)) q.replace(at, 1, set);
    return q;
}

class WarehouseImport : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/sqlite3", X_OK) != 0) GTEST_SKIP() << "no sqlite3 program";
        fs::copy_file(qvtest::LibraryDir() + "/libZanthor.so", lib / "libZanthor.so");
        fs::create_symlink(qvtest::LibraryDir() + "/libWarehouse.so", lib / "libWarehouse.so");
        fs::create_directories(logs.path() + "logs");
    }
    // A profile reading every "*.log" of the logs folder, of server "web1".
    std::string Profile() {
        const std::string path = logs.path() + "site.wlp";
        qvtest::WriteFile(path, "[Profile]\r\nVersion=5\r\nDescription=Site\r\nIsServerCluster=0\r\nServerName=web1\r\n"
                                "LogFilePath=" + logs.path() + "logs/*.log\r\nHomePageBaseDir=http://www.site.example/\r\n");
        return path;
    }
    qvtest::ProgramResult Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        std::vector<std::string> argv{qvtest::QuorvanePath(), "warehouse", "import"};
        argv.insert(argv.end(), args.begin(), args.end());
        env.push_back("QUORVANE_LIB_DIR=" + lib.path());
        return qvtest::RunProgram(argv, env);
    }
    qvtest::ProgramResult Import(std::vector<std::string> extra = {}, std::vector<std::string> env = {}) {
        std::vector<std::string> args{Profile(), "--set", "demo", "--data", data.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        return Run(args, env);
    }
    std::string Sql(const std::string& statements) {
        auto r = qvtest::RunProgram({"/usr/bin/sqlite3", data / "warehouse.db", statements});
        EXPECT_EQ(0, r.status) << r.err;
        return r.out;
    }
    long Number(const std::string& query) { return std::stol(Sql(query)); }
    long Hits() { return Number("SELECT count(*) FROM QV_demo_hit"); }
    std::string HitTexts() { return Sql(HitTextsQuery("demo")); }
    void AddLog(const std::string& name, const std::string& text) { qvtest::WriteFile(logs.path() + "logs/" + name, text); }
    // A combined-log file of n records a second apart from the given hour
    // of 10 May 2024.
    static std::string Generated(int n, int hour) {
        std::string text;
        char line[512];
        for (int i = 0; i < n; ++i) {
            const int s = hour * 3600 + i;
            std::snprintf(line, sizeof line,
                          "10.0.%d.%d - User%d [10/May/2024:%02d:%02d:%02d +0000] \"GET /page%d.html?x=%d HTTP/1.1\" "
                          "200 %d \"http://ref.example/\" \"Agent/%d (Big)\"\n",
                          i % 7, i % 200, i % 13, s / 3600 % 24, s / 60 % 60, s % 60, i % 500, i % 3, 100 + i, i % 5);
            text += line;
        }
        return text;
    }

    // Combined-log lines of 10 May 2024, 01:00 plus each given second, each
    // with a path of its own (tag and number).
    static std::string Lines(const std::vector<int>& seconds, const std::string& tag) {
        std::string text;
        char line[256];
        for (size_t i = 0; i < seconds.size(); ++i) {
            std::snprintf(line, sizeof line,
                          "10.0.0.%zu - - [10/May/2024:01:%02d:%02d +0000] \"GET /%s-%zu.html HTTP/1.1\" 200 %zu "
                          "\"-\" \"Agent\"\n",
                          i % 250, seconds[i] / 60, seconds[i] % 60, tag.c_str(), i, 100 + i);
            text += line;
        }
        return text;
    }
    // A profile reading every file of the logs folder beginning with
    // "access", of the given server.
    std::string RotationProfile(const std::string& server) {
        const std::string path = logs.path() + server + ".wlp";
        qvtest::WriteFile(path, "[Profile]\r\nVersion=5\r\nDescription=Site\r\nIsServerCluster=0\r\nServerName=" +
                                    server + "\r\nLogFilePath=" + logs.path() +
                                    "logs/access*\r\nHomePageBaseDir=http://www.site.example/\r\n");
        return path;
    }
    // A log that grows, is renamed, is packed and is followed by a new one
    // beginning in its last second, imported after each step; then another
    // server's copy of the same logs. Every hit once.
    void RotateAndImport(const std::vector<std::string>& extra, const std::function<long()>& hits,
                         const std::function<long()>& doubled) {
        auto import = [&](const std::string& server) {
            std::vector<std::string> args{RotationProfile(server), "--set", "demo", "--data", data.path()};
            args.insert(args.end(), extra.begin(), extra.end());
            auto r = Run(args);
            EXPECT_EQ(0, r.status) << r.out << r.err;
            return r.out;
        };
        const std::string log = logs.path() + "logs/access.log";
        std::vector<int> first{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10};  // two hits in its last second
        AddLog("access.log", Lines(first, "a"));
        std::string out = import("web1");
        EXPECT_NE(std::string::npos, out.find("imported: " + log + " (12 records")) << out;
        EXPECT_EQ(12, hits());
        // It grows: a third hit in that second and four after it.
        std::vector<int> grown = first;
        for (int second : {10, 11, 12, 13, 14}) grown.push_back(second);
        AddLog("access.log", Lines(grown, "a"));
        out = import("web1");
        EXPECT_NE(std::string::npos, out.find("imported: " + log + " (5 records")) << out;
        EXPECT_NE(std::string::npos, out.find("; 12 records imported before left out")) << out;
        EXPECT_EQ(17, hits());
        // Renamed, then packed.
        fs::rename(log, log + ".1");
        out = import("web1");
        EXPECT_NE(std::string::npos, out.find("Hits exists between")) << out;
        EXPECT_EQ(17, hits());
        auto gzip = qvtest::RunProgram({"/bin/gzip", "-n", log + ".1"});
        ASSERT_EQ(0, gzip.status) << gzip.err;
        out = import("web1");
        EXPECT_NE(std::string::npos, out.find("Hits exists between")) << out;
        EXPECT_EQ(17, hits());
        // The next log begins in the old one's last second.
        AddLog("access.log", Lines({14, 14, 14, 15, 16}, "b"));
        out = import("web1");
        EXPECT_NE(std::string::npos, out.find("imported: " + log + " (5 records")) << out;
        EXPECT_EQ(22, hits());
        out = import("web1");
        EXPECT_EQ(22, hits()) << out;
        // Another server's logs of the very same hits are other logs.
        out = import("web2");
        EXPECT_EQ(44, hits()) << out;
        EXPECT_EQ(0, doubled());
    }

    qvtest::TempDir lib, data, logs;
};

// The slow cases, in suites of their own so that they run beside the rest
// (each suite is one test of the test run): a killed importer of a large
// log, and the imports into a PostgreSQL cluster of the case's own.
class WarehouseImportKilled : public WarehouseImport {};
// One PostgreSQL cluster serves the suite (it takes seconds of processor
// time to make); each case imports into a database of its own.
class WarehouseImportPostgres : public WarehouseImport {
protected:
    static void SetUpTestSuite() { cluster_ = std::make_unique<qvtest::PostgresCluster>(); }
    static void TearDownTestSuite() { cluster_.reset(); }
    // Makes the case's database; false (with the reason) when there is none.
    bool UseDatabase(const std::string& name, std::string* why) {
        if (!cluster_->ok()) {
            *why = cluster_->error();
            return false;
        }
        if (!cluster_->AddDatabase(name)) {
            *why = "no database " + name + ": " + cluster_->error();
            return false;
        }
        database_ = name;
        return true;
    }
    std::string Connection() const { return cluster_->DatabaseConnection(database_); }
    bool Psql(const std::string& query, std::string* out) const {
        return cluster_->Psql(database_, {"-At", "-c", query}, out);
    }

    static inline std::unique_ptr<qvtest::PostgresCluster> cluster_;
    std::string database_;
};
class WarehouseImportBrokenConnection : public WarehouseImport {};

// The number after "records: " in quorvane parse's summary.
long ParsedRecords(const std::string& log) {
    auto r = qvtest::RunQuorvane({"parse", "--quiet", log});
    size_t at = r.out.find("\nrecords: ");
    return at == std::string::npos ? -1 : std::stol(r.out.substr(at + 10));
}

TEST_F(WarehouseImport, ARealLogIsImportedOnceAndARerunAddsNothing) {
    if (::access(kRealLog.c_str(), R_OK) != 0) GTEST_SKIP() << "no real log";
    const std::string log = logs.path() + "logs/access.log";
    fs::copy_file(kRealLog, log);
    const long records = ParsedRecords(log);
    ASSERT_GT(records, 9000);

    auto r = Import();
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("imported: " + log + " (" + std::to_string(records) + " records, "))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("done: " + std::to_string(records) + " records in ")) << r.out;
    EXPECT_EQ(records, Hits());
    // Every text present has its row in its dimension (no id 0): the joins
    // keep every hit.
    for (const char* d : {"host", "user", "machine", "method", "url", "protocol", "agent"})
        EXPECT_EQ(records, Number(std::string("SELECT count(*) FROM QV_demo_hit h JOIN QV_demo_") + d +
                                  " d ON d.id = h." + d + "_id"))
            << d;
    EXPECT_EQ("web1\n", Sql("SELECT name FROM QV_demo_machine"));
    // Names are lower-cased, agents keep their case.
    EXPECT_EQ(0, Number("SELECT count(*) FROM QV_demo_user WHERE name <> lower(name)"));
    EXPECT_GT(Number("SELECT count(*) FROM QV_demo_agent WHERE name <> lower(name)"), 0);
    EXPECT_EQ(0, Number("SELECT count(*) FROM QV_demo_lock"));
    // The log is known by its server and its first record, not its file name.
    EXPECT_EQ(1, Number("SELECT count(*) FROM QV_demo_master WHERE name LIKE 'web1 %'"));
    EXPECT_EQ(1, Number("SELECT count(*) FROM QV_demo_master"));

    r = Import();
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("skipped: " + log + ": Hits exists between ")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("done: 0 records in ")) << r.out;
    EXPECT_EQ(records, Hits());
}

TEST_F(WarehouseImport, AnUnreadableLogIsReportedAndTheNextOneImported) {
    AddLog("a.log", Generated(30, 1));
    AddLog("b.log", std::string("\x1f\x8b\x08", 3) + "not packed at all");  // a damaged archive
    AddLog("c.log", Generated(20, 3));
    auto r = Import();
    EXPECT_EQ(1, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("imported: " + logs.path() + "logs/a.log (30 records")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("imported: " + logs.path() + "logs/c.log (20 records")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("not imported: " + logs.path() + "logs/b.log: it cannot be read")) << r.out;
    EXPECT_EQ(50, Hits());
    EXPECT_EQ(2, Number("SELECT count(*) FROM QV_demo_master"));
}

TEST_F(WarehouseImport, ALogThatGrowsIsRenamedPackedAndFollowedHasEachHitOnce) {
    RotateAndImport({}, [&] { return Hits(); },
                    [&] {
                        return Number("SELECT count(*) FROM (SELECT 1 FROM QV_demo_hit GROUP BY url_id, machine_id "
                                      "HAVING count(*) > 1)");
                    });
}

// The multi-row writer of an installed system: the import option, else the
// application folder's settings, else the file beside the library.
TEST_F(WarehouseImport, UseBcpComesFromTheOptionThenTheApplicationFolder) {
    AddLog("a.log", Generated(10, 1));
    qvtest::TempDir app, plainApp;
    qvtest::WriteFile(app / "quorvane.ini", "[main]\r\nUseBCP=1\r\n");
    struct Case {
        std::vector<std::string> options;
        bool on;
    };
    for (const Case& c : {Case{{}, false}, Case{{"--use-bcp", "1"}, true}, Case{{"--app", app.path()}, true},
                          Case{{"--app", app.path(), "--use-bcp", "0"}, false},
                          Case{{"--app", plainApp.path()}, false}}) {
        std::string line;
        for (const std::string& word : c.options) line += word + " ";
        SCOPED_TRACE(line);
        auto r = Import(c.options, {"QUORVANE_TRACE=stderr"});
        ASSERT_EQ(0, r.status) << r.out << r.err;
        EXPECT_EQ(c.on, r.err.find("Warehouse: Using fast BCP support") != std::string::npos) << r.err;
    }
    EXPECT_EQ(10, Hits());
    EXPECT_EQ(2, Import({"--use-bcp", "yes"}).status);
}

// Nothing to import is a failure, and lines no parser reads are counted.
TEST_F(WarehouseImport, AMissingLogFailsAndUnreadableLinesAreCounted) {
    auto r = Import();
    EXPECT_EQ(1, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.err.find("has no log to read: nothing matches ")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(logs.path() + "logs/*.log")) << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("done:")) << r.out;

    std::string text = Generated(20, 1);
    size_t tenth = 0;
    for (int i = 0; i < 10; ++i) tenth = text.find('\n', tenth) + 1;
    text.insert(tenth, "garbage that is no log line\n\x01\x02 binary\n");
    AddLog("a.log", text);
    r = Import();
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("imported: " + logs.path() + "logs/a.log (20 records, ")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("; 2 unreadable lines left out, the first at byte offset ")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("done: 20 records in ")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("; 2 unreadable lines left out\n")) << r.out;
    EXPECT_EQ(20, Hits());
}

TEST_F(WarehouseImport, ATimeSpanImportsItsRecordsAndLeavesTheRestImportable) {
    AddLog("a.log", Generated(100, 5));  // 05:00:00 .. 05:01:39
    auto r = Import({"--from", "2024-05-10 05:00:10", "--to", "2024-05-10 05:00:19"});
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ(10, Hits());
    // A span after it is still new data; one inside it is not.
    r = Import({"--from", "2024-05-10 05:00:30", "--to", "2024-05-10 05:00:59"});
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ(40, Hits());
    r = Import({"--from", "2024-05-10 05:00:12", "--to", "2024-05-10 05:00:14"});
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Hits exists between")) << r.out;
    EXPECT_EQ(40, Hits());
    r = Import({"--from", "2024-05-11", "--to", "2024-05-12"});
    EXPECT_NE(std::string::npos, r.out.find("skipped: " + logs.path() + "logs/a.log: no records between")) << r.out;
}

// Whatever point of a log the importer is killed at, the logs committed
// before it are kept whole and the broken one leaves nothing: after the lock
// it left is cleared, a second run holds every hit exactly once, and the
// same rows a single uninterrupted run makes.
TEST_F(WarehouseImportKilled, AKilledImporterThenARerunHoldsEveryHitOnce) {
    AddLog("a.log", Generated(2000, 0));
    AddLog("b.log", Generated(60000, 2));
    std::vector<std::string> argv{"/usr/bin/timeout", "-s", "KILL", "2", qvtest::QuorvanePath(), "warehouse",
                                  "import", Profile(), "--set", "demo", "--data", data.path()};
    auto killed = qvtest::RunProgram(argv, {"QUORVANE_LIB_DIR=" + lib.path()});
    // On a busy machine the importer may be killed before it made the data
    // set's tables (or even the database).
    const bool made = fs::exists(data / "warehouse.db") &&
                      Number("SELECT count(*) FROM sqlite_master WHERE name = 'QV_demo_hit'") == 1;
    long afterKill = made ? Hits() : 0;
    if (killed.status == 0) {
        EXPECT_EQ(62000, afterKill);
    } else {
        EXPECT_TRUE(afterKill == 0 || afterKill == 2000 || afterKill == 62000) << afterKill;
        auto unlock = qvtest::RunProgram({qvtest::QuorvanePath(), "warehouse", "unlock", "demo", "--data", data.path()},
                                         {"QUORVANE_LIB_DIR=" + lib.path()});
        ASSERT_EQ(0, unlock.status) << unlock.err;
    }
    auto r = Import();
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ(62000, Hits());
    const std::string rerun = HitTexts();

    fs::remove(data / "warehouse.db");
    ASSERT_EQ(0, Import().status);
    EXPECT_EQ(rerun, HitTexts());
}

// Ctrl-C in the middle of the second log, before its first rows were
// written and after: the first log is kept, the second rolled back, the lock
// given back (the embedded database lets it go only after the rollback),
// and a rerun imports the second without waiting for a lock.
TEST_F(WarehouseImport, CtrlCRollsTheOpenLogBackAndGivesTheLockBack) {
    struct Case {
        int records;
        const char* point;
    };
    for (const Case& c : {Case{3000, "warehouse-record-1000"}, Case{52000, "warehouse-record-51000"}}) {
        SCOPED_TRACE(c.point);
        fs::remove(data / "warehouse.db");
        AddLog("a.log", Generated(500, 0));
        AddLog("b.log", Generated(c.records, 2));
        auto r = Import({}, {std::string("QUORVANE_INTERRUPT_AT=") + c.point});
        EXPECT_EQ(130, r.status) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find("imported: " + logs.path() + "logs/a.log (500 records")) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("interrupted: the open log was rolled back")) << r.out;
        EXPECT_EQ(500, Hits());
        EXPECT_EQ(0, Number("SELECT count(*) FROM QV_demo_lock"));
        EXPECT_EQ(1, Number("SELECT count(*) FROM QV_demo_master")) << "only the first log's";
        r = Import({"--lock-wait", "0"});
        ASSERT_EQ(0, r.status) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find("skipped: " + logs.path() + "logs/a.log: Hits exists between"))
            << r.out;
        EXPECT_EQ(500 + c.records, Hits());
    }
}

// Another process holding the lock: the log is not imported and the lock
// is left to its owner. (The library asks seven times, here a millisecond
// apart instead of a second.)
TEST_F(WarehouseImport, ALockHeldByAnotherImporterLeavesTheLogOut) {
    AddLog("a.log", Generated(10, 1));
    auto init = qvtest::RunProgram({qvtest::QuorvanePath(), "warehouse", "init", "demo", "--data", data.path()},
                                   {"QUORVANE_LIB_DIR=" + lib.path()});
    ASSERT_EQ(0, init.status) << init.err;
    Sql("INSERT INTO QV_demo_lock VALUES (1)");
    auto r = Import({"--lock-wait", "0"}, {"QUORVANE_WAREHOUSE_LOCK_PAUSE_MS=1"});
    EXPECT_EQ(1, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("not imported: " + logs.path() + "logs/a.log: the data set demo is locked"))
        << r.out;
    EXPECT_EQ(0, Hits());
    EXPECT_EQ(1, Number("SELECT count(*) FROM QV_demo_lock"));
    EXPECT_EQ(0, Number("SELECT count(*) FROM QV_demo_master"));
}

// Four importers started together, each importing one day of a four-day log
// into one data set of one PostgreSQL database: the lock serialises their
// logs, and the data set equals the one a single run importing all four
// days makes.
TEST_F(WarehouseImportPostgres, FourImportersIntoOnePostgresDataSetEqualOneImporter) {
    std::string why;
    if (!UseDatabase("four_importers", &why)) GTEST_SKIP() << why;
    std::string days;
    for (int day = 0; day < 4; ++day) {
        std::string one = Generated(3000, 6);
        for (size_t at = one.find("10/May"); at != std::string::npos; at = one.find("10/May", at + 1))
            one[at + 1] = static_cast<char>('0' + day);
        days += one;
    }
    AddLog("four.log", days);
    const std::string profile = Profile(), connection = Connection();
    std::vector<qvtest::ProgramResult> results(4);
    std::vector<std::thread> importers;
    for (int day = 0; day < 4; ++day)
        importers.emplace_back([&, day] {
            const std::string date = "2024-05-1" + std::to_string(day);
            results[day] = Run({profile, "--set", "Four", "--conn", connection, "--lock-wait", "120", "--from",
                                date + " 00:00:00", "--to", date + " 23:59:59"});
        });
    for (auto& t : importers) t.join();
    for (const auto& r : results) {
        EXPECT_EQ(0, r.status) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find("(3000 records,")) << r.out;
    }
    auto one = Run({profile, "--set", "One", "--conn", connection});
    ASSERT_EQ(0, one.status) << one.out << one.err;
    EXPECT_NE(std::string::npos, one.out.find("(12000 records,")) << one.out;

    auto psql = [&](const std::string& query) {
        std::string out;
        EXPECT_TRUE(Psql(query, &out)) << out;
        return out;
    };
    auto quoted = [](std::string q) {
        for (size_t at = q.find("QV_"); at != std::string::npos; at = q.find("QV_", at + 1)) {
            size_t end = q.find_first_of(" ", at);
            q.replace(at, end - at, "\"" + q.substr(at, end - at) + "\"");
            at += 2;
        }
        return q;
    };
    const std::string four = psql(quoted(HitTextsQuery("Four")));
    EXPECT_EQ(std::count(four.begin(), four.end(), '\n'), 12000);
    EXPECT_EQ(four, psql(quoted(HitTextsQuery("One"))));
    EXPECT_EQ(psql("SELECT starting, ending FROM \"QV_Four_master\""), psql("SELECT starting, ending FROM \"QV_One_master\""));
    EXPECT_EQ("4\n", psql("SELECT count(*) FROM \"QV_Four_range\""));
    for (const char* d : {"host", "user", "url", "agent"})
        EXPECT_EQ(psql(std::string("SELECT count(*) FROM \"QV_One_") + d + "\""),
                  psql(std::string("SELECT count(DISTINCT name) FROM \"QV_Four_") + d + "\""));
    EXPECT_EQ("0\n", psql("SELECT count(*) FROM \"QV_Four_lock\""));
}

// The real Apache log holds URLs written in a single-byte code page
// ("%E8%F1%EF..."): every record loads into PostgreSQL as into SQLite, the
// texts that are not UTF-8 kept percent-encoded alike.
TEST_F(WarehouseImportPostgres, TheRealLogLoadsWholeIntoPostgresAsIntoSqlite) {
    if (::access(kRealLog.c_str(), R_OK) != 0) GTEST_SKIP() << "no real log";
    std::string why;
    if (!UseDatabase("real_log", &why)) GTEST_SKIP() << why;
    const std::string log = logs.path() + "logs/access.log";
    fs::copy_file(kRealLog, log);
    const long records = ParsedRecords(log);
    ASSERT_EQ(10000, records);
    auto r = Import({"--conn", Connection()});
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("done: 10000 records in ")) << r.out;
    ASSERT_EQ(0, Import().status);
    EXPECT_EQ(records, Hits());

    auto psql = [&](const std::string& query) {
        std::string out;
        EXPECT_TRUE(Psql(query, &out)) << out;
        return out;
    };
    EXPECT_EQ("10000\n", psql("SELECT count(*) FROM \"QV_demo_hit\""));
    const std::string encoded = "/presentations/vim/+++++++++++++++++++++++++++++++++++result:+%e8%f1%ef";
    const std::string like = "SELECT count(*) FROM QV_demo_url WHERE name LIKE '" + encoded + "%'";
    EXPECT_EQ(1, Number(like));
    EXPECT_EQ("1\n", psql("SELECT count(*) FROM \"QV_demo_url\" WHERE name LIKE '" + encoded + "%'"));
    for (const char* d : {"url", "query", "referer", "agent"})
        EXPECT_EQ(std::to_string(Number(std::string("SELECT count(*) FROM QV_demo_") + d)) + "\n",
                  psql(std::string("SELECT count(*) FROM \"QV_demo_") + d + "\""))
            << d;
}

TEST_F(WarehouseImportPostgres, ALogThatGrowsIsRenamedPackedAndFollowedHasEachHitOnceInPostgres) {
    std::string why;
    if (!UseDatabase("growing_log", &why)) GTEST_SKIP() << why;
    auto psql = [&](const std::string& query) {
        std::string out;
        EXPECT_TRUE(Psql(query, &out)) << out;
        return std::stol(out);
    };
    RotateAndImport({"--conn", Connection()}, [&] { return psql("SELECT count(*) FROM \"QV_demo_hit\""); },
                    [&] {
                        return psql("SELECT count(*) FROM (SELECT 1 FROM \"QV_demo_hit\" GROUP BY url_id, "
                                    "machine_id HAVING count(*) > 1) d");
                    });
}

// The data source's connections broken in the middle of the second log:
// the first log stays whole, nothing of the second is kept, and the import
// is reported as failed.
TEST_F(WarehouseImportBrokenConnection, AConnectionBrokenInTheMiddleOfALogRollsThatLogBack) {
    qvtest::PostgresCluster cluster;
    if (!cluster.ok()) GTEST_SKIP() << cluster.error();
    AddLog("a.log", Generated(2000, 0));
    AddLog("b.log", Generated(120000, 2));
    auto psql = [&](const std::string& query) {
        std::string out;
        cluster.Psql("qvtest", {"-At", "-c", query}, &out);
        return out;
    };
    const std::string profile = Profile(), connection = cluster.Connection();
    qvtest::ProgramResult r;
    // The PostgreSQL driver keeps a little memory of a connection the
    // server ended: not this program's leak.
    std::thread importer(
        [&] { r = Run({profile, "--set", "demo", "--conn", connection}, {"ASAN_OPTIONS=detect_leaks=0"}); });
    // Once the first log is committed, every other connection is ended.
    bool broken = false;
    for (int i = 0; i < 1200 && !broken; ++i) {
        if (psql("SELECT count(*) FROM \"QV_demo_master\"") == "1\n") {
            psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'qvtest' AND "
                 "pid <> pg_backend_pid()");
            broken = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    importer.join();
    ASSERT_TRUE(broken);
    if (r.status == 0) GTEST_SKIP() << "the second log was committed before the connections were ended";
    EXPECT_EQ(1, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("imported: " + logs.path() + "logs/a.log (2000 records")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("not imported: " + logs.path() + "logs/b.log: the import failed")) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.err.find("the import into data set demo failed")) << r.out << r.err;
    EXPECT_EQ("2000\n", psql("SELECT count(*) FROM \"QV_demo_hit\""));
    EXPECT_EQ("1\n", psql("SELECT count(*) FROM \"QV_demo_master\""));
}

TEST_F(WarehouseImport, UsageErrors) {
    const std::string p = Profile();
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {p}, {p, "--set"}, {p, "--set", ""}, {"--set", "demo"},
          {p, "--set", "demo", "--conn", ""}, {p, "--set", "demo", "--from", "2024-01-01"},
          {p, "--set", "demo", "--lock-wait", "x"}, {p, "--set", "demo", "--lock-wait", "-1"},
          {p, "--set", "demo", "--from", "2024-02-01", "--to", "2024-01-01"}, {p, "q", "--set", "demo"}}) {
        SCOPED_TRACE(args.size());
        EXPECT_EQ(2, Run(args).status);
    }
    EXPECT_EQ(1, Run({p, "--set", "Demo_1", "--data", data.path()}).status);
    EXPECT_EQ(1, Run({logs.path() + "none.wlp", "--set", "demo", "--data", data.path()}).status);
}

}  // namespace
