// The incremental update and the realtime report through the engine's
// exports, as a host drives them: ZAN_UpdateRealtime until the profile's
// days are stored, then ZAN_DoRealtime over a range. The decisive check: a
// report from three stored days has the tables and totals of one direct run
// over the same logs, the visits across midnight counted once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if !ZAN_FLAVOR_STREAM  // the web engine's analysis
#include "webanalysis/AnalysisContext.h"
#include "analysis/SummaryTable.h"
#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "library/RealtimeTestFixture.h"
#include "webresults/PeriodFile.h"
#include "webresults/RealtimeAnalysis.h"
#include "resultsdb/RealtimeUpdate.h"
#include "webreport/ReportRunControl.h"
#include "tests/support/LogLines.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace realtime_report_test {

namespace fs = std::filesystem;

using qvtest::weblog::Line;

// Three days of a small shop: a visitor at the first second of the first
// day, visits across both midnights, errors, a referrer, and one record of
// the fourth day so that the three are complete.
std::string ThreeDays() {
    return Line("10.0.0.6", "01/Mar/2024:00:00:00", "/index.html") +
           Line("10.0.0.6", "01/Mar/2024:00:04:00", "/shoes.html") +
           Line("10.0.0.1", "01/Mar/2024:09:00:00", "/index.html", 200, 1000, "http://finder.example/?q=shoes") +
           Line("10.0.0.1", "01/Mar/2024:09:00:30", "/shoes.html") +
           Line("10.0.0.1", "01/Mar/2024:09:02:00", "/cart.html") +
           Line("10.0.0.2", "01/Mar/2024:12:00:00", "/missing.html", 404, 200) +
           Line("10.0.0.5", "01/Mar/2024:23:50:00", "/index.html") +
           Line("10.0.0.5", "01/Mar/2024:23:55:00", "/shoes.html") +
           Line("10.0.0.5", "02/Mar/2024:00:05:00", "/cart.html") +
           Line("10.0.0.5", "02/Mar/2024:00:10:00", "/index.html") +
           Line("10.0.0.7", "02/Mar/2024:10:00:00", "/index.html") +
           Line("10.0.0.7", "02/Mar/2024:10:03:00", "/boots.html") +
           Line("10.0.0.8", "02/Mar/2024:23:58:00", "/index.html") +
           Line("10.0.0.8", "03/Mar/2024:00:02:00", "/boots.html") +
           Line("10.0.0.9", "03/Mar/2024:15:00:00", "/index.html", 200, 1000, "http://other.example/") +
           Line("10.0.0.9", "03/Mar/2024:15:01:00", "/error.cgi", 500, 100) +
           Line("10.0.0.1", "03/Mar/2024:18:00:00", "/index.html") +
           Line("10.0.0.3", "04/Mar/2024:00:30:00", "/index.html");
}

// What a finished run holds: every table's named rows (sorted, so that the
// report order does not count) and the totals.
using Snapshot = std::map<std::string, std::string>;

// withVisits adds each row's visits and the visit lengths; without it a
// snapshot holds the rows with their hits and bytes, and the totals (visits
// per slot among them).
Snapshot SnapshotOf(const ReportRun* run, bool withVisits) {
    Snapshot shot;
    const AnalysisContext* context = run ? run->analysis : nullptr;
    if (!context || !context->templateTables.tables) return shot;
    const TemplateTables& t = context->templateTables;
    for (uint32_t n = 0; n < t.tableCount; ++n) {
        std::vector<std::string> rows;
        for (const NameTableItem* row : t.tables[n].items) {
            if (!row || !row->name || row->isFree) continue;
            std::ostringstream text;
            text << row->name << " hits=" << row->hits << " bytes=" << row->bytes;
            if (withVisits) text << " visits=" << row->visits;
            rows.push_back(text.str());
        }
        std::sort(rows.begin(), rows.end());
        std::string all;
        for (const std::string& r : rows) all += r + "\n";
        shot[ReportTableName(static_cast<uint16_t>(n))] = all;
    }
    std::ostringstream totals;
    totals << "slots=" << context->slotCount << " kind=" << context->slotKind << " length=" << context->slotLength
           << " first=" << context->firstSlotStart << "\n";
    for (uint16_t s = 0; s < context->slotCount && s < 32; ++s)
        totals << s << ": hits=" << t.hitsBySlot[s] << " visits=" << t.visitsBySlot[s] << " bytes=" << t.bytesBySlot[s]
               << " failed=" << t.failedHitsBySlot[s] << " home=" << t.homePageHitsBySlot[s] << "\n";
    if (withVisits) totals << "visitSeconds=" << t.visitSeconds << " timedVisits=" << t.timedVisits << "\n";
    totals << "pageViews=" << t.pageViews << " forms=" << t.formSubmissions << " 404=" << t.status404Count << " 500=" << t.status500Count
           << " days=" << t.dayCount << " dayHits=" << t.dayHits;
    shot["(totals)"] = totals.str();
    return shot;
}

Snapshot gTaken, gTakenWithVisits;
int32_t TakeSnapshot(const char*, const char*, const char*, const char*, const char*, ZanReportRun* run, void*, void*,
                     void*) {
    gTaken = SnapshotOf(reinterpret_cast<ReportRun*>(run), false);
    gTakenWithVisits = SnapshotOf(reinterpret_cast<ReportRun*>(run), true);
    return 0;
}
int32_t FailingEngine(const char*, const char*, const char*, const char*, const char*, ZanReportRun*, void*, void*,
                      void*) {
    return 1;
}

bool FailWrite(int, const void*, size_t) {
    errno = ENOSPC;
    return false;
}

int gCancelAfter = -1;
int CancellingProgress(void*, const char*, uint32_t, int32_t, int32_t) {
    if (gCancelAfter < 0) return 0;
    return gCancelAfter-- == 0 ? 7 : 0;
}

// Sets the log's modification time to seconds (and nanoseconds): a log
// written to last at that moment.
void SetWritten(const std::string& path, time_t seconds, long nanoseconds = 0) {
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class RealtimeReport : public RealtimeShopTest {
protected:
    void SetUp() override {
        RealtimeShopTest::SetUp();
        WriteShopLog(ThreeDays());
        ReadShopLog(profile.get(), "shop");
        std::snprintf(profile->HomePageBaseDir, sizeof profile->HomePageBaseDir, "%s", "http://www.shop.example/");
        host_.UpdateEnabled = 1;
    }
    void TearDown() override {
        gCancelAfter = -1;
        CloseLogs(profile.get());
        RealtimeShopTest::TearDown();
    }

    // Calls the update until it says it is done; the results in order.
    std::vector<int32_t> UpdateAll() {
        std::vector<int32_t> results;
        for (int calls = 0; calls < 20; ++calls) {
            results.push_back(ZAN_UpdateRealtime(&host_, profile.get(), &CancellingProgress));
            if (results.back() != REALTIME_UPDATE_ADDED || profile->RealtimeNothingAdded) break;
        }
        return results;
    }
    // The state of each day in the index: 'e', 'p' or 'c'.
    std::string States() {
        std::string states;
        for (const FleetbasePeriodEntry& e : Records(master()))
            states += StateOf(e) == PeriodState::Empty ? 'e' : StateOf(e) == PeriodState::Partial ? 'p' : 'c';
        return states;
    }
    // The logs listed and scanned, as a host does before a report.
    void ScanLogs() { AnalysisProfile_ScanLogFiles(nullptr, profile.get(), &profile->Servers); }

    ZanReportRun* MakeRun(uint32_t start, uint32_t end, int16_t rangeKind = 0) {
        return MakeAnalyseRun(profile.get(), "00000001.wlp", start, end, rangeKind);
    }
    // One direct run over the range, read record by record.
    Snapshot Direct(uint32_t start, uint32_t end, bool withVisits = false) {
        ZanReportRun* run = MakeRun(start, end);
        if (!run) return {};
        while (ZAN_PeekReport(run, nullptr, nullptr) != ZAN_REPORT_DONE) {
        }
        gTaken.clear();
        ZAN_DoSummary(run, nullptr, nullptr, &TakeSnapshot);
        ZAN_CloseReport(run, 0);
        return withVisits ? gTakenWithVisits : gTaken;
    }
    // The realtime report over the range.
    Snapshot Realtime(uint32_t start, uint32_t end, uint16_t* status, bool withVisits = false, int16_t rangeKind = 0) {
        ZanReportRun* run = MakeRun(start, end, rangeKind);
        gTaken.clear();
        gTakenWithVisits.clear();
        *status = run ? ZAN_DoRealtime(run, 0, nullptr, nullptr, nullptr, &TakeSnapshot) : 0xFFFF;
        return withVisits ? gTakenWithVisits : gTaken;
    }
    // allTables 0 leaves out the tables that count once per visit (see the
    // disabled test below).
    static void ExpectSame(const Snapshot& want, const Snapshot& got, bool allTables = false) {
        static const std::set<std::string> kPerVisit = {
            "TopEntryPage", "TopEntryRequest", "TopExit",            "TopGeoRegions",   "TopReferers",
            "TopReferingSites", "TopVisitors", "TopVisitsByDuration", "UserSessionStats"};
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(want.size(), got.size());
        for (const auto& [name, rows] : want) {
            if (!allTables && kPerVisit.count(name)) continue;
            SCOPED_TRACE(name);
            auto found = got.find(name);
            ASSERT_NE(found, got.end());
            EXPECT_EQ(rows, found->second);
        }
    }

    ZanRealtimeHost host_{};
};

TEST_F(RealtimeReport, AReportFromThreeStoredDaysIsTheDirectRunOfTheirLogs) {
    // Day by day: each call stores one day and closes it while the logs go
    // on; the fourth day stays partial. The log is being written in its last
    // record's second: that second may still grow and is held back.
    SetWritten(log_, kMarch1 + 3 * kDay + 1800);
    std::vector<int32_t> results = UpdateAll();
    EXPECT_EQ(results, (std::vector<int32_t>{0, 0, 0, 0})) << LastSummaryError();
    EXPECT_EQ(+profile->RealtimeNothingAdded, 1);
    EXPECT_EQ(States(), "cccp");
    EXPECT_EQ(Records(master())[3].LastAnalysed, kMarch1 + 3 * kDay + 1799u);
    // Once the log is complete (nothing written to it for longer than the
    // reorder window after that second), the next update stores it too.
    SetWritten(log_, kMarch1 + 3 * kDay + 1800 + 60);
    UpdateAll();
    EXPECT_EQ(States(), "cccp");
    EXPECT_EQ(Records(master())[3].LastAnalysed, kMarch1 + 3 * kDay + 1800u);

    Snapshot direct = Direct(kMarch1, kMarch1 + 3 * kDay - 1);
    uint16_t status = 0xFFFF;
    // A range that ends at a UTC midnight covers the day before it.
    Snapshot realtime = Realtime(kMarch1, kMarch1 + 3 * kDay, &status);
    ASSERT_EQ(status, ZAN_REALTIME_DONE) << LastSummaryError();
    // Every table's rows with their hits and bytes (but for the tables that
    // count once per visit), and the totals: the visits of each day count the
    // visits across midnight once (2 on the second and third day, as one
    // pass over the logs counts them).
    ExpectSame(direct, realtime);
    EXPECT_NE(realtime["(totals)"].find("1: hits=5 visits=2"), std::string::npos) << realtime["(totals)"];
    EXPECT_NE(realtime["(totals)"].find("2: hits=4 visits=2"), std::string::npos) << realtime["(totals)"];
}

// The visits of each table row and the visit lengths as well: a visitor
// who goes on from one stored day into the next is the next day's
// continuing visit, not a new one, in every row its hits touch (entry page,
// referrer, region, visitor, visit length, session statistics).
TEST_F(RealtimeReport, EveryRowCountsAVisitAcrossMidnightOnce) {
    UpdateAll();
    Snapshot direct = Direct(kMarch1, kMarch1 + 3 * kDay - 1, true);
    uint16_t status = 0xFFFF;
    Snapshot realtime = Realtime(kMarch1, kMarch1 + 3 * kDay, &status, true);
    ASSERT_EQ(status, ZAN_REALTIME_DONE) << LastSummaryError();
    ExpectSame(direct, realtime, true);
}

// The day after midnight stored in two steps: first up to a minute in
// which one visitor of the day before has not come back yet (it is still
// the day before's to close) and another one never will (it expires in the
// second step); then the one comes back and its visit goes on. The report
// counts each visit once, in every row; a visit over two hours of one day
// counts once in the report's day slot.
TEST_F(RealtimeReport, AVisitGoingOnIntoADayStoredInTwoStepsCountsOnce) {
    const std::string first = Line("10.0.0.9", "01/Mar/2024:09:50:00", "/index.html") +
                              Line("10.0.0.9", "01/Mar/2024:10:10:00", "/shoes.html") +
                              Line("10.0.0.2", "01/Mar/2024:12:00:00", "/index.html") +
                              Line("10.0.0.4", "01/Mar/2024:23:45:00", "/index.html", 200, 1000,
                                   "http://finder.example/?q=boots") +
                              Line("10.0.0.5", "01/Mar/2024:23:50:00", "/index.html", 200, 1000,
                                   "http://finder.example/?q=shoes") +
                              Line("10.0.0.5", "01/Mar/2024:23:55:00", "/shoes.html") +
                              Line("10.0.0.7", "02/Mar/2024:00:02:00", "/index.html") +
                              Line("10.0.0.7", "02/Mar/2024:00:04:00", "/boots.html");
    qvtest::WriteFile(log_, first);
    UpdateAll();
    ASSERT_EQ(States(), "cp");

    qvtest::WriteFile(log_, first + Line("10.0.0.5", "02/Mar/2024:00:10:00", "/cart.html") +
                                Line("10.0.0.7", "02/Mar/2024:00:40:00", "/index.html") +
                                Line("10.0.0.5", "02/Mar/2024:00:41:00", "/index.html") +
                                Line("10.0.0.3", "03/Mar/2024:08:00:00", "/index.html"));
    fs::last_write_time(log_, fs::last_write_time(log_) + std::chrono::seconds(5));
    UpdateAll();
    ASSERT_EQ(States(), "ccp");

    Snapshot direct = Direct(kMarch1, kMarch1 + 2 * kDay - 1, true);
    uint16_t status = 0xFFFF;
    Snapshot realtime = Realtime(kMarch1, kMarch1 + 2 * kDay, &status, true);
    ASSERT_EQ(status, ZAN_REALTIME_DONE) << LastSummaryError();
    ExpectSame(direct, realtime, true);
}

// A report from the second stored day: the visit that began on the first
// day (outside the range) and went on after midnight is a new visit at its
// first hit of the range, as a run from that midnight counts it.
TEST_F(RealtimeReport, AReportFromTheSecondDayCountsAVisitGoingOnIntoItAsANewVisit) {
    UpdateAll();
    Snapshot direct = Direct(kMarch1 + kDay, kMarch1 + 3 * kDay - 1, true);
    uint16_t status = 0xFFFF;
    Snapshot realtime = Realtime(kMarch1 + kDay, kMarch1 + 3 * kDay, &status, true);
    ASSERT_EQ(status, ZAN_REALTIME_DONE) << LastSummaryError();
    ExpectSame(direct, realtime, true);
}

// The same, with the profile's URL replacements and content groups: the
// first day read again from the logs cuts the session ids out of its URLs
// and counts its groups, as the stored days and the direct run do.
TEST_F(RealtimeReport, AFirstDayReadAgainCountsWithTheProfilesNamedAnalyses) {
    fs::create_directories(engine.DatfilesFolder() + "URLReplacement");
    fs::create_directories(engine.DatfilesFolder() + "ContentGroups");
    fs::copy_file(qvtest::FixturePath("urlreplacement/Default.ini"),
                  engine.DatfilesFolder() + "URLReplacement/Default.ini");
    fs::copy_file(qvtest::FixturePath("paths/ContentGroups.ini"), engine.DatfilesFolder() + "ContentGroups/Default.ini");
    qvtest::WriteFile(log_, Line("10.0.0.5", "01/Mar/2024:23:50:00", "/index.html") +
                                Line("10.0.0.5", "01/Mar/2024:23:55:00", "/sale.html;jsessionid=A1?item=1") +
                                Line("10.0.0.5", "02/Mar/2024:00:05:00", "/cart.html;jsessionid=A1?item=2") +
                                Line("10.0.0.7", "02/Mar/2024:10:00:00", "/sale.html;jsessionid=B2?item=3") +
                                Line("10.0.0.7", "02/Mar/2024:10:03:00", "/boots.html") +
                                Line("10.0.0.9", "03/Mar/2024:15:00:00", "/sale.html;jsessionid=C3?item=4") +
                                Line("10.0.0.3", "04/Mar/2024:00:30:00", "/index.html"));
    UpdateAll();
    ASSERT_EQ(States(), "cccp");
    Snapshot direct = Direct(kMarch1 + kDay, kMarch1 + 3 * kDay - 1, true);
    uint16_t status = 0xFFFF;
    Snapshot realtime = Realtime(kMarch1 + kDay, kMarch1 + 3 * kDay, &status, true);
    ASSERT_EQ(status, ZAN_REALTIME_DONE) << LastSummaryError();
    EXPECT_EQ(realtime["TopDocuments"].find("jsessionid"), std::string::npos) << realtime["TopDocuments"];
    EXPECT_NE(realtime["TopContentGroups"].find("Whole site hits=4"), std::string::npos)
        << realtime["TopContentGroups"];
    ExpectSame(direct, realtime, true);
}

TEST_F(RealtimeReport, AppendedLinesAreAddedOnceAndTheReportFollows) {
    UpdateAll();
    // More lines of the fourth day and a fifth: only they are added.
    qvtest::WriteFile(log_, ThreeDays() + Line("10.0.0.3", "04/Mar/2024:00:40:00", "/shoes.html") +
                                Line("10.0.0.4", "04/Mar/2024:13:00:00", "/index.html") +
                                Line("10.0.0.4", "05/Mar/2024:08:00:00", "/index.html"));
    // Written later than the first version, as an append is.
    fs::last_write_time(log_, fs::last_write_time(log_) + std::chrono::seconds(5));
    std::vector<int32_t> results = UpdateAll();
    EXPECT_EQ(results, (std::vector<int32_t>{0, 0})) << LastSummaryError();
    EXPECT_EQ(States(), "ccccp");
    uint16_t status = 0xFFFF;
    Snapshot realtime = Realtime(kMarch1, kMarch1 + 4 * kDay, &status);
    ASSERT_EQ(status, ZAN_REALTIME_DONE) << LastSummaryError();
    ExpectSame(Direct(kMarch1, kMarch1 + 4 * kDay - 1), realtime);
}

// A log appended to in four steps within one second, each step followed by
// an update: each update stores what was appended, however alike the log's
// modification times are (the last step's last second, written in that very
// second, may still grow and waits).
TEST_F(RealtimeReport, AppendsWithinOneSecondAreEachStoredByTheNextUpdate) {
    constexpr int kLines = 2000, kSteps = 4;
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i) {
        char when[32], host[32], url[32];
        std::snprintf(when, sizeof when, "01/Mar/2024:%02d:%02d:%02d", 10 + i / 3600, i / 60 % 60, i % 60);
        std::snprintf(host, sizeof host, "10.0.%d.%d", i / 200, i % 200);
        std::snprintf(url, sizeof url, "/p%d.html", i);
        lines.push_back(Line(host, when, url));
    }
    // Written in the second of the last record.
    const time_t second = static_cast<time_t>(kMarch1) + 10 * 3600 + kLines - 1;
    std::string text;
    for (int step = 0; step < kSteps; ++step) {
        SCOPED_TRACE(step);
        for (int i = step * kLines / kSteps; i < (step + 1) * kLines / kSteps; ++i) text += lines[i];
        qvtest::WriteFile(log_, text);
        SetWritten(log_, second, 1000L * step);
        UpdateAll();
        ASSERT_EQ(States(), "p");
        const uint32_t lastRecord = kMarch1 + 10 * 3600 + (step + 1) * kLines / kSteps - 1;
        EXPECT_EQ(Records(master())[0].LastAnalysed, step + 1 < kSteps ? lastRecord : lastRecord - 1);
    }
    // A record of the next day completes the first: every record is stored.
    qvtest::WriteFile(log_, text + Line("10.0.99.1", "02/Mar/2024:08:00:00", "/next.html"));
    SetWritten(log_, second, 9000);
    UpdateAll();
    ASSERT_EQ(States(), "cp");
    uint16_t status = 0xFFFF;
    Snapshot realtime = Realtime(kMarch1, kMarch1 + kDay, &status);
    ASSERT_EQ(status, ZAN_REALTIME_DONE) << LastSummaryError();
    const std::string& pages = realtime["TopDocuments"];
    EXPECT_EQ(std::count(pages.begin(), pages.end(), '\n'), kLines);
    ExpectSame(Direct(kMarch1, kMarch1 + kDay - 1), realtime);
}

// Line i of a generated month, `perDay` lines a day from 1 March: visitors
// come in runs of eight hits (pages and images; some runs cross midnight,
// some with only an image before it) from 300 addresses, so that some come
// back on later days.
std::string MonthLine(int i, int perDay) {
    static const char* kPaths[] = {"/index.html", "/logo.png", "/site.css", "/item.html", "/post.html",
                                   "/search.html?q=shoes"};
    const time_t t = kMarch1 + (i / perDay) * kDay + (i % perDay) * kDay / perDay;
    struct tm f {};
    gmtime_r(&t, &f);
    char when[32], host[32], referrer[48];
    std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S", &f);
    const int client = (i / 8) * 7919 % 300;
    std::snprintf(host, sizeof host, "10.0.%d.%d", client / 200, client % 200);
    std::snprintf(referrer, sizeof referrer, "http://www.example.com/page%d.html", i % 7);
    return Line(host, when, kPaths[i % 6], i % 8 == 4 ? 404 : 200, 1000 + i % 13, referrer);
}

// A month stored day by day, the log growing one day at a time: the
// realtime report over it is the direct run over the same records, table by
// table with visits (session statistics included: a visit that crosses
// midnight counts in both days only when it saw a page before midnight, as
// one pass measures it), and the log's last second is counted once the log
// is complete.
TEST_F(RealtimeReport, AMonthStoredDayByDayReportsAsTheDirectRun) {
    constexpr int kPerDay = 99, kDays = 31;
    std::string text;
    for (int day = 0; day < kDays; ++day) {
        for (int i = day * kPerDay; i < (day + 1) * kPerDay; ++i) text += MonthLine(i, kPerDay);
        qvtest::WriteFile(log_, text);
        UpdateAll();
    }
    ASSERT_EQ(States(), std::string(kDays - 1, 'c') + "p");
    Snapshot direct = Direct(kMarch1, kMarch1 + kDays * kDay - 1, true);
    uint16_t status = 0xFFFF;
    Snapshot realtime = Realtime(kMarch1, kMarch1 + kDays * kDay, &status, true);
    ASSERT_EQ(status, ZAN_REALTIME_DONE) << LastSummaryError();
    ExpectSame(direct, realtime, true);
    // The sections: the report shows the tables the direct run shows.
    for (uint16_t t : {TopReferingSites, NewVsReturningUsers, UserSessionStats}) {
        SCOPED_TRACE(ReportTableName(t));
        EXPECT_EQ(TheReportTableDescriptors()[t].enabled, !direct[ReportTableName(t)].empty() &&
                                                                t != NewVsReturningUsers);
    }
}

// The real server log of the shared test data: four days, its last one
// ending at 21:05, thousands of records written up to a minute out of time
// order, the latest record not the last line. Stored whole or two days and
// then the rest, the realtime report over its span (as the host asks for
// it: from the first stored second to the logs' end, range kind 1) has the
// direct run's tables and totals, four day slots holding its 10,000 records.
TEST_F(RealtimeReport, TheRealApacheLogStoredReportsAsTheDirectRun) {
    const std::string real = qvtest::SharedTestData("real/apache-combined-10k.log");
    if (!qvtest::FileExists(real)) GTEST_SKIP() << "not found: " << real;
    const std::string whole = qvtest::ReadFile(real);
    constexpr uint32_t kMay17 = 1431820800, kFirst = kMay17 + 36303, kLatest = kMay17 + 3 * kDay + 75959;
    for (bool inTwoSteps : {false, true}) {
        SCOPED_TRACE(inTwoSteps ? "two days, then the rest" : "whole");
        fs::remove_all(fs::path(master()).parent_path());
        if (inTwoSteps) {
            qvtest::WriteFile(log_, whole.substr(0, whole.find("[19/May/2015")));
            CloseLogs(profile.get());
            UpdateAll();
            ASSERT_EQ(States(), "cp");
        }
        qvtest::WriteFile(log_, whole);
        CloseLogs(profile.get());
        UpdateAll();
        ASSERT_EQ(States(), "cccp");
        EXPECT_EQ(Records(master())[3].LastAnalysed, kLatest);

        Snapshot direct = Direct(kMay17, kMay17 + 4 * kDay - 1);
        uint16_t status = 0xFFFF;
        Snapshot realtime = Realtime(kFirst, kLatest, &status, false, 1);
        ASSERT_EQ(status, ZAN_REALTIME_DONE) << LastSummaryError();
        // Each stored day kept its own company rows (docs/realtime-reports.md).
        direct.erase("TopCompanies");
        realtime.erase("TopCompanies");
        ExpectSame(direct, realtime);
        const std::string& totals = realtime["(totals)"];
        EXPECT_NE(totals.find("slots=4 kind=9 length=86400 first=" + std::to_string(kMay17)), std::string::npos)
            << totals;
        for (const char* day : {"0: hits=1632 ", "1: hits=2893 ", "2: hits=2896 ", "3: hits=2579 "})
            EXPECT_NE(totals.find(day), std::string::npos) << day << "\n" << totals;
        CloseLogs(profile.get());
    }
}

TEST_F(RealtimeReport, TheUpdateSwitchAndLogsItDoesNotUpdate) {
    // A null host object, or one whose switch is off: nothing runs.
    EXPECT_EQ(ZAN_UpdateRealtime(nullptr, profile.get(), nullptr), REALTIME_UPDATE_SWITCHED_OFF);
    host_.UpdateEnabled = 0;
    EXPECT_EQ(ZAN_UpdateRealtime(&host_, profile.get(), nullptr), REALTIME_UPDATE_SWITCHED_OFF);
    EXPECT_EQ(+profile->RealtimeNothingAdded, 1);
    EXPECT_FALSE(fs::exists(master()));
    host_.UpdateEnabled = 1;
    // A GZIP log with RealtimeAnalysis: 8 at once, no index made.
    std::string gz = dataFolder() + "old.log.gz";
    qvtest::WriteFile(gz, std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00", 20));
    ServerList_AddServer(&profile->Servers, "old", gz.c_str(), "", "");
    EXPECT_EQ(ZAN_UpdateRealtime(&host_, profile.get(), nullptr), REALTIME_UPDATE_COMPRESSED_LOGS);
    EXPECT_EQ(+profile->RealtimeNothingAdded, 1);
    EXPECT_FALSE(fs::exists(master()));
}

TEST_F(RealtimeReport, ThePeriodStepMovesEachDayForward) {
    // Logs that end inside the first day: records up to a second before the
    // last one are stored, the day stays partial, nothing more to do.
    qvtest::WriteFile(log_, Line("10.0.0.1", "01/Mar/2024:09:00:00", "/index.html") +
                                Line("10.0.0.1", "01/Mar/2024:09:00:30", "/shoes.html") +
                                Line("10.0.0.2", "01/Mar/2024:10:00:00", "/index.html"));
    SetWritten(log_, kMarch1 + 10 * 3600);  // still being written
    EXPECT_EQ(ZAN_UpdateRealtime(&host_, profile.get(), nullptr), REALTIME_UPDATE_ADDED);
    EXPECT_EQ(+profile->RealtimeNothingAdded, 1);
    EXPECT_EQ(States(), "p");
    EXPECT_EQ(Records(master())[0].LastAnalysed, kMarch1 + 10 * 3600 - 1);
    // Nothing new: the record stays as it was.
    std::string before = qvtest::ReadFile(master());
    EXPECT_EQ(ZAN_UpdateRealtime(&host_, profile.get(), nullptr), REALTIME_UPDATE_ADDED);
    EXPECT_EQ(+profile->RealtimeNothingAdded, 1);
    EXPECT_EQ(qvtest::ReadFile(master()), before);

    // Logs going past it with a day without records between: the first day
    // is filled and closed (done 0), the empty day is closed without a run
    // (done 0), the third day is partial.
    qvtest::WriteFile(log_, qvtest::ReadFile(log_) + Line("10.0.0.3", "03/Mar/2024:08:00:00", "/index.html") +
                                Line("10.0.0.3", "03/Mar/2024:08:01:00", "/boots.html"));
    fs::last_write_time(log_, fs::last_write_time(log_) + std::chrono::seconds(5));
    std::vector<std::string> steps;
    for (int call = 0; call < 5; ++call) {
        int32_t result = ZAN_UpdateRealtime(&host_, profile.get(), nullptr);
        steps.push_back(std::to_string(result) + "/" + std::to_string(+profile->RealtimeNothingAdded) + " " + States());
        if (profile->RealtimeNothingAdded || result != REALTIME_UPDATE_ADDED) break;
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"0/0 cee", "0/0 cce", "0/1 ccp"}));
    EXPECT_FALSE(fs::exists(PathIn(daily(), PeriodFileName(kMarch1 + kDay)))) << "the empty day has no period file";
}

TEST_F(RealtimeReport, ACancelOrAFailedWriteLeavesTheDayAsItWas) {
    qvtest::WriteFile(log_, Line("10.0.0.1", "01/Mar/2024:09:00:00", "/index.html") +
                                Line("10.0.0.2", "01/Mar/2024:10:00:00", "/index.html"));
    ASSERT_EQ(ZAN_UpdateRealtime(&host_, profile.get(), nullptr), REALTIME_UPDATE_ADDED);
    std::string period = PathIn(daily(), PeriodFileName(kMarch1));
    std::string stored = qvtest::ReadFile(period);
    auto firstRecord = [this] { return Records(master()).at(0).LastAnalysed; };
    uint32_t index = firstRecord();
    ASSERT_FALSE(stored.empty());
    qvtest::WriteFile(log_, qvtest::ReadFile(log_) + Line("10.0.0.3", "01/Mar/2024:11:00:00", "/index.html") +
                                Line("10.0.0.4", "02/Mar/2024:11:00:00", "/index.html"));
    fs::last_write_time(log_, fs::last_write_time(log_) + std::chrono::seconds(5));

    // Cancelled by the host's callback, in the log selection or in the
    // record loop: 7, nothing written.
    gCancelAfter = 0;
    EXPECT_EQ(ZAN_UpdateRealtime(&host_, profile.get(), &CancellingProgress), REALTIME_UPDATE_CANCELLED)
        << LastSummaryError();
    EXPECT_EQ(qvtest::ReadFile(period), stored);
    gCancelAfter = 2;
    EXPECT_EQ(ZAN_UpdateRealtime(&host_, profile.get(), &CancellingProgress), REALTIME_UPDATE_CANCELLED)
        << LastSummaryError();
    EXPECT_EQ(qvtest::ReadFile(period), stored);
    EXPECT_EQ(firstRecord(), index);
    gCancelAfter = -1;

    // The period file cannot be written: 5, done 1, the reason given, the
    // old file and record kept (the day is not reset to empty).
    engine.SetWiring(PeriodFileWrite{&FailWrite});
    ClearSummaryError();
    EXPECT_EQ(ZAN_UpdateRealtime(&host_, profile.get(), nullptr), REALTIME_UPDATE_FAILED);
    engine.SetWiring(PeriodFileWrite{});
    EXPECT_EQ(+profile->RealtimeNothingAdded, 1);
    EXPECT_NE(LastSummaryError().find("could not be written"), std::string::npos) << LastSummaryError();
    EXPECT_EQ(qvtest::ReadFile(period), stored);
    EXPECT_EQ(firstRecord(), index);

    // A run that cannot be made for another reason than an empty day is a
    // failure: the day is not closed without its records.
    int32_t done = 0;
    EXPECT_EQ(UpdateRealtimeDatabase(profile.get(), &host_, &done, UpdateRunHooks{}), REALTIME_UPDATE_FAILED);
    EXPECT_EQ(firstRecord(), index);
    EXPECT_EQ(ZAN_UpdateRealtime(&host_, profile.get(), nullptr), REALTIME_UPDATE_ADDED) << LastSummaryError();
    EXPECT_EQ(States(), "ce") << "the first day filled and closed";
}

// Each way ZAN_DoRealtime ends: its status, the run closed or left open,
// and the idle callback of the registration back in the progress slots.
TEST_F(RealtimeReport, EveryWayOutOfARealtimeReport) {
    UpdateAll();
    struct Case {
        const char* name;
        uint32_t start, end;
        ZAN_ReportEngineFn engine;
        int32_t updateOnly;
        uint16_t status;
        const char* text;  // in the summary error text
    } cases[] = {
        {"a report", kMarch1, kMarch1 + 3 * kDay, &TakeSnapshot, 0, ZAN_REALTIME_DONE, ""},
        {"update only", kMarch1, kMarch1 + 3 * kDay, nullptr, 1, ZAN_REALTIME_DONE, ""},
        {"the engine failed", kMarch1, kMarch1 + 3 * kDay, &FailingEngine, 0, ZAN_REALTIME_FAILED,
         "Reporting engine did not initialize."},
        {"no engine", kMarch1, kMarch1 + 3 * kDay, nullptr, 0, ZAN_REALTIME_FAILED, "No report engine"},
        {"before every period", kMarch1 - 10 * kDay, kMarch1 + kDay, &TakeSnapshot, 0, ZAN_REALTIME_DONE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZanReportRun* run = MakeRun(c.start, c.end);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(ZAN_DoRealtime(run, c.updateOnly, nullptr, nullptr, nullptr, c.engine), c.status);
        EXPECT_NE(LastSummaryError().find(c.text), std::string::npos) << LastSummaryError();
        EXPECT_EQ(HostReportRun(), nullptr) << "closed";
        EXPECT_EQ(TheEngine().Progress().PercentCallback, nullptr);
    }
    // A stored day that cannot be read: 5, the run left to the host.
    std::string period = PathIn(daily(), PeriodFileName(kMarch1 + kDay));
    qvtest::WriteFile(period, "damaged");
    ZanReportRun* run = MakeRun(kMarch1, kMarch1 + 3 * kDay);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(ZAN_DoRealtime(run, 0, nullptr, nullptr, nullptr, &TakeSnapshot), ZAN_REALTIME_NOT_LOADED);
    EXPECT_EQ(HostReportRun(), reinterpret_cast<ReportRun*>(run));
    EXPECT_EQ(TheEngine().Progress().PercentCallback, nullptr);
    ZAN_CloseReport(run, 0);
}

TEST_F(RealtimeReport, TheSlotsOfAShortRange) {
    ReportRun run;
    ASSERT_EQ(1, CreateRunAnalysis(&run, false));
    struct Case {
        uint32_t start, end;
        uint16_t count, kind;
    } cases[] = {
        {kMarch1 + 3600, kMarch1 + 4 * 3600 - 1, 3, 8},      // three hours from an hour: hour slots
        {kMarch1, kMarch1 + 10 * kDay - 1, 10, 10},          // ten days from a midnight
        {kMarch1, kMarch1 + 5 * kDay - 1, 5, 9},             // up to a week: kind 9
        // A range that ends within an hour or a day has a slot for it.
        {kMarch1 + 3600 + 1800, kMarch1 + 3 * 3600 + 60, 3, 8},  // 01:30 to 03:01: hours 1, 2 and 3
        {kMarch1 + 36000, kMarch1 + 3 * kDay + 75915, 4, 9},     // 10:00 to 21:05 three days later: four days
        {kMarch1, kMarch1 + 8 * kDay + 3600, 9, 10},             // eight days and an hour: nine days
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        run.startTime = c.start;
        run.endTime = c.end;
        SetRangeSlots(&run);
        EXPECT_EQ(run.analysis->slotCount, c.count);
        EXPECT_EQ(run.analysis->slotKind, c.kind);
        EXPECT_EQ(run.analysis->firstSlotStart, c.start - c.start % (c.kind == 8 ? 3600 : kDay));
    }
    ReportRun_DestroyAnalysis(&run);
}

}  // namespace realtime_report_test
}  // namespace
ZAN_NAMESPACE_END

#endif  // !ZAN_FLAVOR_STREAM
