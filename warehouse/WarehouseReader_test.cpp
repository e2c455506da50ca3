// Reading a data set back: records by position with local times, the
// position moves, time ranges, the combined-log line, the key pages, readers
// side by side, and open texts and data sets that cannot be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "warehouse/ConnectionText.h"
#include "warehouse/DriverDetection.h"
#include "warehouse/RunStatement.h"
#include "warehouse/Schema.h"
#include "warehouse/WarehouseReader.h"
#include "warehouse/WarehouseTestSources.h"
#include "zanthor/Warehouse.h"

extern "C" int32_t Warehouse_CheckFileTimes(int32_t, const char*, uint32_t, uint32_t, int32_t);

namespace {
namespace warehouse_reader_test {

using namespace warehouse;
using whtest::Source;

// A zone with daylight saving: UTC+1 in winter, UTC+2 in summer.
constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";
// Records carry local seconds (the wall clock counted as UTC): 10:00 on 1
// January and on 1 July 2024, stored as 09:00 and 08:00 UTC.
constexpr uint32_t kWinter = 1704103200;
// Both times are ten o'clock on the wall, but they are stored with different offsets: 1704103200 -
// 3600 = 1704099600 and 1719828000 - 7200 = 1719820800. One fixed offset for the zone would store
// one of them an hour off.
constexpr uint32_t kSummer = 1719828000;

// Builds a record whose fields differ from each other, so a mixed-up column shows in a comparison.
// The value-initialised record leaves the cookie empty, and snprintf cuts a long text to its field
// and ends it with a zero.
WarehouseRecord Hit(uint32_t time, const std::string& host, const char* machine = "www1", const char* status = "200") {
    WarehouseRecord r{};
    r.time = time;
    std::snprintf(r.host, sizeof r.host, "%s", host.c_str());
    std::snprintf(r.user, sizeof r.user, "%s", "alice");
    std::snprintf(r.server, sizeof r.server, "%s", "shop");
    std::snprintf(r.method, sizeof r.method, "%s", "GET");
    std::snprintf(r.url, sizeof r.url, "%s", "/a.html");
    std::snprintf(r.query, sizeof r.query, "%s", "x=1");
    std::snprintf(r.protocol, sizeof r.protocol, "%s", "HTTP/1.1");
    std::snprintf(r.status, sizeof r.status, "%s", status);
    std::snprintf(r.size, sizeof r.size, "%s", "1234");
    std::snprintf(r.referer, sizeof r.referer, "%s", "http://ref.example/");
    std::snprintf(r.agent, sizeof r.agent, "%s", "Agent/1.0");
    std::snprintf(r.machine, sizeof r.machine, "%s", machine);
    return r;
}

// Runs each test once per database. Import writes through the source's own connection text, Open
// reads through a registered data source name, and Run and Value go to the tables directly, so a
// test can change or check what is stored without the reader.
class ReaderTest : public ::testing::TestWithParam<Source> {
protected:
    // A skip or a failed ASSERT here still leads to TearDown, which therefore must cope with a
    // setup that stopped halfway.
    void SetUp() override {
        if (!source.why().empty()) GTEST_SKIP() << source.why();
        SetSuiteIniPath(app / "quorvane.ini");
        ::setenv("TZ", kZone, 1);
        ::tzset();
        // The name becomes the first field of the open text, and the data source registered under
        // it has to lead to the same database that Import writes to.
        dsn = whtest::UniqueName(GetParam() == Source::Sqlite ? "QVLite" : "QVPg");
        if (GetParam() == Source::Sqlite) {
            ASSERT_TRUE(qvtest::AddOdbcDataSource(dsn, {{"Driver", "QV SQLite3"},
                                                        {"Database", source.folder() + "/warehouse.db"}}));
        } else {
            ASSERT_TRUE(qvtest::AddOdbcDataSource(dsn, {{"Driver", "QV PostgreSQL"},
                                                        {"Servername", "127.0.0.1"},
                                                        {"Port", std::to_string(whtest::SharedCluster().port())},
                                                        {"Database", "qvtest"}}));
            // Only PostgreSQL gets a user and a password. With SQLite both stay empty, so the open
            // text ends in two empty fields and the password checks need a special case.
            user = "qvtest";
            password = qvtest::PostgresCluster::kPassword;
        }
    }
    // Warehouse_Done comes first to end an import that a failed ASSERT may have left open. The
    // time zone belongs to the whole process, so it is set back for the tests that follow.
    void TearDown() override {
        Warehouse_Done();
        SetSuiteIniPath("");
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    std::string OpenText(const std::string& set) const { return dsn + ":" + set + ":" + user + ":" + password; }

    // The order of the hits fixes their ids and so their positions in the reader. Each hit is
    // copied because Warehouse_Import takes a pointer to a record that is not const. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    void Import(const std::string& set, const std::vector<WarehouseRecord>& hits) {
        ASSERT_EQ(0, Warehouse_Init(source.connection().c_str(), set.c_str()));
        for (WarehouseRecord r : hits) ASSERT_EQ(0, Warehouse_Import(&r));
        ASSERT_EQ(0, Warehouse_Done());
    }
    void Run(const std::string& text) {
        DbConnection db;
        ASSERT_TRUE(db.Open(source.connection().c_str(), 0));
        DbStatement statement(db);
        // The statement is passed as an argument of "%s", not as the format, so a percent sign in
        // it is not read as a conversion.
        ASSERT_EQ(kStatementDone, RunStatement(db, statement.handle(), "%s", text.c_str()));
    }
    // The first value of a query, as text.
    std::string Value(const std::string& text) {
        DbConnection db;
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(db.Open(source.connection().c_str(), 0));
        // Declared after the connection and so destroyed before it; the statement handle must not
        // outlive its connection.
        DbStatement statement(db);
        char value[100] = {};
        SQLLEN length = 0;
        // Only the first row is fetched, so the query's ORDER BY decides which value is seen. An
        // empty result ends in "failed" just like an error, which then shows up in the caller's
        // comparison.
        if (RunStatement(db, statement.handle(), "%s", text.c_str()) != kStatementDone ||
            !qv::odbc::OdbcSucceeded(db.api()->SQLFetch(statement.handle())) ||
            !qv::odbc::OdbcSucceeded(
                db.api()->SQLGetData(statement.handle(), 1, SQL_C_CHAR, value, sizeof value, &length)))
            return "failed";
        return value;
    }
    // Lets unique_ptr give the reader back through the C interface. It is not called for a null
    // pointer, so a failed open needs no care here.
    struct Closer {
        void operator()(WarehouseReader* r) const { Warehouse_CloseLogfile(r); }
    };
    using Reader = std::unique_ptr<WarehouseReader, Closer>;
    // The bounds are local seconds, as in the records. The result is empty when the open fails, so
    // tests assert it before they use it.
    Reader Open(const std::string& set, uint32_t from = 0, uint32_t to = 0) {
        return Reader(Warehouse_OpenLogfile(OpenText(set).c_str(), from, to));
    }

    whtest::DataSource source{GetParam()};
    qvtest::TempDir app;
    whtest::TraceFile trace;
    std::string dsn, user, password;
    // A fresh name for each test keeps its tables apart from those of other tests on the shared
    // PostgreSQL cluster.
    std::string set = whtest::UniqueName("Rd");
};

TEST_P(ReaderTest, RecordsComeBackInOrderWithLocalTimes) {
    // The first and third hit share a host, so the last record also shows that a name already read
    // is found again for another row.
    Import(set, {Hit(kWinter, "first.example"), Hit(kSummer, "second.example", ""),
                 Hit(kSummer + 60, "first.example", "www1", "404")});
    // The data set holds universal time.
    EXPECT_EQ(GetParam() == Source::Sqlite ? "1704099600" : "2024-01-01 09:00:00",
              Value("SELECT \"datetime_id\" FROM \"" + TableName(set, "hit") + "\" ORDER BY \"id\""));
    Reader reader = Open(set);
    ASSERT_TRUE(reader) << trace.Text();
    WarehouseRecord r;
    // The position is handed over as its low and high 32 bits. The answer is 10 for a record read
    // and 110 when there is none.
    ASSERT_EQ(10, Warehouse_ReadRecord(reader.get(), 0, 0, &r)) << trace.Text();
    EXPECT_EQ(kWinter, r.time) << "winter: UTC+1";
    EXPECT_STREQ("first.example", r.host);
    EXPECT_STREQ("alice", r.user);
    EXPECT_STREQ("shop", r.server);
    // The method and the protocol went in as "GET" and "HTTP/1.1" and come back in lower case,
    // while the agent keeps its capitals.
    EXPECT_STREQ("get", r.method);
    EXPECT_STREQ("/a.html", r.url);
    EXPECT_STREQ("x=1", r.query);
    EXPECT_STREQ("http/1.1", r.protocol);
    EXPECT_STREQ("200", r.status);
    EXPECT_STREQ("1234", r.size);
    EXPECT_STREQ("http://ref.example/", r.referer);
    EXPECT_STREQ("Agent/1.0", r.agent);
    // Hit leaves the cookie empty, and an empty name reads "-". The machine is different: when
    // empty, it reads "<unnamed server>".
    EXPECT_STREQ("-", r.cookie);
    EXPECT_STREQ("www1", r.machine);

    ASSERT_EQ(10, Warehouse_ReadRecord(reader.get(), 1, 0, &r));
    EXPECT_EQ(kSummer, r.time) << "summer: UTC+2";
    EXPECT_STREQ("second.example", r.host);
    EXPECT_STREQ("<unnamed server>", r.machine) << "an empty machine is stored as -";
    ASSERT_EQ(10, Warehouse_ReadRecord(reader.get(), 2, 0, &r));
    EXPECT_STREQ("404", r.status);
    EXPECT_STREQ("first.example", r.host);

    // Past the rows: 110 at once, the record cleared (no values of the row
    // read before), and a position beyond 32 bits as well.
    for (uint32_t high : {0u, 1u}) {
        // Filling every byte first makes the comparison fail if the call leaves the record alone
        // or clears only some of its fields.
        std::memset(&r, 'x', sizeof r);
        // With the high half 1 and the low half 0 the position is 4294967296. A reader that
        // dropped the high half would return row 0 here.
        EXPECT_EQ(110, Warehouse_ReadRecord(reader.get(), high ? 0 : 3, high, &r));
        const WarehouseRecord cleared{};
        EXPECT_EQ(0, std::memcmp(&cleared, &r, sizeof r));
    }
    // Going back reads the row of the position again.
    ASSERT_EQ(10, Warehouse_ReadRecord(reader.get(), 0, 0, &r));
    EXPECT_STREQ("first.example", r.host);
    // With SQLite the password is empty, and searching for an empty string finds it at position 0
    // of any text. A byte not expected in a trace is searched for instead.
    EXPECT_EQ(std::string::npos, trace.Text().find(password.empty() ? "\x01" : password)) << "no password in traces";
}

TEST_P(ReaderTest, PositionMovesWithinTheRows) {
    Import(set, {Hit(kWinter, "a"), Hit(kWinter + 1, "b"), Hit(kWinter + 2, "c")});
    Reader reader = Open(set);
    ASSERT_TRUE(reader);
    struct Move {
        int64_t distance;
        int32_t origin;
        int32_t expected;
    };
    // The moves run one after another on the same reader, so their order matters. Origin 0 counts
    // from the start, 1 from the current position, and 2 backwards from the end: with three rows,
    // distance 1 gives 3 - 1 = 2 and distance 9 gives -6, held at 0. Results stay within 0 to 3,
    // where 3 is just past the last row.
    const Move moves[] = {
        {1, 0, 1},  {10, 0, 3},  {-5, 0, 0}, {2, 1, 2}, {5, 1, 3}, {-1, 1, 2},
        {1, 2, 2},  {0, 2, 3},   {9, 2, 0},  {1, 3, -1}, {1, -1, -1},
        {int64_t{1} << 32, 0, 3},  // the high half counts
    };
    for (const Move& m : moves) {
        const int32_t before = static_cast<int32_t>(reader->position);
        // The signed distance is split into two halves: -5 becomes 4294967291 in the low half and
        // -1 in the high half.
        const int32_t got = Warehouse_SetFilePointer(reader.get(), static_cast<uint32_t>(m.distance),
                                                     static_cast<int32_t>(m.distance >> 32), m.origin);
        EXPECT_EQ(m.expected, got) << m.distance << " from " << m.origin;
        if (m.expected == -1) {
            EXPECT_EQ(before, static_cast<int32_t>(reader->position)) << "an unknown origin moves nothing";
        }
    }
}

TEST_P(ReaderTest, RangesCountAndSelectTheirHits) {
    Import(set, {Hit(kWinter, "a"), Hit(kSummer, "b"), Hit(kSummer + 10, "c"), Hit(kSummer + 20, "d")});
    // Both bounds belong to the range: b lies on the first and c on the last, while d at +20 is
    // outside. Positions count within the selection, so b is at 0 although it is the second hit
    // stored.
    const uint32_t from = kSummer, to = kSummer + 10;
    Reader reader = Open(set, from, to);
    ASSERT_TRUE(reader) << trace.Text();
    EXPECT_EQ(2u, reader->rowCount);
    WarehouseRecord r;
    ASSERT_EQ(10, Warehouse_ReadRecord(reader.get(), 0, 0, &r));
    EXPECT_STREQ("b", r.host);
    ASSERT_EQ(10, Warehouse_ReadRecord(reader.get(), 1, 0, &r));
    EXPECT_STREQ("c", r.host);
    EXPECT_EQ(110, Warehouse_ReadRecord(reader.get(), 2, 0, &r));

    // The call gives the last position, which is the count less one, and it uses its own range,
    // not the one the reader was opened with. No hits and one hit both give 0, so the caller can't
    // tell them apart by this value. The 99 shows whether the output was written at all.
    uint64_t last = 99;
    EXPECT_EQ(10, Warehouse_RetrieveWorkingSetSize(reader.get(), &last, 0, 0));
    EXPECT_EQ(3u, last) << "all four hits";
    EXPECT_EQ(10, Warehouse_RetrieveWorkingSetSize(reader.get(), &last, kWinter, kWinter));
    EXPECT_EQ(0u, last) << "one hit";
    EXPECT_EQ(10, Warehouse_RetrieveWorkingSetSize(reader.get(), &last, 10, 20));
    EXPECT_EQ(0u, last) << "none";

    // Re-selecting: the winter hit alone, then the summer ones from d on.
    uint32_t start = kWinter, end = kWinter;
    // Unlike the size query, this changes what the reader selects: position 0 now means the first
    // hit of the new range, and rows of the old one must not be served any more.
    EXPECT_EQ(10, Warehouse_FindDateTimeOffset(reader.get(), &start, &end, 0, &last));
    EXPECT_EQ(0u, last);
    ASSERT_EQ(10, Warehouse_ReadRecord(reader.get(), 0, 0, &r));
    EXPECT_STREQ("a", r.host);
    EXPECT_EQ(110, Warehouse_ReadRecord(reader.get(), 1, 0, &r));
    start = kSummer + 20;
    end = UINT32_MAX;
    EXPECT_EQ(10, Warehouse_FindDateTimeOffset(reader.get(), &start, &end, 0, &last));
    ASSERT_EQ(10, Warehouse_ReadRecord(reader.get(), 0, 0, &r));
    EXPECT_STREQ("d", r.host);
}

TEST_P(ReaderTest, LogLinesAreTheRecordsAndFitTheirBuffer) {
    // The summer hit is imported first, so the lines must follow the ids and not the times.
    Import(set, {Hit(kSummer, "a"), Hit(kWinter, "b")});
    Reader reader = Open(set);
    ASSERT_TRUE(reader);
    const std::string first =
        "a - alice [01/Jul/2024:10:00:00 +0200] \"get /a.html?x=1 http/1.1\" 200 1234 \"http://ref.example/\" "
        "\"Agent/1.0\"\r\n";
    // Too small: nothing written, the room needed told, the position kept.
    char small[16];
    std::memset(small, '#', sizeof small);
    int32_t length = 0;
    EXPECT_EQ(0, Warehouse_ReadLogfile(reader.get(), small, sizeof small, &length));
    // When the buffer is too small, the length counts the terminating zero, so it can be used
    // directly as the size of a new buffer. After a successful read it is the length of the text
    // without that zero.
    EXPECT_EQ(static_cast<int32_t>(first.size() + 1), length);
    EXPECT_EQ(std::string(sizeof small, '#'), std::string(small, sizeof small));
    EXPECT_EQ(0u, reader->position);

    char line[600];
    EXPECT_EQ(0, Warehouse_ReadLogfile(reader.get(), line, sizeof line, &length));
    EXPECT_EQ(first, line);
    EXPECT_EQ(static_cast<int32_t>(first.size()), length);
    EXPECT_EQ(0, Warehouse_ReadLogfile(reader.get(), line, sizeof line, &length));
    EXPECT_EQ(std::string(line).substr(0, 30), "b - alice [01/Jan/2024:10:00:0");
    EXPECT_EQ(2u, reader->position);
    // The position passes the row count: 1, nothing written.
    EXPECT_EQ(1, Warehouse_ReadLogfile(reader.get(), line, sizeof line, &length));
    EXPECT_EQ(0, length);
    // The buffer still held the line of b, so an empty text here shows that the old line does not
    // survive the end of the rows.
    EXPECT_STREQ("", line);
}

// A data set written by another program may hold times far outside what a
// record carries: the record's time is clamped, and its line still names
// the zone's offset (not the distance to the clamped time).
TEST_P(ReaderTest, TimesBeyondTheRecordsRangeKeepTheZoneOffsetInTheLine) {
    Import(set, {Hit(kWinter, "early"), Hit(kWinter + 1, "late")});
    // SQLite keeps the time as a number of seconds and PostgreSQL as a timestamp, so the same two
    // moments, in the years 1 and 9999, are written in two ways.
    const bool sqlite = GetParam() == Source::Sqlite;
    // The times are set with SQL because the 32-bit time that Hit takes can't hold them. The
    // smallest id is the hit "early", the largest "late".
    const std::string hit = "UPDATE \"" + TableName(set, "hit") + "\" SET \"datetime_id\" = ";
    Run(hit + (sqlite ? "-62135596800" : "'0001-01-01 00:00:00'") + " WHERE \"id\" = (SELECT MIN(\"id\") FROM \"" +
        TableName(set, "hit") + "\")");
    Run(hit + (sqlite ? "253402297200" : "'9999-12-31 23:00:00'") + " WHERE \"id\" = (SELECT MAX(\"id\") FROM \"" +
        TableName(set, "hit") + "\")");
    Reader reader = Open(set);
    ASSERT_TRUE(reader);
    ASSERT_EQ(2u, reader->rowCount);
    char line[600];
    int32_t length = 0;
    ASSERT_EQ(0, Warehouse_ReadLogfile(reader.get(), line, sizeof line, &length));
    // A time before 1970 is held at 0 and one that is too late at 4294967295, which is 06:28:15 on
    // 7 February 2106. The offset stays +0100 in both lines because both stored dates fall in
    // winter.
    EXPECT_NE(std::string(line).find("[01/Jan/1970:00:00:00 +0100]"), std::string::npos) << line;
    ASSERT_EQ(0, Warehouse_ReadLogfile(reader.get(), line, sizeof line, &length));
    EXPECT_NE(std::string(line).find("[07/Feb/2106:06:28:15 +0100]"), std::string::npos) << line;
}

TEST_P(ReaderTest, NextPositionsCostNoStatementUntilAPageEnds) {
    std::vector<WarehouseRecord> hits;
    // Two full pages and a third one with ten rows, so reading straight through needs three page
    // reads.
    const size_t n = 2 * kHitPageRows + 10;
    // Each host carries its row number, which tells exactly which row was read. It is also the one
    // name that differs between hits, so later pages bring new hosts and nothing else.
    for (size_t i = 0; i < n; ++i) hits.push_back(Hit(kWinter + static_cast<uint32_t>(i), "h" + std::to_string(i)));
    Import(set, hits);
    Reader reader = Open(set);
    ASSERT_TRUE(reader);
    ASSERT_EQ(n, reader->rowCount);
    WarehouseRecord r;
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(10, Warehouse_ReadRecord(reader.get(), static_cast<uint32_t>(i), 0, &r));
        ASSERT_EQ("h" + std::to_string(i), r.host);
    }
    HitPages& pages = *reader->state.pages;
    EXPECT_EQ(3u, pages.pageReads());
    // Back to the last one and one before: no statement.
    ASSERT_EQ(10, Warehouse_ReadRecord(reader.get(), static_cast<uint32_t>(n - 2), 0, &r));
    EXPECT_EQ(3u, pages.pageReads());
    // Jumps read one page each and land on the right row.
    for (size_t p : {size_t{5}, 2 * kHitPageRows + 1, size_t{0}, n - 1}) {
        // The targets alternate between the start and the end of the data set, so none lies in the
        // page read just before. Four jumps take the count from 3 to 7.
        ASSERT_EQ(10, Warehouse_ReadRecord(reader.get(), static_cast<uint32_t>(p), 0, &r));
        EXPECT_EQ("h" + std::to_string(p), r.host);
    }
    EXPECT_EQ(7u, pages.pageReads());
    EXPECT_EQ(110, Warehouse_ReadRecord(reader.get(), static_cast<uint32_t>(n), 0, &r));
    // The names of a page are read with it, one statement per dimension
    // that has names the caches lack: eleven with the first page, the new
    // hosts with the next two; the jumps find every name cached.
    EXPECT_EQ(13u, reader->state.nameReads);
}

TEST_P(ReaderTest, MissingIdsAndTwoReadersAtOnce) {
    const std::string other = whtest::UniqueName("Rd");
    Import(set, {Hit(kWinter, "mine"), Hit(kWinter + 1, "mine2")});
    Import(other, {Hit(kSummer, "theirs"), Hit(kSummer + 1, "theirs2")});
    // A name the dimension lost reads "?".
    Run("DELETE FROM \"" + TableName(set, "agent") + "\"");
    // A reader leaves the process's driver state as an import set it.
    CurrentDriver() = DriverState{DriverKind::Sqlite, true};
    Reader a = Open(set);
    Reader b = Open(other);
    ASSERT_TRUE(a && b);
    // The state was set by hand after the imports, with the same values for both databases. On
    // PostgreSQL a reader that stored its own driver kind there would be caught.
    EXPECT_EQ(DriverKind::Sqlite, CurrentDriver().kind);
    EXPECT_TRUE(CurrentDriver().multiRowWriter);
    WarehouseRecord ra, rb;
    for (uint32_t p = 0; p < 2; ++p) {
        // The two readers take turns at the same position, so a shared buffer or name cache would
        // bring one set's hosts or agent into the other's record.
        ASSERT_EQ(10, Warehouse_ReadRecord(a.get(), p, 0, &ra));
        ASSERT_EQ(10, Warehouse_ReadRecord(b.get(), p, 0, &rb));
        EXPECT_EQ(p ? "mine2" : "mine", std::string(ra.host));
        EXPECT_EQ(p ? "theirs2" : "theirs", std::string(rb.host));
        EXPECT_STREQ("?", ra.agent);
        EXPECT_STREQ("Agent/1.0", rb.agent);
    }
    // The state belongs to the process, so it goes back to its default for the tests that follow.
    CurrentDriver() = DriverState{};
}

TEST_P(ReaderTest, WhatCannotBeOpenedGivesNoReader) {
    Import(set, {Hit(kWinter, "a")});
    // The set exists and can be opened with the right text, so each of these fails for the one
    // reason noted beside it.
    const std::string texts[] = {
        dsn + ":" + set + ":" + user,                               // three parts
        OpenText(set) + ":more",                                     // five
        dsn + ":Bad_Name:" + user + ":" + password,                  // the name check
        dsn + ":" + set + "'--:" + user + ":" + password,            // no SQL through the name
        dsn + ":NoSuchSet:" + user + ":" + password,                 // no tables
        "QVNoSuchSource:" + set + ":" + user + ":" + password,       // no data source
    };
    for (const std::string& text : texts) EXPECT_EQ(nullptr, Warehouse_OpenLogfile(text.c_str(), 0, 0)) << text;
    EXPECT_EQ(nullptr, Warehouse_OpenLogfile(nullptr, 0, 0));
    // An empty password would be found in any trace, so the check is made only where there is one.
    if (!password.empty()) {
        EXPECT_EQ(std::string::npos, trace.Text().find(password)) << trace.Text();
    }
    // Calls without a reader answer without touching anything.
    WarehouseRecord r;
    EXPECT_EQ(110, Warehouse_ReadRecord(nullptr, 0, 0, &r));
    EXPECT_EQ(-1, Warehouse_SetFilePointer(nullptr, 0, 0, 0));
    EXPECT_EQ(0, Warehouse_CloseLogfile(nullptr));
}

// The name function makes the database part of the test's name; without it the two runs would be
// told apart only by 0 and 1.
INSTANTIATE_TEST_SUITE_P(Sources, ReaderTest, ::testing::Values(Source::Sqlite, Source::Postgres),
                         [](const auto& info) { return whtest::SourceName(info.param); });

TEST(OpenTextTest, FieldsBecomeTheConnectionText) {
    struct Case {
        const char* text;
        const char* connection;
        const char* dataSet;
    };
    // An empty field leaves its key out of the connection text. A value with a semicolon or a
    // closing brace is put in braces and the closing brace doubled, so "a;b}c" becomes "{a;b}}c}"
    // and can't end its field early.
    const Case cases[] = {
        {"web:shop::", "DSN=web;", "shop"},
        {"web:shop:ann:pw", "DSN=web;UID=ann;PWD=pw;", "shop"},
        {":shop::pw", "PWD=pw;", "shop"},
        {"web::ann:", "DSN=web;UID=ann;", ""},
        {"web:shop:ann:a;b}c", "DSN=web;UID=ann;PWD={a;b}}c};", "shop"},
    };
    for (const Case& c : cases) {
        std::optional<OpenText> open = ParseOpenText(c.text);
        ASSERT_TRUE(open) << c.text;
        EXPECT_EQ(c.connection, open->connection) << c.text;
        EXPECT_EQ(c.dataSet, open->dataSet) << c.text;
    }
    for (const char* bad : {"web:shop:ann", "web:shop:ann:p:w", ""}) EXPECT_FALSE(ParseOpenText(bad)) << bad;
    // The two functions differ here: parsing ":shop::pw" keeps the password without a user, while
    // building from separate parts drops it.
    EXPECT_EQ("DSN=web;", BuildConnectionText("web", "", "pw")) << "no password without a user";
    EXPECT_EQ("DSN=web;UID=ann;PWD=pw;", BuildConnectionText("web", "ann", "pw"));
    // A leading space also calls for braces, and a null user or password leaves its key out.
    EXPECT_EQ("DSN={ web};", BuildConnectionText(" web", nullptr, nullptr));
}

TEST(LocalTimeTest, OffsetsFollowDaylightSaving) {
    ::setenv("TZ", kZone, 1);
    ::tzset();
    LocalTime t;
    // Here the constants serve as universal time: 10:00 UTC is 11:00 on the winter clock and 12:00
    // on the summer clock. One object answers all the calls, so an offset from an earlier call
    // must not be carried over the change.
    EXPECT_EQ(kWinter + 3600, t.FromUniversal(kWinter));
    EXPECT_EQ(kSummer + 7200, t.FromUniversal(kSummer));
    EXPECT_EQ(kSummer + 7200 + 60, t.FromUniversal(kSummer + 60));
    // 2024-03-31 01:00 UTC: the clocks go from 02:00 to 03:00.
    EXPECT_EQ(1711846799 + 3600, t.FromUniversal(1711846799));
    // One second later in universal time, the local clock goes from 01:59:59 to 03:00:00, a step
    // of 3601 seconds.
    EXPECT_EQ(1711846800 + 7200, t.FromUniversal(1711846800));
    // The way back is checked at times that occur once on the local clock. In the hour repeated in
    // autumn, a local time stands for two universal ones.
    EXPECT_EQ(int64_t{kWinter}, LocalTime::ToUniversal(kWinter + 3600));
    EXPECT_EQ(int64_t{kSummer}, LocalTime::ToUniversal(kSummer + 7200));
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

}  // namespace warehouse_reader_test
}  // namespace
