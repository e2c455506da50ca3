// The reverse-DNS FIFO of a report run: records leave in arrival order while
// their look-ups finish in any order, pending addresses share one look-up,
// the cache answers across runs, site names reach the URL, and the thread
// limit, time-outs and cancelling hold. Look-ups are answered by a table in
// the test (never by the machine's resolver), and time-outs run on a clock
// the test moves.
#include "analysis/ReverseDNS.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/DNSCache.h"
#include "analysis/DNSFifo.h"
#include "analysis/DNSLookupPool.h"
#include "analysis/ReportRun.h"
#include "foundation/EngineTestFixture.h"
#include "logsource/zanrec.h"
#include "profile/AnalysisProfile.h"
#include "profile/FilterSections.h"
#include "platform/net/ReverseLookup.h"
#include "zanthor/ReverseDns.h"

// Drives the FIFO through the public calls, with a gated table as resolver and a clock that stands
// still unless a test moves it. Start installs both and opens the run, Queue hands records over,
// and CheckDNS or DNSFifo_DrainAll lets them leave into the record steps, which append what they
// saw to global lists that the tests compare. Closing a gate holds one look-up open, so a test
// decides the order of the answers instead of relying on timing. TearDown must open the gates
// before it closes the run, because closing joins the workers.
ZAN_NAMESPACE_BEGIN
namespace {
namespace reverse_dns_test {

// A resolver answering from a table: an address missing from it has no
// name; a gated address answers only once the test opens its gate.
class TableResolver {
public:
    // Runs on the look-up's thread. The call is counted before the gate, so Calls also sees
    // look-ups that are still held, and running_ covers the time spent at the gate and in the
    // delay. The lock is given up while sleeping; otherwise the delays would run one after another
    // and Peak could not show look-ups overlapping.
    std::optional<std::string> Resolve(uint32_t address) {
        std::string dotted = qv::net::DottedAddress(address);
        std::unique_lock<std::mutex> lock(mutex_);
        ++calls_[dotted];
        peak_ = std::max(peak_, ++running_);
        changed_.wait(lock, [&] { return !gated_.count(dotted); });
        lock.unlock();
        if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        lock.lock();
        --running_;
        ++finished_[dotted];
        changed_.notify_all();
        auto found = names.find(dotted);
        if (found == names.end()) return std::nullopt;
        return found->second;
    }
    // Holds look-ups that have not yet passed the wait in Resolve; one already past it still
    // answers. Tests therefore close the gate before they queue the address.
    void Gate(const std::string& address) {
        std::lock_guard<std::mutex> lock(mutex_);
        gated_.insert(address);
    }
    void Open(const std::string& address) {
        std::lock_guard<std::mutex> lock(mutex_);
        gated_.erase(address);
        changed_.notify_all();
    }
    void OpenAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        gated_.clear();
        changed_.notify_all();
    }
    // Waits (at most 10 s) until the address's look-ups have answered count times.
    bool WaitFinished(const std::string& address, int count = 1) {
        // Seeing the count means that Resolve has let go of the lock with its answer chosen. The
        // worker may still have to publish that answer to its job, so a test that needs the
        // published state has to wait for that separately.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return finished_[address] >= count; });
    }
    int Calls(const std::string& address) {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_[address];
    }
    int TotalCalls() {
        std::lock_guard<std::mutex> lock(mutex_);
        int total = 0;
        for (auto& [address, count] : calls_) total += count;
        return total;
    }
    int Peak() {
        std::lock_guard<std::mutex> lock(mutex_);
        return peak_;
    }

    // Read by the workers, but filled by the tests without the mutex, so it has to be complete
    // before the first record is queued. The same holds for delayMs.
    std::map<std::string, std::string> names;
    uint32_t delayMs = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> gated_;
    std::map<std::string, int> calls_;
    std::map<std::string, int> finished_;
    // Look-ups that have entered Resolve and not yet answered, gated ones included; peak_ keeps
    // the highest value this reached.
    int running_ = 0;
    int peak_ = 0;
};

// What the record steps saw, in order.
std::vector<std::string> gDelivered;
std::vector<std::string> gDomains;
// Index of the delivery that is to fail; -1 matches no list size, so nothing fails.
int gFailAt = -1;

// Fails before it notes the record, so a failed record does not appear in gDelivered. With gFailAt
// 0 the first record fails while the list is empty, and so would each later one until gFailAt is
// changed.
int RecordAnalysis(ReportRun*, ZanRecord* record) {
    if (static_cast<int>(gDelivered.size()) == gFailAt) return 0;
    gDelivered.push_back(record->szHost);
    gDomains.push_back(record->szDomain);
    return 1;
}

std::vector<std::string> gUrls;
// Joins site, URL, path, query and the two lower-case pointers into one string, so a pointer that
// was not moved along with the text shows up in the comparison.
int UrlAnalysis(ReportRun*, ZanRecord* record) {
    gUrls.push_back(std::string(record->szSite) + " " + record->szURL + " " + record->lpszURLPath + " " +
                    record->lpszURLQuery + " " + record->lpszURLLowerPath + " " + record->lpszURLLowerQuery);
    return 1;
}

class ReverseDNSTest : public EngineTestFixture {
protected:
    // Registers with these module INI lines and opens a run with look-up
    // choice 1.
    void Start(const std::string& defaults = "", uint32_t fifoSlots = 0) {
        // The INI has to be written before Register for the module to start with these settings.
        // The clock, the back end and the record steps are in place before DNS_Open, so the run
        // does not begin with the real ones. An ASSERT that fails in here leaves only Start, not
        // the test that called it.
        WriteModuleIni("[defaults]\n" + defaults);
        ASSERT_NE(0xFFFF, Register());
        if (fifoSlots) {
            ASSERT_TRUE(TheDNSFifo().Prepare(fifoSlots));
        }
        // With autoAdvanceMs at 0 the clock shows nowMs and real time cannot cause a time-out.
        // Otherwise each reading first moves it on: from 1000 with a step of 1000, the first
        // reading gives 2000.
        TheDNSFifo().clockMs = [this] { return autoAdvanceMs ? nowMs += autoAdvanceMs : nowMs; };
        TheDNSLookupPool().SetBackEnd([this](uint32_t address) { return resolver.Resolve(address); });
        gDelivered.clear();
        gDomains.clear();
        gUrls.clear();
        gFailAt = -1;
        DNSRecordSteps steps;
        steps.analyze = &RecordAnalysis;
        engine.SetWiring(steps);
        run.dnsLookup = 1;
        run.dnsTimeout = 25000;
        run.mode = kRunModeAnalyse;
        DNS_Open(&run);
    }

    void TearDown() override {
        SetDNSLookupTrace(nullptr, nullptr);
        // A worker held at a gate would never return, and DNS_Close joins the workers, so the
        // gates open first. The back end and the clock capture this fixture and are taken out only
        // after the run is closed, when no worker can call them.
        resolver.OpenAll();
        DNS_Close(&run);
        TheDNSLookupPool().SetBackEnd(nullptr);
        TheDNSFifo().clockMs = nullptr;
    }

    static ZanRecord* Record(const char* host, const char* site = "") {
        ZanRecord* record = ZanRecord_Alloc();
        // EXPECT rather than ASSERT, since an ASSERT can only stand in a function that returns
        // void.
        EXPECT_EQ(1, ZanRecord_Attach(record, "line", 4));
        std::snprintf(record->szHost, sizeof record->szHost, "%s", host);
        std::snprintf(record->szSite, sizeof record->szSite, "%s", site);
        return record;
    }

    // Answer 1 means that the FIFO now owns the record, so the tests do not free what they queue.
    void Queue(const char* host, const char* site = "") { ASSERT_EQ(1, QueueRecordForDNS(&run, Record(host, site))); }

    TableResolver resolver;
    ReportRun run;
    uint64_t nowMs = 1000;
    uint64_t autoAdvanceMs = 0;
};

using Names = std::vector<std::string>;

TEST_F(ReverseDNSTest, RecordsLeaveInArrivalOrderWhenALaterLookupFinishesFirst) {
    Start();
    resolver.names = {{"192.0.2.1", "one.example.net"}, {"192.0.2.2", "two.example.net"},
                      {"192.0.2.3", "three.example.org"}};
    resolver.Gate("192.0.2.1");
    Queue("192.0.2.1");
    Queue("192.0.2.2");
    Queue("192.0.2.3");
    ASSERT_TRUE(resolver.WaitFinished("192.0.2.2"));
    ASSERT_TRUE(resolver.WaitFinished("192.0.2.3"));
    // Holds whether or not the two later answers have been published yet, because the head of the
    // FIFO is still at its gate.
    EXPECT_EQ(kCheckDNSWaiting, CheckDNS(&run));
    EXPECT_TRUE(gDelivered.empty());  // the second and third wait for the first

    resolver.Open("192.0.2.1");
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    EXPECT_EQ(Names({"one.example.net", "two.example.net", "three.example.org"}), gDelivered);
    EXPECT_EQ(Names({"example.net", "example.net", "example.org"}), gDomains);
}

TEST_F(ReverseDNSTest, RecordsOfOnePendingAddressShareOneLookup) {
    Start();
    resolver.names = {{"198.51.100.4", "shared.example.com"}};
    // The gate keeps the look-up pending while all ten records arrive; without it a later one
    // could be answered by the cache and the test would prove nothing about sharing.
    resolver.Gate("198.51.100.4");
    for (int i = 0; i < 10; ++i) Queue("198.51.100.4");
    resolver.Open("198.51.100.4");
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    EXPECT_EQ(1, resolver.Calls("198.51.100.4"));
    EXPECT_EQ(Names(10, "shared.example.com"), gDelivered);

    Queue("198.51.100.4");  // now a cache hit: no look-up
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    EXPECT_EQ(1, resolver.Calls("198.51.100.4"));
    EXPECT_EQ(11u, gDelivered.size());
}

TEST_F(ReverseDNSTest, TheCacheAnswersTheNextRunAndAFlushEmptiesIt) {
    Start();
    resolver.names = {{"192.0.2.1", "one.example.net"}};
    Queue("192.0.2.1");
    Queue("203.0.113.9");  // no name: keeps its address, still analysed
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    EXPECT_EQ(Names({"one.example.net", "203.0.113.9"}), gDelivered);
    DNS_Close(&run);
    EXPECT_NE("", qvtest::ReadFile(dataFolder() + kDNSCacheTextFile));
    EXPECT_TRUE(qvtest::FileExists(dataFolder() + kDNSCacheIndexFile));

    DNS_Open(&run);  // the next run
    Queue("192.0.2.1");
    Queue("203.0.113.9");
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    EXPECT_EQ(Names({"one.example.net", "203.0.113.9", "one.example.net", "203.0.113.9"}), gDelivered);
    EXPECT_EQ(2, resolver.TotalCalls());

    EXPECT_EQ(1, ZAN_FlushDNSCache(0));
    EXPECT_EQ("", qvtest::ReadFile(dataFolder() + kDNSCacheTextFile));
    Queue("192.0.2.1");
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    // One look-up from the first run and one after the flush. The flush happens while the run is
    // open, and the run goes on using the cache afterwards.
    EXPECT_EQ(2, resolver.Calls("192.0.2.1"));
}

TEST_F(ReverseDNSTest, LookupChoiceTwoStopsAtTheFirstClientThatIsAName) {
    Start();
    run.dnsLookup = 2;
    resolver.names = {{"192.0.2.1", "one.example.net"}};
    Queue("192.0.2.1");  // looked up: the first client still is an address
    Queue("gw.example.com");
    Queue("192.0.2.5");
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    EXPECT_EQ(0u, run.dnsLookup);
    EXPECT_EQ(1, resolver.TotalCalls());
    EXPECT_EQ(Names({"one.example.net", "gw.example.com", "192.0.2.5"}), gDelivered);
    EXPECT_EQ(Names({"example.net", "example.com", "No Domain"}), gDomains);
}

TEST_F(ReverseDNSTest, WithoutLookupsRecordsLeaveAtOnceWithTheDefaultLabels) {
    Start();
    run.dnsLookup = 0;
    // The numeric site address would cost a second look-up if look-ups were on; here neither
    // address reaches the resolver, and a single CheckDNS is enough to let the record leave.
    Queue("192.0.2.1", "10.0.0.5");
    EXPECT_EQ(kCheckDNSEmpty, CheckDNS(&run));
    Queue("www.example.com");
    EXPECT_EQ(kCheckDNSEmpty, CheckDNS(&run));
    EXPECT_EQ(0, resolver.TotalCalls());
    EXPECT_EQ(Names({"192.0.2.1", "www.example.com"}), gDelivered);
    EXPECT_EQ(Names({"No Domain", "example.com"}), gDomains);
}

// An unresolved client gets the engine's labels as they stand at each
// record, each cut to its field and nothing of an earlier text left behind.
TEST_F(ReverseDNSTest, UnresolvedRecordsTakeTheEngineLabelsAsTheyStandNow) {
    Start();
    const std::string longLabel(80, 'L');
    struct Case {
        std::string domain, orgType, country;
    } cases[] = {
        {"No Domain", "Unknown", "Unknown"},
        {"D2", "", "C2"},
        {longLabel, longLabel, longLabel},
        {"No Domain", "Unknown", "Unknown"},
    };
    for (const Case& c : cases) {
        TheEngine().ReplaceDefaultLabels(c.domain, c.orgType, c.country);
        ZanRecord* record = Record("192.0.2.1");
        // Filled to the last byte, so that anything the new label does not overwrite is still
        // visible as an x.
        std::memset(record->szDomain, 'x', sizeof record->szDomain);
        std::memset(record->szOrgType, 'x', sizeof record->szOrgType);
        std::memset(record->szCountry, 'x', sizeof record->szCountry);
        ApplyLookupResult(kDNSNumeric, record, 0);
        auto expect = [&](const char* field, size_t room, const std::string& label) {
            // The whole field is compared, not just the text up to its end. For "D2" that means D,
            // 2 and zeros through to the last byte; a label longer than the field keeps room - 1
            // characters and one zero.
            std::string want = label.substr(0, room - 1);
            want.resize(room, '\0');
            EXPECT_EQ(want, std::string(field, room)) << label;
        };
        expect(record->szDomain, sizeof record->szDomain, c.domain);
        expect(record->szOrgType, sizeof record->szOrgType, c.orgType);
        expect(record->szCountry, sizeof record->szCountry, c.country);
        // This record never entered the FIFO, so the test still owns it and has to return it.
        ZanRecord_Free(record);
    }
}

// A record of a multi-homed server: its site address resolves to a name.
TEST_F(ReverseDNSTest, TheSiteNameReplacesTheNumericHostOfTheUrl) {
    struct Case {
        const char* what;
        std::string defaults;
        uint32_t overrideMultiHome;
        const char* expected;
        int lookups;
        const char* site = "10.0.0.5";
    };
    const Case cases[] = {
        {"site looked up", "", 0,
         "www.site.example http://www.site.example/dir/page.html?q=1 /dir/page.html?q=1 q=1 /dir/page.html?q=1 q=1", 2},
        {"OverrideMultiHome keeps the URL", "", 1,
         "www.site.example http://10.0.0.5/dir/page.html?q=1 /dir/page.html?q=1 q=1 /dir/page.html?q=1 q=1", 2},
        {"DisableServerLookup", "DisableServerLookup=1\n", 0,
         "10.0.0.5 http://10.0.0.5/dir/page.html?q=1 /dir/page.html?q=1 q=1 /dir/page.html?q=1 q=1", 1},
        {"a site logged as a name", "", 0,
         "www.named.example http://10.0.0.5/dir/page.html?q=1 /dir/page.html?q=1 q=1 /dir/page.html?q=1 q=1", 1,
         "www.named.example"},
    };
    bool first = true;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Each row needs its own INI lines and so its own registration. The run of the row before
        // is closed first; the last row's run is closed by the fixture.
        if (!first) TearDown();
        first = false;
        Start(row.defaults);
        ZAN_FlushDNSCache(0);  // each case looks its addresses up afresh
        run.overrideMultiHome = row.overrideMultiHome;
        DNSRecordSteps steps;
        steps.analyze = &UrlAnalysis;
        // Start has just installed RecordAnalysis, so the replacement has to come after it in each
        // row.
        engine.SetWiring(steps);
        resolver.names = {{"192.0.2.10", "client.example.org"}, {"10.0.0.5", "www.site.example"}};
        // The resolver lives through all the rows and its counts add up, so each row is judged by
        // the difference.
        int before = resolver.TotalCalls();
        ZanRecord* record = Record("192.0.2.10", row.site);
        std::strcpy(record->szURL, "http://10.0.0.5/dir/page.html?q=1");
        std::strcpy(record->szURLLower, record->szURL);
        record->lpszURLPath = record->szURL + 15;
        record->lpszURLQuery = record->szURL + 30;
        record->lpszURLLowerPath = record->szURLLower + 15;
        record->lpszURLLowerQuery = record->szURLLower + 30;
        ASSERT_EQ(1, QueueRecordForDNS(&run, record));
        EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
        ASSERT_EQ(1u, gUrls.size());  // the site copy is not analysed
        EXPECT_EQ(row.expected, gUrls[0]);
        EXPECT_EQ(row.lookups, resolver.TotalCalls() - before);
    }
}

TEST_F(ReverseDNSTest, UrlHostReplacementMovesThePointersOrLeavesTheUrl) {
    struct Case {
        const char* url;
        const char* site;
        bool replaced;
        const char* result;
    };
    const std::string longSite(REC_URL_SIZE - 5, 'a');
    // The first row grows the host by one character (8 to 9), the second shrinks it by 11 (15 to
    // 4) and must keep the port. The other three must leave the text alone: a host that is a name,
    // no host at all, and a result that does not fit.
    const Case cases[] = {
        {"http://10.0.0.5/a?b", "x.example", true, "http://x.example/a?b"},
        {"http://192.168.100.200:8080/a?b", "n.io", true, "http://n.io:8080/a?b"},
        {"http://www.example/a?b", "x.example", false, "http://www.example/a?b"},
        {"/a?b", "x.example", false, "/a?b"},
        {"http://10.0.0.5/a?b", longSite.c_str(), false, "http://10.0.0.5/a?b"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.url);
        ZanRecord* record = Record("10.0.0.1");
        std::strcpy(record->szURL, row.url);
        std::strcpy(record->szURLLower, row.url);
        char* path = std::strchr(record->szURL + (std::strstr(row.url, "//") ? 7 : 0), '/');
        record->lpszURLPath = path;
        record->lpszURLQuery = std::strchr(record->szURL, '?') + 1;
        // A URL without an extension has no pointer to move: null must stay null and not become
        // null plus the length difference.
        record->lpszURLExt = nullptr;
        record->lpszURLLowerPath = record->szURLLower + (path - record->szURL);
        record->lpszURLLowerQuery = std::strchr(record->szURLLower, '?') + 1;
        record->lpszURLLowerExt = nullptr;
        EXPECT_EQ(row.replaced, ReplaceNumericUrlHost(record, row.site));
        EXPECT_STREQ(row.result, record->szURL);
        EXPECT_STREQ("b", record->lpszURLQuery);
        EXPECT_STREQ("b", record->lpszURLLowerQuery);
        EXPECT_EQ('/', *record->lpszURLPath);
        EXPECT_EQ(nullptr, record->lpszURLExt);
        ZanRecord_Free(record);
    }
}

TEST_F(ReverseDNSTest, CancelledRecordsAreDroppedWithoutAnalysis) {
    Start();
    resolver.Gate("192.0.2.1");
    Queue("192.0.2.1");
    Queue("192.0.2.2");
    Queue("www.example.com");
    // Taken while the three records are out of the pool. Their sites are empty, so no site copies
    // are queued and the pool has to grow by exactly three.
    size_t pool = ZanRecord_PoolSize();
    DNSFifo_CancelPending();
    resolver.Open("192.0.2.1");
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    EXPECT_TRUE(gDelivered.empty());
    EXPECT_EQ(pool + 3, ZanRecord_PoolSize());  // every record went back to the pool
}

TEST_F(ReverseDNSTest, AFailedRecordStepEndsTheDrainAndItsDuplicatesStillLeave) {
    Start();
    resolver.names = {{"192.0.2.1", "one.example.net"}};
    gFailAt = 0;
    Queue("192.0.2.1");
    Queue("192.0.2.1");
    EXPECT_EQ(kCheckDNSStepFailed, DNSFifo_DrainAll(&run));
    // From here on records pass again. The second drain delivers one name, not two: the record
    // whose step failed has left and is not tried again, while the other record of the same
    // address still gets its name.
    gFailAt = -1;
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    EXPECT_EQ(Names({"one.example.net"}), gDelivered);
}

std::vector<std::string> gActivity;
int RecordActivity(ReportRun*, ZanRecord* record) {
    gActivity.push_back(record->szHost);
    return 1;
}

TEST_F(ReverseDNSTest, LeavingRecordsPassTheFiltersThenTheAnalysisAndTheActivityDetail) {
    Start();
    // The profile takes named hosts only.
    ProfilePtr profile(AnalysisProfile_New());
    // The filter matches the looked-up name, so the test also shows that the look-up result is
    // applied before the filters run.
    ASSERT_EQ(1, ReadProfileFilters(nullptr, profile.get(),
                                    "[Filter1]\r\nName=Named\r\nFilterType=include\r\nUsers=*.example.net\r\n"));
    run.profile = profile.get();
    DNSRecordSteps steps;
    steps.analyze = &RecordAnalysis;
    steps.writeActivity = &RecordActivity;
    engine.SetWiring(steps);
    gActivity.clear();
    run.mode = kRunModeAnalyse | kRunModeActivity;
    resolver.names = {{"192.0.2.1", "one.example.net"}};
    Queue("192.0.2.1");
    Queue("192.0.2.9");  // no name: the filter drops it
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    EXPECT_EQ(Names({"one.example.net"}), gDelivered);
    EXPECT_EQ(Names({"one.example.net"}), gActivity);

    // The address is in the cache by now. Only the activity list grows, to two, and the analysis
    // stays at the one record from before.
    run.mode = kRunModeActivity;  // activity detail only
    Queue("192.0.2.1");
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    EXPECT_EQ(1u, gDelivered.size());
    EXPECT_EQ(2u, gActivity.size());
    // The profile is destroyed when the test body ends, before TearDown closes the run, so the run
    // must not keep pointing at it.
    run.profile = nullptr;
}

TEST_F(ReverseDNSTest, NoMoreLookupsRunThanTheThreadLimit) {
    Start("MaxDNSThreads=3\n");
    // Keeps each look-up busy long enough for others to overlap it, so that a missing limit would
    // show in the peak.
    resolver.delayMs = 5;
    Names expected;
    for (int i = 1; i <= 12; ++i) {
        std::string address = "192.0.2." + std::to_string(i);
        resolver.names[address] = "h" + std::to_string(i) + ".example";
        expected.push_back("h" + std::to_string(i) + ".example");
    }
    // A loop of its own, because the workers read the names table as soon as the first record is
    // queued and the table must not change after that.
    for (int i = 1; i <= 12; ++i) Queue(("192.0.2." + std::to_string(i)).c_str());
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    EXPECT_EQ(expected, gDelivered);
    // An upper bound only: how many look-ups really overlap depends on the scheduler.
    EXPECT_LE(resolver.Peak(), 3);
    EXPECT_LE(TheDNSLookupPool().Workers(), 3u);
}

TEST_F(ReverseDNSTest, AFullFifoMakesTheQueueingWaitAndDrain) {
    Start("", 2);
    resolver.names = {{"192.0.2.1", "one.example"}, {"192.0.2.2", "two.example"}, {"192.0.2.3", "three.example"}};
    resolver.Gate("192.0.2.1");
    Queue("192.0.2.1");
    Queue("192.0.2.2");
    EXPECT_EQ(kCheckDNSMustWait, CheckDNS(&run));  // both slots taken
    // Queue blocks this thread while the FIFO is full, so the gate that frees a slot has to be
    // opened from another one.
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        resolver.Open("192.0.2.1");
    });
    Queue("192.0.2.3");  // waits until the first leaves
    opener.join();
    EXPECT_EQ(Names({"one.example", "two.example"}), gDelivered);
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    EXPECT_EQ(Names({"one.example", "two.example", "three.example"}), gDelivered);
}

TEST_F(ReverseDNSTest, ALookupPastTheTimeOutKeepsTheAddressAndItsLateAnswerIsDropped) {
    Start();
    resolver.names = {{"192.0.2.1", "late.example"}, {"192.0.2.2", "two.example"}};
    resolver.Gate("192.0.2.1");
    Queue("192.0.2.1");
    Queue("192.0.2.2");
    ASSERT_TRUE(resolver.WaitFinished("192.0.2.2"));
    // The second look-up's answer is published to its slot (just after the
    // resolver returned).
    DNSLookupJob* second = TheDNSFifo().lookups()[1].job.get();
    ASSERT_NE(nullptr, second);
    for (int i = 0; i < 5000 && second->state.load() == DNSLookupJob::kRunning; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(kCheckDNSWaiting, CheckDNS(&run));
    // The first look-up began at 1000 on the test's clock, which now reads 26000: exactly the
    // 25000 of the time-out, and that already counts as timed out. The second is just as old but
    // has its answer, so it keeps its name.
    nowMs += 25000;
    EXPECT_EQ(kCheckDNSEmpty, CheckDNS(&run));
    EXPECT_EQ(Names({"192.0.2.1", "two.example"}), gDelivered);
    resolver.Open("192.0.2.1");
    // Only once the late answer has been given does the cache miss below say something; before
    // that the cache could not have held the name anyway.
    ASSERT_TRUE(resolver.WaitFinished("192.0.2.1"));
    char text[100] = "192.0.2.1";
    EXPECT_EQ(kDNSCacheMiss, DNSCache_Lookup(nullptr, text, sizeof text));  // a time-out is not remembered
}

std::vector<std::string> gTraced;
void TraceLookup(void*, const char* address, const char* name, int32_t state) {
    gTraced.push_back(std::string(address) + " " + name + " " + std::to_string(state));
}

// The trace hears of every look-up once, with its result; answers from the
// cache and records waiting for a pending look-up are no look-ups.
TEST_F(ReverseDNSTest, TheTraceTellsEachLookupOnceWithItsResult) {
    Start();
    gTraced.clear();
    SetDNSLookupTrace(&TraceLookup, nullptr);
    resolver.names = {{"192.0.2.2", "two.example"}};
    Queue("192.0.2.2");
    Queue("192.0.2.2");    // shares the pending look-up
    Queue("203.0.113.9");  // no name
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    resolver.Gate("192.0.2.1");
    Queue("192.0.2.1");
    EXPECT_EQ(kCheckDNSWaiting, CheckDNS(&run));
    nowMs += 25000;        // times out
    EXPECT_EQ(kCheckDNSEmpty, CheckDNS(&run));
    Queue("192.0.2.2");    // from the cache
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    SetDNSLookupTrace(nullptr, nullptr);
    // Three lines for five records: the duplicate and the cache answer are absent, and the two
    // look-ups without a name repeat the address in its place, with state 3 for no name and 7 for
    // the time-out.
    EXPECT_EQ(Names({"192.0.2.2 two.example 2", "203.0.113.9 203.0.113.9 3", "192.0.2.1 192.0.2.1 7"}), gTraced);
    EXPECT_EQ(Names({"two.example", "two.example", "203.0.113.9", "192.0.2.1", "two.example"}), gDelivered);
}

TEST_F(ReverseDNSTest, SlowModeLooksUpOneAtATimeAndTimesOutInTheQueueing) {
    Start("ForceSlowDNS=1\n");
    EXPECT_FALSE(TheDNSFifo().threaded);
    resolver.names = {{"192.0.2.1", "one.example"}, {"192.0.2.3", "three.example"}};
    resolver.Gate("192.0.2.2");
    // This thread sits inside the queueing while the look-up runs and cannot move nowMs itself.
    // With a clock that stood still, the second Queue would never return, since its gate opens
    // only in TearDown.
    autoAdvanceMs = 1000;  // every look at the clock is a second later
    Queue("192.0.2.1");
    Queue("192.0.2.2");  // never answers: 25 s on the clock later it times out
    Queue("192.0.2.3");
    EXPECT_EQ(kCheckDNSEmpty, DNSFifo_DrainAll(&run));
    EXPECT_EQ(Names({"one.example", "192.0.2.2", "three.example"}), gDelivered);
}

TEST_F(ReverseDNSTest, ClosingARunAbandonsItsLookupsAndJoinsTheWorkers) {
    Start();
    resolver.Gate("192.0.2.1");
    Queue("192.0.2.1");
    Queue("192.0.2.1");
    // The gate has to open before the close, which would otherwise wait for the held worker
    // without end. The answer may arrive before or during the close; in both cases the two records
    // are dropped without analysis.
    resolver.OpenAll();
    DNS_Close(&run);
    EXPECT_EQ(0u, TheDNSLookupPool().Workers());
    EXPECT_TRUE(gDelivered.empty());
    EXPECT_EQ(-1, TheDNSFifo().tail);
}

}  // namespace reverse_dns_test
}  // namespace
ZAN_NAMESPACE_END
