// The streaming-media engine's analysis of one record: the media tables and
// totals, the visitor's web context, the log kind of the run and the
// per-visitor filter decision.
#include "streamanalysis/StreamRecordAnalysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/CompanyDatabase.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/RunSettings.h"
#include "analysis/SearchEngines.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "foundation/EngineTestFixture.h"
#include "logsource/LogFormat.h"
#include "profile/AnalysisProfile.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "tests/support/CompanyFile.h"
#include "tests/support/TempDir.h"
#include "zanthor/Filters.h"

// Tests that run hand-made log records one at a time through the analysis and read the result back
// from the context's tables. A test builds a record, sets extra texts or figures, and passes it to
// the fixture's Analyze, which refreshes the record's pointers first. The fixture owns the
// context, and records sent to the same context build on each other: visitors, visits and counts
// carry over until NewContext replaces it. The table switches and the view cutoff outlive a
// context, so set-up and tear-down reset them. Times are offsets from one fixed midnight, which
// makes the hour slot of a record readable from its time.
ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_record_analysis_test {

// A multiple of 86,400, so it is a midnight, and it is also the context's startTime. With slots of
// kHour, a record at kDay + 9 * kHour falls in slot 9 of the per-slot totals.
constexpr uint32_t kDay = 1772582400;  // 2026-03-04 00:00:00 UTC, a Wednesday
constexpr uint32_t kHour = 3600;
using T = StreamTable;

// A record as the stream parsers leave it; every text it points to lives in
// the record.
struct Record {
    // Holds raw pointers into the strings below. Copying or moving a Record can leave them
    // pointing into another object, since short texts may be stored inside the string itself, so
    // Point() has to run again before the record is used.
    ZanRecord r{};
    std::string url, host, agent, referrer, exe, version, os, protocol, server, user;

    // The defaults describe a successful GET with status 200, so a test sets just what it is
    // about. Clearing the whole record first matters for the strncpy calls as well: they copy at
    // most size - 1 characters, and the last byte stays zero as the terminator.
    Record(uint16_t format, std::string url_, uint32_t time, std::string host_ = "10.0.0.1")
        : url(std::move(url_)), host(std::move(host_)) {
        std::memset(&r, 0, sizeof r);
        r.wLogFormat = format;
        r.tTime = time;
        r.dwStatus = 200;
        r.bSuccess = 1;
        r.wMethod = REC_METHOD_GET;
        r.dwBytes = 1000;
        std::strncpy(r.szHost, host.c_str(), sizeof r.szHost - 1);
        std::strncpy(r.szSite, "media.example", sizeof r.szSite - 1);
        Point();
    }
    // The pointer fields, after the texts were set.
    ZanRecord* Point() {
        // An empty text becomes a null pointer, which is how a test leaves a field out of the
        // record. The URL does not go through this helper and is therefore never null.
        auto at = [](std::string& s) { return s.empty() ? nullptr : s.data(); };
        // Fields that are not listed here, such as lpszCookie, keep what a test put in them when
        // Analyze calls Point() again.
        r.lpszURL = url.data();
        r.lpszAgent = at(agent);
        r.lpszReferrer = at(referrer);
        r.lpszHostExe = at(exe);
        r.lpszHostExeVersion = at(version);
        r.lpszClientOS = at(os);
        r.lpszProtocol = at(protocol);
        r.lpszServerName = at(server);
        r.lpszUser = at(user);
        return &r;
    }
};

Record Media(std::string url, uint32_t time, std::string host = "10.0.0.1") {
    Record record(LOGFMT_COMMON_MEDIA, std::move(url), time, std::move(host));
    // Set after the constructor has already run Point(), so lpszProtocol is still null here. The
    // Point() call in Analyze picks the text up.
    record.protocol = "mms";
    return record;
}

Record Web(std::string url, uint32_t time, std::string host = "10.0.0.1") {
    return Record(LOGFMT_COMMON, std::move(url), time, std::move(host));
}

class StreamRecordAnalysisTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        // The cutoff is kept for the process once it was read, so a value from an earlier test
        // would otherwise decide which plays count as views in this one.
        ResetViewPercentCutoff();
        NewContext();
    }
    // A fresh context of the test's settings in place of the one there is.
    void NewContext() {
        AnalysisContext_Free(context);
        context = AnalysisContext_New();
        ASSERT_TRUE(context);
        ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
        context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
        context->reportKind = kReportKindDefault;
        // Half an hour in seconds. Tests rely on both sides of it: records 600 s apart stay in one
        // visit, while a gap of 3,000 s starts another.
        context->sessionTimeout = 1800;
        context->startTime = kDay;
        context->slotCount = 24;
        context->slotLength = kHour;
        // Its site, media.example, is the one that page URLs of mms records are built with,
        // whatever site the record itself names.
        context->homePageURL = "http://media.example/site";
        // The page tests use .htm and .html URLs to match these types.
        context->documentTypes = {FileType{"htm", 0}, FileType{"html", 0}};
        EnableAllTables();
    }
    void TearDown() override {
        AnalysisContext_Free(context);
        // The switches are reached through TheStreamTables() and not through the context, so
        // freeing the context does not undo what a test switched on or reset.
        StreamTableList_SetDefaults(&TheStreamTables());
        ResetViewPercentCutoff();
    }

    // Calls Point() immediately before the analysis, so texts may be assigned to the record at any
    // time up to here. Without a run there are no filters, and a visitor is not rejected.
    int Analyze(Record& record, ReportRun* run = nullptr) { return AnalyzeRecord(run, context, record.Point()); }

    SummaryTable* Table(uint32_t table) { return &context->templateTables.tables[table]; }
    NameTableItem* Find(uint32_t table, const std::string& name) {
        // The result is one-based, with 0 for "not found", hence the found - 1 for the row index.
        // Using it unchanged would return the row after the one asked for.
        uint32_t found = SummaryTable_Find(Table(table), name.c_str(), nullptr, nullptr);
        return found ? SummaryTable_Row(Table(table), found - 1) : nullptr;
    }
    // A missing row and a row with no hits both give 0. Tests that need to tell them apart use
    // Find.
    uint32_t Hits(uint32_t table, const std::string& name) {
        NameTableItem* row = Find(table, name);
        return row ? row->hits : 0;
    }
    // Compared with the hits of one named row, this total shows that nothing was counted under
    // some other name as well. Entries of the list can be null and are skipped.
    uint32_t HitsOfAllRows(uint32_t table) {
        uint32_t hits = 0;
        for (NameTableItem* row : Table(table)->items)
            if (row) hits += row->hits;
        return hits;
    }
    // Visitors have a table of their own, found here by host. A visitor that came with a cookie is
    // named by the cookie instead, so its host is not the name to look up.
    NameTableItem* Visitor(const char* host = "10.0.0.1") {
        SummaryTable* visitors = context->templateTables.visitorTable;
        uint32_t found = SummaryTable_Find(visitors, host, nullptr, nullptr);
        return found ? SummaryTable_Row(visitors, found - 1) : nullptr;
    }

    AnalysisContext* context = nullptr;
};

TEST_F(StreamRecordAnalysisTest, BandwidthFallsIntoItsConnectionSpeedClass) {
    // The values sit on the class limits, and a limit belongs to the class below it: 9600 is still
    // in the first row and 9601 opens the second, 56000 is in the fourth and 56001 in the fifth.
    struct Case {
        uint32_t bandwidth;
        const char* row;  // null: counted nowhere
    } cases[] = {
        {9600, "< 9600 Bps"},           {9601, "9600 Bps - 14.4 KBps"}, {14400, "9600 Bps - 14.4 KBps"},
        {28800, "14.4 KBps - 28.8 KBps"}, {56000, "28.8 KBps - 56 KBps"}, {56001, "56 KBps - T1 +"},
        {0, nullptr},
    };
    uint32_t expectedTotal = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bandwidth);
        Record record = Media("/a.rm", kDay + 10 * kHour);
        record.r.dwAverageBandwidth = c.bandwidth;
        // The cases share one context, so rows keep their counts. 9601 and 14400 meet in the same
        // row: the second of them finds 1 there and must leave 2.
        uint32_t before = c.row ? Hits(T::TopConnectionSpeeds, c.row) : 0;
        ASSERT_EQ(1, Analyze(record));
        if (c.row) {
            EXPECT_EQ(before + 1, Hits(T::TopConnectionSpeeds, c.row));
            ++expectedTotal;
        }
        // Checked after each case, including the one with bandwidth 0: the total is 6 after the
        // six classed values and must still be 6 then, which shows that the record went to no row
        // at all.
        EXPECT_EQ(expectedTotal, HitsOfAllRows(T::TopConnectionSpeeds));
    }
    // The five rows stand in their order whatever came first.
    ASSERT_EQ(5u, Table(T::TopConnectionSpeeds)->items.size());
    EXPECT_STREQ("< 9600 Bps", Table(T::TopConnectionSpeeds)->items[0]->name);
    EXPECT_STREQ("56 KBps - T1 +", Table(T::TopConnectionSpeeds)->items[4]->name);
}

// The extension row of a record: its built URL's extension, else the one
// of the last part of the logged URL (a dot in a folder or the query is
// none).
TEST_F(StreamRecordAnalysisTest, ExtensionRowComesFromTheLastPartOfTheURL) {
    // Only the last dot of the last part counts, so show.tar.rm gives rm. The query is cut off
    // before the search: otherwise ?start=1.5 would give 5 as the extension. A backslash ends a
    // folder just as a slash does.
    struct Case {
        const char* url;
        const char* extension;
    } cases[] = {
        {"/clips/show.wmv", "wmv"},
        {"/clips/show.tar.rm", "rm"},
        {"/clip.asf?start=1.5", "asf"},
        {"/v1.2/live", ""},
        {"/v1.2\\live", ""},
        {"/clips/", ""},
        {"/clips/trailing.", ""},
    };
    for (const Case& c : cases) {
        // Each case needs empty tables, because the sum over all rows is expected to be exactly 1.
        NewContext();
        Record record = Media(c.url, kDay + kHour);
        ASSERT_EQ(1, Analyze(record)) << c.url;
        EXPECT_EQ(1u, Hits(T::TopExtensions, c.extension)) << c.url;
        EXPECT_EQ(1u, HitsOfAllRows(T::TopExtensions)) << c.url;
    }
}

TEST_F(StreamRecordAnalysisTest, PlayedShareOfTheClipGivesTheViewPercentRow) {
    // The row is the played share in steps of ten: 45 of 100 is 45%, the row at index 4. From 100%
    // on there is a single row, so 100 and 250 share it. A length of 0 must not be divided by, and
    // 30 s of such a clip count as the lowest share.
    struct Case {
        uint32_t duration, length;
        const char* row;
    } cases[] = {
        {45, 100, "40% - 49%"}, {100, 100, "100% or more"}, {250, 100, "100% or more"},
        {9, 100, "0% - 9%"},    {30, 0, "0% - 9%"},         {99, 100, "90% - 99%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.duration) + " of " + std::to_string(c.length));
        Record record = Media("/clip.rm", kDay + 10 * kHour);
        record.r.dwStreamFlags = 0x8 | 0x10;
        record.r.dwDuration = c.duration;
        record.r.dwFileLength = c.length;
        // Two of the rows are met twice, "100% or more" and "0% - 9%", so the expected value is
        // one more than before and not a fixed 1.
        uint32_t before = Hits(T::TopHitsViewPercent, c.row);
        ASSERT_EQ(1, Analyze(record));
        EXPECT_EQ(before + 1, Hits(T::TopHitsViewPercent, c.row));
    }
    // Ten rows for the tens below 100% and one for everything above. They are all there although
    // the cases reach only four of them.
    ASSERT_EQ(11u, Table(T::TopHitsViewPercent)->items.size());
    EXPECT_STREQ("40% - 49%", Table(T::TopHitsViewPercent)->items[4]->name) << "the fifth row";

    // Unlike the case {30, 0}, which is counted, this record has no bits in dwStreamFlags and a
    // duration of 0. A length of 0 alone is therefore not what keeps a record out. The sum stays
    // at the six hits of the cases above.
    Record noFigures = Media("/clip.rm", kDay + 10 * kHour);
    ASSERT_EQ(1, Analyze(noFigures));
    EXPECT_EQ(6u, HitsOfAllRows(T::TopHitsViewPercent)) << "a record without length or duration is not counted";
}

TEST_F(StreamRecordAnalysisTest, APlayCountsAsAViewUpToTheCutoffShareOfTheClip) {
    // Plays a clip of 100 s, so that the duration is also the percentage, and returns the row of
    // its URL, or null if there is none.
    auto play = [&](const char* url, uint32_t duration) {
        Record record = Media(url, kDay + 10 * kHour);
        record.r.dwStreamFlags = 0x8 | 0x10;
        record.r.dwDuration = duration;
        record.r.dwFileLength = 100;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // has to return the row.
        EXPECT_EQ(1, Analyze(record));
        return Find(T::TopPlayRewindForward, url);
    };
    NameTableItem* tooLong = play("/long.rm", 250);
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(0u, NameTableItem_Figures(tooLong).views) << "250 s of a 100 s clip passes the default cutoff of 200%";
    EXPECT_EQ(100u, NameTableItem_Figures(tooLong).clipLength);
    // The cutoff itself is still a view: 200 of 100 is exactly 200%. Its seconds go into
    // viewedSeconds, while playedSeconds takes the rejected play too, 250 + 200 = 450.
    NameTableItem* atCutoff = play("/edge.rm", 200);
    EXPECT_EQ(1u, NameTableItem_Figures(atCutoff).views);
    EXPECT_EQ(200u, NameTableItem_Figures(atCutoff).viewedSeconds);
    EXPECT_EQ(450u, context->templateTables.playedSeconds) << "every play counts in the played seconds";

    // The plays above have already read the cutoff, so without the reset the new INI value would
    // not be seen. No analysis may run between the reset and the write, or the old setting would
    // be read and kept again.
    ResetViewPercentCutoff();
    WriteModuleIni("[Defaults]\r\nViewPercentCutoff=100\r\n");
    EXPECT_EQ(100u, ViewPercentCutoff());
    // The context is the same as before, so the row already holds one view from the first play of
    // /edge.rm. Now 200% is above the cutoff of 100% and the count must stay at 1 instead of going
    // to 2.
    NameTableItem* again = play("/edge.rm", 200);
    EXPECT_EQ(1u, NameTableItem_Figures(again).views) << "with the cutoff at 100% a 200 s play is no view";
}

TEST_F(StreamRecordAnalysisTest, ReturnCodesAreNamedByTheirTextOrUnknownAndErrorsKeepTheirStatus) {
    Record found = Media("/a.rm", kDay + kHour);
    Record odd = Media("/b.rm", kDay + kHour);
    odd.r.dwStatus = 999;
    odd.r.bSuccess = 0;
    Record missing = Media("/c.rm", kDay + kHour);
    missing.r.dwStatus = 404;
    missing.r.bSuccess = 0;
    // The record for /c.rm goes in twice. That makes four records in slot 1, three of them failed,
    // and two hits in the 404 row.
    for (Record* r : {&found, &odd, &missing, &missing}) ASSERT_EQ(1, Analyze(*r));
    EXPECT_EQ(1u, Hits(T::TopReturnCodes, "200 Request completed."));
    NameTableItem* unknown = Find(T::TopReturnCodes, "999 Unknown");
    ASSERT_TRUE(unknown);
    // For a status without a known text the number survives only in the row's name. The returnCode
    // figure stays 0, unlike the 404 row, which carries its code.
    EXPECT_EQ(0u, NameTableItem_Figures(unknown).returnCode);
    NameTableItem* notFound = Find(T::TopReturnCodes, "404 Object Not Found.");
    ASSERT_TRUE(notFound);
    EXPECT_EQ(404u, NameTableItem_Figures(notFound).returnCode);
    EXPECT_EQ(2u, notFound->hits);
    // Stream errors: status 400 and above, under the URL as logged.
    NameTableItem* errors = Find(T::TopStreamReturnCode, "/c.rm");
    ASSERT_TRUE(errors);
    // Must hold before entries[0] is read. Both 404 records share one entry with a count of 2, as
    // entries are kept per status and not per record.
    ASSERT_EQ(1u, errors->subCount);
    auto* entries = static_cast<TextCount*>(errors->subEntries);
    EXPECT_STREQ("404", entries[0].text);
    EXPECT_EQ(2u, entries[0].count);
    EXPECT_FALSE(Find(T::TopStreamReturnCode, "/a.rm"));
    // Failed records count in the totals but find no visitor.
    EXPECT_EQ(3u, context->templateTables.failedHitsBySlot[1]);
    EXPECT_EQ(4u, context->templateTables.hitsBySlot[1]);
    // Visitor() is dereferenced directly, which works because the first record was successful and
    // created the row. The three failed ones came from the same host and still left its hits at 1.
    EXPECT_EQ(1u, Visitor()->hits) << "only the successful record counts for its visitor";
}

TEST_F(StreamRecordAnalysisTest, AWebPageThenThreeStreamsMakeOneVisitAndThreePagesWithStreams) {
    // A web record, which counts in no stream total. It leaves its URL, agent and referrer with
    // the visitor for the media records that follow.
    Record page = Web("/site/news.html", kDay + 9 * kHour);
    page.agent = "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT)";
    page.referrer = "http://search.example/find?q=news";
    ASSERT_EQ(1, Analyze(page));
    // Has to be checked before the loop, since the first media record starts the visit.
    EXPECT_EQ(0u, context->templateTables.dayVisits) << "a web page alone makes no visit";
    for (int i = 0; i < 3; ++i) {
        // One minute after the page, well within the 1,800 s time-out, and from the same default
        // host, so the streams join the visitor that the page created. They carry no agent or
        // referrer of their own.
        Record media = Media("//media.example/news" + std::to_string(i) + ".asf", kDay + 9 * kHour + 60 + i);
        ASSERT_EQ(1, Analyze(media));
    }
    EXPECT_EQ(1u, context->templateTables.dayVisits);
    EXPECT_EQ(1u, context->templateTables.visitsBySlot[9]);
    EXPECT_EQ(3u, context->templateTables.hitsBySlot[9]);
    // Each stream counts once for the page that led to it, so one page view with three streams
    // gives 3.
    EXPECT_EQ(3u, Hits(T::TopPagesWithStreams, "/site/news.html"));
    NameTableItem* visitor = Visitor();
    ASSERT_TRUE(visitor);
    EXPECT_EQ(3u, visitor->hits) << "media records only";
    EXPECT_STREQ("/site/news.html", visitor->texts[kVisitEntryPage]);
    EXPECT_EQ(1u, Hits(T::TopEntry, "/site/news.html"));
    // The visitor's web context feeds the media tables of the new visit.
    EXPECT_EQ(3u, Hits(T::TopBrowsers, "Microsoft Internet Explorer"));
    EXPECT_EQ(3u, Hits(T::TopExplorer, "Explorer 5.x"));
    EXPECT_EQ(1u, Hits(T::TopReferers, "http://search.example/find?q=news")) << "once, with the new visit";
    // The site row is the referrer cut after its host, with the slash kept, while TopReferers
    // above holds the whole URL with its query.
    EXPECT_EQ(1u, Hits(T::TopReferingSites, "http://search.example/"));
}

TEST_F(StreamRecordAnalysisTest, PlayersVersionsAndPlatforms) {
    // A folder before the program name and text after it are ignored, so c:\real\play32.exe with
    // its extra words is still the Real player. Versions are cut to two parts, 6.4.07 to v.6.4. A
    // Mozilla agent marked "compatible" is no longer counted as Netscape, and an unknown program
    // gets a row under its own name.
    struct Case {
        const char* exe;
        const char* version;
        const char* os;
        const char* player;
        uint32_t table;  // the version table, or 0
        const char* versionRow;
        const char* platform;
    } cases[] = {
        {"mplayer2.exe", "6.4.07", "Windows_98", "Microsoft Media Player", T::TopNetShow, "v.6.4", "Windows 98"},
        {"c:\\real\\play32.exe  extra", "6.0.8", "Macintosh PPC", "Real Network Player", T::TopRealNetwork,
         "v.6.0", "Macintosh PowerPC"},
        {"Mozilla/4.0 (X11)", "", "Linux 2.2", "Netscape", 0, nullptr, "Linux"},
        {"Mozilla/4.0 (compatible; Foo)", "", "", "Other Netscape Compatible", 0, nullptr, "Others"},
        {"OddPlayer", "", "Windows 16bit", "OddPlayer", 0, nullptr, "Windows 3.x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        Record record = Media("/a.asf", kDay + kHour);
        record.exe = c.exe;
        record.version = c.version;
        record.os = c.os;
        // The cases come from one host and one context. Reading the counts first keeps a case
        // independent of what the others added to the same row.
        uint32_t before = Hits(T::TopPlayers, c.player);
        uint32_t platformBefore = Hits(T::TopPlatforms, c.platform);
        ASSERT_EQ(1, Analyze(record));
        EXPECT_EQ(before + 1, Hits(T::TopPlayers, c.player));
        EXPECT_EQ(platformBefore + 1, Hits(T::TopPlatforms, c.platform));
        if (c.table) {
            // A plain 1 is enough here, since no version row occurs in more than one case.
            EXPECT_EQ(1u, Hits(c.table, c.versionRow));
        }
    }
}

TEST_F(StreamRecordAnalysisTest, RowsFoundForEarlierRecordsAndEarlierTablesCountInTheRightRows) {
    // More players, versions and systems than a visitor shows at once, met
    // twice in turn; one player in several versions on one system.
    struct Client {
        const char* exe;
        const char* version;
        const char* os;
    } clients[] = {
        {"mplayer2.exe", "6.4.07", "Windows_98"}, {"mplayer2.exe", "7.1.0", "Windows_98"},
        {"mplayer2.exe", "6.4.09", "Windows_98"}, {"play32.exe", "6.0.8", "Macintosh PPC"},
        {"play32.exe", "6.0.9", "Windows_NT"},    {"mediaplay", "1.2.3.4", "Linux"},
        {"wmplayer.exe", "7.1.0.3055", "Windows_NT"}, {"player.app", "7.0.0.0", "Macintosh"},
    };
    // The assertion ends only this lambda, so after a failed record the test goes on to the
    // counts.
    auto play = [&](const Client& c, uint32_t time) {
        Record record = Media("/a.asf", time);
        record.exe = c.exe;
        record.version = c.version;
        record.os = c.os;
        ASSERT_EQ(1, Analyze(record));
    };
    // Client i plays in hour 1 + i, so the second round starts again at an earlier time than the
    // first one ended. Eight clients twice make the 16 hits expected below, and hour 8 belongs to
    // the last client with 2 hits.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < std::size(clients); ++i) play(clients[i], kDay + kHour * static_cast<uint32_t>(1 + i));
    EXPECT_EQ(4u, Hits(T::TopNetShow, "v.6.4"));  // 6.4.07 and 6.4.09
    EXPECT_EQ(2u, Hits(T::TopNetShow, "v.7.1"));
    EXPECT_EQ(4u, Hits(T::TopRealNetwork, "v.6.0"));
    // Three of the clients are mplayer2.exe, twice each. wmplayer.exe is not counted in this row,
    // nor does its 7.1.0.3055 add to the v.7.1 row above, which holds only the two plays of
    // mplayer2.exe 7.1.0.
    EXPECT_EQ(6u, Hits(T::TopPlayers, "Microsoft Media Player"));
    EXPECT_EQ(4u, Hits(T::TopPlatforms, "Windows NT"));
    EXPECT_EQ(16u, HitsOfAllRows(T::TopPlayers));
    EXPECT_EQ(16u, HitsOfAllRows(T::TopHours));
    EXPECT_EQ(2u, Hits(T::TopHours, "08:00-08:59"));

    // New tables fill in another order: the rows the engine remembers from
    // the old ones stand elsewhere now, and each count still finds its own.
    NewContext();
    // Runs the clients backwards but with rising hours: the last client, index 7, comes first at 9
    // - 7 = 2 o'clock, and index 0 last at 9 o'clock. The order in which rows are created is thus
    // reversed. With one round each expected count is half of the earlier one.
    for (size_t i = std::size(clients); i-- > 0;) play(clients[i], kDay + kHour * static_cast<uint32_t>(9 - i));
    EXPECT_EQ(1u, Hits(T::TopNetShow, "v.7.1"));
    EXPECT_EQ(2u, Hits(T::TopNetShow, "v.6.4"));
    EXPECT_EQ(3u, Hits(T::TopPlayers, "Microsoft Media Player"));
    EXPECT_EQ(2u, Hits(T::TopPlatforms, "Windows NT"));
    EXPECT_EQ(8u, HitsOfAllRows(T::TopPlayers));
    EXPECT_EQ(1u, Hits(T::TopHours, "02:00-02:59"));
    EXPECT_EQ(8u, HitsOfAllRows(T::TopHours));
}

// Each server row counts its pages in a list kept in page order: a page
// inserted before the ones counted so far moves them on, and a server of
// its own lists the same pages elsewhere; every count still goes to its own
// page.
TEST_F(StreamRecordAnalysisTest, AServersPageCountsFollowTheirPagesAsTheListGrows) {
    // The number n only spreads the plays over the hours. Twelve plays take hours 0 to 11, inside
    // the 24 slots.
    auto play = [&](const char* server, const char* url, uint32_t n) {
        Record record = Media(url, kDay + kHour * n);
        record.server = server;
        ASSERT_EQ(1, Analyze(record));
    };
    const struct {
        const char* server;
        const char* url;
    } plays[] = {
        {"media1", "/m.asf"}, {"media1", "/z.asf"}, {"media1", "/m.asf"}, {"media1", "/a.asf"},
        {"media1", "/m.asf"}, {"media2", "/z.asf"}, {"media2", "/m.asf"}, {"media1", "/z.asf"},
        {"media2", "/m.asf"}, {"media1", "/b.asf"}, {"media1", "/m.asf"}, {"media1", "/a.asf"},
    };
    // For media1 the list starts as /m, /z. Then /a goes in front and moves /m from place 0 to 1,
    // and later /b moves it on to place 2. Each of these is followed by another play of /m, which
    // would raise a neighbour's count if the old place were used. media2 has /m at place 0
    // throughout its own list once it was added.
    for (uint32_t i = 0; i < std::size(plays); ++i) play(plays[i].server, plays[i].url, i);
    auto pages = [&](const char* server) {
        std::string listed;
        const NameTableItem* row = Find(T::TopServerPackets, server);
        // The kind must be checked before subEntries is cast, as the entries could be of another
        // type. In that case the text stays empty and the comparison fails with a readable
        // message.
        if (!row || row->subKind != SubEntryKind::TextCounts) return listed;
        const auto* entries = static_cast<const TextCount*>(row->subEntries);
        for (uint32_t i = 0; i < row->subCount; ++i)
            listed += std::string(entries[i].text) + "=" + std::to_string(entries[i].count) + " ";
        return listed;
    };
    EXPECT_EQ("/a.asf=2 /b.asf=1 /m.asf=4 /z.asf=2 ", pages("media1"));
    EXPECT_EQ("/m.asf=2 /z.asf=1 ", pages("media2"));
}

// A client's next record first tries the rows its last one counted in (its
// visitor, user, company and player rows, and the folder and stream rows of
// its URL): two clients taking turns, the same again in new tables where
// each remembered row holds the other client's name, and clients whose rows
// expired and were given to others, each count in their own rows only.
TEST_F(StreamRecordAnalysisTest, AClientsRecordsCountInItsOwnRowsWhereverItsLastRowsNowStand) {
    // These lists belong to the context, so this runs again after NewContext. They make a .com
    // host count as US and give it an org type, while the .de host has none.
    auto setUp = [&] {
        context->usDomains = {"com"};
        context->orgTypes = {OrgType{"com", 0}};
    };
    struct Visit {
        const char* host;
        const char* domain;
        const char* url;
        const char* exe;
    };
    // Each client plays both URLs, and the two clients play them in opposite order. The rows
    // remembered for a client's previous URL are thus wrong for its next one.
    const Visit a1{"10.0.0.1", "pc.example.de", "/x/a.asf", "mplayer2.exe"};
    const Visit a2{"10.0.0.1", "pc.example.de", "/y/b.asf", "mplayer2.exe"};
    const Visit b1{"10.0.0.2", "host.example.com", "/y/b.asf", "play32.exe"};
    const Visit b2{"10.0.0.2", "host.example.com", "/x/a.asf", "play32.exe"};
    auto play = [&](const Visit& v, uint32_t time) {
        Record record = Media(v.url, time, v.host);
        // The domain field is all zeros until here, so the copy stays terminated even if the text
        // filled it.
        std::strncpy(record.r.szDomain, v.domain, sizeof record.r.szDomain - 1);
        record.exe = v.exe;
        record.version = "6.4.07";
        record.os = "Windows_98";
        ASSERT_EQ(1, Analyze(record));
    };
    // Holds for both orders below, since each plays a1 twice and the others once: client 1 has 3
    // hits and client 2 has 2, /x/a.asf 3 and /y/b.asf 2. All records lie within seconds, hence
    // one visit per client.
    auto check = [&] {
        EXPECT_EQ(2u, context->templateTables.dayVisits);
        EXPECT_EQ(3u, Hits(T::TopUsers, "10.0.0.1"));
        EXPECT_EQ(2u, Hits(T::TopUsers, "10.0.0.2"));
        EXPECT_EQ(3u, Hits(T::TopCompanies, "pc.example.de"));
        EXPECT_EQ(2u, Hits(T::TopCompanies, "host.example.com"));
        EXPECT_EQ(3u, Hits(T::TopCountries, "DE"));
        EXPECT_EQ(2u, Hits(T::TopCountries, "US"));
        EXPECT_EQ(2u, HitsOfAllRows(T::TopSuffixes)) << "only the .com client has an org type";
        EXPECT_EQ(3u, Hits(T::TopPlayRewindForward, "/x/a.asf"));
        EXPECT_EQ(2u, Hits(T::TopPlayRewindForward, "/y/b.asf"));
        EXPECT_EQ(3u, Hits(T::TopDirectory, "http://media.example/x/"));
        EXPECT_EQ(2u, Hits(T::TopDirectory, "http://media.example/y/"));
        EXPECT_EQ(3u, Hits(T::TopPlayers, "Microsoft Media Player"));
        EXPECT_EQ(5u, HitsOfAllRows(T::TopPlayers));
    };
    setUp();
    const Visit turns[] = {a1, b1, a2, b2, a1};
    for (size_t i = 0; i < std::size(turns); ++i) play(turns[i], kDay + 9 * kHour + static_cast<uint32_t>(i));
    check();
    NewContext();
    setUp();
    // The .com client comes first this time, so its rows take the places that the other client's
    // rows had in the old tables.
    const Visit otherWay[] = {b1, a1, b2, a2, a1};
    for (size_t i = 0; i < std::size(otherWay); ++i) play(otherWay[i], kDay + 9 * kHour + static_cast<uint32_t>(i));
    check();

    // Visitors idle past the time-out leave; a newcomer takes a freed row,
    // and a client coming back starts a visit of its own. A cookie names its
    // visitor from any host, and two cookies on one host are two visitors.
    NewContext();
    std::string first = "1.2.3.4-5.6", second = "7.8.9.1-2.3";
    auto withCookie = [&](const char* host, std::string* cookie, uint32_t time) {
        Record record = Media("/x/a.asf", time, host);
        // Point() does not touch the cookie field, so it is still set when Analyze refreshes the
        // other pointers.
        record.r.lpszCookie = cookie ? cookie->data() : nullptr;
        ASSERT_EQ(1, Analyze(record));
    };
    const uint32_t t = kDay + 9 * kHour;
    withCookie("10.0.0.1", nullptr, t);
    withCookie("10.0.0.2", &first, t + 1);
    withCookie("10.0.0.3", &first, t + 2);  // the same visitor from another host
    withCookie("10.0.0.3", &second, t + 3);
    // Four records but three visitors: the host without a cookie, the first cookie, seen from two
    // hosts, and the second cookie.
    EXPECT_EQ(3u, context->templateTables.dayVisits);
    // The latest of the earlier records is at t + 3, so even that visitor has been idle for 1,997
    // s, more than the 1,800 s allowed.
    withCookie("10.0.0.9", nullptr, t + 2000);  // the others expire
    withCookie("10.0.0.1", nullptr, t + 2001);
    withCookie("10.0.0.3", &first, t + 2002);
    withCookie("10.0.0.3", &first, t + 2003);
    EXPECT_EQ(6u, context->templateTables.dayVisits);
    EXPECT_EQ(8u, HitsOfAllRows(T::TopCompanies)) << "every hit in one company row";
    EXPECT_EQ(2u, Hits(T::TopUsers, "10.0.0.1"));
    EXPECT_EQ(4u, Hits(T::TopUsers, "10.0.0.3"));
    EXPECT_EQ(8u, HitsOfAllRows(T::TopUsers));
}

TEST_F(StreamRecordAnalysisTest, WeekdayRowsTakeTheReportsNamesOrTheDefaultsOfTheirOwnLength) {
    // Report names of other lengths than the defaults, one left out; each
    // context's rows are found again after the other context's.
    const std::array<std::string, 7> names = {"Sonntag", "Mo", "Dienstag", "", "Donnerstag", "Fr", "Samstag"};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The switch between report names and defaults happens four times over the two rounds, so
        // a row remembered under one set of names is looked for in tables that use the other.
        for (bool named : {true, false}) {
            NewContext();
            if (named) context->reportStrings->shortWeekdays = names;
            // Wednesday, Thursday, then Wednesday again.
            for (uint32_t time : {kDay + kHour, kDay + 86400 + kHour, kDay + 2 * kHour}) {
                Record record = Media("/a.asf", time);
                ASSERT_EQ(1, Analyze(record));
            }
            // "Wed" in both contexts: the report's list leaves Wednesday out, so the default name
            // stands in for that day alone, while Thursday takes the report's name.
            EXPECT_EQ(2u, Hits(T::TopWeekdays, "Wed"));
            EXPECT_EQ(1u, Hits(T::TopWeekdays, named ? "Donnerstag" : "Thu"));
            EXPECT_EQ(0u, Hits(T::TopWeekdays, named ? "Sonntag" : "Sun"));
            EXPECT_EQ(7u, Table(T::TopWeekdays)->items.size());
            EXPECT_EQ(3u, HitsOfAllRows(T::TopWeekdays));
        }
    }
}

TEST_F(StreamRecordAnalysisTest, AReferrerLogRecordAfterCommonLinesIsIgnored) {
    Record common = Media("/a.rm", kDay + kHour);
    ASSERT_EQ(1, Analyze(common));
    // The first record fixes the kind of the run. That is why the referrer record below is
    // skipped, and skipping still returns 1, since 0 is reserved for a failure.
    EXPECT_EQ(LOGFMT_COMMON_MEDIA, context->reportKind);
    Record referrer(LOGFMT_REFERER, "/a.rm", kDay + kHour);
    referrer.referrer = "http://elsewhere.example/";
    ASSERT_EQ(1, Analyze(referrer));
    EXPECT_EQ(0u, Hits(T::TopReferingSites, "http://elsewhere.example/"));

    // A run that begins with a referrer log takes it and switches its tables on.
    context->reportKind = kReportKindDefault;
    // The fixture has switched the tables on, so without this reset the enabled flags checked
    // below would prove nothing about the analysis.
    StreamTableList_Reset(&TheStreamTables());
    // From another host than the records above, so it gets a visitor row of its own.
    Record first(LOGFMT_REFERER, "/a.rm", kDay + kHour, "10.0.0.2");
    first.referrer = "http://elsewhere.example/page";
    ASSERT_EQ(1, Analyze(first));
    EXPECT_EQ(kReportKindReferrerLog, context->reportKind);
    EXPECT_EQ(1u, TheStreamTables()[T::TopReferers].enabled);
    EXPECT_EQ(1u, TheStreamTables()[T::TopReferingSites].enabled);
    EXPECT_EQ(1u, Hits(T::TopReferingSites, "http://elsewhere.example/"));
    EXPECT_EQ(1u, Hits(T::TopReferers, "http://elsewhere.example/page"));
}

TEST_F(StreamRecordAnalysisTest, AVisitorRejectedOnItsFirstRecordIsIgnoredUntilItsRowExpires) {
    ProfilePtr profile(AnalysisProfile_New());
    ProfileFilter* filter = AllocateBlankFilter();
    filter->FilterType = FILTER_TYPE_EXCLUDE;
    filter->EnabledFlags = FilterFlag_ReturnCodesEnabled;
    filter->ReturnCodes[0] = 206;
    // Ends the list of codes, so 206 is the only status this filter excludes.
    filter->ReturnCodes[1] = 0;
    profile->Filters = filter;
    // Takes only a raw pointer to the profile. Declared after it, the run is destroyed first and
    // does not outlive what it points to.
    ReportRun run;
    run.profile = profile.get();

    Record rejected = Media("/a.rm", kDay + 10 * kHour);
    rejected.r.dwStatus = 206;
    ASSERT_EQ(1, Analyze(rejected, &run));
    // Status 200 is not excluded, and 600 s is within the time-out, so this record is ignored
    // solely because its visitor row was marked by the first one.
    Record later = Media("/a.rm", kDay + 10 * kHour + 600);  // passes the filters by itself
    ASSERT_EQ(1, Analyze(later, &run));
    NameTableItem* visitor = Visitor();
    ASSERT_TRUE(visitor);
    EXPECT_TRUE(visitor->flags & kRowFailedVisitFilters);
    EXPECT_EQ(0u, context->templateTables.dayVisits);
    EXPECT_EQ(0u, HitsOfAllRows(T::TopPlayRewindForward));

    Record other = Media("/a.rm", kDay + 10 * kHour + 600, "10.0.0.9");
    ASSERT_EQ(1, Analyze(other, &run));
    EXPECT_EQ(1u, context->templateTables.dayVisits) << "another visitor is counted";

    // 3,000 s after the visitor's last record, so the marked row has expired. Status 200 passes
    // the filter this time and makes the second visit, after that of 10.0.0.9.
    Record afterExpiry = Media("/a.rm", kDay + 11 * kHour);  // idle longer than the time-out
    ASSERT_EQ(1, Analyze(afterExpiry, &run));
    EXPECT_EQ(2u, context->templateTables.dayVisits) << "a new row is put to the filters again";
}

TEST_F(StreamRecordAnalysisTest, TimeOnThePreviousPageGoesToTheVisitorAndThatPage) {
    Record first = Media("/site/a.htm", kDay + kHour);
    Record second = Media("/site/b.htm", kDay + kHour + 40);
    ASSERT_EQ(1, Analyze(first));
    ASSERT_EQ(1, Analyze(second));
    NameTableItem* a = Find(T::TopDocuments, "http://media.example/site/a.htm");
    ASSERT_TRUE(a);
    // The 40 s between the two records belong to the page that was left, a.htm, and not to the one
    // being opened. They can be known only when the second record arrives.
    EXPECT_EQ(40u, a->viewSeconds);
    EXPECT_EQ(1u, a->viewCount);
    EXPECT_EQ(40u, Visitor()->viewSeconds);
    EXPECT_EQ(1u, a->visits) << "one visit per visitor and row";
    // The same record again, for a page the visitor has already seen: the hit is added, the visit
    // is not.
    ASSERT_EQ(1, Analyze(first));
    EXPECT_EQ(2u, a->hits);
    EXPECT_EQ(1u, a->visits);
}

// The protocol's scheme, in any case, picks the site of the page's full URL:
// a media scheme the home page's site, ftp its own scheme, anything else
// (a shorter text too) the record's site over http.
TEST_F(StreamRecordAnalysisTest, TheProtocolPicksTheSiteOfThePageURL) {
    // The short texts "mm" and "f" are only beginnings of a known scheme and must not match it,
    // while "mmsu", which goes on after mms, counts as a media scheme. rtsp is not treated as one
    // here and gets http with the record's own site.
    const struct {
        const char* protocol;
        const char* page;
    } cases[] = {
        {"mms", "http://media.example/p.htm"},  {"MMS", "http://media.example/p.htm"},
        {"mMs", "http://media.example/p.htm"},  {"mmsu", "http://media.example/p.htm"},
        {"ftp", "ftp://other.example/p.htm"},   {"FTP", "ftp://other.example/p.htm"},
        {"fTp", "ftp://other.example/p.htm"},   {"http", "http://other.example/p.htm"},
        {"mm", "http://other.example/p.htm"},   {"f", "http://other.example/p.htm"},
        {"", "http://other.example/p.htm"},     {"rtsp", "http://other.example/p.htm"},
    };
    for (const auto& c : cases) {
        NewContext();
        Record record = Media("/p.htm", kDay + kHour);
        // The record's site must differ from the home page's, or the expected URLs would not show
        // which of the two was used.
        std::strncpy(record.r.szSite, "other.example", sizeof record.r.szSite - 1);
        record.protocol = c.protocol;
        ASSERT_EQ(1, Analyze(record)) << c.protocol;
        EXPECT_EQ(1u, Hits(T::TopDocuments, c.page)) << c.protocol;
        EXPECT_EQ(1u, HitsOfAllRows(T::TopDocuments)) << c.protocol;
    }
}

TEST_F(StreamRecordAnalysisTest, RowsPastTheSixteenBitLimitStillCountEachVisitorOnce) {
    // Row 0 and row 65,536 must not share a key in the visitor's lists.
    SummaryTable* documents = Table(T::TopDocuments);
    // The result is one-based, so 1 means row 0. The loop then fills rows 1 to 65,535, and the
    // next new page lands in row 65,536, whose low sixteen bits are 0, the same as for row 0.
    ASSERT_EQ(1u, SummaryTable_FindOrAddName(documents, "http://media.example/first.htm"));
    for (uint32_t i = 1; i < 65536; ++i)
        ASSERT_NE(0u, SummaryTable_FindOrAddName(documents, ("f" + std::to_string(i)).c_str()));
    Record low = Media("/first.htm", kDay + kHour);
    ASSERT_EQ(1, Analyze(low));
    // The same visitor one second later. With a key cut to sixteen bits the page would look
    // already visited because of row 0, and its visits would stay 0 instead of 1.
    Record high = Media("/x.htm", kDay + kHour + 1);
    ASSERT_EQ(1, Analyze(high));
    NameTableItem* row = Find(T::TopDocuments, "http://media.example/x.htm");
    ASSERT_TRUE(row);
    EXPECT_EQ(65536, static_cast<int64_t>(documents->items.size()) - 1);
    EXPECT_EQ(1u, row->visits);
}

TEST_F(StreamRecordAnalysisTest, OtherMethodsCountInTheTotalsOnly) {
    Record other = Media("/a.rm", kDay + 2 * kHour);
    // Everything else is as in a successful play, so the method alone keeps the record out of the
    // tables, the return codes included.
    other.r.wMethod = REC_METHOD_OTHER;
    ASSERT_EQ(1, Analyze(other));
    EXPECT_EQ(1u, context->templateTables.otherMethodBySlot[2]);
    EXPECT_EQ(1u, context->templateTables.hitsBySlot[2]);
    EXPECT_EQ(0u, HitsOfAllRows(T::TopPlayRewindForward));
    EXPECT_EQ(0u, HitsOfAllRows(T::TopReturnCodes));
}

TEST_F(StreamRecordAnalysisTest, AContextWithoutTablesFails) {
    // Made without TemplateTables_AllocTables, which NewContext calls for the other tests. It is
    // separate from the fixture's context and therefore freed here.
    AnalysisContext* empty = AnalysisContext_New();
    Record record = Media("/a.rm", kDay);
    EXPECT_EQ(0, AnalyzeRecord(nullptr, empty, record.Point()));
    AnalysisContext_Free(empty);
    // Has no context set, the second way to get a 0.
    ReportRun run;
    EXPECT_EQ(0, AnalyzeRunRecord(&run, record.Point()));
}

// The referrer a visitor came with names a search engine: the new visit
// counts the engine (table 40) and its words (table 39), and the engine
// (table 43) with the whole phrase (table 42); later records of the visit
// count no search again.
TEST_F(StreamRecordAnalysisTest, TheSearchAVisitCameFromCountsItsEngineWordsAndPhraseOnce) {
    SearchEngineList engines;
    engines.engines.push_back(SearchEngine{"Finder", {"search.example"}, {"?q="}});
    // Searches are recognised through the report's strings, so the list must be in place before
    // the first record is analysed.
    context->reportStrings->searchEngines = std::make_shared<const SearchEngineList>(engines);
    Record page = Web("/site/news.html", kDay + 9 * kHour);
    // Covers the decoding: a plus is a space, %22 a quotation mark that is dropped, the & ends the
    // phrase, and capitals become small letters. The result is "evening news and weather".
    page.referrer = "http://search.example/find?q=Evening+News+and+%22weather%22&lang=en";
    ASSERT_EQ(1, Analyze(page));
    EXPECT_EQ(0u, HitsOfAllRows(T::TopSearchKeywords)) << "a web page alone makes no visit";
    for (int i = 0; i < 2; ++i) {
        Record media = Media("//media.example/news.asf", kDay + 9 * kHour + 60 + i);
        ASSERT_EQ(1, Analyze(media));
    }
    // The contents are the reverse of what the names of the two tables suggest: TopSearchKeywords
    // holds the engines and TopSearchEngines the words.
    NameTableItem* engine = Find(T::TopSearchKeywords, "Finder");
    ASSERT_TRUE(engine);
    EXPECT_EQ(1u, engine->hits);
    EXPECT_EQ(1u, engine->visits);
    for (const char* word : {"evening", "news", "weather"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(1u, Hits(T::TopSearchEngines, word));
    }
    EXPECT_EQ(3u, HitsOfAllRows(T::TopSearchEngines)) << "\"and\" is no keyword";
    EXPECT_EQ(1u, Hits(T::TopSearchPhraseEngines, "Finder"));
    EXPECT_EQ(1u, Hits(T::TopSearchKeyPhrases, "evening news and weather"));
    EXPECT_TRUE(SearchDetail_FindOrAdd(engine, "news")) << "the engine row lists its words";

    // A visitor from elsewhere counts no search.
    Record other = Media("//media.example/news.asf", kDay + 10 * kHour, "10.0.0.2");
    other.referrer = "http://elsewhere.example/page.html";
    // This referrer comes with the media record itself and starts a new visit, but no engine is
    // known for its host, so the engine table keeps its single hit.
    ASSERT_EQ(1, Analyze(other));
    EXPECT_EQ(1u, HitsOfAllRows(T::TopSearchKeywords));
}

// The company of a media record's domain (the intranet list first, then the
// company file) gives its country, state and city; every record of the
// visitor asks, so a visitor's hits all count under one country.
TEST_F(StreamRecordAnalysisTest, TheCompanyOfTheDomainGivesEveryHitItsCountryStateAndCityAndEachSessionItsOrigin) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "COMPANY.SML",
                      qvtest::ScrambledCompanyText(qvtest::CompanyFileText(
                          {"acme.example,Acme Corp,boston,MA,US", "zeta.example,Zeta AG,bern,,CH"})));
    // Has to come before the first record, as the analysis looks the domains up in the opened
    // file.
    ASSERT_EQ(1, CompanyFile_Open(dir.path(), context));
    IntranetEntry desk;
    desk.domain = "desk.intra";
    desk.company = "Our Firm";
    desk.city = "Toronto";
    desk.state = "ON";
    desk.country = "CA";
    context->intranetEntries.push_back(desk);
    // Decides which sessions are domestic. Of the cases below only acme.example is in the US.
    context->homeCountry = "US";
    struct Case {
        const char* host;
        const char* domain;
        const char* country;  // the TopCountries row
        const char* state;    // the TopStates row, or null
        const char* city;     // the TopCities row, or null
    } cases[] = {
        {"10.0.0.1", "acme.example", "US", "MA", "Boston, MA, US"},
        {"10.0.0.2", "desk.intra", "CA", "ON", nullptr},  // foreign: no city
        {"10.0.0.3", "zeta.example", "CH", nullptr, nullptr},
        {"10.0.0.4", "pc.example.de", "DE", nullptr, nullptr},  // not in the file: the domain's last label
        {"10.0.0.5", "10.0.0.5", nullptr, nullptr, nullptr},    // a number: origin unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        // Two records a second apart make one visit with two hits, which lets the checks tell
        // figures that count hits from those that count sessions.
        for (int i = 0; i < 2; ++i) {
            Record media = Media("//media.example/a.asf", kDay + 9 * kHour + i, c.host);
            std::strncpy(media.r.szDomain, c.domain, sizeof media.r.szDomain - 1);
            ASSERT_EQ(1, Analyze(media));
        }
        if (c.country) {
            EXPECT_EQ(2u, Hits(T::TopCountries, c.country)) << "both hits of the visitor";
        }
        if (c.state) {
            EXPECT_EQ(2u, Hits(T::TopStates, c.state));
        }
        if (c.city) {
            EXPECT_EQ(2u, Hits(T::TopCities, c.city));
        }
    }
    // MA and ON with two hits each. The cities sum to 2, since Toronto, although given in its
    // entry, is not counted for a foreign visitor.
    EXPECT_EQ(4u, HitsOfAllRows(T::TopStates));
    EXPECT_EQ(2u, HitsOfAllRows(T::TopCities));
    // The origin totals count sessions, so that their shares of the
    // sessions add up to 100%.
    const TemplateTables& t = context->templateTables;
    // Five sessions from ten records: 1 domestic, 3 foreign (CA, CH and DE) and 1 unknown add up
    // to 5. Despite the word hits in their names, these fields would not hold 2, 6 and 2.
    EXPECT_EQ(5u, t.visitsBySlot[9]);
    EXPECT_EQ(1u, t.domesticHitsBySlot[9]);
    EXPECT_EQ(3u, t.foreignHitsBySlot[9]);
    EXPECT_EQ(1u, t.unknownCountryHitsBySlot[9]);
}

TEST(StreamClassifyHit, EveryRecordIsAHitAndAPage) {
    ZanRecord record{};
    // Bits that must be gone afterwards: the class is assigned and not added to what was there.
    record.dwHitClass = REC_FORM | REC_UPLOAD;
    ClassifyHit(nullptr, &record);
    EXPECT_EQ(REC_HIT | REC_PAGE, record.dwHitClass);
}

TEST(StreamSetOwnedString, CopiesFreesAndClears) {
    char* slot = nullptr;
    EXPECT_EQ(1, SetOwnedString(&slot, "one"));
    EXPECT_STREQ("one", slot);
    const char* first = slot;
    // The slot already owns a text here, so this covers the path that frees the old copy before
    // storing the new one.
    EXPECT_EQ(1, SetOwnedString(&slot, "two"));
    EXPECT_STREQ("two", slot);
    EXPECT_NE(first, nullptr);
    // Also the clean-up of the test: the last copy is freed and the slot is null, so nothing is
    // left to release.
    EXPECT_EQ(1, SetOwnedString(&slot, nullptr));
    EXPECT_EQ(nullptr, slot);
}

}  // namespace stream_record_analysis_test
}  // namespace
ZAN_NAMESPACE_END
