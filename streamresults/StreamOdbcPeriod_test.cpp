// The streaming-media engine's periods in an ODBC data source, against
// SQLite and (where the server programs are installed, always in CI) a
// throw-away PostgreSQL cluster: an analysed day read back as the period
// file gives it, the stored forms of links, slots and sub-lists, rewrites,
// damaged rows, a failed write, days after 2038, the master rows and the
// deletion of the tables.
#include "streamresults/StreamOdbcPeriod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/LogFormat.h"
#include "resultsdb/FleetbaseTestFixture.h"
#include "resultsdb/OdbcResultsDatabase.h"
#include "streamanalysis/StreamRecordAnalysis.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "streamresults/StreamOdbcTables.h"
#include "streamresults/StreamPeriodFile.h"
#include "tests/support/Ci.h"
#include "tests/support/OdbcDataSources.h"
#include "zanthor/OdbcResultsDatabase.h"

// Checks that a day's tables survive storage in a database unchanged. FilledDay builds an analysed
// context, Write stores it under an Entry, Read loads the rows into another context, and Describe
// turns both sides into text to compare. The checks are scenario methods of the fixture, so the
// same code runs against SQLite in separate tests and against PostgreSQL in one. A scenario begins
// with Open, which drops and recreates the tables, so it relies on nothing an earlier one stored.
// A write consumes its context's tables, so whatever is compared later has to be described or read
// back separately.
ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_odbc_period_test {

using T = StreamTable;
constexpr uint32_t kDay = 1772582400;       // 2026-03-04 00:00:00 UTC
constexpr uint32_t kNextDay = kDay + 86400;
constexpr uint32_t kLateDay = 2208988800u;  // 2040-01-01, beyond 2^31

// LastAnalysed is set one second past the period's end, so the entry says the day was analysed in
// full. FailedWriteScenario depends on this value: it compares it with CurrentTime in the master
// row, and uses kDay + 600 for the write that must not stick.
FleetbasePeriodEntry Entry(uint32_t start) {
    FleetbasePeriodEntry entry = NewPeriodEntry(start);
    entry.LastAnalysed = entry.End + 1;
    return entry;
}

// A progress callback for PercentProgressScope: its answer of 0 asks the running work to stop.
int Cancel(uint32_t) { return 0; }

// Records of one day: media and web records of two visitors, so that the
// tables, the visitor rows and their key lists get rows.
void AnalyzeADay(AnalysisContext* context) {
    // Offsets are seconds into the day, so with slots of 3600 seconds the records fall into slots
    // 0, 0, 1, 2, 2 and 2. The first host's gap from 120 to 3700 is 3580 seconds, longer than the
    // 1800 second session timeout NewContext sets. The statuses 404 and 500 give the failed
    // records.
    struct Line {
        uint16_t format;
        const char* url;
        uint32_t offset;
        const char* host;
        uint32_t status;
    } lines[] = {
        {LOGFMT_COMMON, "/site/index.html", 60, "10.0.0.1", 200},
        {LOGFMT_COMMON_MEDIA, "/clips/intro.rm", 120, "10.0.0.1", 200},
        {LOGFMT_COMMON_MEDIA, "/clips/news.rm", 3700, "10.0.0.1", 404},
        {LOGFMT_COMMON, "/site/more.html", 7300, "192.168.1.9", 200},
        {LOGFMT_COMMON_MEDIA, "/clips/intro.rm", 7400, "192.168.1.9", 200},
        {LOGFMT_COMMON_MEDIA, "/clips/intro.rm", 7500, "192.168.1.9", 500},
    };
    for (const Line& l : lines) {
        ZanRecord r{};
        // A copy gives the record a writable buffer instead of the string literal. Like the agent,
        // referrer and protocol strings below, it lives only for this turn of the loop, so it has
        // to be filled before AnalyzeRecord is called and not touched until it returns.
        std::string url = l.url;
        r.wLogFormat = l.format;
        r.tTime = kDay + l.offset;
        r.dwStatus = l.status;
        r.bSuccess = l.status < 400;
        r.wMethod = REC_METHOD_GET;
        // The byte count differs for each record, from 1060 for the first to 8500 for the last, so
        // bytes credited to the wrong row or slot change the described text.
        r.dwBytes = 1000 + l.offset;
        // strncpy leaves out the terminator when it fills the buffer; copying one byte less than
        // the size into the zeroed record keeps the last byte 0.
        std::strncpy(r.szHost, l.host, sizeof r.szHost - 1);
        std::strncpy(r.szSite, "media.example", sizeof r.szSite - 1);
        std::string agent = "RealPlayer G2", referrer = "http://search.example/find?q=clips", protocol = "rtsp";
        r.lpszURL = url.data();
        r.lpszAgent = agent.data();
        r.lpszReferrer = referrer.data();
        r.lpszProtocol = l.format == LOGFMT_COMMON_MEDIA ? protocol.data() : nullptr;
        // ASSERT leaves only this function, so a refused record ends the day early, marks the test
        // failed and lets the caller go on.
        ASSERT_EQ(1, AnalyzeRecord(nullptr, context, &r));
    }
}

// Everything the stored forms keep of a period, as text.
std::string Describe(const TemplateTables& b) {
    // Comparing one text instead of field by field lets a failed check show the lines that differ.
    // A field left out here is a field the round trip does not check, so new stored fields belong
    // in this function.
    std::ostringstream o;
    o << "day " << b.dayStart << " [" << b.dayText << "] " << b.dayHits << "/" << b.dayVisits << " kept "
      << b.dayKept1 << "/" << b.dayKept2 << "\n";
    for (uint32_t s = 0; s < 32; ++s)
        o << "slot " << s << " " << b.visitsBySlot[s] << " " << b.domesticHitsBySlot[s] << " "
          << b.foreignHitsBySlot[s] << " " << b.unknownCountryHitsBySlot[s] << " " << b.hitsBySlot[s] << " "
          << b.homePageHitsBySlot[s] << " " << b.furtherBySlot[s] << " " << b.bytesBySlot[s] << " "
          << b.failedHitsBySlot[s] << " " << b.otherMethodBySlot[s] << " " << b.keptCounts[s] << "\n";
    o << "totals " << b.pageViews << " " << b.keptCounter1 << " " << b.keptCounter2 << " " << b.furtherCounter << " "
      << b.packetsSent << " " << b.packetsResent << " " << b.total64 << " " << b.bufferTime << " "
      << b.hitsWithoutClientOs << " " << b.maxTotalClients << " " << b.playedSeconds << " "
      << b.playedSecondsWithoutLength << " " << b.qualitySum << " " << b.qualityCount << " errors";
    for (uint32_t v : b.serverErrors) o << " " << v;
    for (uint32_t v : b.clientErrors) o << " " << v;
    o << "\n";
    // Also prints the list heads and tails and the links of the rows, so a table whose rows are
    // right but whose free, cache or top list is threaded differently does not compare equal.
    auto table = [&o](const SummaryTable& t, uint32_t number) {
        o << "table " << number << " count " << t.count << " free " << t.freeCount << " top " << t.topCount
          << " cap " << t.capacity << " lists " << t.freeHead << " " << t.cacheHead << " " << t.cacheTail << " "
          << t.topHead << " " << t.topTail << "\n";
        for (size_t i = 0; i < t.items.size(); ++i) {
            const NameTableItem& r = *t.items[i];
            const RowMediaFigures& m = NameTableItem_Figures(&r);
            // A null name prints as (null) and an empty one as nothing between the brackets, which
            // keeps the two stored forms, NULL and the empty text, apart. The visit texts are
            // printed the same way.
            o << "  " << i << " [" << (r.name ? r.name : "(null)") << "] " << r.isOther << r.isTop << r.isFree << " "
              << r.prev << " " << r.next << " " << r.lastUse << " " << r.rowNumber << " " << r.hits << " "
              << r.visits << " " << r.transfers << " " << r.bytes << " " << r.lastPageIsForm << " " << r.lastPageTime
              << " " << r.lastPageRow << " " << r.viewSeconds << "/" << r.viewCount << " " << m.bufferTime << " "
              << m.stat3Count << " " << m.maxTotalClients << " " << r.visitCounted << " " << m.packetsReceived << " "
              << m.packetsSent << " " << m.packetsResent << " " << m.bytes64 << " " << m.views << " "
              << m.viewedSeconds << " " << m.spare << " " << m.clipLength << " " << m.returnCode << " " << m.cpuCount
              << " " << m.cpuSum << " " << m.cpuMax << " " << m.extra << " q " << m.qualitySum << "/"
              << m.qualityCount << " flags " << r.flags << " slots";
            // All 32 slots are looked at, though the contexts here use 24, so a value that came
            // back in a slot past the day would show. A slot is printed if one of its three values
            // is not 0; its number goes with it, so a value moved to another slot is noticed.
            for (uint32_t s = 0; s < 32; ++s)
                if (r.hitSlots.Get(s) || r.visitSlots.Get(s) || NameTableItem_BufferSlot(&r, s))
                    o << " " << s << ":" << r.hitSlots.Get(s) << "/" << r.visitSlots.Get(s) << "/"
                      << NameTableItem_BufferSlot(&r, s);
            for (const char* text : r.texts) o << " <" << (text ? text : "(null)") << ">";
            o << " sub " << r.subCount << ":";
            // subKind decides how the untyped subEntries pointer may be read: plain numbers for
            // ServerCounts and SlotBytes, pointers to details for SearchDetails, whole structures
            // for TextCounts. A cast that does not match the kind would read foreign memory. A
            // kind not listed prints only its count.
            switch (r.subKind) {
                case SubEntryKind::ServerCounts:
                    for (uint32_t k = 0; k < r.subCount; ++k) o << " " << static_cast<uint32_t*>(r.subEntries)[k];
                    break;
                case SubEntryKind::SlotBytes:
                    for (uint32_t k = 0; k < r.subCount; ++k) o << " " << static_cast<double*>(r.subEntries)[k];
                    break;
                case SubEntryKind::SearchDetails:
                    for (uint32_t k = 0; k < r.subCount; ++k) {
                        const SearchDetail* d = static_cast<SearchDetail**>(r.subEntries)[k];
                        o << " " << d->name << "=" << d->hits << "/" << d->visits;
                    }
                    break;
                case SubEntryKind::TextCounts:
                    // The room is printed besides the count because this list has a capacity of
                    // its own, which has to agree between the period file and the rows.
                    o << " (room " << r.subCapacity << ")";
                    for (uint32_t k = 0; k < r.subCount; ++k) {
                        const TextCount& e = static_cast<TextCount*>(r.subEntries)[k];
                        o << " " << e.text << "=" << e.count;
                    }
                    break;
                case SubEntryKind::KeyLists:
                    for (uint32_t k = 0; k < r.subCount; ++k) {
                        const SubKeyList& list = r.keyLists()[k];
                        o << " {";
                        for (uint32_t j = 0; j < list.count; ++j) o << (j ? "," : "") << list.keys[j];
                        o << "}";
                    }
                    break;
                default: break;
            }
            o << "\n";
        }
        // The index may be null; such a table and one with an empty index print the same line.
        const std::vector<int32_t>* index = SummaryTable_SortedIndex(&t);
        o << "  index";
        if (index)
            for (int32_t row : *index) o << " " << row;
        o << "\n";
    };
    for (uint32_t n = 0; n < b.tableCount; ++n) table(b.tables[n], n);
    // The visitor table lies outside the numbered array and may be absent, so it is described
    // last, under its own number.
    if (b.visitorTable) table(*b.visitorTable, T::kVisitors);
    return o.str();
}

class StreamOdbcPeriodTest : public FleetbaseTest {
protected:
    void SetUp() override {
        // The base fixture goes first, since the lines below use its profile and directory.
        FleetbaseTest::SetUp();
        if (!qvtest::UsePrivateOdbcIni()) GTEST_SKIP() << "no SQLite ODBC driver";
        // Loading is only a probe for the driver manager, so the reference is given back at once.
        // A skip here still runs TearDown, which copes because db is null and contexts is empty.
        if (!qv::odbc::LoadODBCLibrary()) GTEST_SKIP() << "no ODBC driver manager";
        qv::odbc::ReleaseODBCLibrary();
        profile->FleetbaseFlag = kFleetbaseOdbc;
        UseConnection(qvtest::SqliteConnection(dir / "results.db"));
        EnableAllTables();
    }
    void TearDown() override {
        for (AnalysisContext* c : contexts) AnalysisContext_Free(c);
        if (db) CloseFleetbaseDatabase(db);
        // The list of enabled tables is shared beyond this test, so what EnableAllTables changed
        // is put back to the defaults for the tests that follow.
        StreamTableList_SetDefaults(&TheStreamTables());
        FleetbaseTest::TearDown();
    }

    // Takes effect with the next Open, which connects from the profile; a connection already open
    // keeps its data source. A text longer than the field is cut but still terminated.
    void UseConnection(const std::string& text) {
        std::snprintf(profile->ODBCFleetbase, sizeof profile->ODBCFleetbase, "%s", text.c_str());
    }
    bool IsPostgres() const { return std::string(profile->ODBCFleetbase).find("Port=") != std::string::npos; }

    // A fresh database with master rows for the two days.
    void Open() {
        // The old connection is closed before the tables are dropped, and db is nulled so that a
        // failed assertion below does not leave TearDown closing it a second time.
        if (db) CloseFleetbaseDatabase(db);
        db = nullptr;
        ZAN_DeleteODBCDatabase(profile.get());
        ASSERT_EQ(ZAN_CreateODBCTables(profile.get()), 1);
        // The last argument asks for missing master rows to be added. The range ends 100 seconds
        // into the second day, so exactly two rows appear, for kDay and kNextDay.
        db = OpenFleetbaseDatabase(profile.get(), nullptr, kDay, kNextDay + 100, 1);
        ASSERT_NE(db, nullptr);
        // Whatever dropping and creating the tables reported is thrown away, so later checks of
        // Messages see only what the scenario caused.
        Messages().clear();
    }
    // Looked up on every call instead of being kept, because Open replaces db and with it the
    // connection.
    SQLHDBC connection() {
        ODBCResultsConnection* state = ODBCStateOf(db);
        return state ? state->connection.handle : SQL_NULL_HDBC;
    }
    bool Sql(const std::string& text) {
        OdbcStatement stmt(connection());
        return stmt.ExecDirectChange(text, "test");
    }
    int64_t Count(const std::string& query) {
        OdbcStatement stmt(connection());
        // A failed statement, bind or fetch answers -1, which no COUNT can give, so a check for 0
        // rows does not pass merely because the query failed.
        SQLBIGINT value = -1;
        SQLLEN indicator = 0;
        if (!stmt.ExecDirect(query, "test") || !stmt.BindIntegerColumn(1, &value, &indicator) ||
            !qv::odbc::OdbcSucceeded(stmt.Fetch("test")))
            return -1;
        return value;
    }
    // The rows of the day in every period table.
    int64_t DayRows(uint32_t start = kDay) {
        // The sum starts at registry entry 1, and the scenarios query the master row on their own.
        // It needs every counted table to exist: a missing one would add the -1 of a failed Count,
        // which is why FailedWriteScenario recreates the dropped table before it calls this.
        int64_t total = 0;
        for (size_t t = 1; t < ODBCTableRegistry().size(); ++t)
            total += Count(std::string("SELECT COUNT(*) FROM ") + ODBCTableRegistry()[t].name +
                           " WHERE StartTime = " + std::to_string(start));
        return total;
    }

    // A context with 66 empty tables (freed by the fixture).
    AnalysisContext* NewContext() {
        AnalysisContext* context = AnalysisContext_New();
        EXPECT_TRUE(context);
        // The fixture owns the context from here on and frees it in TearDown, also after a write
        // has consumed its tables; tests must not free it themselves.
        contexts.push_back(context);
        EXPECT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
        context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
        context->reportKind = kReportKindDefault;
        context->sessionTimeout = 1800;
        context->startTime = kDay;
        // 24 slots of 3600 seconds make up the 86400 seconds of one day.
        context->slotCount = 24;
        context->slotLength = 3600;
        context->homePageURL = "http://media.example/site";
        context->documentTypes = {FileType{"htm", 0}, FileType{"html", 0}};
        return context;
    }
    static NameTableItem* Add(AnalysisContext* context, uint32_t n, const char* name) {
        SummaryTable& table =
            n == T::kVisitors ? *context->templateTables.visitorTable : context->templateTables.tables[n];
        // The answer is a row number counted from 1, with 0 for failure, hence the row - 1. A name
        // already in the table gives its existing row, so adding it twice changes that row instead
        // of making another.
        uint32_t row = SummaryTable_FindOrAddName(&table, name);
        return row ? table.items[row - 1] : nullptr;
    }

    // An analysed day with sub-lists of every stored form, two pages whose
    // first 249 characters agree, a row named "" and the block's wide
    // values.
    AnalysisContext* FilledDay(uint32_t hits = 0) {
        // The function returns a value, so its checks are EXPECT; ASSERT compiles only in
        // functions that return void. RoundTripScenario builds the day twice and expects equal
        // results, so nothing here may depend on the clock or on chance.
        AnalysisContext* context = NewContext();
        AnalyzeADay(context);
        TemplateTables& b = context->templateTables;
        NameTableItem* packets = Add(context, T::TopServerPackets, "10.1.1.1");
        EXPECT_TRUE(NameTableItem_AddTextCount(packets, "/clips/intro.rm", 3));
        EXPECT_TRUE(NameTableItem_AddTextCount(packets, "/clips/news.rm", 1));
        NameTableItem* engine = Add(context, T::TopSearchEngines, "Search Example");
        SearchDetail* detail = EngineDetail_FindOrAdd(engine, "clips");
        EXPECT_TRUE(detail);
        detail->hits = 2;
        // A search phrase named as an engine is: its details stay its own.
        NameTableItem* phrase = Add(context, T::TopSearchKeyPhrases, "Search Example");
        SearchDetail* other = EngineDetail_FindOrAdd(phrase, "news clips");
        EXPECT_TRUE(other);
        other->hits = 5;
        NameTableItem* country = Add(context, T::TopCountries, "Iceland");
        // The zeroed list becomes 0, 0, 8. Only the 8 is stored as a row, yet the list must read
        // back with three entries, so the count has to survive apart from the rows.
        country->subEntries = std::calloc(3, sizeof(uint32_t));
        country->subCount = 3;
        country->subKind = SubEntryKind::ServerCounts;
        static_cast<uint32_t*>(country->subEntries)[2] = 8;
        double* slotBytes = NameTableItem_SlotBytes(Add(context, T::TopBandwidth, "bandwidth"));
        EXPECT_TRUE(slotBytes);
        slotBytes[3] = 1250;  // byte totals are whole numbers: their texts keep the integer part
        // The shared part is 21 + 1240 = 1261 characters long, so the two names below differ only
        // after it. A store or lookup that compared just a leading part would merge them into one
        // row.
        std::string longName = "http://media.example/" + std::string(1240, 'a');
        Add(context, T::TopDocuments, (longName + "/first.rm").c_str())->hits = 4;
        Add(context, T::TopDocuments, (longName + "/second.rm").c_str())->hits = 6;
        Add(context, T::TopDocuments, "")->hits = 1;
        // Players enough that their slots and sort index take several
        // hundred rows (stored many to an INSERT where the data source
        // allows it, the rest one by one).
        for (uint32_t i = 0; i < 130; ++i) {
            // Names run from player 1000 down to player 871 while hits rise from 1 to 130, so no
            // two of these rows tie on hits. For i = 25 the row gets 26 hits in slot 1, one visit
            // in slot 6 and 175 in buffer slot 1.
            NameTableItem* player = Add(context, T::TopPlayers, ("player " + std::to_string(1000 - i)).c_str());
            player->hits = i + 1;
            player->hitSlots.Set(i % 24, i + 1);
            player->visitSlots.Set((i + 5) % 24, 1);
            NameTableItem_SetBufferSlot(player, i % 3, 7 * i);
        }
        b.dayStart = kDay;
        std::strcpy(b.dayText, "04 Mar 2026");
        // Clearing the array first leaves slot 5 as its only value, so the scenario can expect
        // exactly one stored row for it.
        std::fill(std::begin(b.otherMethodBySlot), std::end(b.otherMethodBySlot), 0u);
        b.otherMethodBySlot[5] = 3;
        // This value, 4886718473, needs more than 32 bits, so a narrower path would lose its top.
        b.keptCounts[7] = 0x123456789ull;
        // The set bits span 54 places, one more than a double holds exactly, so a trip through a
        // double would change the value; each byte differs too, so swapped halves would show.
        b.total64 = 0x0102030405060708ull;
        b.dayKept2 = 9;
        // A hit count other than 0 marks the day, so a later read can tell which of several writes
        // is stored; 0 keeps the analysed figure.
        if (hits) b.dayHits = hits;
        return context;
    }

    int Write(AnalysisContext* context, uint32_t start = kDay) { return WriteODBCPeriod(db, context, Entry(start)); }
    int Read(AnalysisContext* context, uint32_t start = kDay) { return ReadODBCPeriod(db, context, Entry(start)); }

    // The day as the period file and as rows, read back alike.
    void RoundTripScenario() {
        ASSERT_NO_FATAL_FAILURE(Open());
        // The name is kDay in lower-case hexadecimal: 1772582400 is 0x69a77600.
        std::string file = dir / "69a77600.dat";
        ASSERT_EQ(kStreamPeriodWritten, WriteFleetbasePeriodFile(nullptr, file, FilledDay()));
        AnalysisContext* fromFile = NewContext();
        ASSERT_EQ(kPeriodRead, ReadFleetbasePeriodFile(nullptr, file, fromFile));
        // The expected text comes from a period file read back, not from the context in memory, so
        // both sides have been through a store and the same rebuilding of tables.
        std::string expected = Describe(fromFile->templateTables);
        // Makes sure the analysis produced visit texts; otherwise two nearly empty days would
        // compare equal and prove little.
        ASSERT_NE(std::string::npos, expected.find("<RealPlayer G2>")) << expected.substr(0, 2000);

        AnalysisContext* written = FilledDay();
        ASSERT_EQ(kStreamOdbcWritten, Write(written));
        EXPECT_EQ(nullptr, written->templateTables.tables) << "the write consumed the tables";
        AnalysisContext* back = NewContext();
        ASSERT_EQ(kPeriodRead, Read(back));
        EXPECT_EQ(expected, Describe(back->templateTables));
        EXPECT_TRUE(Messages().empty()) << Messages().front();

        // What the rows hold.
        std::string day = " AND StartTime = " + std::to_string(kDay);
        // 66 numbered tables and the visitor table make 67.
        EXPECT_EQ(67, Count("SELECT COUNT(*) FROM QVStreamSummaryTable WHERE 1 = 1" + day))
            << "every table writes its summary row, rows or not";
        // 268435454 is 0x0FFFFFFE, the number under which the block's own arrays are stored.
        EXPECT_EQ(1, Count("SELECT COUNT(*) FROM QVStreamDwordIntervalTable WHERE SummaryTableType = 268435454 AND "
                           "DataType = 8 AND IntervalNumber = 5" + day));
        EXPECT_EQ(1, Count("SELECT COUNT(*) FROM QVStreamDwordIntervalTable WHERE SummaryTableType = 268435454 AND "
                           "DataType = 8" + day))
            << "only the non-zero slot of an array is stored";
        EXPECT_EQ(3u, back->templateTables.otherMethodBySlot[5]);
        EXPECT_EQ(1, Count("SELECT COUNT(*) FROM QVStreamDoubleIntervalTable WHERE SummaryTableType = 268435454 AND "
                           "DataType = 12 AND IntervalNumber = 7" + day))
            << "one kept count is stored, as a decimal text";
        EXPECT_EQ(1, Count("SELECT COUNT(*) FROM QVStreamNameTable WHERE qvString = '' AND SummaryTableType = " +
                           std::to_string(T::TopDocuments) + day))
            << "a row named by an empty text stores the empty text";
        EXPECT_EQ(2, Count("SELECT COUNT(*) FROM QVStreamNameTable WHERE qvString LIKE 'http://media.example/aaa%'" + day))
            << "two long names that agree in their first 249 characters stay two rows";
        EXPECT_GT(Count("SELECT COUNT(*) FROM QVStreamNameTable WHERE qvPrevLink = 268435453 AND qvNextLink = "
                        "268435453" + day),
                  0)
            << "links of -1 are stored as 0x0FFFFFFD";
        EXPECT_EQ(0, Count("SELECT COUNT(*) FROM QVStreamNameTable WHERE qvPrevLink = -1 OR qvNextLink = -1"));
        EXPECT_EQ(1, Count("SELECT COUNT(*) FROM QVStreamServerCounts WHERE NameTableType = 4" + day))
            << "the zero counts of a row are not stored";
        // The 130 added players have one hit slot and one visit slot each, 260 rows at least. The
        // check is a lower bound because the analysed records may add to this table.
        EXPECT_LE(2 * 130, Count("SELECT COUNT(*) FROM QVStreamDwordIntervalTable WHERE SummaryTableType = " +
                                 std::to_string(T::TopPlayers) + " AND DataType IN (9, 10)" + day))
            << "each player's hit slot and visit slot";
        EXPECT_LE(130, Count("SELECT COUNT(*) FROM QVStreamSortIndexTable WHERE SummaryTableType = " +
                             std::to_string(T::TopPlayers) + day));

        // Written again, the day has one set of rows.
        int64_t rows = DayRows();
        // Writes the context that was read, which also shows that rebuilt tables can be stored
        // again.
        ASSERT_EQ(kStreamOdbcWritten, Write(back));
        EXPECT_EQ(rows, DayRows());
        AnalysisContext* again = NewContext();
        ASSERT_EQ(kPeriodRead, Read(again));
        EXPECT_EQ(expected, Describe(again->templateTables));

        // The widest values of the 32-bit columns come back whole.
        ASSERT_TRUE(Sql("UPDATE QVStreamNameTable SET qvTotalByHits = 4294967295, qvPacketsSent = 4000000000, "
                        "qvErrorCount = 0 WHERE SummaryTableType = " +
                        std::to_string(T::TopPlayers) + day));
        AnalysisContext* wide = NewContext();
        ASSERT_EQ(kPeriodRead, Read(wide));
        const SummaryTable& players = wide->templateTables.tables[T::TopPlayers];
        // Without a row the loop below would check nothing and pass.
        ASSERT_FALSE(players.items.empty());
        for (const NameTableItem* row : players.items) {
            EXPECT_EQ(4294967295u, row->hits);
            EXPECT_EQ(4000000000u, NameTableItem_Figures(row).packetsSent);
            EXPECT_EQ(0u, NameTableItem_Figures(row).extra);
        }

        // A day with nothing stored.
        AnalysisContext* none = NewContext();
        // Open gave this day a master row but nothing was written for it, so the plain read finds
        // it empty. The same day read through ReadOdbcPeriodRows, with an entry that claims it was
        // analysed, counts as missing instead.
        EXPECT_EQ(kPeriodEmpty, Read(none, kNextDay));
        FleetbasePeriodEntry stored = Entry(kNextDay);
        EXPECT_EQ(kPeriodCannotOpen, ReadOdbcPeriodRows(db, stored, none, 1))
            << "a record that says the day is stored while its rows are missing";
    }

    // Damaged rows fail the read and leave the caller's tables as they were.
    void DamagedRowsScenario() {
        // Each case is one statement that damages a correctly stored day. A null message means
        // that only the answer kPeriodBad is checked, not what was shown.
        struct Case {
            const char* what;
            std::string sql;
            const char* message;  // shown, or null
        };
        const std::string day = " WHERE StartTime = " + std::to_string(kDay);
        // The values sit just outside what is allowed: intervals run from 0 to 31, 5000000000
        // exceeds 4294967295, 70000 exceeds 65535, and the server list of three entries ends at
        // index 2, so index 3 is refused. The conditions > 1 keep a lowered count at 1 or more, so
        // the rows exceed a count that is still plausible. Setting qvArrayOrder to 0 puts all rows
        // of a table on one position.
        const std::vector<Case> cases = {
            {"an interval number of 32", "UPDATE QVStreamDwordIntervalTable SET IntervalNumber = 32" + day,
             "Reading ODBC Tables Error: Illegal value for interval number."},
            {"a block interval of 40",
             "UPDATE QVStreamDoubleIntervalTable SET IntervalNumber = 40" + day + " AND SummaryTableType = 268435454",
             "Reading ODBC Tables Error: Illegal value for interval number."},
            {"a sort index longer than counted",
             "UPDATE QVStreamSummaryTable SET SortIndexCount = SortIndexCount - 1" + day + " AND SortIndexCount > 1",
             "Reading ODBC Tables Error: Actual sort index count is larger than expected count."},
            {"more rows than counted", "UPDATE QVStreamSummaryTable SET qvCount = qvCount - 1" + day + " AND qvCount > 1",
             "Reading ODBC Tables Error: Actual name table count is larger than expected count."},
            {"a link that does not fit 32 bits", "UPDATE QVStreamNameTable SET qvNextLink = 5000000000" + day, nullptr},
            {"a negative link", "UPDATE QVStreamNameTable SET qvNextLink = -7" + day, nullptr},
            {"a negative interval value", "UPDATE QVStreamDwordIntervalTable SET intervalValue = -1" + day, nullptr},
            {"a link past the rows", "UPDATE QVStreamNameTable SET qvPrevLink = 9999" + day, nullptr},
            {"a narrow key that does not fit",
             "UPDATE QVStreamTopNameTable SET TopNameValue = 70000" + day + " AND NameTableType <> 11", nullptr},
            {"a row position twice", "UPDATE QVStreamNameTable SET qvArrayOrder = 0" + day, nullptr},
            {"a missing search detail", "DELETE FROM QVStreamSearchEngine" + day, nullptr},
            {"a count larger than the server counts allow",
             "UPDATE QVStreamServerCounts SET qvServerCountIndex = 3" + day, nullptr},
        };
        ASSERT_NO_FATAL_FAILURE(Open());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Writing replaces all rows of the day, so the damage of the case before is gone and
            // each case is judged alone.
            ASSERT_EQ(kStreamOdbcWritten, Write(FilledDay()));
            ASSERT_TRUE(Sql(c.sql));
            // A period without its template row would read as kPeriodEmpty, so the row must be
            // there for kPeriodBad to mean damage.
            ASSERT_GT(Count("SELECT COUNT(*) FROM QVStreamTemplateTable" + day), 0);
            AnalysisContext* caller = NewContext();
            // A row of its own makes the before and after texts differ from those of empty tables,
            // so a reader that cleared the tables would be caught.
            Add(caller, T::TopDocuments, "/held")->hits = 3;
            std::string before = Describe(caller->templateTables);
            Messages().clear();
            EXPECT_EQ(kPeriodBad, Read(caller));
            EXPECT_EQ(before, Describe(caller->templateTables)) << "the caller's tables are as they were";
            if (c.message) {
                // One message is expected although the statement may have damaged many rows: the
                // read gives up at the first.
                ASSERT_EQ(1u, Messages().size());
                EXPECT_EQ(c.message, Messages().front());
            }
        }
    }

    // A write that fails midway leaves the day stored before, master row
    // included; so does a cancel.
    void FailedWriteScenario() {
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_EQ(kStreamOdbcWritten, Write(FilledDay(120)));
        AnalysisContext* stored = NewContext();
        ASSERT_EQ(kPeriodRead, Read(stored));
        std::string expected = Describe(stored->templateTables);
        const std::string subRows = "SELECT COUNT(*) FROM QVStreamSubTable WHERE StartTime = " + std::to_string(kDay);
        // The rows of the table about to be dropped are left out, since they are lost with it and
        // no rollback can bring them back.
        int64_t rows = DayRows() - Count(subRows);
        ASSERT_GT(Count(subRows), 0);
        FleetbasePeriodEntry changed = Entry(kDay);
        // Differs from the time stored by the first write, so the master row shows whether the
        // failed write's replacement was undone.
        changed.LastAnalysed = kDay + 600;

        // The last table goes: the old rows of the others are deleted
        // before its delete fails, and come back with the rollback.
        DropODBCTable(connection(), ODBCTableRegistry()[kStreamOdbcSubTable]);
        Messages().clear();
        EXPECT_EQ(kStreamOdbcNotWritten, WriteODBCPeriod(db, FilledDay(999), changed));
        EXPECT_FALSE(Messages().empty()) << "the failed statement is shown";
        // Recreated empty before counting, so it adds 0 to DayRows and the total can be compared
        // with the rows of the other tables.
        CreateODBCResultTable(connection(), ODBCTableRegistry()[kStreamOdbcSubTable], ChooseODBCTypeNames(connection()));
        EXPECT_EQ(rows, DayRows()) << "every other table keeps its rows";
        EXPECT_EQ(Entry(kDay).LastAnalysed,
                  Count("SELECT CurrentTime FROM QVStreamMasterTable WHERE StartTime = " + std::to_string(kDay)));

        // A cancel.
        ASSERT_EQ(kStreamOdbcWritten, Write(FilledDay(120)));
        rows = DayRows();
        // Built before the cancelling callback is installed, so that only the write meets it.
        AnalysisContext* cancelled = FilledDay(999);
        {
            // The callback holds until the end of this block; the read further down must run
            // without it or it would be cancelled too.
            PercentProgressScope cancel(&Cancel);
            EXPECT_EQ(kStreamOdbcNotWritten, WriteODBCPeriod(db, cancelled, changed));
        }
        EXPECT_EQ(rows, DayRows());
        AnalysisContext* last = NewContext();
        ASSERT_EQ(kPeriodRead, Read(last));
        EXPECT_EQ(expected, Describe(last->templateTables));
        // 120 is the mark of the stored day, 999 that of both writes that had to fail.
        EXPECT_EQ(120u, last->templateTables.dayHits);
    }

    // A day after January 2038 is stored, found and deleted like any other.
    void LateDayScenario() {
        ASSERT_NO_FATAL_FAILURE(Open());
        // As a signed 32-bit number this start would be -2085978496. The block still carries kDay
        // as its own day start; the rows are filed under the entry's start.
        ASSERT_EQ(kStreamOdbcWritten, Write(FilledDay(77), kLateDay));
        AnalysisContext* back = NewContext();
        ASSERT_EQ(kPeriodRead, Read(back, kLateDay));
        EXPECT_EQ(77u, back->templateTables.dayHits);
        EXPECT_GT(DayRows(kLateDay), 0);
        ASSERT_EQ(1, ODBC_DeletePeriodRows(db, kLateDay));
        EXPECT_EQ(0, DayRows(kLateDay));
        // Asked for separately because DayRows does not cover the master table.
        EXPECT_EQ(0, Count("SELECT COUNT(*) FROM QVStreamMasterTable WHERE StartTime = " + std::to_string(kLateDay)));
    }

    // Every context NewContext made, in order of creation, kept until TearDown.
    std::vector<AnalysisContext*> contexts;
    // Null until Open succeeds, and again whenever a test has closed the database itself.
    FleetbaseDatabase* db = nullptr;
};

TEST_F(StreamOdbcPeriodTest, ADayReadsBackAsThePeriodFileGivesItInSqlite) { RoundTripScenario(); }
TEST_F(StreamOdbcPeriodTest, DamagedRowsAreRefusedInSqlite) { DamagedRowsScenario(); }
TEST_F(StreamOdbcPeriodTest, AFailedWriteKeepsTheStoredDayInSqlite) { FailedWriteScenario(); }
TEST_F(StreamOdbcPeriodTest, ADayAfter2038IsStoredAndDeletedInSqlite) { LateDayScenario(); }

// One cluster for every PostgreSQL check (it takes seconds to make).
TEST_F(StreamOdbcPeriodTest, EverythingInPostgres) {
    qvtest::PostgresCluster cluster;
    if (!cluster.ok()) QVTEST_SKIP_OUTSIDE_CI(cluster.error());
    // Must come before the first scenario, whose Open connects with whatever the profile names;
    // SetUp had pointed it at SQLite.
    UseConnection(cluster.Connection());
    {
        SCOPED_TRACE("round trip");
        // A fatal failure ends only the scenario it happens in, so the others still run and the
        // trace names the one that failed.
        RoundTripScenario();
    }
    {
        SCOPED_TRACE("damaged rows");
        DamagedRowsScenario();
    }
    {
        SCOPED_TRACE("failed write");
        FailedWriteScenario();
    }
    {
        SCOPED_TRACE("late day");
        LateDayScenario();
    }
}

// The master rows and the deletion of the tables.
TEST_F(StreamOdbcPeriodTest, MasterRowsAndTheDeletionOfTheTables) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The range is already covered and extend is 0, so this only loads the two rows Open made.
    ASSERT_EQ(1, ODBC_ReadMasterEntries(db, kDay, kNextDay + 100, 0));
    EXPECT_EQ(2u, ODBCEntryCount(db));
    ASSERT_EQ(1, ODBC_AddMasterRows(db, kDay - 86400, kNextDay + 86400));
    EXPECT_EQ(4u, ODBCEntryCount(db)) << "a day before the first and one after the last";
    FleetbasePeriodEntry entry;
    // Entries count from 0 in order of start, so after the day added in front index 1 is kDay.
    // Reading it moves the index to 2.
    SetODBCEntryPointer(db, 1);
    ASSERT_EQ(1, ODBC_ReadNextMasterEntry(db, &entry));
    EXPECT_EQ(kDay, entry.Start);
    entry.LastAnalysed = kDay + 500;
    // Changes the entry just read, not the one the index points to, and leaves the index at 2.
    // Stepping back to the last entry and reading it again then yields kDay with the new time.
    ASSERT_EQ(1, RewriteLastODBCEntry(db, entry));
    EXPECT_EQ(2u, ODBCEntryIndex(db));
    ResetToLastODBCEntry(db);
    ASSERT_EQ(1, ODBC_ReadNextMasterEntry(db, &entry));
    EXPECT_EQ(kDay + 500, entry.LastAnalysed);
    // The rewrite must replace the master row, not add a second one for the same start.
    EXPECT_EQ(1, Count("SELECT COUNT(*) FROM QVStreamMasterTable WHERE StartTime = " + std::to_string(kDay)));

    // Without a database.
    Messages().clear();
    // With no database each call reports its own message and returns; the list below also fixes
    // their order.
    SetODBCEntryPointer(nullptr, 0);
    RewriteLastODBCEntry(nullptr, entry);
    ResetToLastODBCEntry(nullptr);
    EXPECT_EQ((std::vector<std::string>{"Fatal Error: Calling SetODBCEntryPointer with no DB connection",
                                        "Fatal Error: Calling RewriteLastODBCEntry with no DB connection",
                                        "Fatal Error: Calling ResetToLastODBCEntry with no DB connection"}),
              Messages());

    // The export drops the stream tables of a profile with a results
    // database, and touches nothing for one without.
    CloseFleetbaseDatabase(db);
    db = nullptr;
    ASSERT_EQ(1, ZAN_DoODBCTablesExist(profile.get()));
    // With the flag at none, the delete must leave the tables alone even though the profile still
    // holds the connection text. The flag is set back before the check so that the tables are
    // looked for at all.
    profile->FleetbaseFlag = kFleetbaseNone;
    ZAN_DeleteODBCDatabase(profile.get());
    profile->FleetbaseFlag = kFleetbaseOdbc;
    EXPECT_EQ(1, ZAN_DoODBCTablesExist(profile.get()));
    ZAN_DeleteODBCDatabase(profile.get());
    EXPECT_EQ(0, ZAN_DoODBCTablesExist(profile.get()));
    // A connection of its own asks for every registered table by name, so a single table left
    // behind is named in the failure.
    OdbcConnection check;
    ASSERT_TRUE(ConnectODBC(profile->ODBCFleetbase, &check, "test", "test"));
    for (const OdbcTable& table : ODBCTableRegistry()) EXPECT_FALSE(ODBCTableExists(check.handle, table.name)) << table.name;
    DisconnectODBC(&check);
}

}  // namespace stream_odbc_period_test
}  // namespace
ZAN_NAMESPACE_END
