// The incremental update and the realtime report with the results database
// in a data source give what they give with it in files: the same log is
// updated day by day into both stored forms, every stored day read back
// both ways (resumed for an update and loaded for a report, with its
// carried visitors) holds the same tables field by field, and the realtime
// reports over the days have the same tables with the same visits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if !ZAN_FLAVOR_STREAM  // the web engine's analysis
#include "webanalysis/AnalysisContext.h"
#include "analysis/SummaryTable.h"
#include "platform/odbc/OdbcLibrary.h"
#include "library/RealtimeTestFixture.h"
#include "resultsdb/PeriodStorage.h"
#include "tests/support/Ci.h"
#include "tests/support/LogLines.h"
#include "tests/support/OdbcDataSources.h"
#include "zanthor/OdbcResultsDatabase.h"

// Runs one log through the incremental update for two profiles, one storing its results in files
// and the other in an ODBC data source, and checks that both hold and report the same. SetUp
// prepares the log and the profiles, and Scenario updates both, turns stored days and reports into
// maps of text, and compares the maps key by key with the files as the reference. The realtime
// report arrives through a callback that leaves its text in gReport, which Report clears before a
// run and copies out after it. The two tests differ in the database behind the connection text.
ZAN_NAMESPACE_BEGIN
namespace {
namespace odbc_realtime_report_test {

namespace fs = std::filesystem;

using qvtest::weblog::Line;

// Three days and the start of a fourth: visits at the first second of the
// first day, across both midnights and just after them, a page without a
// file type (a row named "" in the file types), a search referrer, errors.
std::string ThreeDays() {
    return Line("10.0.0.6", "01/Mar/2024:00:00:00", "/index.html") +
           Line("10.0.0.6", "01/Mar/2024:00:04:00", "/search?q=shoes") +
           Line("10.0.0.1", "01/Mar/2024:09:00:00", "/index.html", 200, 1000, "http://finder.example/?q=shoes") +
           Line("10.0.0.1", "01/Mar/2024:09:00:30", "/shoes.html") +
           Line("10.0.0.1", "01/Mar/2024:09:02:00", "/cart.html") +
           Line("10.0.0.2", "01/Mar/2024:12:00:00", "/missing.html", 404, 200) +
           Line("10.0.0.5", "01/Mar/2024:23:50:00", "/index.html") +
           Line("10.0.0.5", "01/Mar/2024:23:55:00", "/shoes.html") +
           Line("10.0.0.5", "02/Mar/2024:00:05:00", "/cart.html") +
           Line("10.0.0.4", "02/Mar/2024:00:07:00", "/") +
           Line("10.0.0.5", "02/Mar/2024:00:10:00", "/index.html") +
           Line("10.0.0.4", "02/Mar/2024:00:12:00", "/boots.html") +
           Line("10.0.0.7", "02/Mar/2024:10:00:00", "/index.html") +
           Line("10.0.0.7", "02/Mar/2024:10:03:00", "/search?q=boots") +
           Line("10.0.0.8", "02/Mar/2024:23:58:00", "/index.html") +
           Line("10.0.0.8", "03/Mar/2024:00:02:00", "/boots.html") +
           Line("10.0.0.9", "03/Mar/2024:15:00:00", "/index.html", 200, 1000, "http://other.example/") +
           Line("10.0.0.9", "03/Mar/2024:15:01:00", "/error.cgi", 500, 100) +
           Line("10.0.0.1", "03/Mar/2024:18:00:00", "/index.html") +
           Line("10.0.0.3", "04/Mar/2024:00:30:00", "/index.html");
}

// ---- What a stored day or a report holds, as text ------------------------

std::string RowText(const NameTableItem& r) {
    // Links, row numbers and flags are written beside the counts, so two tables with equal counts
    // but another row order still differ. A null name is written as (null) and an empty one as a
    // pair of quotes, which keeps them apart.
    std::ostringstream t;
    t << (r.name ? "'" + std::string(r.name) + "'" : std::string("(null)")) << " other=" << r.isOther
      << " top=" << r.isTop << " free=" << r.isFree << " prev=" << r.prev << " next=" << r.next
      << " use=" << r.lastUse << " no=" << NameTableItem_RowNumber(&r) << " hits=" << r.hits
      << " visits=" << r.visits << " transfers=" << NameTableItem_Transfers(&r) << " bytes=" << r.bytes
      << " form=" << r.lastPageIsForm << " pageTime=" << r.lastPageTime
      << " pageRow=" << NameTableItem_LastPageRow(&r) << " view=" << NameTableItem_ViewSeconds(&r) << "/"
      << NameTableItem_ViewCount(&r) << " flags=" << r.flags << " slots=";
    // Slots without hits and visits are left out. Slot 9 with 3 hits and 1 visit reads 9:3/1.
    for (uint32_t s = 0; s < 32; ++s)
        if (r.hitSlots.Get(s) || r.visitSlots.Get(s)) t << s << ":" << r.hitSlots.Get(s) << "/" << r.visitSlots.Get(s) << ",";
    // Kind and count are written before the null test, so a row that has a count but no entries
    // still shows it.
    t << " sub=" << static_cast<int>(r.subKind) << "x" << r.subCount;
    if (!r.subEntries) return t.str();
    // A null char pointer must not be streamed, so it gets a word of its own.
    auto text = [](const char* s) { return s ? s : "(null)"; };
    for (uint32_t i = 0; i < r.subCount; ++i) {
        t << "\n    ";
        // The entries are untyped and subKind alone says how to read them. Server counts, slot
        // bytes and key lists lie in the array itself, while path steps, search details and query
        // values are reached through an array of pointers. A cast that doesn't match the kind
        // would read the wrong memory.
        switch (r.subKind) {
            // For these kinds the comparison rests on the kind and count written above.
            case SubEntryKind::None:
            case SubEntryKind::TextCounts: break;
            case SubEntryKind::ServerCounts: t << static_cast<const uint32_t*>(r.subEntries)[i]; break;
            case SubEntryKind::SlotBytes: t << static_cast<const double*>(r.subEntries)[i]; break;
            case SubEntryKind::PathSteps: {
                const SubEntry& e = *SubEntries(&r)[i];
                t << text(e.name) << " " << e.hits << "/" << e.users << "/" << e.time << "/" << e.value;
                break;
            }
            case SubEntryKind::SearchDetails: {
                const SearchDetail& d = *static_cast<SearchDetail* const*>(r.subEntries)[i];
                t << text(d.name) << " " << d.hits << "/" << d.visits;
                break;
            }
            case SubEntryKind::QueryValues: {
                const QueryValueEntry& v = *static_cast<QueryValueEntry* const*>(r.subEntries)[i];
                t << text(v.name) << " " << v.id << "/" << v.hits << "/" << v.users;
                break;
            }
            // The list's position is part of the text, so the same keys under another index count
            // as a difference. List 2 with keys 4 and 7 reads list 2: 4 7.
            case SubEntryKind::KeyLists: {
                const SubKeyList& l = static_cast<const SubKeyList*>(r.subEntries)[i];
                t << "list " << i << ":";
                for (uint32_t k = 0; k < l.count; ++k) t << " " << l.keys[k];
                break;
            }
        }
    }
    return t.str();
}

// The free, cache and top list ends and the capacity are compared too, so a table read back must
// match in its inner state and not just in its rows. Null rows are written as (none), which keeps
// the positions of the others visible.
std::string TableText(const SummaryTable& table) {
    std::ostringstream t;
    t << "top=" << table.topCount << " count=" << table.count << " free=" << table.freeCount << "/" << table.freeHead
      << " cache=" << table.cacheHead << ".." << table.cacheTail << " topList=" << table.topHead << ".."
      << table.topTail << " capacity=" << table.capacity << " index=";
    // A table without a sorted index leaves this part empty.
    if (const std::vector<int32_t>* index = SummaryTable_SortedIndex(&table))
        for (int32_t i : *index) t << i << ",";
    t << "\n";
    for (const NameTableItem* row : table.items) t << "  " << (row ? RowText(*row) : "(none)") << "\n";
    return t.str();
}

using Dump = std::map<std::string, std::string>;

// Expects at least 32 values and leaves out zeros. Hits of 5 in slot 9 and 2 in slot 10 read
// hits=9:5,10:2, and an array of zeros gives the bare name.
template <class T>
void Slots(std::ostringstream& t, const char* name, const T* values) {
    t << name << "=";
    for (int s = 0; s < 32; ++s)
        if (values[s]) t << s << ":" << values[s] << ",";
    t << "\n";
}

// A context's tables, record and carried visitors under prefix.
void DumpContext(const AnalysisContext* c, const std::string& prefix, Dump* out) {
    const TemplateTables& b = c->templateTables;
    std::ostringstream t;
    t << "version=" << b.version << " dayStart=" << b.dayStart << " day='" << b.dayText << "' dayHits=" << b.dayHits
      << " dayVisits=" << b.dayVisits << " days=" << b.dayCount << " timed=" << b.timedVisits << "/" << b.visitSeconds
      << " pages=" << b.pageViews << " forms=" << b.formSubmissions << "/" << b.failedFormSubmissions << " status="
      << b.status400Count << "," << b.status401Count << "," << b.status402Count << "," << b.status403Count << ","
      << b.status404Count << "," << b.status500Count << "," << b.status501Count << "," << b.status502Count << ","
      << b.status503Count << " tables=" << b.tableCount << "\n";
    Slots(t, "visits", b.visitsBySlot);
    Slots(t, "hits", b.hitsBySlot);
    Slots(t, "domestic", b.domesticHitsBySlot);
    Slots(t, "foreign", b.foreignHitsBySlot);
    Slots(t, "numeric", b.numericHitsBySlot);
    Slots(t, "home", b.homePageHitsBySlot);
    Slots(t, "cached", b.cachedHitsBySlot);
    Slots(t, "failed", b.failedHitsBySlot);
    Slots(t, "other", b.otherMethodBySlot);
    Slots(t, "bytes", b.bytesBySlot);
    (*out)[prefix + "(record)"] = t.str();
    // Each table gets a key with its name, so a failure says which table differs. A context
    // without tables adds no such keys, and the comparison then reports them as missing.
    for (uint32_t n = 0; b.tables && n < b.tableCount; ++n)
        (*out)[prefix + ReportTableName(static_cast<uint16_t>(n))] = TableText(b.tables[n]);
    if (b.visitorTable) (*out)[prefix + "(visitors)"] = TableText(*b.visitorTable);
    if (c->carryOverVisitorTable) (*out)[prefix + "(carried visitors)"] = TableText(*c->carryOverVisitorTable);
}

// What the realtime report's engine is given.
Dump gReport;
// The context is turned into text inside the callback, so nothing has to point into the run
// afterwards. A run without an analysis leaves gReport empty, which the comparison reports as a
// failure.
int32_t TakeReport(const char*, const char*, const char*, const char*, const char*, ZanReportRun* run, void*, void*,
                   void*) {
    gReport.clear();
    const AnalysisContext* context = run ? reinterpret_cast<ReportRun*>(run)->analysis : nullptr;
    if (context) DumpContext(context, "", &gReport);
    return 0;
}

// Each key of want and got with the same text (a key missing from either
// is a difference).
void ExpectSameDump(const Dump& want, const Dump& got) {
    // Two empty dumps would otherwise compare as equal and hide that nothing was read.
    ASSERT_FALSE(want.empty());
    for (const auto& [key, text] : want) {
        auto found = got.find(key);
        if (found == got.end()) {
            ADD_FAILURE() << key << " only with files";
            continue;
        }
        EXPECT_EQ(text, found->second) << key;
    }
    // The loop above can't see keys that only got has, so they are looked for here.
    for (const auto& [key, text] : got)
        if (!want.count(key)) ADD_FAILURE() << key << " only in the data source";
}

// ---- The two stored forms --------------------------------------------------

class UpdateInADataSource : public RealtimeShopTest {
protected:
    // A skip returns from here at once, so odbc_ can still be null when TearDown runs.
    void SetUp() override {
        RealtimeShopTest::SetUp();
        if (!qvtest::UsePrivateOdbcIni()) GTEST_SKIP() << "no SQLite ODBC driver";
        if (!qv::odbc::LoadODBCLibrary()) GTEST_SKIP() << "no ODBC driver manager";
        // The library was loaded just to learn whether it is there, so it is released again at
        // once.
        qv::odbc::ReleaseODBCLibrary();
        WriteShopLog(ThreeDays());
        odbc_ = NewProfile("00000002");
        // Both profiles get the same home page and the same log, so that a difference in the
        // results points to the storage.
        for (AnalysisProfile* p : {profile.get(), odbc_.get()}) {
            std::snprintf(p->HomePageBaseDir, sizeof p->HomePageBaseDir, "%s", "http://www.shop.example/");
            // A server without a name, as a profile with a bare log path has.
            ReadShopLog(p, "");
        }
        odbc_->FleetbaseFlag = kFleetbaseOdbc;
        // SQLite is the default. The Postgres test puts its own connection in place before it
        // calls Scenario.
        UseConnection(qvtest::SqliteConnection(dataFolder() + "results.db"));
        host_.UpdateEnabled = 1;
    }
    // Also runs after a skipped SetUp, hence the null test. The logs are closed before the base
    // class takes down what it made.
    void TearDown() override {
        for (AnalysisProfile* p : {profile.get(), odbc_.get()})
            if (p) CloseLogs(p);
        RealtimeShopTest::TearDown();
    }

    // Must come before the tables are created. A text longer than the field is cut to fit.
    void UseConnection(const std::string& text) {
        std::snprintf(odbc_->ODBCFleetbase, sizeof odbc_->ODBCFleetbase, "%s", text.c_str());
    }

    // Tells the two profiles apart by name; any name but the first profile's gets the second file.
    static const char* FileOf(const AnalysisProfile* p) {
        return std::strcmp(p->Name, "00000001") == 0 ? "00000001.wlp" : "00000002.wlp";
    }

    // Calls the update until it says it is done; the states of the days.
    std::string UpdateAll(AnalysisProfile* p) {
        // The limit of 20 calls keeps an update that never reports itself done from hanging the
        // test. A failed call ends the loop as well.
        for (int calls = 0; calls < 20; ++calls) {
            int32_t result = ZAN_UpdateRealtime(&host_, p, nullptr);
            EXPECT_EQ(result, REALTIME_UPDATE_ADDED) << LastSummaryError();
            if (result != REALTIME_UPDATE_ADDED || p->RealtimeNothingAdded) break;
        }
        std::string states;
        // One letter per stored period in entry order: e for empty, p for partial and c for the
        // rest. Three complete days followed by a started one give cccp.
        for (const FleetbasePeriodEntry& e : Entries(p))
            states += StateOf(e) == PeriodState::Empty ? 'e' : StateOf(e) == PeriodState::Partial ? 'p' : 'c';
        return states;
    }

    // A database that doesn't open gives an empty list after the recorded failure, so the states
    // in UpdateAll come out as an empty string.
    std::vector<FleetbasePeriodEntry> Entries(AnalysisProfile* p) {
        std::vector<FleetbasePeriodEntry> entries;
        FleetbaseDatabase* db = OpenFleetbaseDatabase(p, FileOf(p), 0, 0, 0);
        EXPECT_NE(db, nullptr);
        if (!db) return entries;
        SetFleetbaseEntryPointer(db, 0);
        FleetbasePeriodEntry e;
        while (ReadNextFleetbaseEntry(db, &e)) entries.push_back(e);
        CloseFleetbaseDatabase(db);
        return entries;
    }

    ZanReportRun* MakeRun(AnalysisProfile* p, uint32_t start, uint32_t end) {
        return MakeAnalyseRun(p, FileOf(p), start, end);
    }

    // Every stored day read back as an update resumes it (mode 1) and as a
    // report loads it (mode 0), and the carried visitors of its own start.
    Dump StoredDays(AnalysisProfile* p) {
        Dump dump;
        // The run is made for its analysis context, which the stored days are read into one after
        // another. The range ends one second before the fifth day.
        ZanReportRun* report = MakeRun(p, kMarch1, kMarch1 + 4 * kDay - 1);
        if (!report) return dump;
        AnalysisContext* context = reinterpret_cast<ReportRun*>(report)->analysis;
        FleetbaseDatabase* db = OpenFleetbaseDatabase(p, FileOf(p), 0, 0, 0);
        EXPECT_NE(db, nullptr);
        std::vector<FleetbasePeriodEntry> entries;
        if (db) {
            SetFleetbaseEntryPointer(db, 0);
            FleetbasePeriodEntry e;
            while (ReadNextFleetbaseEntry(db, &e)) entries.push_back(e);
        }
        for (const FleetbasePeriodEntry& e : entries) {
            std::string day = PeriodLabel(e.Start) + " ";
            dump[day + "(entry)"] = std::to_string(e.Start) + ".." + std::to_string(e.End) + " last " +
                                    std::to_string(e.LastAnalysed);
            // Both modes read into the same context, so the keys carry the mode in their prefix to
            // keep the two dumps apart.
            for (int mode : {1, 0}) {
                std::string prefix = day + (mode ? "resumed " : "for a report ");
                // The carried visitors are emptied before each read, and the table is made anew if
                // it has gone. Visitors left from the read before would otherwise show up in the
                // next dump.
                if (!context->carryOverVisitorTable) context->carryOverVisitorTable.reset(SummaryTable_NewArray(1));
                SummaryTable_Free(context->carryOverVisitorTable.get(), kCarryOverVisitorTableNumber, false);
                int read = ReadPeriodData(e, db, context, FileOf(p), mode);
                // The result is kept even when the read fails, so a day readable in just one of
                // the forms shows as a difference here.
                dump[prefix + "(read)"] = std::to_string(read);
                if (read == kPeriodRead) DumpContext(context, prefix, &dump);
            }
            SummaryTable own;
            bool found = ReadPeriodOwnCarryOver(e, db, &own);
            // The word none keeps a day without such a table apart from one whose table is empty.
            dump[day + "(own carried visitors)"] = found ? TableText(own) : "none";
            SummaryTable_Free(&own, kCarryOverVisitorTableNumber, false);
        }
        if (db) CloseFleetbaseDatabase(db);
        // Closed after the loop, because the context used there belongs to this run.
        ZAN_CloseReport(report, 0);
        return dump;
    }

    Dump Report(AnalysisProfile* p, uint32_t start, uint32_t end) {
        ZanReportRun* run = MakeRun(p, start, end);
        // Cleared first, so a run that never reaches the callback gives an empty dump and not the
        // one of the report before.
        gReport.clear();
        uint16_t status = run ? ZAN_DoRealtime(run, 0, nullptr, nullptr, nullptr, &TakeReport) : 0xFFFF;
        EXPECT_EQ(status, ZAN_REALTIME_DONE) << LastSummaryError();
        // Returned by value, since the next report overwrites gReport.
        return gReport;
    }

    // The whole check: both forms updated from the same log, their stored
    // days alike, and the reports over the ranges alike.
    void Scenario() {
        // Tables left in the data source would mix with the new ones. The result isn't checked, as
        // there may be nothing to delete.
        ZAN_DeleteODBCDatabase(odbc_.get());
        ASSERT_EQ(ZAN_CreateODBCTables(odbc_.get()), 1) << "the results tables";
        std::string files = UpdateAll(profile.get());
        std::string odbc = UpdateAll(odbc_.get());
        // Tested against a fixed text first, because two updates that went wrong in the same way
        // would still agree with each other.
        EXPECT_EQ(files, "cccp");
        EXPECT_EQ(odbc, files);
        {
            SCOPED_TRACE("stored days");
            // The files go first, since the messages of ExpectSameDump name the first dump as the
            // files' one.
            ExpectSameDump(StoredDays(profile.get()), StoredDays(odbc_.get()));
        }
        struct Range {
            const char* name;
            uint32_t start, end;
        } ranges[] = {
            {"the three days", kMarch1, kMarch1 + 3 * kDay},
            {"from the second day", kMarch1 + kDay, kMarch1 + 3 * kDay},
            {"with the partial day", kMarch1, kMarch1 + 4 * kDay},
        };
        for (const Range& r : ranges) {
            SCOPED_TRACE(r.name);
            Dump want = Report(profile.get(), r.start, r.end);
            ExpectSameDump(want, Report(odbc_.get(), r.start, r.end));
        }
    }

    ProfilePtr odbc_;
    // Starts zeroed and serves the updates of both profiles.
    ZanRealtimeHost host_{};
};

TEST_F(UpdateInADataSource, StoresAndReportsAsFilesDoInSqlite) { Scenario(); }

TEST_F(UpdateInADataSource, StoresAndReportsAsFilesDoInPostgres) {
    // Has to live until Scenario returns, because the connection leads to it. SetUp has run by
    // now, so this test is skipped as well where the SQLite driver is absent.
    qvtest::PostgresCluster cluster;
    if (!cluster.ok()) QVTEST_SKIP_OUTSIDE_CI(cluster.error());
    UseConnection(cluster.Connection());
    Scenario();
}

}  // namespace odbc_realtime_report_test
}  // namespace
ZAN_NAMESPACE_END

#endif  // !ZAN_FLAVOR_STREAM
