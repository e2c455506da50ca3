// bench_commerce: closed visits counted into the commerce results tables.
//
//   bench_commerce [VISITS [REFERRERS]]
//
// Builds the campaign and referrer tables of 30 products (three levels
// each) and 10 campaigns, then counts VISITS closed visits (default
// 1,000,000) into both, each at a random slot, product (or none), level,
// campaign (or none) and one of REFERRERS referrers (default 20,000: fewer
// shows how the counting time follows the memory the rows take); then
// completes both tables
// (every figure derived). Reports counted visits per second and nanoseconds
// per visit, the allocations of the counting pass (new referrer rows and
// counter widenings only, from the heap or the tables' slabs), the slabs
// the tables' memory takes, the time of Complete and the peak memory, each
// time as wall and as the thread's processor time (on a busy machine the
// latter is the steadier). Under callgrind, divide the instructions of
// CountPass by the visits it reports.
//
// The digest line is a hash of the stored form of every counter of both
// completed tables (every cell of every row, the all-products, category and
// non-qualified counters, the total rows) and of the rows' figures: a change
// of the counting or completing code must leave it as it is.
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/CountingAllocator.h"
#include "foundation/ByteCoding.h"
#include "commerce/ROIResultsTables.h"

using namespace zan;

namespace {

constexpr int kProducts = 30;
constexpr int kCampaigns = 10;
constexpr uint32_t kDefaultReferrers = 20000;

struct Settings {
    Settings() {
        products.resize(kProducts);
        for (int i = 0; i < kProducts; ++i) {
            products[i].Header().SetID(qvProfileHeader::MakeID(0x5F000000, static_cast<uint16_t>(i + 1), 0));
            for (int32_t rank = 0; rank < 3; ++rank) {
                qvROILevel level;
                level.Rank = rank;
                level.Value = qvMoney(1.0 + rank);
                products[i].Levels.push_back(std::move(level));
            }
        }
        campaigns.resize(kCampaigns);
        for (int i = 0; i < kCampaigns; ++i) {
            campaigns[i].Header().SetID(qvProfileHeader::MakeID(0x5F100000, static_cast<uint16_t>(i + 1), 0));
            campaigns[i].StartTime = qvTime(1000000000, 1);
            campaigns[i].EndTime = qvTime(1000000000 + 30 * 86400, 1);
            campaigns[i].Cost = qvMoney(1000);
        }
        categories.resize(3);
        for (int c = 0; c < 3; ++c)
            for (int i = c; i < kProducts; i += 3) categories[c].Members.insert(products[i].Header().GetID());
    }
    std::vector<qvROIProductProfile> products;
    std::vector<qvROIAdCampaignProfile> campaigns;
    std::vector<qvROICategoryProfile> categories;
};

__attribute__((noinline)) uint64_t CountPass(qvROIAdCampaignResults& campaigns, qvROIReferrerResults& referrers,
                                             uint64_t visits, uint32_t referrerCount) {
    uint32_t x = 12345;
    uint64_t counted = 0;
    for (uint64_t i = 0; i < visits; ++i) {
        x = x * 1664525u + 1013904223u;
        const uint32_t slot = x & 31;
        const int32_t product = static_cast<int32_t>((x >> 5) % (kProducts + 1)) - 1;
        const int32_t level = static_cast<int32_t>((x >> 10) % 3);
        const int32_t campaign = static_cast<int32_t>((x >> 12) % (kCampaigns + 1)) - 1;
        x = x * 1664525u + 1013904223u;
        const int32_t referrer = static_cast<int32_t>((x >> 8) % referrerCount);
        counted += campaigns.AddVisitor(slot, product, level, campaign);
        counted += referrers.AddVisitor(slot, product, level, referrer);
    }
    return counted;
}

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// FNV-1a over the stored form of every counter and the figures of a row.
struct Digest {
    uint64_t hash = 1469598103934665603ull;
    uint64_t storedBytes = 0;
    std::vector<uint8_t> bytes;

    void Bytes() {
        for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
        bytes.clear();
    }
    void Counter(const SlotCounter& counter) {
        ByteWriter out(bytes);
        storedBytes += counter.Write(out);
        Bytes();
    }
    void Number(double value) {
        ByteWriter out(bytes);
        out.PutF64(value);
        Bytes();
    }
    void Cell(const qvROICellBase& cell) {
        for (const SlotCounter& level : cell.Levels) Counter(level);
        Number(static_cast<double>(cell.Visits));
        Number(cell.Value.Amount());
    }
    void Row(const qvROIResultsRow& row) {
        Number(row.Referrer);
        for (const qvROIProductCell& cell : row.ProductCells) Cell(cell);
        for (const qvROICategoryCell& cell : row.CategoryCells) {
            Cell(cell);
            for (int member : cell.Members) Number(member);
        }
        Cell(row.AllProducts);
        Counter(row.NonQualified);
        Number(static_cast<double>(row.Visits));
        Number(row.Value.Amount());
        Number(row.NonQualifiedValue.Amount());
        for (int k = 0; k < kROILevels; ++k) {
            Number(static_cast<double>(row.LevelVisits[k]));
            Number(row.LevelValue[k].Amount());
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const uint64_t visits = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const unsigned long referrerCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : kDefaultReferrers;
    if (referrerCount < 1 || referrerCount > 1000000) {
        std::fprintf(stderr, "bench_commerce: REFERRERS must be 1 to 1000000\n");
        return 2;
    }
    Settings settings;
    qvROIAdCampaignResults campaigns;
    qvROIReferrerResults referrers;
    campaigns.Build(32, settings.products, settings.campaigns, qvMoney(0.5), 1000000000, 1000000000 + 10 * 86400);
    referrers.Build(32, settings.products, qvMoney(0.5));

    const uint64_t allocationsBefore = AllocationCount() + ROITableMemory_Allocations();
    auto start = std::chrono::steady_clock::now();
    double cpu = ThreadSeconds();
    const uint64_t counted = CountPass(campaigns, referrers, visits, static_cast<uint32_t>(referrerCount));
    const double countSeconds = SecondsSince(start);
    const double countCpu = ThreadSeconds() - cpu;
    const uint64_t allocations = AllocationCount() + ROITableMemory_Allocations() - allocationsBefore;

    start = std::chrono::steady_clock::now();
    cpu = ThreadSeconds();
    campaigns.Complete(settings.categories);
    referrers.Complete(settings.categories);
    const double completeSeconds = SecondsSince(start);
    const double completeCpu = ThreadSeconds() - cpu;

    Digest digest;
    for (const qvROIResultsTable* table : {static_cast<const qvROIResultsTable*>(&campaigns),
                                           static_cast<const qvROIResultsTable*>(&referrers)}) {
        for (const qvROIResultsRow& row : table->Rows) digest.Row(row);
        digest.Row(table->TotalRow);
    }
    digest.Row(campaigns.NoCampaignRow);

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("visits counted           %12" PRIu64 " (%" PRIu64 " table counts)\n", visits, counted);
    std::printf("counting                 %12.3f s  %8.2f M visits/s  %7.1f ns/visit\n", countSeconds,
                visits / countSeconds / 1e6, countSeconds * 1e9 / visits);
    std::printf("counting (processor)     %12.3f s  %8.2f M visits/s  %7.1f ns/visit\n", countCpu,
                visits / countCpu / 1e6, countCpu * 1e9 / visits);
    std::printf("allocations (counting)   %12" PRIu64 "\n", allocations);
    std::printf("referrer rows            %12zu (cells in %zu slabs of 2 MiB)\n", referrers.Rows.size(),
                ROITableMemory_Slabs());
    std::printf("complete (both tables)   %12.3f s  (processor %.3f s)\n", completeSeconds, completeCpu);
    std::printf("total visits (check)     %12" PRId64 " campaigns, %" PRId64 " referrers\n", campaigns.TotalRow.Visits,
                referrers.TotalRow.Visits);
    std::printf("digest                   %016" PRIx64 " over %" PRIu64 " stored counter bytes\n", digest.hash,
                digest.storedBytes);
    std::printf("peak memory              %12ld KiB\n", usage.ru_maxrss);
    return 0;
}
