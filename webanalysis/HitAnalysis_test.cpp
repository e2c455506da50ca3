/*
 * Drives whole hits through ClassifyHit and AnalyzeRunRecord and checks what each one leaves in
 * the run's slot counters, visitor tables and report tables. A test makes a run with the tables it
 * wants, describes hits as HitSpec values, counts them in order and then reads the totals and
 * rows. State builds up in the run from hit to hit, so the order of the hits and the gaps between
 * their times are part of each case. A result of 1 covers counted and skipped hits alike, so the
 * tests look at the counters to tell the two apart.
 */
#include "webanalysis/HitAnalysis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/HostTexts.h"
#include "logsource/LogRecordFinish.h"
#include "webanalysis/HitClassifier.h"
#include "webanalysis/TableAccumulators.h"
#include "webanalysis/HitTestSupport.h"

ZAN_NAMESPACE_BEGIN
namespace {

class AnalyzeRecordTest : public HitAnalysisTest {
protected:
    // Classifies and counts one hit.
    int Count(const HitSpec& spec, uint32_t incremental = 0) {
        // fIncremental is set after Hit has made the record and before the analysis, which reads
        // it when it picks the table for a new visitor. ClassifyHit has to run first, because it
        // writes the normalized URL and the hit class that the later table steps work from.
        ZanRecord* record = Hit(spec);
        record->fIncremental = incremental;
        ClassifyHit(run_.get(), record);
        return AnalyzeRunRecord(run_.get(), record);
    }
    // Sums over all slots, so a test can show that a hit was counted or skipped without knowing
    // which slot its time falls in.
    uint32_t SlotHits() const {
        uint32_t n = 0;
        for (uint32_t hits : run_->analysis->templateTables.hitsBySlot) n += hits;
        return n;
    }
    // Counts only rows that stand for a real name: empty places, rows without a name and the
    // "other" row are passed over. A null table gives 0, so a table that was never made reads like
    // an empty one.
    static uint32_t NamedRows(const SummaryTable* t) {
        uint32_t n = 0;
        if (t)
            for (const NameTableItem* row : t->items)
                if (row && row->name && !row->isOther) ++n;
        return n;
    }
};

// The slots here are three days of 86400 seconds from kHitTestMarch1. One second before that start
// is the nearest time that must be dropped. Since the dropped hit also answers 1, the zero
// counters are the real check.
TEST_F(AnalyzeRecordTest, AHitBeforeTheFirstSlotCountsNowhereAndOneAtItCountsInSlotZero) {
    MakeRun({TopBandwidth});
    HitSpec early;
    early.time = kHitTestMarch1 - 1;
    EXPECT_EQ(1, Count(early));
    EXPECT_EQ(0u, SlotHits());
    EXPECT_EQ(0u, totals().dayVisits);
    EXPECT_EQ(0u, NamedRows(totals().visitorTable));
    EXPECT_EQ(0u, NamedRows(&table(TopBandwidth)));
    EXPECT_EQ(0u, totals().dayStart) << "no step sees it, not even the per-day record";

    HitSpec first;
    first.time = kHitTestMarch1;
    EXPECT_EQ(1, Count(first));
    EXPECT_EQ(1u, totals().hitsBySlot[0]);
    EXPECT_EQ(1u, totals().visitsBySlot[0]);
    EXPECT_EQ(1u, NamedRows(totals().visitorTable));

    // The last second of the range is in the last slot; later hits wrap.
    HitSpec last;
    last.time = kHitTestMarch1 + 3 * 86400 - 1;
    Count(last);
    EXPECT_EQ(1u, totals().hitsBySlot[2]);
    // Worked through the slot formula: 3 x 86400 mod (3 x 86400) is 0, so slot 0; 4 x 86400 mod (3
    // x 86400) is 86400, and divided by 86400 that gives slot 1.
    EXPECT_EQ(0u, TimeSlotOfTime(run_->analysis, kHitTestMarch1 + 3 * 86400));
    EXPECT_EQ(1u, TimeSlotOfTime(run_->analysis, kHitTestMarch1 + 4 * 86400));
}

// A failed hit skips the visitor step but still goes through the per-day record, the run totals
// and the error tables. dayStart is therefore set while dayVisits and dayHits stay 0, since
// dayHits takes successful hits only.
TEST_F(AnalyzeRecordTest, A404MakesNoVisitorAndCountsInTotalsCounterAndErrorTablesOnly) {
    MakeRun({TopClientErrors, TopServerErrors, Top404Errors, TopBandwidth});
    HitSpec missing;
    missing.url = "/gone.html";
    missing.status = 404;
    missing.bytes = 0;
    missing.referrer = "http://www.example.org/links.html";
    EXPECT_EQ(1, Count(missing));
    EXPECT_EQ(missing.time, totals().dayStart) << "the per-day record sees it";
    EXPECT_EQ(0u, NamedRows(totals().visitorTable));
    EXPECT_EQ(0u, totals().dayVisits);
    EXPECT_EQ(0u, totals().dayHits);
    EXPECT_EQ(1u, totals().hitsBySlot[0]);
    EXPECT_EQ(1u, totals().failedHitsBySlot[0]);
    EXPECT_EQ(1u, totals().status404Count);
    EXPECT_EQ(std::vector<std::string>{"404 Page or File Not Found:1"}, Rows(table(TopClientErrors)));
    EXPECT_EQ(std::vector<std::string>{"/gone.html\thttp://www.example.org/links.html:1"}, Rows(table(Top404Errors)));
    EXPECT_TRUE(Rows(table(TopServerErrors)).empty());
    EXPECT_TRUE(Rows(table(TopBandwidth)).empty());
    // The row made last is the one for this 404. Its visits stay 0 because no visitor was looked
    // up for the hit.
    const NameTableItem* row = table(TopClientErrors).items.back();
    EXPECT_EQ(0u, row->visits);
    ASSERT_EQ(SubEntryKind::ServerCounts, row->subKind) << "a hit for the log source";
    EXPECT_EQ(1u, static_cast<const uint32_t*>(row->subEntries)[0]);
}

// All cases share one run, so counters and rows pile up from case to case. A status with a null
// counter has no counter of its own and is checked by its table row alone.
TEST_F(AnalyzeRecordTest, EveryFailedStatusHasItsCounterAndOneErrorTable) {
    MakeRun({TopClientErrors, TopServerErrors});
    struct Case {
        uint32_t status;
        uint32_t TemplateTables::*counter;
        uint16_t table;
        const char* row;
    };
    const Case cases[] = {
        {500, &TemplateTables::status500Count, TopServerErrors, "500 Internal Error"},
        {501, &TemplateTables::status501Count, TopServerErrors, "501 Not Implemented"},
        {502, &TemplateTables::status502Count, TopServerErrors, "502 Temporarily Overloaded"},
        {503, &TemplateTables::status503Count, TopServerErrors, "503 Gateway Timeout"},
        {400, &TemplateTables::status400Count, TopClientErrors, "400 Bad Request"},
        {401, &TemplateTables::status401Count, TopClientErrors, "401 Unauthorized Access"},
        {402, &TemplateTables::status402Count, TopClientErrors, "402 Payment Required"},
        {403, &TemplateTables::status403Count, TopClientErrors, "403 Forbidden Access"},
        {418, nullptr, TopClientErrors, "418 Incomplete / Undefined"},
        {505, nullptr, TopClientErrors, "505 Incomplete / Undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The counter is read before the hit and compared with before + 1 afterwards, so the check
        // holds whatever earlier cases left in it.
        uint32_t before = c.counter ? totals().*c.counter : 0;
        HitSpec hit;
        hit.status = c.status;
        ASSERT_EQ(1, Count(hit));
        if (c.counter) {
            EXPECT_EQ(before + 1, totals().*c.counter);
        }
        std::vector<std::string> rows = Rows(table(c.table));
        EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), std::string(c.row) + ":1"));
    }
    // 500 to 503 give the four server rows. 400 to 403 give four client rows, and 418 and 505,
    // which share the "Incomplete / Undefined" wording but keep their own numbers, bring them to
    // six.
    EXPECT_EQ(4u, Rows(table(TopServerErrors)).size());
    EXPECT_EQ(6u, Rows(table(TopClientErrors)).size());
}

// The limit is exclusive: a second hit exactly 1800 seconds after the first still belongs to the
// visit, while 1801 seconds opens a second one. Both hits fall on the same day, so dayHits is 2
// either way.
TEST_F(AnalyzeRecordTest, AVisitEndsAfterTheTimeOutOfIdleness) {
    for (uint32_t gap : {1800u, 1801u}) {
        SCOPED_TRACE(gap);
        MakeRun();
        HitSpec hit;
        hit.time = kHitTestMarch1 + 3600;
        Count(hit);
        hit.time += gap;
        Count(hit);
        EXPECT_EQ(gap > 1800 ? 2u : 1u, totals().dayVisits);
        EXPECT_EQ(2u, totals().dayHits);
        // Drops the run before the next gap is tried, so that no visitor or count from this round
        // reaches the next.
        run_.reset();
    }
}

// The first hit names the visitor by its host. When the same host then sends a cookie, the
// existing row is renamed instead of a second one being added, and from then on the cookie finds
// it from any host.
TEST_F(AnalyzeRecordTest, ACookieTakesOverAVisitorAndJoinsHitsFromOtherHosts) {
    MakeRun();
    HitSpec hit;
    hit.time = kHitTestMarch1 + 100;
    hit.host = "h1.example.net";
    Count(hit);
    hit.time += 10;
    hit.cookie = "id=abc";
    Count(hit);
    ASSERT_EQ(1u, NamedRows(totals().visitorTable));
    const NameTableItem* visitor = nullptr;
    for (const NameTableItem* row : totals().visitorTable->items)
        if (row && row->name && !row->isOther) visitor = row;
    EXPECT_STREQ("id=abc", visitor->name) << "the cookie names the visitor";
    // Only kRowSentCookie may be set: the visit began without a cookie, so the flag for a first
    // hit with one must stay clear. The "id=xyz" visitor below gets both flags.
    EXPECT_EQ(kRowSentCookie, visitor->flags & (kRowSentCookie | kRowFirstHitCookie));

    hit.time += 10;
    hit.host = "h2.example.net";
    Count(hit);
    EXPECT_EQ(1u, totals().dayVisits) << "the same visit";
    EXPECT_EQ(3u, visitor->hits);
    EXPECT_EQ(1u, NamedRows(totals().visitorTable));

    // A visit that begins with a cookie is marked so.
    hit.host = "h3.example.net";
    hit.cookie = "id=xyz";
    Count(hit);
    for (const NameTableItem* row : totals().visitorTable->items) {
        if (row && row->name && std::string(row->name) == "id=xyz") {
            EXPECT_EQ(kRowSentCookie | kRowFirstHitCookie, row->flags & (kRowSentCookie | kRowFirstHitCookie));
        }
    }
}

// The first three hits belong to one visitor, whose row ends up as "id=abc" with 3 hits, including
// the one made before the cookie came. Companies go by the host of each hit instead, so the same
// hits split into two for h1 and one for h2.
TEST_F(AnalyzeRecordTest, VisitorTrackingAndCompaniesNameEachHitByItsOwnHostAndCookie) {
    // The visitor's lookup measures the host and the cookie once; the
    // tables after it must see this hit's texts, never the last hit's.
    MakeRun({VisitorTracking, TopCompanies});
    struct Step {
        const char* host;
        const char* cookie;
    };
    const Step steps[] = {
        {"h1.example.net", nullptr},   // named by its host
        {"h1.example.net", "id=abc"},  // the cookie takes the visitor's row over
        {"h2.example.net", "id=abc"},  // another host, the same cookie
        {"h3.example.net", nullptr},   // a new visitor after a cookie
    };
    HitSpec hit;
    hit.time = kHitTestMarch1 + 100;
    for (const Step& step : steps) {
        hit.host = step.host;
        hit.cookie = step.cookie;
        // A client of the default domain is a company named by its host.
        ZanRecord* record = Hit(hit);
        // The domain is overwritten on the finished record, before classification and analysis, so
        // that the company lookup already sees the default domain.
        std::snprintf(record->szDomain, sizeof record->szDomain, "%s", LoadResourceString(kHostTextDefaultDomain));
        ClassifyHit(run_.get(), record);
        ASSERT_EQ(1, AnalyzeRunRecord(run_.get(), record));
        hit.time += 10;
    }
    EXPECT_EQ((std::vector<std::string>{"id=abc:3", "h3.example.net:1"}), Rows(table(VisitorTracking)));
    EXPECT_EQ((std::vector<std::string>{"h1.example.net:2", "h2.example.net:1", "h3.example.net:1"}),
              Rows(table(TopCompanies)));
}

// Runs the same referrers twice, with and without a search table, and keeps the rows of both runs.
// The first run is checked against expected texts and the second only against the first, so any
// difference the search step makes shows up.
TEST_F(AnalyzeRecordTest, ReferrersCountTheSameWithAndWithoutTheSearchTables) {
    // The search step finds the referrer's query mark first when a search
    // table is wanted; TopReferers then takes it from the hit.
    const std::string longQuery = "http://www.example.org/list?" + std::string(40, 'x');
    const char* referrers[] = {"http://www.example.org/page", "http://search.example.com/find?q=shoes",
                               longQuery.c_str(), "http://www.example.org/?", nullptr};
    std::vector<std::vector<std::string>> counted;
    for (bool search : {true, false}) {
        if (search)
            MakeRun({TopReferers, TopSearchKeywords});
        else
            MakeRun({TopReferers});
        HitSpec hit;
        hit.time = kHitTestMarch1 + 100;
        int n = 0;
        for (const char* referrer : referrers) {
            // Each referrer comes from a host of its own, so every hit opens a new visit and none
            // is taken as a later hit of an earlier visitor.
            std::string host = "r" + std::to_string(++n) + ".example.net";
            hit.host = host.c_str();
            hit.referrer = referrer;
            ASSERT_EQ(1, Count(hit));
        }
        counted.push_back(Rows(table(TopReferers)));
    }
    // Five referrers give five rows, so the hit without a referrer is counted in a row as well.
    ASSERT_EQ(5u, counted[0].size());
    EXPECT_EQ("http://www.example.org/page:1", counted[0][0]);
    EXPECT_EQ("http://search.example.com/find?q=shoes:1", counted[0][1]);
    EXPECT_EQ("http://www.example.org/list?" + std::string(kReferrerQueryKept, 'x') + ":1", counted[0][2])
        << "a long query is cut";
    EXPECT_EQ("http://www.example.org/?:1", counted[0][3]);
    EXPECT_EQ(counted[0], counted[1]);
}

// With the visit time-out of 1800 seconds, 00:20 is 1200 seconds into the UTC day and goes to the
// carry-over table, while 00:40 is 2400 seconds in and goes to the visitor table.
TEST_F(AnalyzeRecordTest, AnIncrementalUpdatePutsVisitorsNearMidnightIntoTheCarryOverTable) {
    MakeRun();
    HitSpec early;
    early.time = kHitTestMarch1 + 20 * 60;  // 00:20 UTC
    early.host = "early.example.net";
    Count(early, 1);
    HitSpec late;
    late.time = kHitTestMarch1 + 40 * 60;  // 00:40 UTC
    late.host = "late.example.net";
    Count(late, 1);
    EXPECT_EQ(1u, NamedRows(run_->analysis->carryOverVisitorTable.get()));
    EXPECT_EQ(1u, NamedRows(totals().visitorTable));
    EXPECT_STREQ("early.example.net", run_->analysis->carryOverVisitorTable->items.back()->name);
    // A later hit of the early visitor finds it in the carry-over table.
    early.time += 60;
    Count(early, 1);
    // Still two visits, one for each host: the second early hit joined its visitor instead of
    // opening a third visit.
    EXPECT_EQ(2u, totals().dayVisits);
    // Outside the incremental update every visitor goes to the visitor table.
    HitSpec plain;
    // One minute past midnight is well within the time-out, so only the cleared fIncremental keeps
    // this visitor out of the carry-over table.
    plain.time = kHitTestMarch1 + 86400 + 60;
    plain.host = "plain.example.net";
    Count(plain);
    EXPECT_EQ(1u, NamedRows(run_->analysis->carryOverVisitorTable.get()));
}

TEST_F(AnalyzeRecordTest, SecondsSinceMidnightAreUtcInEveryTimeZone) {
    const char* saved = std::getenv("TZ");
    // The value is copied because the setenv calls below may invalidate the pointer getenv
    // returned. saved itself is used later only to tell whether TZ was set at all.
    std::string savedZone = saved ? saved : "";
    // 2024-07-01 00:20 UTC: summer time in Berlin and New York.
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        ::setenv("TZ", zone, 1);
        ::tzset();
        // 1719792000 is a whole number of days since the epoch, so 1200 seconds later is 00:20
        // UTC. Local time would give another answer: in Kolkata it is then 05:50, or 21000
        // seconds.
        EXPECT_EQ(1200u, SecondsSinceMidnight(1719792000u + 1200u));
        EXPECT_EQ(0u, SecondsSinceMidnight(1719792000u));
        EXPECT_EQ(86399u, SecondsSinceMidnight(1719792000u - 1u));
    }
    if (saved)
        ::setenv("TZ", savedZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The kind of log a run analyses follows its records, but in one direction here: format 7 is taken
// while nothing else has come, a format 2 record then switches the run over, and later records of
// formats 7 and 8 are skipped with a result of 1.
TEST_F(AnalyzeRecordTest, AReferrerLogRecordThenACommonRecord) {
    MakeRun();
    HitSpec referrer;
    referrer.logFormat = 7;
    referrer.referrer = "http://www.example.org/";
    EXPECT_EQ(1, Count(referrer));
    EXPECT_EQ(7, run_->analysis->runLogFormat);
    EXPECT_TRUE(TheReportTableDescriptors()[TopReferers].enabled);
    EXPECT_TRUE(TheReportTableDescriptors()[TopReferingSites].enabled);
    EXPECT_EQ(1u, SlotHits());
    // A second referrer-log record of the same visitor counts a visit again.
    Count(referrer);
    EXPECT_EQ(2u, totals().dayVisits);

    HitSpec common;
    common.logFormat = 2;
    EXPECT_EQ(1, Count(common));
    EXPECT_EQ(2, run_->analysis->runLogFormat);
    // Two referrer records and one common record make 3. The count must still be 3 after the two
    // skipped records below.
    EXPECT_EQ(3u, SlotHits());
    // Now the run reads an ordinary log: referrer and agent records are skipped.
    EXPECT_EQ(1, Count(referrer));
    HitSpec agent;
    agent.logFormat = 8;
    EXPECT_EQ(1, Count(agent));
    EXPECT_EQ(3u, SlotHits());
}

TEST_F(AnalyzeRecordTest, TheTablesOfASuccessfulHitFollowTheTotalsAndAFormCountsAsAPage) {
    MakeRun({TopDocuments, TopForms});
    HitSpec page;
    EXPECT_EQ(1, Count(page));
    EXPECT_EQ(std::vector<std::string>{"http://www.shop.example/:1"}, Rows(table(TopDocuments)));
    HitSpec form;
    // ClassifyHit marks a POST as a form only when its URL is not a page, so this hit reaches
    // TopForms and leaves the TopDocuments row at 1.
    form.url = "/order.cgi";
    form.method = REC_METHOD_POST;
    EXPECT_EQ(1, Count(form));
    EXPECT_EQ(1u, NamedRows(&table(TopForms)));
    HitSpec other;
    other.method = REC_METHOD_OTHER;
    EXPECT_EQ(1, Count(other));
    EXPECT_EQ(1u, totals().otherMethodBySlot[0]);
    EXPECT_EQ(std::vector<std::string>{"http://www.shop.example/:1"}, Rows(table(TopDocuments)))
        << "method \"other\" ends after the totals";
    // The visitor that sent a form is marked as having counted a page.
    for (const NameTableItem* row : totals().visitorTable->items) {
        if (row && row->name) {
            EXPECT_TRUE(row->flags & kRowCountedPage);
        }
    }
}

// The second hit keeps the 1500 bytes of the first but has status 304. The row therefore shows 2
// hits and 1 visit, while its bytes stay at 1500 and do not become 3000.
TEST_F(AnalyzeRecordTest, BandwidthCountsBytesPerLogSourceAndSlotButNotCachedHits) {
    MakeRun({TopBandwidth});
    HitSpec hit;
    hit.time = kHitTestMarch1 + 86400 + 5;
    hit.bytes = 1500;
    Count(hit);
    hit.status = 304;
    hit.time += 5;
    Count(hit);
    ASSERT_EQ(std::vector<std::string>{"shop:2"}, Rows(table(TopBandwidth)));
    const NameTableItem* row = table(TopBandwidth).items.back();
    EXPECT_EQ(1500.0, row->bytes);
    EXPECT_EQ(1u, row->visits);
    ASSERT_EQ(SubEntryKind::SlotBytes, row->subKind);
    // The row's sub-entries are one double for each slot. Index 1 is the second day, where both
    // hits fall.
    EXPECT_EQ(1500.0, static_cast<const double*>(row->subEntries)[1]);
    EXPECT_EQ(1500.0, totals().bytesBySlot[1]);
    EXPECT_EQ(1u, totals().cachedHitsBySlot[1]);
}

// Each log source counts in the row of its name, cut to its room: names
// that are heads of one another keep their rows, and two sources whose
// names differ only past the room share one.
TEST_F(AnalyzeRecordTest, BandwidthRowsGoByTheSourcesNamesCutToTheirRoom) {
    MakeRun({TopBandwidth});
    ServerList* servers = &run_->profile->Servers;
    // The longest name that still fits the room with its terminator. Sources 3 and 4 are both
    // added with it.
    const std::string full(SERVERINFO_NAME_SIZE - 1, 'a');
    for (const char* name : {"shopx", "sho", full.c_str(), full.c_str()})
        ASSERT_NE(0u, ServerList_AddServer(servers, name, "/nowhere.log", "", ""));
    ServerInfo* longer = ServerList_Get(servers, 4);
    // Fills the whole room of source 4, terminator included, so its name may only be read up to
    // the size of the field. Cut to that room it equals the name of source 3, and two hits from
    // each give the shared row its 4.
    std::memset(longer->Name, 'a', sizeof longer->Name);  // no end within its room
    HitSpec spec;
    spec.time = kHitTestMarch1 + 5;
    // The rows are made in another order than the sources': the row at a
    // source's number is then a head of its name.
    for (uint16_t server : {2, 0, 1, 3, 4, 4, 3, 1, 0, 2}) {
        ZanRecord* record = Hit(spec);
        record->wServer = server;
        ClassifyHit(run_.get(), record);
        ASSERT_EQ(1, AnalyzeRunRecord(run_.get(), record)) << server;
    }
    EXPECT_EQ((std::vector<std::string>{"sho:2", "shop:2", "shopx:2", full + ":4"}), Rows(table(TopBandwidth)));
}

// An unparsed record is a skip and answers 1, whereas a run without a context, or no run at all,
// answers 0.
TEST_F(AnalyzeRecordTest, UnparsedRecordsAndRunsWithoutContextAreHandled) {
    MakeRun();
    ZanRecord* record = Hit(HitSpec());
    record->fParsed = 0;
    EXPECT_EQ(1, AnalyzeRunRecord(run_.get(), record));
    EXPECT_EQ(0u, SlotHits());
    ReportRun_DestroyAnalysis(run_.get());
    // Made parsed again, so that the 0 below comes from the destroyed context and not from the
    // state of the record.
    record->fParsed = 1;
    EXPECT_EQ(0, AnalyzeRunRecord(run_.get(), record));
    EXPECT_EQ(0, AnalyzeRunRecord(nullptr, record));
}

}  // namespace
ZAN_NAMESPACE_END
