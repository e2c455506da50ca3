// bench_periodfile: one day's tables written to a period file and read
// back.
//
//   bench_periodfile [LINES] [FOLDER]
//
// The tables hold what a day of the benchmark log (LINES lines, default
// 86,400: one a second) leaves in them: every client address a row of
// TopVisitors and a visitor with its key lists, the referrers, pages,
// agents, hours and status codes in their tables, a path table with steps
// and a few visitors carried into the next day. Then the period file is
// written (laid out, written to a temporary file, flushed and renamed) and
// read back (one read of the whole file, every row rebuilt). Reports the
// time of each and per row; under callgrind divide the instructions of
// WritePass and ReadPass by the rows.
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/PeriodFile.h"

using namespace zan;

namespace {

constexpr uint32_t kDayStart = 1431820800;  // 2015-05-17 00:00:00 UTC, the day of the benchmark log

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uint32_t Count(SummaryTable& table, const char* name, uint32_t slot) {
    uint32_t row = SummaryTable_FindOrAddName(&table, name);
    if (!row) std::abort();
    NameTableItem_CountHitAndVisit(table.items[row - 1], slot, true);
    return row;
}

// The tables of a day of `lines` lines of the benchmark log.
uint64_t FillDay(long lines, TemplateTables* block, SummaryTable* carry) {
    if (!TemplateTables_AllocTables(block)) std::abort();
    static const char* kPaths[] = {"/index.html", "/images/logo.png", "/search?q=widgets&page=2",
                                   "/products/item%2042.html", "/css/site.css", "/blog/2015/05/17/post"};
    static const char* kAgents[] = {"Chrome/120.0", "Firefox/115.0", "curl/7.88.1", "Googlebot/2.1"};
    static const int kStatus[] = {200, 200, 200, 304, 404, 301, 200, 206};
    SummaryTable& visitors = *block->visitorTable;
    SummaryTable_Init(nullptr, &visitors, false);
    SummaryTable_Init(nullptr, carry, false);
    char text[128];
    for (long i = 0; i < lines; ++i) {
        uint32_t time = kDayStart + static_cast<uint32_t>(i % 86400);
        uint32_t slot = static_cast<uint32_t>(i % 86400) / 3600;
        std::snprintf(text, sizeof text, "10.%ld.%ld.%ld", (i >> 16) & 255, (i >> 8) & 255, i & 255);
        Count(block->tables[TopVisitors], text, slot);
        uint32_t flags = 0;
        uint32_t v = SummaryTable_Insert(i % 500 == 0 ? carry : &visitors, text, nullptr, time, true, &flags);
        if (!v) std::abort();
        NameTableItem* visitor = (i % 500 == 0 ? carry : &visitors)->items[v - 1];
        NameTableItem_AddUniqueKey(visitor, kKeysDocuments, static_cast<int32_t>(i % 6));
        NameTableItem_AddUniqueKey(visitor, kKeysPathSteps, static_cast<int32_t>(i % 6) + 1);
        Count(block->tables[TopDocuments], kPaths[i % 6], slot);
        Count(block->tables[TopBrowsers], kAgents[i % 4], slot);
        std::snprintf(text, sizeof text, "http://www.example.com/page%ld.html", i % 97);
        Count(block->tables[TopReferers], text, slot);
        std::snprintf(text, sizeof text, "%02u:00-%02u:59", slot, slot);
        Count(block->tables[TopHours], text, slot);
        if (kStatus[i % 8] == 404) Count(block->tables[Top404Errors], kPaths[i % 6], slot);
        block->hitsBySlot[slot] += 1;
        block->bytesBySlot[slot] += static_cast<double>((i * 7919) % 200000);
    }
    // Paths: each entry page with the pages that follow it.
    for (const char* page : kPaths) {
        uint32_t row = Count(block->tables[TopPaths], page, 0);
        for (const char* next : kPaths) SubEntry_FindOrAdd(block->tables[TopPaths].items[row - 1], next);
    }
    uint64_t rows = visitors.items.size() + carry->items.size();
    for (uint32_t n = 0; n < kReportTableCount; ++n) rows += block->tables[n].items.size();
    return rows;
}

__attribute__((noinline)) int WritePass(const FleetbasePeriodEntry& entry, const std::string& path,
                                        PeriodTables& tables) {
    return WriteFleetbasePeriodFile(entry, path, tables);
}

__attribute__((noinline)) int ReadPass(const FleetbasePeriodEntry& entry, const std::string& path,
                                       PeriodTables& tables) {
    return ReadFleetbasePeriodFile(entry, path, tables, 1, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    long lines = argc > 1 ? std::atol(argv[1]) : 86400;
    std::string folder = argc > 2 ? argv[2] : "/tmp";
    if (lines <= 0) return 2;
    FleetbasePeriodEntry entry = NewPeriodEntry(kDayStart);
    entry.LastAnalysed = entry.End + 1;
    std::string path = folder + "/" + PeriodFileName(kDayStart);

    TemplateTables block;
    SummaryTable* carry = SummaryTable_NewArray(1);
    auto start = std::chrono::steady_clock::now();
    uint64_t rows = FillDay(lines, &block, carry);
    double fill = SecondsSince(start);
    PeriodTables tables{&block, carry, {}, {}, {}, {}};

    start = std::chrono::steady_clock::now();
    if (WritePass(entry, path, tables) != kPeriodWritten) return 1;
    double write = SecondsSince(start);
    TemplateTables_Reset(&block);
    if (!TemplateTables_AllocTables(&block)) return 1;
    start = std::chrono::steady_clock::now();
    if (ReadPass(entry, path, tables) != kPeriodRead) return 1;
    double read = SecondsSince(start);

    FILE* file = std::fopen(path.c_str(), "rb");
    long size = 0;
    if (file) {
        std::fseek(file, 0, SEEK_END);
        size = std::ftell(file);
        std::fclose(file);
    }
    std::printf("%ld lines, %" PRIu64 " rows, period file %ld bytes\n", lines, rows, size);
    std::printf("filling the tables (reference)  %8.1f ms\n", fill * 1e3);
    std::printf("write                           %8.1f ms  %6.0f ns/row\n", write * 1e3, write * 1e9 / rows);
    std::printf("read                            %8.1f ms  %6.0f ns/row\n", read * 1e3, read * 1e9 / rows);
    TemplateTables_FreeTables(&block, carry, false);
    SummaryTable_DeleteArray(carry);
    ::unlink(path.c_str());
    ::unlink(CompanionFilePath(path).c_str());
    return 0;
}
