// bench_sort: putting report tables into report order at the end of a run.
//
//   bench_sort [ROWS]
//
// A table of ROWS rows (default 100,000) whose hits follow a Zipf-like skew
// (a few rows get most hits, most rows tie at 1 or 2), sorted as the end of a
// run sorts it: the front 10 and 200 rows by the selection, 201 rows by a
// full sort, and the 10 least requested rows to the back. Each case starts
// from the same unsorted table. Reports milliseconds per table and
// nanoseconds per row; under callgrind, divide the instructions of
// SortTopRows by the rows.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "analysis/NameTableItem.h"
#include "analysis/SummaryTable.h"
#include "webanalysis/TableSorting.h"

using namespace zan;

namespace {

void Fill(SummaryTable* table, const std::vector<uint32_t>& hits) {
    for (size_t i = 0; i < hits.size(); ++i) {
        std::string name = "/page" + std::to_string(i) + ".html";
        uint32_t row = SummaryTable_FindOrAddName(table, name.c_str());
        if (row) table->items[row - 1]->hits = hits[i];
    }
}

template <class Sort>
void Measure(const char* what, const std::vector<uint32_t>& hits, Sort sort) {
    SummaryTable table;
    Fill(&table, hits);
    auto start = std::chrono::steady_clock::now();
    sort(&table);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-36s %9zu rows  %8.2f ms  %6.2f ns/row  first %" PRIu32 "\n", what, hits.size(), seconds * 1e3,
                seconds * 1e9 / hits.size(), table.items[0]->hits);
}

}  // namespace

int main(int argc, char** argv) {
    size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    std::mt19937_64 random(42);
    std::vector<uint32_t> hits(rows);
    for (size_t i = 0; i < rows; ++i) {
        double u = std::uniform_real_distribution<double>(0, 1)(random);
        hits[i] = static_cast<uint32_t>(1.0 / (u * u + 1.0 / 50000.0));  // heavy tail, most rows 1
    }
    Measure("keep 10 (selection)", hits, [](SummaryTable* t) { SortTable(t, kSortByHits, 10); });
    Measure("keep 200 (selection)", hits, [](SummaryTable* t) { SortTable(t, kSortByHits, 200); });
    Measure("keep 201 (full sort)", hits, [](SummaryTable* t) { SortTable(t, kSortByHits, 201); });
    Measure("bottom 10", hits, [](SummaryTable* t) { SortTableBottom(t, kSortByHits, 10); });
    return 0;
}
