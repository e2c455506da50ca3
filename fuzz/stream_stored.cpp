// The streaming-media engine's stored forms: the selector byte picks the
// reader (0 a period file of the results database). A period that reads is
// written again and read back, and the second writing gives the bytes of
// the first.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "fuzz/FuzzEngine.h"
#include "resultsdb/FleetbasePeriod.h"
#include "resultsdb/PeriodStorage.h"
#include "streamresults/StreamPeriodFile.h"
#include "zanthor/ConfigCache.h"

namespace {

using namespace zan;
namespace fs = std::filesystem;

constexpr uint32_t kDay = 945907200;  // 1999-12-23

// Starts from an empty folder each time, so that a period left by an earlier input cannot be read
// in place of this one.
std::string Folder(const char* name) {
    std::string folder = qvfuzz::FuzzEngine::Inputs() + name + "/";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder;
}

struct ContextDeleter {
    // Contexts are released with AnalysisContext_Free and not with delete, so ContextPtr must be
    // used wherever one is owned.
    void operator()(AnalysisContext* context) const { AnalysisContext_Free(context); }
};
using ContextPtr = std::unique_ptr<AnalysisContext, ContextDeleter>;

// The tables are allocated here because both the reader and the writer work on them through the
// context. The answer can be null, and callers test for it.
ContextPtr NewContext() {
    ContextPtr context(AnalysisContext_New());
    if (context) TemplateTables_AllocTables(&context->templateTables);
    return context;
}

// The input goes into one context, is written as the next day's file, and that file goes through a
// second context and is written again. The two writings are compared, not the input with the
// first.
void PeriodFile(std::string_view input) {
    const std::string folder = Folder("daily");
    const std::string path = folder + PeriodFileName(kDay);
    qvfuzz::WriteFile(path, input);
    ContextPtr first = NewContext();
    if (!first || ReadFleetbasePeriodFile(nullptr, path, first.get()) != kPeriodRead) return;
    const std::string again = folder + PeriodFileName(kDay + 86400);
    // Until here a failure only rejects the input. From here on the file is the engine's own work,
    // so failing to read or write it is an error.
    if (WriteFleetbasePeriodFile(nullptr, again, first.get()) != kStreamPeriodWritten) return;
    // Taken before the second writing, which replaces the same file.
    const std::string written = qvfuzz::ReadFile(again);

    // A new context, so that no row of the first read can hide something the file has lost.
    ContextPtr second = NewContext();
    QV_FUZZ_CHECK(second && ReadFleetbasePeriodFile(nullptr, again, second.get()) == kPeriodRead,
                  "a written period does not read");
    QV_FUZZ_CHECK(WriteFleetbasePeriodFile(nullptr, again, second.get()) == kStreamPeriodWritten,
                  "a period read back cannot be written");
    const std::string rewritten = qvfuzz::ReadFile(again);
    QV_FUZZ_CHECK(rewritten == written,
                  "a period written, read and written again changed: " + qvfuzz::FirstDifference(written, rewritten));
}

// A row of name in table (the visitor table for StreamTable::kVisitors).
NameTableItem* AddRow(AnalysisContext* context, uint32_t table, const char* name) {
    // The visitor table is a pointer of its own and not an element of tables, so its number must
    // not be used as an index.
    SummaryTable* t = table == StreamTable::kVisitors ? context->templateTables.visitorTable
                                                      : &context->templateTables.tables[table];
    uint32_t row = SummaryTable_FindOrAddName(t, name);
    // Row numbers count from 1 and 0 means that no row could be had: row 1 is items[0].
    return row ? t->items[row - 1] : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TheEngine();
    // There is one reader, so the selector byte is taken off the input but its value is not looked
    // at.
    qvfuzz::Selected in = qvfuzz::Select(data, size, 1);
    PeriodFile(in.rest);
    ConfigCache_CloseAll();
    qvfuzz::CheckFence();
    return 0;
}

// Periods as the system writes them, for the seed corpus: one with no rows,
// and one with rows of each kind of sub-list and an open visitor.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!qvfuzz::WritingSeeds()) return 0;
    qvfuzz::TheEngine();
    const std::string folder = Folder("seed-period");
    const std::string path = folder + PeriodFileName(kDay);
    {
        ContextPtr empty = NewContext();
        // Both seeds use the same path. This one's bytes are read before the day period below
        // overwrites the file.
        if (empty && WriteFleetbasePeriodFile(nullptr, path, empty.get()) == kStreamPeriodWritten)
            qvfuzz::WriteSeed("empty-period", 0, qvfuzz::ReadFile(path));
    }
    ContextPtr day = NewContext();
    if (!day) return 0;
    TemplateTables& block = day->templateTables;
    block.dayStart = kDay;
    block.dayHits = 3;
    block.dayVisits = 1;
    NameTableItem* page = AddRow(day.get(), StreamTable::TopDocuments, "/news/evening.asf");
    NameTableItem* country = AddRow(day.get(), StreamTable::TopCountries, "Unknown");
    NameTableItem* bandwidth = AddRow(day.get(), StreamTable::TopBandwidth, "");
    NameTableItem* engine = AddRow(day.get(), StreamTable::TopSearchEngines, "search.example");
    NameTableItem* packets = AddRow(day.get(), StreamTable::TopServerPackets, "10.0.0.9");
    NameTableItem* visitor = AddRow(day.get(), StreamTable::kVisitors, "10.0.0.1");
    // The rows are filled only if all six exist; otherwise this seed is left out and the empty one
    // stays.
    if (!page || !country || !bandwidth || !engine || !packets || !visitor) return 0;
    // Slot 3 is used for the hit, the visit and the bytes, and the visitor's times below fall in
    // the same hour: 3 * 3600 seconds after the day's start.
    NameTableItem_CountSlotHit(page, 3);
    NameTableItem_CountSlotVisit(page, 3);
    NameTableItem_CountPerServer(country, 0, nullptr);
    // The row may have no byte counts, in which case this part is skipped.
    if (double* bytes = NameTableItem_SlotBytes(bandwidth)) bytes[3] = 4096;
    SearchDetail_FindOrAdd(engine, "media");
    NameTableItem_AddTextCount(packets, "200", 2);
    // One minute after the visitor's last page, so the two times differ in the file and a mix-up
    // of the fields would show.
    visitor->lastUse = kDay + 3 * 3600 + 60;
    visitor->visitCounted = 1;
    visitor->lastPageTime = kDay + 3 * 3600;
    NameTableItem_SetText(visitor, kVisitLastPage, "/news/evening.asf");
    // Both kinds of key list get the key 0, so each is written with one element and not empty.
    NameTableItem_AddUniqueKey(visitor, kKeysDocuments, 0);
    NameTableItem_AddUniqueKey(visitor, kKeysPathSteps, 0);
    if (WriteFleetbasePeriodFile(nullptr, path, day.get()) == kStreamPeriodWritten)
        qvfuzz::WriteSeed("day-period", 0, qvfuzz::ReadFile(path));
    return 0;
}
