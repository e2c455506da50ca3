// bench_accumulators: the report-table accumulators of successful hits, with
// every per-hit table enabled.
//
//   bench_accumulators [HITS]
//
// HITS hits (default 1,000,000) from 2,000 hand-made records (500 pages, 60
// agents, 300 visitors, referrers, users, a few forms and downloads) go
// through the accumulator steps in their fixed order (SuccessfulHitTablesStep,
// then FormsStep for a form request), as the per-hit analysis calls them. Run
// twice: the first pass makes the rows and the agent cache, the second
// counts into them (warm: it should allocate nothing). Reports nanoseconds
// per hit and allocations through operator new; under callgrind divide the
// instructions of RunPass by the hits.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if ZAN_FLAVOR_STREAM
#include "streamanalysis/StreamAnalysisContext.h"
#else
#include "webanalysis/AnalysisContext.h"
#endif
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/TableAccumulators.h"
#include "bench/CountingAllocator.h"
#include "foundation/StrMap.h"

using namespace zan;

namespace {

// One prepared request. The record's pointers lead into its own szURL and into the strings beside
// it, so a filled BenchHit must not be copied or moved: the pointers would still lead to the old
// object.
struct BenchHit {
    ZanRecord record;
    std::string agent, referrer, user, raw;
    uint32_t visitor;
};

// Everything is derived from i, with no random source, so each run of the program measures the
// same records.
void MakeRecord(BenchHit& h, uint32_t i) {
    std::memset(&h.record, 0, sizeof h.record);
    static const char* const kAgents[] = {
        "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)", "Mozilla/4.7 [en] (WinNT; I)",
        "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", "Mozilla/5.0 (X11; Linux x86_64)",
        "Slurp/2.0 (slurp@inktomi.com)", "Lynx/2.8.3 libwww-FM/2.14"};
    const char* site = "http://www.shop.com";
    // The product wraps at 32 bits and scatters neighbouring records over the 500 pages: i = 1
    // gives page 261, hence "/section9/page261.html".
    uint32_t page = (i * 2654435761u) % 500;
    // The two never coincide: i % 50 == 7 needs a last digit of 7, i % 40 == 3 a last digit of 3.
    // The 2000 records hold 40 forms and 50 downloads.
    bool form = i % 50 == 7, download = i % 40 == 3;
    char path[128];
    if (form)
        std::snprintf(path, sizeof path, "/cgi/order%u.cgi?item=%u", page % 20, i % 9);
    else if (download)
        std::snprintf(path, sizeof path, "/files/tool%u.zip", page % 30);
    else
        std::snprintf(path, sizeof path, "/section%u/page%u.html", page % 12, page);
    std::snprintf(h.record.szURL, sizeof h.record.szURL, "%s%s", site, path);
    h.record.lpszURLPath = h.record.szURL + std::strlen(site);
    char* query = std::strchr(h.record.lpszURLPath, '?');
    h.record.lpszURLQuery = query ? query + 1 : nullptr;
    // Each of the three path forms contains a dot, so strrchr finds one; a new form without a dot
    // would make this add 1 to a null pointer.
    h.record.lpszURLExt = std::strrchr(h.record.lpszURLPath, '.') + 1;
    h.record.dwHitClass = REC_HIT | (form ? REC_FORM : download ? 0u : REC_PAGE);
    h.record.bSuccess = 1;
    h.record.dwStatus = i % 11 == 0 ? 304 : 200;
    h.record.dwBytes = 1000 + i % 5000;
    h.record.tTime = 1797156000u + i * 3;
    // Host, domain and agent follow from the visitor number alone, so a visitor keeps the same
    // ones in all of its records.
    h.visitor = i % 300;
    std::snprintf(h.record.szHost, sizeof h.record.szHost, "pc%u.example%u.%s", h.visitor, h.visitor % 40,
                  h.visitor % 3 ? "com" : "de");
    std::snprintf(h.record.szDomain, sizeof h.record.szDomain, "example%u.%s", h.visitor % 40,
                  h.visitor % 3 ? "com" : "de");
    char agent[160];
    std::snprintf(agent, sizeof agent, "%s v%u", kAgents[h.visitor % 6], h.visitor % 10);
    h.agent = agent;
    h.referrer = i % 4 ? "http://search.example.org/find?q=shirts+and+more+things+to+buy+today&page=2" : "";
    h.user = i % 5 == 0 ? "user" + std::to_string(h.visitor % 17) : "";
    h.raw = path;
    // Taken after the strings have their final values, because a later assignment could move their
    // buffers.
    h.record.lpszAgent = h.agent.data();
    h.record.lpszReferrer = h.referrer.data();
    h.record.lpszUser = h.user.data();
    h.record.lpszURL = h.raw.data();
}

// Sends count hits through the steps and returns the seconds taken. It clears ok on a failure but
// never sets it, so one flag can serve both passes.
double RunPass(AnalysisContext* context, std::vector<BenchHit>& hits,
               std::vector<NameTableItem*>& visitors, uint64_t count, bool* ok) {
    auto start = std::chrono::steady_clock::now();
    // Starts empty in each pass, so the warm pass also reports every visitor it meets as new once.
    std::vector<bool> seen(visitors.size(), false);
    HitAnalysis hit;
    hit.context = context;
    for (uint64_t i = 0; i < count; ++i) {
        // The records are reused in turn: a million hits go through the 2000 records 500 times.
        BenchHit& h = hits[i % hits.size()];
        hit.record = &h.record;
        // The slot comes from the loop counter, not from the record's time, and stays within 0 to
        // 23.
        hit.slot = static_cast<uint32_t>(i % 24);
        hit.visitor = visitors[h.visitor];
        hit.newVisitor = seen[h.visitor] ? 0 : 1;
        seen[h.visitor] = true;
        // One HitAnalysis serves the whole loop, so this is reset for each hit and no value
        // carries over from the one before.
        hit.referringSiteRow = -1;
        if (!SuccessfulHitTablesStep(hit)) *ok = false;
        if ((h.record.dwHitClass & REC_FORM) && !FormsStep(hit)) *ok = false;
    }
    return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    std::unique_ptr<AnalysisContext> context = AnalysisContext_New();
    context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    context->stringMap.reset(StrMap_New());
    context->homeCountry = "US";
    context->homePagePath = "http://www.shop.com/";
    context->homePageURL = "http://www.shop.com";
    context->usDomains = {"com", "edu", "gov"};
    SuffixList_AddTokens(7, context.get(), "com");
    FileType zip{};
    std::strcpy(zip.Name, "zip");
    // Matches the extension of the "/files/toolN.zip" paths that MakeRecord builds.
    context->downloadTypes = {zip};
    context->adEntries = {AdViewsEntry{"Spring", {"/SECTION3/"}, {"/CGI/ORDER3"}}};
    if (!TemplateTables_AllocTables(&context->templateTables)) return 1;
    // The tables are switched on before the first pass, so that both passes do the same work.
    for (uint16_t t = 0; t < kReportTableCount; ++t) TheReportTableDescriptors()[t].enabled = 1;

    // Sized once before filling and not resized afterwards, as growth would move the elements that
    // the records point into.
    std::vector<BenchHit> hits(2000);
    for (uint32_t i = 0; i < hits.size(); ++i) MakeRecord(hits[i], i);
    std::vector<NameTableItem*> visitors;
    // MakeRecord numbers visitors as i % 300, and RunPass uses that number as an index here
    // without a check, so the two counts must agree.
    for (uint32_t v = 0; v < 300; ++v) visitors.push_back(NameTableItem_New(("visitor" + std::to_string(v)).c_str()));

    bool ok = true;
    uint64_t before = AllocationCount();
    double cold = RunPass(context.get(), hits, visitors, count, &ok);
    uint64_t coldAllocations = AllocationCount() - before;
    before = AllocationCount();
    // Uses the same context and visitor rows as the first pass; a fresh context would make this a
    // second cold run.
    double warm = RunPass(context.get(), hits, visitors, count, &ok);
    uint64_t warmAllocations = AllocationCount() - before;
    std::printf("%-40s %9" PRIu64 " hits  %7.1f ns/hit  %" PRIu64 " allocations\n", "accumulators, first pass", count,
                cold * 1e9 / count, coldAllocations);
    std::printf("%-40s %9" PRIu64 " hits  %7.1f ns/hit  %" PRIu64 " allocations\n", "accumulators, warm pass", count,
                warm * 1e9 / count, warmAllocations);
    // The visitor rows were made here by hand, so they are destroyed here one by one.
    for (NameTableItem* v : visitors) NameTableItem_Destroy(v, kVisitorTableNumber);
    TemplateTables_FreeTables(&context->templateTables, nullptr, false);
    // Exit code 2 means a step failed in either pass; 1 means the tables could not be allocated.
    return ok ? 0 : 2;
}
