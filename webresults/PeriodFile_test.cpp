/*
 * Checks the stored form of one day's analysis tables by writing days, reading them back and
 * changing raw bytes in between. The usual path fills a Tables object, writes it and reads the
 * file into a second one, since writing empties the first. Raw offsets are followed from the word
 * at 0, which leads to the record; the record's words at 1832 and 1836 lead to the table headers
 * and the visitor table's header. A companion file beside the period holds the realtime visitors,
 * and the tests expect it to be replaced, kept or removed in step with the period.
 */
#include "webresults/PeriodFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/StoredTables.h"
#include "webanalysis/TableTestSupport.h"
#include "webresults/StoredDayFixture.h"
#include "resultsdb/FleetbaseTestFixture.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace period_file_test {

using namespace storedday;

uint32_t U32(const std::string& bytes, size_t at) {
    return DecodeFixed32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}
void SetU32(std::string& bytes, size_t at, uint32_t value) {
    EncodeFixed32(reinterpret_cast<uint8_t*>(bytes.data()) + at, value);
}

// A lastAnalysed of 0 marks a period without data, for which no companion is written, so tests
// that want one need a time inside the day.
FleetbasePeriodEntry Entry(uint32_t start, uint32_t lastAnalysed) {
    FleetbasePeriodEntry entry = NewPeriodEntry(start);
    entry.LastAnalysed = lastAnalysed;
    return entry;
}

class PeriodFileTest : public FleetbaseTest {
protected:
    void SetUp() override {
        FleetbaseTest::SetUp();
        // The base SetUp runs first. The string file is then read and written back with one more
        // entry, whose text the failed write test expects in its message.
        qvtest::WriteFile(stringFile(), qvtest::ReadFile(stringFile()) + "5675=Error writing the results database.\n");
        folder = dir / "daily/";
        std::filesystem::create_directories(folder);
        path = folder + PeriodFileName(kDay);
        entry = Entry(kDay, kDay + 86399);
    }
    // The writer takes the tables out of t, so a test that needs the same content again must fill
    // another Tables.
    int Write(Tables& t) {
        PeriodTables period = t.period();
        return WriteFleetbasePeriodFile(entry, path, period);
    }
    // The mode picks the companion read along with the period: 1 takes that of the entry's own
    // day, 0 that of the next day. info may be null when a test does not ask what was read or
    // passed over.
    int Read(Tables& t, int mode = 1, PeriodReadInfo* info = nullptr) {
        PeriodTables period = t.period();
        return ReadFleetbasePeriodFile(entry, path, period, mode, info);
    }
    std::string companion(uint32_t start) const { return folder + CompanionFilePath(PeriodFileName(start)); }
    // Lists the files whose name begins with ".~". It must be empty after a write, good or failed,
    // or the write left a working file behind.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(folder)) {
            std::string name = item.path().filename().string();
            if (name.rfind(".~", 0) == 0) names.push_back(name);
        }
        return names;
    }

    std::string folder, path;
    FleetbasePeriodEntry entry;
};

// Full round trip: what is written must come back equal, and writing the tables just read must
// give the same bytes. The second half catches state that looks right after reading but would be
// stored differently.
TEST_F(PeriodFileTest, ADayOfEveryKindOfTableReadsBackEqual) {
    Tables day;
    FillDay(day);
    ASSERT_EQ(kPeriodWritten, Write(day));
    EXPECT_EQ(nullptr, day.block.tables) << "the writer consumes the tables";
    EXPECT_TRUE(day.carry->items.empty());
    EXPECT_TRUE(Leftovers().empty());

    std::string bytes = qvtest::ReadFile(path);
    uint32_t record = U32(bytes, 0);
    EXPECT_EQ(bytes.size(), record + kTemplateTablesSize) << "the record ends the file without optional blocks";
    EXPECT_EQ(0u, U32(bytes, 4));
    EXPECT_EQ(0u, U32(bytes, 8));
    EXPECT_EQ(1296u, U32(bytes, 512));
    // Word 1828 of the record is the table count, 1832 the offset of the 54 headers of 60 bytes,
    // 1836 that of the visitor table's header. Visitor rows may lie between the two, hence the
    // inequality, while the visitor header ends exactly where the record starts.
    EXPECT_EQ(54u, U32(bytes, record + 1828));
    EXPECT_LE(U32(bytes, record + 1832) + 54 * 60, U32(bytes, record + 1836)) << "the visitor table's block between";
    EXPECT_EQ(record, U32(bytes, record + 1836) + 60);

    Tables back, expected;
    FillDay(expected);
    PeriodReadInfo info;
    ASSERT_EQ(kPeriodRead, Read(back, 1, &info));
    EXPECT_EQ(1296u, info.storedVersion);
    EXPECT_TRUE(info.companionRead);
    for (uint32_t n = 0; n < kReportTableCount; ++n) {
        SCOPED_TRACE(testing::Message() << "table " << n);
        ExpectSameTable(expected.table(n), back.table(n));
    }
    {
        SCOPED_TRACE("visitor table");
        ExpectSameTable(expected.visitors(), back.visitors());
    }
    EXPECT_EQ(0, std::memcmp(expected.block.dayText, back.block.dayText, kDayTextSize));
    EXPECT_EQ(120u, back.block.dayHits);
    EXPECT_EQ(28u, back.block.hitsBySlot[23]);
    EXPECT_EQ(1000.5 * 23, back.block.bytesBySlot[23]);
    EXPECT_EQ(7u, back.block.status404Count);
    EXPECT_EQ(54u, back.block.tableCount);

    // The realtime visitor table: both visitors, the closed one live again.
    const SummaryTable& carry = *back.carry;
    ASSERT_EQ(2u, carry.items.size());
    EXPECT_EQ(2u, carry.count);
    EXPECT_EQ(0u, carry.freeCount);
    for (const NameTableItem* row : carry.items) EXPECT_EQ(0, row->isFree) << row->name;
    EXPECT_STREQ("10.0.0.9", carry.items[0]->name);
    EXPECT_STREQ("10.0.0.8", carry.items[1]->name);
    ASSERT_NE(nullptr, carry.items[0]->keyLists());
    EXPECT_EQ(12, carry.items[0]->keyLists()[kKeysDocuments].keys[0]);

    // Read back tables go on counting: written again they give the same file.
    ASSERT_EQ(kPeriodWritten, Write(back));
    std::string again = qvtest::ReadFile(path);
    EXPECT_EQ(bytes.size(), again.size());
    auto differ = std::mismatch(bytes.begin(), bytes.end(), again.begin(), again.end());
    EXPECT_TRUE(bytes == again) << "first difference at offset " << (differ.first - bytes.begin());
}

// A file laid out by hand from the documented layout: TopDocuments (table
// 7) with one row "/a" of 3 hits, the other tables and the visitor table
// empty.
std::string HandMadePeriod() {
    // Offsets are literals, so a field added or resized here shifts all that follow: the header
    // ends at 516, the name at 519, the row at 867, the index at 871, the table headers at 4111,
    // the visitor header at 4171 and the record at 6011.
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    out.PutU32(4171);  // the record
    out.PutZeros(508);
    out.PutU32(1296);
    // 516: the name, the row, the sort index of TopDocuments.
    out.PutBytes("/a", 3);
    // A row takes 348 bytes and opens with its size and version. The last of the next eight words,
    // at row offset 36, is the hit count 3. The zeros after them make 292 bytes, which puts the
    // name's offset at row offset 40 + 292 = 332.
    out.PutU32(348);
    out.PutU32(1296);
    for (int32_t v : {0, 0, 0, -1, -1, 0, 0, 3}) out.PutI32(v);
    out.PutZeros(128 + 4 + 128 + 4 + 8 + 5 * 4);
    out.PutU32(516);  // name
    out.PutZeros(12);  // no sub-entries, flags 0
    out.PutU32(0);  // 867: the index
    // 871: the 54 table headers.
    for (uint32_t n = 0; n < 54; ++n) {
        bool documents = n == TopDocuments;
        out.PutU32(60);
        out.PutU32(1296);
        out.PutU32(0);
        out.PutU32(documents ? 1 : 0);
        out.PutU32(0);
        for (int i = 0; i < 5; ++i) out.PutI32(-1);
        // Header offset 40 is the capacity, 52 the offset of the row array and 56 that of the sort
        // index. A table without rows has 0 in all three.
        out.PutU32(documents ? 102 : 0);
        out.PutZeros(8);
        out.PutU32(documents ? 519 : 0);
        out.PutU32(documents ? 867 : 0);
    }
    // 4111: the visitor table's header.
    out.PutU32(60);
    out.PutU32(1296);
    out.PutZeros(12);
    for (int i = 0; i < 5; ++i) out.PutI32(-1);
    out.PutZeros(20);
    // 4171: the record.
    out.PutU32(1840);
    out.PutU32(1296);
    out.PutZeros(240 - 8);
    out.PutU32(0xFFFFFFFF);  // the fewest hits of a day
    out.PutZeros(368 - 244);
    out.PutU32(0xFFFFFFFF);  // the fewest visits
    out.PutZeros(1828 - 372);
    out.PutU32(54);
    out.PutU32(871);
    out.PutU32(4111);
    return std::string(bytes.begin(), bytes.end());
}

// Pins the format from both sides: the reader must understand bytes the writer did not make, and
// the writer must make exactly those bytes. A round trip alone would miss an error that both
// share.
TEST_F(PeriodFileTest, AHandMadeFileReadsAndTheWriterMakesItByteForByte) {
    std::string golden = HandMadePeriod();
    ASSERT_EQ(6011u, golden.size());
    EXPECT_EQ(golden, qvtest::ReadFile(qvtest::SourceDir() + "/tests/fixtures/period/38616600.dat"))
        << "the sample period file of the demo and the host tests";
    qvtest::WriteFile(path, golden);
    Tables back;
    ASSERT_EQ(kPeriodRead, Read(back));
    SummaryTable& documents = back.table(TopDocuments);
    ASSERT_EQ(1u, documents.count);
    EXPECT_STREQ("/a", documents.items[0]->name);
    EXPECT_EQ(3u, documents.items[0]->hits);
    EXPECT_EQ(102u, documents.capacity);
    for (uint32_t n = 0; n < kReportTableCount; ++n) {
        if (n != TopDocuments) {
            EXPECT_TRUE(back.table(n).items.empty()) << n;
        }
    }

    Tables made;
    // The lookup answers a one-based position, with 0 left for a name not found, hence the minus
    // one.
    NameTableItem* row = made.table(TopDocuments).items[SummaryTable_FindOrAddName(&made.table(TopDocuments), "/a") - 1];
    row->hits = 3;
    // With the golden file still in place, a write that changed nothing would pass the comparison
    // below.
    std::filesystem::remove(path);
    ASSERT_EQ(kPeriodWritten, Write(made));
    EXPECT_EQ(golden, qvtest::ReadFile(path));
}

TEST_F(PeriodFileTest, AnEmptyContextStillGivesAReadableFile) {
    Tables empty;
    ASSERT_EQ(kPeriodWritten, Write(empty));
    std::string bytes = qvtest::ReadFile(path);
    uint32_t record = U32(bytes, 0);
    // 516 + 3240 + 60 puts the record at 3816: without rows and names the file is just header, 54
    // table headers, visitor header and record.
    EXPECT_EQ(516u + 54 * 60 + 60, record);
    EXPECT_EQ(516u, U32(bytes, record + 1832)) << "the headers are written even for empty tables";
    EXPECT_EQ(516u + 54 * 60, U32(bytes, record + 1836));
    Tables back;
    ASSERT_EQ(kPeriodRead, Read(back));
    for (uint32_t n = 0; n < kReportTableCount; ++n) EXPECT_TRUE(back.table(n).items.empty()) << n;
    EXPECT_TRUE(back.visitors().items.empty());
}

TEST_F(PeriodFileTest, ANamelessRowStaysNamelessInAReportTableAndIsEmptyInAVisitorTable) {
    Tables t;
    NameTableItem* row = t.table(TopReferers).items[SummaryTable_FindOrAddName(&t.table(TopReferers), "x") - 1];
    // The same null name is stored in both kinds of table; it reads back as null from the report
    // table and as an empty string from the visitor table.
    ASSERT_EQ(1, NameTableItem_SetName(row, nullptr));
    SummaryTable_Init(nullptr, &t.visitors(), false);
    uint32_t flags = 0;
    SummaryTable_Insert(&t.visitors(), "v", nullptr, kDay, true, &flags);
    ASSERT_EQ(1, NameTableItem_SetName(t.visitors().items[0], nullptr));
    ASSERT_EQ(kPeriodWritten, Write(t));
    Tables back;
    ASSERT_EQ(kPeriodRead, Read(back));
    EXPECT_EQ(nullptr, back.table(TopReferers).items[0]->name);
    ASSERT_NE(nullptr, back.visitors().items[0]->name);
    EXPECT_STREQ("", back.visitors().items[0]->name);
}

TEST_F(PeriodFileTest, AVisitorRowStoredWithFiveKeyListsReadsBackWithEighteen) {
    Tables t;
    SummaryTable_Init(nullptr, &t.visitors(), false);
    uint32_t flags = 0;
    SummaryTable_Insert(&t.visitors(), "v", nullptr, kDay, true, &flags);
    NameTableItem_AddUniqueKey(t.visitors().items[0], 4, 77);
    ASSERT_EQ(kPeriodWritten, Write(t));
    std::string bytes = qvtest::ReadFile(path);
    // The record's word at 1836 gives the visitor header, whose word at 52 gives the first row;
    // that row's word at 336 counts its key lists. With 5 stored there, the reader has to make the
    // other 13 itself, or code that indexes list 17 would run past the array. List 4 is the last
    // one counted, so its key must survive.
    uint32_t header = U32(bytes, U32(bytes, 0) + 1836);
    uint32_t row = U32(bytes, header + 52);
    ASSERT_EQ(18u, U32(bytes, row + 336));
    SetU32(bytes, row + 336, 5);
    qvtest::WriteFile(path, bytes);
    Tables back;
    ASSERT_EQ(kPeriodRead, Read(back));
    const NameTableItem& v = *back.visitors().items[0];
    ASSERT_EQ(18u, v.subCount);
    EXPECT_EQ(77, v.keyLists()[4].keys[0]);
    EXPECT_EQ(20u, v.keyLists()[17].size);
    EXPECT_EQ(1296u, v.keyLists()[17].version);
    EXPECT_EQ(0u, v.keyLists()[17].count);
}

TEST_F(PeriodFileTest, RowArraysTakeRoomByTheStoredCapacity) {
    struct Case {
        uint32_t rows, storedCapacity, room;
    };
    // The stored capacity is raised when the rows leave too little room. 40 rows keep 102; 99 rows
    // in 100 go to 200 although one slot is still free; 250 rows over a stored 100 go to 300.
    for (const Case& c : {Case{250, 100, 300}, Case{40, 102, 102}, Case{99, 100, 200}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, capacity " << c.storedCapacity);
        Tables t;
        for (uint32_t i = 0; i < c.rows; ++i)
            SummaryTable_FindOrAddName(&t.table(TopDocuments), ("/" + std::to_string(i)).c_str());
        std::filesystem::remove(path);
        ASSERT_EQ(kPeriodWritten, Write(t));
        std::string bytes = qvtest::ReadFile(path);
        uint32_t header = U32(bytes, U32(bytes, 0) + 1832) + TopDocuments * 60;
        SetU32(bytes, header + 40, c.storedCapacity);
        qvtest::WriteFile(path, bytes);
        Tables back;
        ASSERT_EQ(kPeriodRead, Read(back));
        EXPECT_EQ(c.room, back.table(TopDocuments).capacity);
        EXPECT_GE(back.table(TopDocuments).items.capacity(), c.room);
        EXPECT_EQ(c.rows, back.table(TopDocuments).count);
    }
    // A capacity far beyond what growth from the stored rows can reach was
    // never written by a table: the block is damaged, and nothing is
    // allocated for it.
    std::string bytes = qvtest::ReadFile(path);
    // The file is that of the last case, with 99 rows. The address runs from word 0 to the record,
    // from its word at 1832 to the headers, then 7 * 60 + 40 = 460 bytes on to the capacity of
    // TopDocuments.
    SetU32(bytes, U32(bytes, U32(bytes, 0) + 1832) + TopDocuments * 60 + 40, 0x7FFFFFFF);
    qvtest::WriteFile(path, bytes);
    Tables back;
    EXPECT_EQ(kPeriodBad, Read(back));
}

// Each case damages a copy of one good file and checks the answer, the message or its absence, and
// that the context still has the table it had before. The reader therefore has to finish its
// checks before it replaces tables in the context.
TEST_F(PeriodFileTest, DamagedFilesAreRefusedWithoutReadingOutsideThem) {
    Tables day;
    FillDay(day);
    ASSERT_EQ(kPeriodWritten, Write(day));
    const std::string good = qvtest::ReadFile(path);
    const uint32_t record = U32(good, 0);
    const uint32_t headers = U32(good, record + 1832);
    const uint32_t documentsRows = U32(good, headers + TopDocuments * 60 + 52);
    // A null damage means that the file is missing. An empty message demands a silent failure, as
    // for missing and empty files and for bad optional blocks.
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        int result;
        const char* message;  // part of the message shown, "" for none
    };
    const uint32_t end = static_cast<uint32_t>(good.size());
    const Case cases[] = {
        {"size 0", [](std::string& b) { b.clear(); }, kPeriodEmpty, ""},
        {"missing", nullptr, kPeriodCannotOpen, ""},
        {"newer version", [&](std::string& b) { SetU32(b, record + 4, 1297); }, kPeriodBad, "made by a newer version"},
        {"short header", [](std::string& b) { b.resize(100); }, kPeriodBad, "Corrupt Fleetbase database for Dec/23/1999."},
        {"record past the end", [&](std::string& b) { SetU32(b, 0, end - 1000); }, kPeriodBad, "Corrupt"},
        {"record inside the header", [&](std::string& b) { SetU32(b, 0, 12); }, kPeriodBad, "Corrupt"},
        {"record cut short", [](std::string& b) { b.pop_back(); }, kPeriodBad, "Corrupt"},
        {"no table headers", [&](std::string& b) { SetU32(b, record + 1832, 0); }, kPeriodBad, "Corrupt"},
        {"table headers past the end", [&](std::string& b) { SetU32(b, record + 1832, end - 30); }, kPeriodBad,
         "Corrupt"},
        {"more than 54 tables", [&](std::string& b) { SetU32(b, record + 1828, 55); }, kPeriodBad, "Corrupt"},
        {"name past the end", [&](std::string& b) { SetU32(b, documentsRows + 332, end + 8); }, kPeriodBad, "Corrupt"},
        {"name running to the end",
         [&](std::string& b) {
             // The added text has no terminating zero, so a search for one without a limit would
             // run out of the file.
             b.append("abc");
             SetU32(b, documentsRows + 332, end);
         },
         kPeriodBad, "Corrupt"},
        {"row count above its capacity", [&](std::string& b) { SetU32(b, headers + TopDocuments * 60 + 40, 2); }, kPeriodBad, "Corrupt"},
        {"huge row count", [&](std::string& b) { SetU32(b, headers + TopDocuments * 60 + 12, 0x7FFFFFFF); }, kPeriodBad, "Corrupt"},
        {"sub-entries past the end",
         [&](std::string& b) {
             // The values are doubles, so 32 of them need 256 bytes, while the offset set below
             // leaves 8. Rows lie 348 bytes apart, so the last one starts count - 1 rows after the
             // first.
             uint32_t bandwidth = headers + TopBandwidth * 60;  // its last row has the 32 values
             uint32_t last = U32(b, bandwidth + 52) + (U32(b, bandwidth + 12) - 1) * 348;
             ASSERT_EQ(32u, U32(b, last + 336));
             SetU32(b, last + 340, end - 8);
         },
         kPeriodBad, "Corrupt"},
        {"commerce block past the end", [&](std::string& b) { SetU32(b, 4, end + 4); }, kPeriodBad, ""},
        {"commerce block inside the tables", [&](std::string& b) { SetU32(b, 4, 520); }, kPeriodBad, ""},
        {"two-parameter block without its name",
         [&](std::string& b) {
             // The offset is within the file, but the block has 7 of the 18 characters its name
             // needs.
             b.append("2DQuery");
             SetU32(b, 8, end);
         },
         kPeriodBad, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        if (c.damage) {
            c.damage(bytes);
            qvtest::WriteFile(path, bytes);
        } else {
            std::filesystem::remove(path);
        }
        Messages().clear();
        Tables t;
        // The row's address is compared later, not just the count, to show that the table was left
        // alone and not rebuilt with an equal row.
        NameTableItem* mark = t.table(TopVisitors).items[SummaryTable_FindOrAddName(&t.table(TopVisitors), "kept") - 1];
        EXPECT_EQ(c.result, Read(t));
        if (*c.message) {
            ASSERT_EQ(1u, Messages().size());
            EXPECT_NE(std::string::npos, Messages()[0].find(c.message)) << Messages()[0];
            EXPECT_EQ(0u, Messages()[0].find(" Quorvane Error : ")) << Messages()[0];
        } else {
            EXPECT_TRUE(Messages().empty()) << Messages()[0];
        }
        ASSERT_EQ(1u, t.table(TopVisitors).items.size()) << "the context keeps its tables";
        EXPECT_EQ(mark, t.table(TopVisitors).items[0]);
    }
}

// The optional blocks: written by their analysis, passed over when the
// context has none.
TEST_F(PeriodFileTest, StoredBlocksOfAnAnalysisTheContextLacksArePassedOver) {
    const std::string commerce = std::string("ROIv") + "state";
    // The length 19 keeps the zero after the 18 characters as part of the block; a plain literal
    // would drop it.
    const std::string queries = std::string("2DQueryAnalysisSet", 19) + "tables";
    auto saving = [](std::string block) {
        return [block](std::vector<uint8_t>& out) {
            out.insert(out.end(), block.begin(), block.end());
            return true;
        };
    };
    {
        Tables t;
        PeriodTables period = t.period();
        period.commerce.save = saving(commerce);
        period.queryPairs.save = saving(queries);
        ASSERT_EQ(kPeriodWritten, WriteFleetbasePeriodFile(entry, path, period));
    }
    std::string bytes = qvtest::ReadFile(path);
    uint32_t record = U32(bytes, 0);
    // Commerce follows the 1840 bytes of the record, the query block follows the 9 bytes of
    // commerce, and its own 25 bytes end the file.
    EXPECT_EQ(record + 1840, U32(bytes, 4));
    EXPECT_EQ(record + 1840 + commerce.size(), U32(bytes, 8));
    EXPECT_EQ(bytes.size(), U32(bytes, 8) + queries.size());

    // A context without either analysis reads the day.
    Tables plain;
    PeriodReadInfo info;
    ASSERT_EQ(kPeriodRead, Read(plain, 1, &info));
    EXPECT_TRUE(info.commerceSkipped);
    EXPECT_TRUE(info.queryPairsSkipped);
    EXPECT_TRUE(Messages().empty());

    // One with them is given each block, bounded by the next.
    std::string seenCommerce, seenQueries;
    // Copies what the reader hands over, so the test sees where each block was cut: commerce has
    // to stop where the query block starts, not at the end of the file.
    auto loading = [](std::string* seen, bool answer) {
        return [seen, answer](ByteReader block, TemplateTables&) {
            seen->assign(reinterpret_cast<const char*>(block.current()), block.remaining());
            return answer;
        };
    };
    {
        Tables t;
        PeriodTables period = t.period();
        period.commerce.load = loading(&seenCommerce, true);
        period.queryPairs.load = loading(&seenQueries, true);
        ASSERT_EQ(kPeriodRead, ReadFleetbasePeriodFile(entry, path, period, 1, &info));
        EXPECT_EQ(commerce, seenCommerce);
        EXPECT_EQ(queries, seenQueries);
        EXPECT_FALSE(info.commerceSkipped);
    }
    {
        Tables t;
        PeriodTables period = t.period();
        period.queryPairs.load = loading(&seenQueries, false);
        EXPECT_EQ(kPeriodBad, ReadFleetbasePeriodFile(entry, path, period, 1, nullptr));
        EXPECT_TRUE(Messages().empty()) << "a block its analysis rejects fails silently";
    }
    // An analysis with nothing to store leaves its offset 0.
    {
        Tables t;
        PeriodTables period = t.period();
        // Answering false is no failure here: the period is still written, just without the block.
        period.commerce.save = [](std::vector<uint8_t>&) { return false; };
        ASSERT_EQ(kPeriodWritten, WriteFleetbasePeriodFile(entry, path, period));
        EXPECT_EQ(0u, U32(qvtest::ReadFile(path), 4));
    }
}

// Replaces the write call with one that fails as on a full disk, errno included.
bool FailingWrite(int, const void*, size_t) {
    errno = ENOSPC;
    return false;
}

// Period and companion describe the same day, so a failed write must leave both as they were; a
// new one beside an old one would not match.
TEST_F(PeriodFileTest, AFailedWriteLeavesTheFilesOfTheLastGoodOne) {
    Tables first;
    FillDay(first);
    ASSERT_EQ(kPeriodWritten, Write(first));
    const std::string oldPeriod = qvtest::ReadFile(path);
    const std::string oldCompanion = qvtest::ReadFile(companion(kDay));
    ASSERT_FALSE(oldCompanion.empty());

    Tables second;
    FillDay(second);
    second.block.dayHits = 999;
    // Set after the first write, which has to succeed. The changed dayHits makes the second
    // content differ, so a replaced period file would show.
    engine.SetWiring(PeriodFileWrite{&FailingWrite});
    Messages().clear();
    EXPECT_EQ(kPeriodWriteFailed, Write(second));
    ASSERT_EQ(1u, Messages().size());
    EXPECT_NE(std::string::npos, Messages()[0].find("Error writing the results database.")) << Messages()[0];
    EXPECT_EQ(oldPeriod, qvtest::ReadFile(path));
    EXPECT_EQ(oldCompanion, qvtest::ReadFile(companion(kDay)));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PeriodFileTest, ACompanionThatCannotBeMadeFailsThePeriod) {
    Tables first;
    ASSERT_EQ(kPeriodWritten, Write(first));
    const std::string oldPeriod = qvtest::ReadFile(path);
    // The first write had no realtime visitors, so no companion file holds this name and the
    // directory can be made. The second has visitors and needs the file.
    std::filesystem::create_directory(companion(kDay));  // no file can take its place

    Tables second;
    FillDay(second);
    Messages().clear();
    EXPECT_EQ(kPeriodWriteFailed, Write(second));
    ASSERT_EQ(1u, Messages().size());
    EXPECT_NE(std::string::npos, Messages()[0].find(".roi")) << Messages()[0];
    EXPECT_EQ(oldPeriod, qvtest::ReadFile(path));
    EXPECT_TRUE(Leftovers().empty());
}

// A companion left from the earlier write would bring its visitors back at the next read, so
// writing an empty visitor table has to delete it.
TEST_F(PeriodFileTest, AnEmptyRealtimeVisitorTableRemovesTheOldCompanion) {
    Tables withVisitors;
    FillDay(withVisitors);
    ASSERT_EQ(kPeriodWritten, Write(withVisitors));
    ASSERT_TRUE(qvtest::FileExists(companion(kDay)));

    Tables none;
    ASSERT_EQ(kPeriodWritten, Write(none));
    EXPECT_FALSE(qvtest::FileExists(companion(kDay)));
    Tables back;
    // A row added beforehand tells a table left alone from one the read has emptied.
    SummaryTable_FindOrAddName(back.carry, "earlier");
    PeriodReadInfo info;
    ASSERT_EQ(kPeriodRead, Read(back, 1, &info));
    EXPECT_FALSE(info.companionRead);
    EXPECT_EQ(1u, back.carry->items.size()) << "no companion: the table stays as it was";
}

TEST_F(PeriodFileTest, ThePeriodsCompanionByMode) {
    // The day's own companion (for an update) and the next day's (for a
    // report, the visitors carried into the following day).
    Tables day;
    FillDay(day);
    ASSERT_EQ(kPeriodWritten, Write(day));
    // After the rename just the next day has a companion, so mode 1 finds none and mode 0 finds
    // both visitors.
    std::filesystem::rename(companion(kDay), companion(kDay + 86400));
    PeriodReadInfo info;
    {
        Tables back;
        ASSERT_EQ(kPeriodRead, Read(back, 1, &info));
        EXPECT_FALSE(info.companionRead);
    }
    {
        Tables back;
        ASSERT_EQ(kPeriodRead, Read(back, 0, &info));
        EXPECT_TRUE(info.companionRead);
        EXPECT_EQ(2u, back.carry->count);
    }
    // A damaged companion is passed over.
    std::string bytes = qvtest::ReadFile(companion(kDay + 86400));
    // An offset equal to the file's size leaves no byte to point at. The period still answers
    // kPeriodRead, and companionRead alone tells that the visitors are absent.
    SetU32(bytes, 0, static_cast<uint32_t>(bytes.size()));
    qvtest::WriteFile(companion(kDay + 86400), bytes);
    Tables back;
    ASSERT_EQ(kPeriodRead, Read(back, 0, &info));
    EXPECT_FALSE(info.companionRead);
    // A period without data writes and reads none.
    entry = Entry(kDay, 0);
    Tables empty;
    FillDay(empty);
    std::filesystem::remove(companion(kDay + 86400));
    ASSERT_EQ(kPeriodWritten, Write(empty));
    EXPECT_FALSE(qvtest::FileExists(companion(kDay)));
}

TEST_F(PeriodFileTest, OlderPeriodsAreConverted) {
    // Up to 768: the bytes of each slot come from the record.
    {
        Tables t;
        t.block.bytesBySlot[5] = 123.25;
        SummaryTable_FindOrAddName(&t.table(TopBandwidth), "total");
        ASSERT_EQ(kPeriodWritten, Write(t));
        std::string bytes = qvtest::ReadFile(path);
        // Word 4 of the record is the stored version; lowering it makes the reader convert. The
        // row stored as "total" then comes back with an empty name and 32 doubles taken from
        // bytesBySlot, 123.25 in slot 5.
        SetU32(bytes, U32(bytes, 0) + 4, 768);
        qvtest::WriteFile(path, bytes);
        Tables back;
        uint32_t seen = 0;
        PeriodTables period = back.period();
        period.attachPaths = [&seen](TemplateTables&, uint32_t version) {
            seen = version;
            return true;
        };
        ASSERT_EQ(kPeriodRead, ReadFleetbasePeriodFile(entry, path, period, 1, nullptr));
        EXPECT_EQ(768u, seen) << "the paths analysis learns the stored version";
        const NameTableItem& row = *back.table(TopBandwidth).items[0];
        EXPECT_STREQ("", row.name);
        ASSERT_EQ(SubEntryKind::SlotBytes, row.subKind);
        ASSERT_EQ(32u, row.subCount);
        EXPECT_EQ(123.25, static_cast<const double*>(row.subEntries)[5]);
    }
    // Visitors kept in TopUsers move to VisitorTracking, duplicates folded.
    {
        Tables t;
        SummaryTable& users = t.table(TopUsers);
        uint32_t time = kDay;
        // The times run from kDay + 2000 to kDay + 10000, so ann comes twice, 8000 seconds apart,
        // and has two rows to fold. The stored version is not lowered: the move happens for a
        // current file too.
        for (const char* name : {"ann", "bob", "cy", "dee", "ann"}) Hit(users, name, time += 2000);
        ASSERT_GT(users.topCount, 0u);
        SummaryTable_FindOrAddName(&t.table(VisitorTracking), "replaced");
        ASSERT_EQ(kPeriodWritten, Write(t));
        Tables back;
        ASSERT_EQ(kPeriodRead, Read(back));
        EXPECT_TRUE(back.table(TopUsers).items.empty());
        EXPECT_EQ(-1, back.table(TopUsers).cacheHead);
        SummaryTable& tracking = back.table(VisitorTracking);
        EXPECT_EQ(0u, tracking.topCount);
        EXPECT_EQ(-1, tracking.topHead);
        uint32_t flags = 0, hits = 0;
        for (NameTableItem* row : tracking.items) {
            EXPECT_EQ(0, row->isTop);
            EXPECT_STRNE("replaced", row->name ? row->name : "");
            // Folding can leave freed rows among the items. Without them the hits must still add
            // up to 5: 2 for ann and 1 each for bob, cy and dee.
            if (!row->isFree) hits += row->hits;
        }
        EXPECT_EQ(5u, hits);
        uint32_t ann = SummaryTable_Find(&tracking, "ann", nullptr, &flags);
        ASSERT_NE(0u, ann);
        EXPECT_EQ(2u, tracking.items[ann - 1]->hits) << "both rows of ann in one";
    }
}

}  // namespace period_file_test
}  // namespace
ZAN_NAMESPACE_END
