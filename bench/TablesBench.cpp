// bench_tables: finding or adding the rows of a report table, hit by hit
// (bench_tables_stream: the same over the streaming-media engine's row).
//
//   bench_tables [HITS] [NAMES]
//
// 1. HITS hits (default 1,000,000) over NAMES URL-like names (default
//    100,000) picked with a Zipf-like skew (a few pages get most hits), as
//    the accumulators count them: find or add the name, count a hit. Run
//    twice: the first pass adds the rows, the second finds every one (a warm
//    table: it must allocate nothing). Then the same hits through the cache
//    of a cached table (1800 seconds, top limit 500) over a day.
// 2. HITS distinct names, each added once, and then the sorted index put in
//    order once (the cost of an insert must not grow with the table).
// Reports nanoseconds per hit, allocations, and the heap bytes per row. Under
// callgrind, divide the instructions of a pass by its hits (each pass is a
// function of its own).
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "analysis/SummaryTable.h"
#include "bench/CountingAllocator.h"

using namespace zan;

namespace {

size_t HeapInUse() { return mallinfo2().uordblks; }

void Report(const char* what, uint64_t hits, double seconds, uint64_t allocations) {
    std::printf("%-52s %9" PRIu64 " hits  %7.1f ns/hit  %9.2f M hits/s  %" PRIu64 " allocations\n", what, hits,
                seconds * 1e9 / hits, hits / seconds / 1e6, allocations);
}

std::string UrlName(uint64_t i) {
    static const char* const kSections[] = {"products", "blog", "support", "images", "news", "shop", "docs", "about"};
    char name[128];
    if (i % 7 == 3)
        std::snprintf(name, sizeof name, "/%s/item%06" PRIu64 ".html?id=%" PRIu64 "&ref=list", kSections[i % 8],
                      i / 8, i * 2654435761u % 100000);
    else
        std::snprintf(name, sizeof name, "/%s/%02" PRIu64 "/page%06" PRIu64 ".html", kSections[i % 8], i % 97, i);
    return name;
}

// Ranks 0..n-1 drawn with probability proportional to 1 / (rank + 1).
std::vector<uint32_t> ZipfHits(uint64_t hits, uint32_t names) {
    std::vector<double> cumulative(names);
    double sum = 0;
    for (uint32_t r = 0; r < names; ++r) cumulative[r] = sum += 1.0 / (r + 1);
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> uniform(0, sum);
    std::vector<uint32_t> picks(hits);
    for (uint32_t& pick : picks) {
        double u = uniform(random);
        pick = static_cast<uint32_t>(std::lower_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin());
        if (pick >= names) pick = names - 1;
    }
    // The popular names are not the first ones added.
    std::vector<uint32_t> shuffle(names);
    for (uint32_t r = 0; r < names; ++r) shuffle[r] = r;
    std::shuffle(shuffle.begin(), shuffle.end(), random);
    for (uint32_t& pick : picks) pick = shuffle[pick];
    return picks;
}

__attribute__((noinline)) void FindOrAddPass(SummaryTable& table, const std::vector<std::string>& names,
                                             const std::vector<uint32_t>& hits) {
    for (uint32_t pick : hits) {
        uint32_t row = SummaryTable_FindOrAddName(&table, names[pick].c_str());
        if (!row) std::abort();
        NameTableItem_CountHit(table.items[row - 1], 0);
    }
}

// The lookups alone: no counter can widen.
__attribute__((noinline)) void LookupPass(SummaryTable& table, const std::vector<std::string>& names,
                                          const std::vector<uint32_t>& hits) {
    uint64_t sum = 0;
    for (uint32_t pick : hits) sum += SummaryTable_FindOrAddName(&table, names[pick].c_str());
    if (sum == 0) std::abort();
}

__attribute__((noinline)) void CachedPass(SummaryTable& table, const std::vector<std::string>& names,
                                          const std::vector<uint32_t>& hits, uint32_t first, uint32_t span) {
    uint64_t i = 0;
    for (uint32_t pick : hits) {
        uint32_t time = first + static_cast<uint32_t>(i++ * span / hits.size());
        uint32_t row = SummaryTable_FindOrAdd(kTableModeRows, nullptr, nullptr, &table, names[pick].c_str(), nullptr,
                                              time, 1800, 0, 500);
        if (!row) std::abort();
        NameTableItem_CountHit(table.items[row - 1], time / 2700 % 32);
    }
}

__attribute__((noinline)) void DistinctPass(SummaryTable& table, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (!SummaryTable_FindOrAddName(&table, name.c_str())) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t hitCount = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    uint32_t nameCount = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 100000;
    if (hitCount < 1 || nameCount < 1) {
        std::fprintf(stderr, "usage: bench_tables [HITS] [NAMES]\n");
        return 1;
    }
    std::vector<std::string> names(nameCount);
    for (uint32_t i = 0; i < nameCount; ++i) names[i] = UrlName(i);
    std::vector<uint32_t> hits = ZipfHits(hitCount, nameCount);
    std::printf("report table of the %s engine (rows of %zu bytes): %" PRIu64 " hits over %u names (Zipf-like skew)\n",
                Flavor::kStream ? "streaming-media" : "web", sizeof(NameTableItem), hitCount, nameCount);

    {
        SummaryTable table;
        size_t heap = HeapInUse();
        uint64_t allocations = AllocationCount();
        auto start = std::chrono::steady_clock::now();
        FindOrAddPass(table, names, hits);
        Report("find or add, cold table (rows added)", hitCount, SecondsSince(start), AllocationCount() - allocations);
        size_t rows = table.items.size();
        std::printf("  %zu rows, %.0f heap bytes per row (row, name, index, counters)\n", rows,
                    static_cast<double>(HeapInUse() - heap) / static_cast<double>(rows));
        allocations = AllocationCount();
        start = std::chrono::steady_clock::now();
        FindOrAddPass(table, names, hits);
        Report("find or add, warm table (every name found)", hitCount, SecondsSince(start), AllocationCount() - allocations);
        std::printf("  (the allocations are hit counters widening as their rows grow)\n");
        allocations = AllocationCount();
        start = std::chrono::steady_clock::now();
        LookupPass(table, names, hits);
        Report("find or add alone, warm table", hitCount, SecondsSince(start), AllocationCount() - allocations);
    }
    {
        SummaryTable table;
        uint64_t allocations = AllocationCount();
        auto start = std::chrono::steady_clock::now();
        CachedPass(table, names, hits, 1431820800, 86400);
        Report("find or add with cache 1800 s, top limit 500, one day", hitCount, SecondsSince(start),
               AllocationCount() - allocations);
        std::printf("  %u index entries, %u top rows, %u free rows, %u hits in Others\n", table.count, table.topCount,
                    table.freeCount, table.items[0]->hits);
    }
    {
        std::vector<std::string> distinct(hitCount);
        for (uint64_t i = 0; i < hitCount; ++i) distinct[i] = UrlName(i + 1000000000);
        SummaryTable table;
        size_t heap = HeapInUse();
        uint64_t allocations = AllocationCount();
        auto start = std::chrono::steady_clock::now();
        DistinctPass(table, distinct);
        Report("add distinct names", hitCount, SecondsSince(start), AllocationCount() - allocations);
        std::printf("  (each row: the row and its name)\n");
        std::printf("  %.0f heap bytes per row\n",
                    static_cast<double>(HeapInUse() - heap) / static_cast<double>(table.items.size()));
        start = std::chrono::steady_clock::now();
        const std::vector<int32_t>* index = SummaryTable_SortedIndex(&table);
        std::printf("  sorted index of %zu rows put in order in %.3f s\n", index ? index->size() : 0,
                    SecondsSince(start));
    }
    return 0;
}
