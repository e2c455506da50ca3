// Damaged stored forms, by mutation: images of report tables (with rows,
// names, sub-entries, key lists, the sort index), of the TemplateTables
// record and of slot counters are mutated at random and read back. A reader
// answers "bad" or a consistent table, never reads past the image, never
// crashes, leaks or leaves a half-built table (the sanitizer build checks).
// QV_FUZZ_SCALE and QV_FUZZ_SEED as in tests/support/Mutator.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/NameTableItem.h"
#include "analysis/SlotCounter.h"
#include "webanalysis/StoredTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "foundation/ByteCoding.h"
#include "tests/support/Mutator.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace damaged_stored_tables_test {

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

uint32_t Hit(SummaryTable& table, const char* name, uint32_t time) {
    uint32_t found =
        SummaryTable_FindOrAdd(kTableModeRows, nullptr, nullptr, &table, name, nullptr, time, 1800, 0, 3);
    if (found) NameTableItem_CountHitAndVisit(table.items[found - 1], time / 3600 % 32, true);
    return found;
}

// An image (4 bytes first, so that no reference is 0) holding a page table
// and a visitor table with key lists; the two header references follow it
// as its last 8 bytes.
std::string TablesImage() {
    SummaryTable pages;
    uint32_t time = 1000;
    for (const char* name : {"/a", "/b", "/c", "/d", "/a", "/e", "/b"}) Hit(pages, name, time += 700);
    SummaryTable visitors;
    SummaryTable_Init(nullptr, &visitors, false);
    uint32_t flags = 0;
    for (const char* name : {"10.0.0.1", "10.0.0.2"}) SummaryTable_Insert(&visitors, name, nullptr, 1000, true, &flags);
    NameTableItem_AddUniqueKey(visitors.items[0], 0, 5);
    NameTableItem_AddUniqueKey(visitors.items[0], 3, 7);
    NameTableItem_AddUniqueKey(visitors.items[1], 11, 0x12345678);
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    out.PutU32(0);
    uint32_t headers[2] = {0, 0};
    EXPECT_TRUE(WriteStoredTable(out, 0, pages, 0, &headers[0]));
    EXPECT_TRUE(WriteStoredTable(out, 0, visitors, kVisitorTableNumber, &headers[1]));
    out.PutU32(headers[0]);
    out.PutU32(headers[1]);
    return AsText(bytes);
}

std::string TemplateImage() {
    TemplateTables block;
    TemplateTables_Reset(&block);
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    WriteStoredTemplateTables(out, block, 0x40, 0x80);
    return AsText(bytes);
}

// Counters of each width one after another.
std::string CountersImage() {
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    for (uint32_t top : {1u, 200u, 60000u, 4000000000u}) {
        SlotCounter counter;
        for (uint32_t slot = 0; slot < 32; slot += 3) counter.Set(slot, top - slot);
        counter.Write(out);
    }
    return AsText(bytes);
}

uint32_t LastWord(const std::string& image, size_t fromEnd) {
    if (image.size() < fromEnd) return 0;
    return DecodeFixed32(reinterpret_cast<const uint8_t*>(image.data()) + image.size() - fromEnd);
}

TEST(DamagedStoredForms, ReadAsBadOrWhole) {
    const std::vector<std::string> corpus = {TablesImage(), TemplateImage(), CountersImage()};
    qvtest::Mutator mutator(qvtest::FuzzSeed() * 7919 + 1, {});
    const uint64_t iterations = 400 * qvtest::FuzzScale();
    for (uint64_t i = 0; i < iterations; ++i) {
        const std::string& seed = corpus[mutator.Below(corpus.size())];
        std::string image = mutator.Mutate(seed, corpus[mutator.Below(corpus.size())]);
        SCOPED_TRACE("iteration " + std::to_string(i) + ", seed " + std::to_string(qvtest::FuzzSeed()));
        const ByteReader reader(image.data(), image.size());

        // Every way in: the tables at their references, and at any offset.
        uint32_t refs[3] = {LastWord(image, 8), LastWord(image, 4),
                            static_cast<uint32_t>(mutator.Below(image.size() + 8))};
        for (uint32_t ref : refs) {
            for (uint32_t number : {0u, kVisitorTableNumber}) {
                SummaryTable table;
                if (!ReadStoredTable(reader, ref, number, &table)) {
                    EXPECT_TRUE(table.items.empty());
                    EXPECT_EQ(0u, table.count);
                } else {
                    EXPECT_LE(table.count + table.freeCount, table.items.size());
                }
            }
        }
        if (SummaryTable* tables = SummaryTable_NewArrayFromStored(reader, refs, 2, 54)) {
            SummaryTable_FreeStoredItems(tables, 54);
            SummaryTable_DeleteArray(tables);
        }

        ByteReader templateReader(image.data(), image.size());
        TemplateTables block;
        uint32_t tablesRef = 0, visitorRef = 0;
        ReadStoredTemplateTables(templateReader, &block, &tablesRef, &visitorRef);

        ByteReader counters(image.data(), image.size());
        for (int n = 0; n < 64; ++n) {
            SlotCounter counter;
            if (counter.Read(counters) == 0) break;
        }
    }
}

}  // namespace damaged_stored_tables_test
}  // namespace
ZAN_NAMESPACE_END
