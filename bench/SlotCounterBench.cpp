// bench_slotcounter: the per-slot counters of the table rows, touched several
// times per hit.
//
//   bench_slotcounter [ROUNDS]
//
// For each width (bit mask, 8, 16 and 32 bits) a set of 4096 counters (the
// rows of a busy table, 32 slots each) already at that width is incremented
// slot by slot for ROUNDS rounds (default 200; at most 250 so that 8-bit
// slots never widen), then every slot is read back. A second pass increments
// one slot of counters picked at random among 100,000 (a big table: the cost
// of reaching the row's counter shows). A third pass merges rows of one or
// two counted slots (bit masks) or of 8 bits into a 16-bit Others counter,
// resetting each row after its merge, as rows leave a table's cache. A
// last pass takes new counters all the way from the bit mask to 32 bits. Reports millions of operations per
// second and nanoseconds per operation, and the allocations each pass made
// (a steady width must make none). Under callgrind, divide the instructions
// of a pass by the operations it reports.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "analysis/SlotCounter.h"
#include "bench/CountingAllocator.h"

using namespace zan;

namespace {

void Report(const char* what, uint64_t operations, double seconds, uint64_t allocations) {
    std::printf("%-44s %12" PRIu64 " ops  %8.1f M/s  %6.2f ns/op  %" PRIu64 " allocations\n", what, operations,
                operations / seconds / 1e6, seconds * 1e9 / operations, allocations);
}

// Keeps a value alive so that the reads are not optimised away.
volatile uint32_t gSink;

const char* const kWidthNames[] = {"bit mask", "8 bits", "16 bits", "32 bits"};
// A value that puts a counter at each width.
const uint32_t kWidthValues[] = {0, 2, 300, 70000};

// Each pass is a function of its own, so that callgrind reports its
// instructions apart (callgrind_annotate --inclusive=yes).
__attribute__((noinline)) uint64_t IncrementPass(std::vector<SlotCounter>& counters, bool bitMask, long rounds) {
    for (long r = 0; r < rounds; ++r) {
        for (SlotCounter& c : counters) {
            if (bitMask) c.Reset();  // a bit mask counts each slot once
            for (uint32_t s = 0; s < 31; ++s) c.Increment(s);
        }
    }
    return static_cast<uint64_t>(rounds) * counters.size() * 31;
}

__attribute__((noinline)) uint64_t GetPass(const std::vector<SlotCounter>& counters, long rounds) {
    uint32_t sum = 0;
    for (long r = 0; r < rounds; ++r)
        for (const SlotCounter& c : counters)
            for (uint32_t s = 0; s < 32; ++s) sum += c.Get(s);
    gSink = sum;
    return static_cast<uint64_t>(rounds) * counters.size() * 32;
}

__attribute__((noinline)) uint64_t RandomRowPass(std::vector<SlotCounter>& counters, uint64_t operations) {
    uint32_t x = 12345;
    for (uint64_t i = 0; i < operations; ++i) {
        x = x * 1664525u + 1013904223u;
        counters[(x >> 8) % counters.size()].Increment(x & 31);
    }
    return operations;
}

__attribute__((noinline)) uint64_t WideningPass(uint64_t counters) {
    uint32_t total = 0;
    for (uint64_t i = 0; i < counters; ++i) {
        SlotCounter c;
        for (uint32_t k = 0; k < 70000; ++k) c.Increment(0);
        total += c.Total();
    }
    gSink = total;
    return counters * 70000;
}

// The rows that leave a table's cache into its Others row: each row is
// counted (one slot once, two slots once each, or one slot twice, which
// makes it 8 bits wide), merged into a 16-bit Others counter and reset for
// its next use. The Others counter stays 16 bits for up to 250 rounds.
__attribute__((noinline)) uint64_t LeavePass(std::vector<SlotCounter>& rows, SlotCounter& others, long rounds,
                                             int kind) {
    for (long r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < rows.size(); ++i) {
            SlotCounter& row = rows[i];
            const uint32_t slot = static_cast<uint32_t>(i + static_cast<size_t>(r)) & 31;
            row.Increment(slot);
            if (kind == 1) row.Increment((slot + 7) & 31);
            if (kind == 2) row.Increment(slot);
            others.Merge(row);
            row.Reset();
        }
    }
    gSink = others.Total();
    return static_cast<uint64_t>(rounds) * rows.size();
}

}  // namespace

int main(int argc, char** argv) {
    long rounds = argc > 1 ? std::atol(argv[1]) : 200;
    if (rounds < 1 || rounds > 250) {
        std::fprintf(stderr, "usage: bench_slotcounter [ROUNDS (1-250)]\n");
        return 1;
    }
    constexpr size_t kHot = 4096;
    std::printf("slot counters: %zu counters of 32 slots, %ld rounds\n", kHot, rounds);
    char what[64];
    for (int w = 0; w < 4; ++w) {
        std::vector<SlotCounter> counters(kHot);
        for (SlotCounter& c : counters) c.Set(31, kWidthValues[w]);
        uint64_t allocations = AllocationCount();
        auto start = std::chrono::steady_clock::now();
        uint64_t operations = IncrementPass(counters, w == 0, rounds);
        std::snprintf(what, sizeof what, "increment, steady %s", kWidthNames[w]);
        Report(what, operations, SecondsSince(start), AllocationCount() - allocations);

        allocations = AllocationCount();
        start = std::chrono::steady_clock::now();
        operations = GetPass(counters, rounds);
        std::snprintf(what, sizeof what, "get, %s", kWidthNames[w]);
        Report(what, operations, SecondsSince(start), AllocationCount() - allocations);
    }

    std::vector<SlotCounter> rows(100000);
    for (SlotCounter& c : rows) c.Set(0, 300);  // 16 bits: room for every count below
    uint64_t allocations = AllocationCount();
    auto start = std::chrono::steady_clock::now();
    uint64_t operations = RandomRowPass(rows, static_cast<uint64_t>(rounds) * 100000);
    Report("increment, random row of 100,000 (16 bits)", operations, SecondsSince(start), AllocationCount() - allocations);

    const char* const kLeaving[] = {"one bit", "two bits", "8 bits"};
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<SlotCounter> leaving(kHot);
        if (kind == 2)
            for (SlotCounter& c : leaving) {
                c.Set(0, 2);  // 8 bits from the start: no widening in the pass
                c.Reset();
            }
        SlotCounter others;
        others.Set(31, 300);
        allocations = AllocationCount();
        start = std::chrono::steady_clock::now();
        operations = LeavePass(leaving, others, rounds, kind);
        std::snprintf(what, sizeof what, "merge into 16-bit Others and reset, %s", kLeaving[kind]);
        Report(what, operations, SecondsSince(start), AllocationCount() - allocations);
    }

    uint64_t counters = static_cast<uint64_t>(rounds) * 10;
    allocations = AllocationCount();
    start = std::chrono::steady_clock::now();
    operations = WideningPass(counters);
    Report("increment, new counter widened to 32 bits", operations, SecondsSince(start), AllocationCount() - allocations);
    std::printf("  (%" PRIu64 " counters, 3 widenings each)\n", counters);
    return 0;
}
