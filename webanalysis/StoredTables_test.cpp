/*
 * Tests that tables written to an image come back unchanged, and that damaged images are refused.
 * Store writes one SummaryTable into a byte vector and keeps the offset of its header;
 * ReadStoredTable rebuilds a table from those bytes, and RoundTrip compares the two. Other tests
 * check single records word by word at fixed offsets, or build older and corrupt records by hand.
 * References in an image are byte offsets from its start, so a test can patch one word in place
 * and read again. Some tests go on using the read-back table, because its links, free rows and
 * name lookup must survive as well as its values.
 */
#include "webanalysis/StoredTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "webanalysis/PathStepCode.h"
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/TableTestSupport.h"
#include "tests/support/TempDir.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN
namespace {

// An image holding one table: 4 bytes (so that no reference is 0), the
// block and its header.
struct Image {
    std::vector<uint8_t> bytes;
    // Offset of the table's header from the start of bytes, filled in by WriteStoredTable.
    uint32_t header = 0;
    // The reader gets the current address and length, so take a new one after bytes has grown or
    // shrunk.
    ByteReader reader() const { return ByteReader(bytes.data(), bytes.size()); }
    uint32_t U32(size_t at) const { return DecodeFixed32(bytes.data() + at); }
    void SetU32(size_t at, uint32_t value) { EncodeFixed32(bytes.data() + at, value); }
    // Offset of a row's record, counting rows from 0. The header word at 52 says where the rows
    // start and a record takes 348 bytes, so row 2 begins 696 bytes after that.
    uint32_t RowAt(uint32_t row) const { return U32(header + 52) + row * kStoredRowSize; }
};

// Writes one table into a fresh image. A failed write marks the test as failed but still returns
// the image, since EXPECT_TRUE does not stop the caller.
Image Store(const SummaryTable& table, uint32_t tableNumber) {
    Image image;
    ByteWriter out(image.bytes);
    out.PutU32(0);
    EXPECT_TRUE(WriteStoredTable(out, 0, table, tableNumber, &image.header));
    return image;
}

// The older form marks a code with bit 0x10000 above a 16-bit number; reading moves the mark to
// 0x8000000 and keeps the low 16 bits, so 0x10005 becomes 0x8000005. A code without the old mark,
// or already in the new form, must pass through unchanged.
TEST(StoredTables, PathStepCodesOfTheOlderForm) {
    EXPECT_EQ(0x8000005u, PathStepCode_FromStored(0x10005));
    EXPECT_EQ(0x800FFFFu, PathStepCode_FromStored(0x1FFFF));
    EXPECT_EQ(7u, PathStepCode_FromStored(7));
    EXPECT_EQ(0x8000003u, PathStepCode_FromStored(0x8000003));
}

// Checks the record first as raw words at fixed offsets and only then by reading it back. The raw
// check is needed because a writer and a reader that share the same wrong offset would still agree
// with each other.
TEST(StoredTables, RowRecordHasItsFieldsAtTheirOffsets) {
    NameTableItem* row = NameTableItem_New("/a.html");
    row->isTop = 1;
    row->prev = 3;
    row->next = -1;
    row->lastUse = 1431856800;
    row->rowNumber = 12;
    row->hits = 70001;
    row->hitSlots.Set(0, 70000);
    // Slots 0 and 31 are the two ends of the array, so a slot array that is shifted or cut short
    // shows up.
    row->hitSlots.Set(31, 1);
    row->visits = 5;
    row->visitSlots.Set(2, 5);
    row->transfers = 9;
    row->bytes = 12345.5;
    row->lastPageIsForm = 1;
    row->lastPageTime = 1431856900;
    row->lastPageRow = -2;
    row->viewSeconds = 100;
    row->viewCount = 4;
    row->subCount = 2;
    row->flags = kRowForwardPathRoot | kRowReversePathRoot;

    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    // 0x1111 and 0x2222 are made-up references for the name and the sub-entries. Nothing lies
    // there; they only have to arrive at offsets 332 and 340.
    WriteStoredRow(out, NameTableItem_ToStored(*row, 0x1111, 0x2222, false, 0));
    ASSERT_EQ(kStoredRowSize, bytes.size());
    // Captures the vector by reference and asks for its data on each call, so it still reads the
    // right bytes after the vector is refilled further down.
    auto at = [&](size_t offset) { return DecodeFixed32(bytes.data() + offset); };
    EXPECT_EQ(348u, at(0));
    EXPECT_EQ(1296u, at(4));
    EXPECT_EQ(1u, at(12));
    EXPECT_EQ(3u, at(20));
    // The link -1 is stored as a word with all bits set.
    EXPECT_EQ(0xFFFFFFFFu, at(24));
    EXPECT_EQ(1431856800u, at(28));
    EXPECT_EQ(12u, at(32));
    EXPECT_EQ(70001u, at(36));
    EXPECT_EQ(70000u, at(40));
    EXPECT_EQ(1u, at(40 + 31 * 4));
    // The 32 hit slots fill offsets 40 to 167, so the visits follow at 168; the visit slots then
    // fill 172 to 299 and the transfers come at 300.
    EXPECT_EQ(5u, at(168));
    EXPECT_EQ(5u, at(172 + 2 * 4));
    EXPECT_EQ(9u, at(300));
    double bytesField;
    // The eight bytes are copied out because a byte buffer may not be read through a pointer to
    // double.
    std::memcpy(&bytesField, bytes.data() + 304, 8);
    EXPECT_EQ(12345.5, bytesField);
    EXPECT_EQ(1u, at(312));
    EXPECT_EQ(0xFFFFFFFEu, at(320));
    EXPECT_EQ(4u, at(328));
    EXPECT_EQ(0x1111u, at(332));
    EXPECT_EQ(2u, at(336));
    EXPECT_EQ(0x2222u, at(340));
    // Both flags share this one word: 0x80 and 0x04 together give 0x84.
    EXPECT_EQ(0x84u, at(344));

    ByteReader in(bytes.data(), bytes.size());
    StoredRow stored;
    ASSERT_TRUE(ReadStoredRow(in, &stored));
    NameTableItem* back = NameTableItem_FromStored(stored, false);
    ASSERT_NE(nullptr, back);
    // The record holds only a reference to the name, so the name is put back by hand before the
    // rows are compared, and the kind of sub-entry with it.
    NameTableItem_SetName(back, "/a.html");
    back->subKind = row->subKind;
    ExpectSameRow(*row, *back);
    EXPECT_EQ(5u, back->visits);
    // The capacity of a row read back is taken to fit its two sub-entries.
    EXPECT_EQ(2, back->subCapacity);

    // In a visitor table the visits word holds the commerce state's reference.
    bytes.clear();
    ByteWriter visitorOut(bytes);
    WriteStoredRow(visitorOut, NameTableItem_ToStored(*row, 0, 0, true, 0x3333));
    // The row's own visits, 5, are not in this word any more.
    EXPECT_EQ(0x3333u, at(168));
    // Only the counts were set and no sub-entries were attached, so the counts go back to 0 before
    // the rows are destroyed.
    row->subCount = 0;
    back->subCount = 0;
    NameTableItem_Destroy(row, 0);
    NameTableItem_Destroy(back, 0);
}

// The fields of a TemplateTables record, each set to a value of its own.
struct TemplateFields {
    TemplateTables block;
    std::map<std::string, std::vector<uint8_t>> bytesOf;  // the field's stored bytes

    TemplateFields() {
        // Scalars and slots count up from here, so the first scalar is 0x01020301 and no two share
        // a value: a pair of swapped fields is noticed. The bytes within a word differ in most
        // positions, so a wrong byte order is noticed too.
        uint32_t next = 0x01020300;
        // Sets the field and keeps its four expected bytes under the field's name, which is the
        // key the documented rows are matched by.
        auto scalar = [&](const char* name, uint32_t& field) {
            field = ++next;
            std::vector<uint8_t> b(4);
            EncodeFixed32(b.data(), field);
            bytesOf[name] = b;
        };
        auto text = [&](const char* name, char* field) {
            std::snprintf(field, kDayTextSize, "%s text", name);
            // The whole field is expected, including the bytes behind the terminating zero, so the
            // writer has to store the unused rest exactly as it stands in the block.
            bytesOf[name] = std::vector<uint8_t>(field, field + kDayTextSize);
        };
        auto slots = [&](const char* name, uint32_t* field) {
            std::vector<uint8_t> b(128);
            // The assignment inside the call numbers the slot and encodes the same number.
            for (int i = 0; i < 32; ++i) EncodeFixed32(b.data() + 4 * i, field[i] = ++next);
            bytesOf[name] = b;
        };
        scalar("dayStart", block.dayStart);
        text("dayText", block.dayText);
        scalar("dayHits", block.dayHits);
        scalar("dayVisits", block.dayVisits);
        scalar("dayCount", block.dayCount);
        scalar("weekdayHits", block.weekdayHits);
        scalar("weekdayVisits", block.weekdayVisits);
        scalar("weekdayCount", block.weekdayCount);
        scalar("weekendHits", block.weekendHits);
        scalar("weekendVisits", block.weekendVisits);
        scalar("weekendCount", block.weekendCount);
        scalar("timedVisits", block.timedVisits);
        scalar("visitSeconds", block.visitSeconds);
        text("label1", block.label1);
        scalar("maxValue1", block.maxValue1);
        text("label2", block.label2);
        scalar("minValue1", block.minValue1);
        text("label3", block.label3);
        scalar("maxValue2", block.maxValue2);
        text("label4", block.label4);
        scalar("minValue2", block.minValue2);
        slots("visitsBySlot", block.visitsBySlot);
        slots("domesticHitsBySlot", block.domesticHitsBySlot);
        slots("foreignHitsBySlot", block.foreignHitsBySlot);
        slots("numericHitsBySlot", block.numericHitsBySlot);
        scalar("pageViews", block.pageViews);
        slots("hitsBySlot", block.hitsBySlot);
        slots("homePageHitsBySlot", block.homePageHitsBySlot);
        slots("cachedHitsBySlot", block.cachedHitsBySlot);
        std::vector<uint8_t> doubles(256);
        for (int i = 0; i < 32; ++i) {
            // Multiples of 1000.25 are exact in a double, from 0 in slot 0 to 31007.75 in slot 31,
            // so they can be compared without a tolerance.
            block.bytesBySlot[i] = 1000.25 * i;
            std::memcpy(doubles.data() + 8 * i, &block.bytesBySlot[i], 8);
        }
        bytesOf["bytesBySlot"] = doubles;
        slots("failedHitsBySlot", block.failedHitsBySlot);
        slots("otherMethodBySlot", block.otherMethodBySlot);
        scalar("formSubmissions", block.formSubmissions);
        scalar("failedFormSubmissions", block.failedFormSubmissions);
        scalar("status500Count", block.status500Count);
        scalar("status501Count", block.status501Count);
        scalar("status502Count", block.status502Count);
        scalar("status503Count", block.status503Count);
        scalar("status400Count", block.status400Count);
        scalar("status401Count", block.status401Count);
        scalar("status402Count", block.status402Count);
        scalar("status403Count", block.status403Count);
        scalar("status404Count", block.status404Count);
        scalar("tableCount", block.tableCount);
        // Records expected bytes without touching the block. The size and version are therefore
        // checked as a new block and the writer produce them, not as values the test has put
        // there.
        auto fixed = [&](const char* name, uint32_t value) {
            std::vector<uint8_t> b(4);
            EncodeFixed32(b.data(), value);
            bytesOf[name] = b;
        };
        fixed("size", 1840);
        fixed("version", 1296);
        fixed("tables", 0xAAAA);        // the references given to the writer
        fixed("visitorTable", 0xBBBB);
    }
};

// The rows of the TemplateTables table of docs/stored-files.md: offset,
// size, field name.
struct DocField {
    size_t offset, size;
    std::string name;
};

// Reads the documented layout so that the document and the writer are held to each other. A row
// such as "| 0 | 4 | size: ..." becomes offset 0, size 4, name "size". If the document cannot be
// opened or the section is not found, the list is empty and the caller's comparison of the field
// counts fails.
std::vector<DocField> DocumentedTemplateTables() {
    std::ifstream in(qvtest::SourceDir() + "/docs/stored-files.md");
    std::string line;
    bool inSection = false;
    std::vector<DocField> fields;
    while (std::getline(in, line)) {
        // The section ends at the next heading of any level.
        if (line.rfind("#", 0) == 0)
            inSection = line.rfind("### ", 0) == 0 && line.find("TemplateTables, 1840 bytes") != std::string::npos;
        // Skips the column titles, recognised by the word "offset", and the ruler under them,
        // which has no blank after its first bar. A field's row must not contain the word "offset"
        // itself, or it would be dropped as well.
        if (!inSection || line.rfind("| ", 0) != 0 || line.find("offset") != std::string::npos) continue;
        std::istringstream cells(line);
        std::string bar, offset, size, name;
        // Reading by blanks takes the first word of the third cell as the name and ignores the
        // description after it. An offset or size that is not a number makes std::stoul throw.
        cells >> bar >> offset >> bar >> size >> bar >> name;
        if (!name.empty() && name.back() == ':') name.pop_back();
        fields.push_back({std::stoul(offset), std::stoul(size), name});
    }
    return fields;
}

// A row keeps its marks in single bits: a stored mark of any non-zero value
// reads back as set, never as clear (a value whose low bit is 0 included).
TEST(StoredTables, NonZeroStoredMarksReadAsSet) {
    // Copied straight into a single bit, 2 and 0x100 would turn into 0; 0x100 would also be lost
    // in a byte. The value -1 has all bits set.
    const int32_t values[] = {1, 2, -1, 0x100};
    for (int32_t value : values) {
        StoredRow stored;
        stored.isTop = stored.isOther = stored.isFree = value;
        stored.lastPageIsForm = static_cast<uint32_t>(value);
        NameTableItem* row = NameTableItem_FromStored(stored, true);
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(1u, row->isTop) << value;
        EXPECT_EQ(1u, row->isOther) << value;
        EXPECT_EQ(1u, row->isFree) << value;
        EXPECT_EQ(1u, row->lastPageIsForm) << value;
        // Writing gives back 1 whatever value was read: a stored 0x100 returns as 1, so marks are
        // made uniform by one pass through a row.
        StoredRow back = NameTableItem_ToStored(*row, 0, 0, true, 0);
        EXPECT_EQ(1, back.isTop);
        EXPECT_EQ(1u, back.lastPageIsForm);
        // The row was made as a visitor row, so it is destroyed under the visitor table's number.
        NameTableItem_Destroy(row, kVisitorTableNumber);
    }
    // A new record has its marks clear. Joining the four marks with "or" gives 0 only if each of
    // them is 0.
    StoredRow clear;
    NameTableItem* row = NameTableItem_FromStored(clear, false);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(0u, row->isTop | row->isOther | row->isFree | row->lastPageIsForm);
    NameTableItem_Destroy(row, 0);
}

// Holds the writer, the document and the reader to the same layout: each documented field must sit
// right behind the one before and hold the bytes that TemplateFields expects there.
TEST(StoredTables, TemplateTablesImageHasItsFieldsAtTheDocumentedOffsets) {
    TemplateFields fields;
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    WriteStoredTemplateTables(out, fields.block, 0xAAAA, 0xBBBB);
    ASSERT_EQ(kTemplateTablesSize, bytes.size());

    std::vector<DocField> documented = DocumentedTemplateTables();
    // Equal counts, together with the lookup of each documented name below, catch a field that is
    // present on one side only.
    ASSERT_EQ(fields.bytesOf.size(), documented.size()) << "every field is documented once";
    size_t expectedOffset = 0;
    for (const DocField& field : documented) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(expectedOffset, field.offset) << "the documented fields follow each other";
        // A field at offset 4 with size 4 makes 8 the only accepted offset for the next one, so
        // gaps and overlaps both fail.
        expectedOffset = field.offset + field.size;
        auto known = fields.bytesOf.find(field.name);
        ASSERT_NE(fields.bytesOf.end(), known);
        // The sizes must agree before the bytes are cut out, because the documented size sets the
        // length of the slice.
        ASSERT_EQ(known->second.size(), field.size);
        EXPECT_EQ(known->second, std::vector<uint8_t>(bytes.begin() + static_cast<long>(field.offset),
                                                      bytes.begin() + static_cast<long>(field.offset + field.size)));
    }
    // The last field has to end exactly at the end of the block, so an undocumented tail is
    // noticed.
    EXPECT_EQ(kTemplateTablesSize, expectedOffset);

    ByteReader in(bytes.data(), bytes.size());
    TemplateTables back;
    uint32_t tables = 0, visitors = 0;
    ASSERT_TRUE(ReadStoredTemplateTables(in, &back, &tables, &visitors));
    EXPECT_EQ(0xAAAAu, tables);
    EXPECT_EQ(0xBBBBu, visitors);
    EXPECT_STREQ("label3 text", back.label3);
    EXPECT_EQ(fields.block.otherMethodBySlot[31], back.otherMethodBySlot[31]);
    EXPECT_EQ(fields.block.bytesBySlot[7], back.bytesBySlot[7]);
    EXPECT_EQ(fields.block.tableCount, back.tableCount);
    // Reading only hands out the two references; the tables themselves are not built from them
    // here.
    EXPECT_EQ(nullptr, back.tables);

    // One byte too few is enough for the block to be refused.
    ByteReader shortBlock(bytes.data(), bytes.size() - 1);
    EXPECT_FALSE(ReadStoredTemplateTables(shortBlock, &back, &tables, &visitors));
    // The first word is the block's own size, and any value other than 1840 must be refused even
    // when all the bytes are there.
    EncodeFixed32(bytes.data(), 1841);
    ByteReader wrongSize(bytes.data(), bytes.size());
    EXPECT_FALSE(ReadStoredTemplateTables(wrongSize, &back, &tables, &visitors));
}

// Starts from a block whose fields were filled with other values, so the zeros and fixed values
// checked after the reset show what TemplateTables_Reset really sets.
TEST(StoredTables, TemplateTablesResetAndAllocation) {
    TemplateFields fields;
    TemplateTables& block = fields.block;
    ASSERT_EQ(1, TemplateTables_AllocTables(&block));
    EXPECT_EQ(54u, block.tableCount);
    ASSERT_NE(nullptr, block.tables);
    // Rows are put into an array table and into the separate visitor table, so that the freeing
    // below has something to release in both.
    SummaryTable_FindOrAddName(&block.tables[TopDocuments], "/a.html");
    SummaryTable_FindOrAddName(block.visitorTable, "10.0.0.1");
    // An empty cache list has -1 as its head, as 0 would be a valid row number. Table 53 is the
    // last of the 54, so this also shows that the setup reaches the end of the array.
    EXPECT_EQ(-1, block.tables[53].cacheHead);
    TemplateTables_FreeTables(&block, nullptr, false);
    EXPECT_EQ(0u, block.tableCount);
    EXPECT_EQ(nullptr, block.tables);
    TemplateTables_Reset(&block);
    EXPECT_EQ(1840u, block.size);
    EXPECT_EQ(1296u, block.version);
    EXPECT_EQ(0u, block.dayHits);
    EXPECT_EQ(0, block.dayText[0]);
    // A minimum starts at the largest 32-bit number, which any real value can undercut, while a
    // maximum starts at 0.
    EXPECT_EQ(0xFFFFFFFFu, block.minValue1);
    EXPECT_EQ(0xFFFFFFFFu, block.minValue2);
    EXPECT_EQ(0u, block.maxValue2);
    EXPECT_EQ(0u, block.hitsBySlot[9]);
    EXPECT_EQ(0.0, block.bytesBySlot[9]);
    EXPECT_EQ(0u, block.status404Count);
}

// Tables of each kind of sub-entry, stored and read back.

class StoredTableTest : public ::testing::Test {
protected:
    // Stores the table, reads it into back and compares the two. Writer and reader get the same
    // table number, because the number decides how visits and sub-entries are stored.
    void RoundTrip(const SummaryTable& table, uint32_t tableNumber, SummaryTable* back) {
        Image image = Store(table, tableNumber);
        ASSERT_TRUE(ReadStoredTable(image.reader(), image.header, tableNumber, back));
        ExpectSameTable(table, *back);
    }
    // Finds or adds the name at the given time and counts one hit and visit for it. The result is
    // the row number plus 1, so that 0 can mean failure. The slot is the hour modulo 32: time 3800
    // falls into slot 1. The other arguments are fixed, so two equal tables given the same names
    // and times must choose the same rows.
    uint32_t Hit(SummaryTable& table, const char* name, uint32_t time) {
        uint32_t found = SummaryTable_FindOrAdd(kTableModeRows, nullptr, nullptr, &table, name, nullptr, time, 1800,
                                                0, 3);
        if (found) NameTableItem_CountHitAndVisit(table.items[found - 1], time / 3600 % 32, true);
        return found;
    }
};

TEST_F(StoredTableTest, CachedTableWithTopAndFreeRowsGoesOnCountingAlike) {
    SummaryTable table, back;
    const char* names[] = {"/a", "/b", "/c", "/d", "/e", "/a", "/f", "/b"};
    uint32_t time = 1000;
    // The times run from 1700 to 6600 in steps of 700, far enough apart for early rows to expire
    // while later names still arrive.
    for (const char* name : names) ASSERT_NE(0u, Hit(table, name, time += 700));
    // The live twin of /a ends in its top row; /f is found again.
    ASSERT_NE(0u, Hit(table, "/f", time += 1000));
    // More than a signed 32-bit number can hold, so the byte count has to travel as a double.
    table.items[1]->bytes = 2.5e9;
    // These two checks make sure that the names above really produced top rows and free rows;
    // without them the test could pass on a plain table.
    ASSERT_GT(table.topCount, 0u);
    ASSERT_GT(table.freeCount, 0u);
    RoundTrip(table, TopDocuments, &back);
    // The read-back table finds, expires and reuses rows as the original.
    for (const char* name : {"/b", "/g", "/a", "/h", "/c"}) {
        time += 900;
        // Equal results mean that both tables chose the same row number, so the order of the free
        // rows and of the cache list was stored too, not just the counts.
        EXPECT_EQ(Hit(table, name, time), Hit(back, name, time)) << name;
    }
    ExpectSameTable(table, back);
}

// A table of short rows (a row per visitor of the run) stores the bytes the
// same table of full rows stores, through rows that expire into Others, are
// freed and reused under new names (short and long); both read back alike
// and go on counting alike. The run's tracking table makes short rows, its
// page table full ones.
TEST_F(StoredTableTest, ShortRowsStoreAsFullRowsDo) {
    SummaryTable full, shortRows, backFull, backShort;
    // Must be set before the first row is added, since it decides what kind of row the table
    // makes.
    shortRows.shortRows = true;
    // 85 characters, to have a name that is much longer than the addresses around it.
    const std::string longName = "host-" + std::string(80, 'x');
    const char* names[] = {"10.0.0.1",      "10.15.123.123", longName.c_str(), "10.0.0.2", "10.0.0.1",
                           "10.255.255.25", "a",             "10.0.0.3",       "10.0.0.2"};
    uint32_t time = 1000;
    for (const char* name : names) {
        time += 700;
        ASSERT_NE(0u, Hit(full, name, time));
        ASSERT_NE(0u, Hit(shortRows, name, time));
    }
    for (SummaryTable* table : {&full, &shortRows}) {
        // Fields beyond the plain counts are set in the same row of both tables, so that the
        // comparison covers them for a short row as well.
        table->items[2]->lastPageTime = time;
        table->items[2]->bytes = 1.5;
    }
    // Rows that left into Others were taken again by later names.
    const std::set<std::string> distinct(std::begin(names), std::end(names));
    // Nine names hold seven different ones, which with Others would need eight rows. Fewer rows
    // prove that some were reused. The set holds strings, so it compares the text and not the
    // pointers.
    ASSERT_LT(shortRows.items.size(), distinct.size() + 1);
    size_t madeShort = 0;
    for (NameTableItem* row : shortRows.items) madeShort += NameTableItem_HasExtras(row) ? 0 : 1;
    EXPECT_EQ(shortRows.items.size() - 1, madeShort);  // all but Others
    // Comparing the bytes is stricter than comparing the tables, as it covers unused fields and
    // the layout of the block too.
    EXPECT_EQ(Store(full, VisitorTracking).bytes, Store(shortRows, VisitorTracking).bytes);
    RoundTrip(full, VisitorTracking, &backFull);
    RoundTrip(shortRows, VisitorTracking, &backShort);
    for (const char* name : {"10.0.0.9", "10.15.123.123", "b", longName.c_str(), "10.0.0.10"}) {
        time += 900;
        ASSERT_NE(0u, Hit(shortRows, name, time));
        ASSERT_NE(0u, Hit(full, name, time));
        ASSERT_NE(0u, Hit(backShort, name, time));
    }
    // The three tables were given the same names at the same times, so any difference comes from
    // short rows or from the storing.
    ExpectSameTable(full, shortRows);
    ExpectSameTable(full, backShort);
    EXPECT_EQ(Store(full, VisitorTracking).bytes, Store(shortRows, VisitorTracking).bytes);

    TemplateTables block;
    ASSERT_EQ(1, TemplateTables_AllocTables(&block));
    const uint32_t tracked = SummaryTable_FindOrAddName(&block.tables[VisitorTracking], "10.0.0.1");
    const uint32_t page = SummaryTable_FindOrAddName(&block.tables[TopDocuments], "/a.html");
    // Both row numbers must be non-zero here, because 1 is subtracted from them to index the rows.
    ASSERT_TRUE(tracked && page);
    EXPECT_FALSE(NameTableItem_HasExtras(block.tables[VisitorTracking].items[tracked - 1]));
    EXPECT_TRUE(NameTableItem_HasExtras(block.tables[TopDocuments].items[page - 1]));
    TemplateTables_FreeTables(&block, nullptr, false);
}

// Stores one table for each layout that subEntries can have: counts per server, bytes per slot,
// path steps, search details and query values. The shared table back is emptied under the number
// it was read with before it takes the next one.
TEST_F(StoredTableTest, EveryKindOfSubEntryRoundTrips) {
    ServerList* servers = ServerList_New();
    for (const char* path : {"/a", "/b", "/c"}) ServerList_Add(servers, ServerInfo_New(path, path));

    SummaryTable countries, bandwidth, paths, engines, queries, back;
    NameTableItem* us = countries.items[SummaryTable_FindOrAddName(&countries, "us") - 1];
    // Server 2 is counted before server 0, so the counts have to be placed by server number and
    // not by order of arrival; element 2 is checked below.
    NameTableItem_CountPerServer(us, 2, servers);
    NameTableItem_CountPerServer(us, 0, servers);
    SummaryTable_FindOrAddName(&countries, "de");  // no sub-entries
    RoundTrip(countries, TopCountries, &back);
    EXPECT_EQ(1u, static_cast<uint32_t*>(back.items[0]->subEntries)[2]);
    SummaryTable_Free(&back, TopCountries, false);

    NameTableItem* total = bandwidth.items[SummaryTable_FindOrAddName(&bandwidth, "") - 1];
    // The last slot, with a value that no 32-bit number can hold.
    NameTableItem_SlotBytes(total)[31] = 1e12;
    RoundTrip(bandwidth, TopBandwidth, &back);
    EXPECT_EQ(1e12, static_cast<double*>(back.items[0]->subEntries)[31]);
    SummaryTable_Free(&back, TopBandwidth, false);

    NameTableItem* root = paths.items[SummaryTable_FindOrAddName(&paths, "All Entry Pages") - 1];
    // The entries are kept in name order: "00000001" sorts before "0000000300000001", as the
    // eighth character 1 is less than 3. The name added first therefore ends up at index 1.
    SubEntry_FindOrAdd(root, "0000000300000001");
    SubEntry_FindOrAdd(root, "00000001");
    SubEntries(root)[1]->users = 4;
    SubEntries(root)[1]->value = 0.75;
    RoundTrip(paths, TopPaths, &back);
    EXPECT_STREQ("0000000300000001", SubEntries(back.items[0])[1]->name);
    EXPECT_EQ(4u, SubEntries(back.items[0])[1]->users);
    EXPECT_EQ(0.75, SubEntries(back.items[0])[1]->value);
    // The result 2 is index 1 plus 1: the search finds the entry read back and does not add a
    // second one.
    EXPECT_EQ(2u, SubEntry_FindOrAdd(back.items[0], "0000000300000001"));
    SummaryTable_Free(&back, TopPaths, false);

    NameTableItem* engine = engines.items[SummaryTable_FindOrAddName(&engines, "Engine") - 1];
    // The array is built by hand, so the count and the kind have to be set with it. subEntries has
    // no type of its own, and subKind tells the writer what it points to.
    SearchDetail** details = static_cast<SearchDetail**>(std::calloc(2, sizeof(SearchDetail*)));
    details[0] = new SearchDetail{{0, 0}, 3, 2, strdup("widgets")};
    // An empty name must come back as an empty string and not as a null pointer.
    details[1] = new SearchDetail{{0, 0}, 1, 1, strdup("")};
    engine->subEntries = details;
    engine->subCount = 2;
    engine->subKind = SubEntryKind::SearchDetails;
    RoundTrip(engines, TopSearchEngines, &back);
    SearchDetail** read = static_cast<SearchDetail**>(back.items[0]->subEntries);
    EXPECT_STREQ("widgets", read[0]->name);
    EXPECT_EQ(2u, read[0]->visits);
    EXPECT_STREQ("", read[1]->name);
    SummaryTable_Free(&back, TopSearchEngines, false);

    NameTableItem* query = queries.items[SummaryTable_FindOrAddName(&queries, "/s?q") - 1];
    QueryValueEntry** values = static_cast<QueryValueEntry**>(std::calloc(1, sizeof(QueryValueEntry*)));
    values[0] = new QueryValueEntry{{0, 0}, 7, 5, 4, strdup("blue")};
    query->subEntries = values;
    query->subCount = 1;
    query->subKind = SubEntryKind::QueryValues;
    RoundTrip(queries, TopQueries, &back);
    QueryValueEntry* value = static_cast<QueryValueEntry**>(back.items[0]->subEntries)[0];
    EXPECT_EQ(7u, value->id);
    EXPECT_EQ(4u, value->users);
    EXPECT_STREQ("blue", value->name);
    // The server list is the test's own and is released only after the last table is done.
    ServerList_Free(servers);
}

// A run adds new paths at the end of a row's list, out of name order until
// the list is read: storing the table is such a read, and the image is
// that of the list made in name order.
TEST_F(StoredTableTest, PathsAddedOutOfOrderAreStoredInNameOrder) {
    const char* names[] = {"00000005", "0000000300000001", "00000001", "00000009", "0000000300000002",
                           "00000002", "0000000000000001", "00000001"};
    SummaryTable inOrder, appended;
    NameTableItem* a = inOrder.items[SummaryTable_FindOrAddName(&inOrder, "All Entry Pages") - 1];
    NameTableItem* b = appended.items[SummaryTable_FindOrAddName(&appended, "All Entry Pages") - 1];
    for (const char* name : names) {
        const uint32_t found = SubEntry_FindOrAdd(a, name);
        ++SubEntries(a)[found - 1]->users;
        uint32_t index = 0;
        // The appending call gives back the entry itself, while SubEntry_FindOrAdd gives its
        // position plus 1. "00000001" comes twice, so both ways must also find an existing entry
        // again and count it to 2.
        ++SubEntry_FindOrAppend(b, name, &index)->users;
    }
    // A negative capacity marks a list with entries still out of order. This has to be checked
    // before Store, which puts the list in order.
    ASSERT_LT(b->subCapacity, 0);  // some wait out of order
    const Image want = Store(inOrder, TopPaths);
    const Image got = Store(appended, TopPaths);
    // Both images list "0000000000000001" first, then "00000001", "00000002", the two that begin
    // with "00000003", "00000005" and "00000009".
    EXPECT_EQ(want.bytes, got.bytes);
}

TEST_F(StoredTableTest, VisitorRowsKeepTheirKeyListsAndClosedVisitors) {
    SummaryTable visitors, back;
    ASSERT_EQ(1, SummaryTable_Init(nullptr, &visitors, false));
    uint32_t flags = 0;
    SummaryTable_Insert(&visitors, "10.0.0.1", "sid=1", 1000, true, &flags);
    SummaryTable_Insert(&visitors, "10.0.0.2", nullptr, 5000, true, &flags);
    NameTableItem* first = visitors.items[0];
    // Twenty keys from 0 to 57 go past one step of 16, so the list is expected to come back with
    // room for 32.
    for (int32_t key = 0; key < 20; ++key) NameTableItem_AddUniqueKey(first, kKeysPathSteps, key * 3);
    NameTableItem_AddUniqueKey(first, kKeysQueryValues, (5 << 20) + 2);
    first->flags = kRowSentCookie;
    // The first visitor was last seen at 1000, which is 2000 before 3000 and more than the 1800
    // allowed. The second, seen at 5000, stays open.
    SummaryTable_DropIdleItems(nullptr, &visitors, 3000, 1800);  // the first visitor is closed

    RoundTrip(visitors, kVisitorTableNumber, &back);
    const SubKeyList* lists = back.items[0]->keyLists();
    ASSERT_NE(nullptr, lists);
    EXPECT_EQ(20u, lists[kKeysPathSteps].count);
    EXPECT_EQ(32, lists[kKeysPathSteps].capacity);
    EXPECT_EQ(57, lists[kKeysPathSteps].keys[19]);
    EXPECT_EQ((5 << 20) + 2, lists[kKeysQueryValues].keys[0]);
    // A list without keys still comes back with room for 16.
    EXPECT_EQ(16, lists[kKeysForms].capacity);
    EXPECT_EQ(kRowSentCookie | kRowClosed, back.items[0]->flags);
    // The closed visitor is still never found, nor handed to a new visitor.
    EXPECT_EQ(0u, SummaryTable_Find(&back, "x", "sid=1", &flags));
    // The answer 3 is a new third row: the closed visitor's row 1 was not given away.
    EXPECT_EQ(3u, SummaryTable_Insert(&back, "10.0.0.3", nullptr, 5100, true, &flags));
    EXPECT_EQ(2u, SummaryTable_Find(&back, "10.0.0.2", nullptr, &flags));
}

// Builds by hand a visitor row of version 1000, whose key lists have short records and 16-bit
// keys, and checks that reading turns them into 18 lists of the present form.
TEST_F(StoredTableTest, OlderVisitorRowsWithCompactKeyListsReadBackWithEighteen) {
    struct Case {
        const char* name;
        uint32_t lists;
    };
    for (const Case& c : {Case{"5 lists", 5}, Case{"16 lists", 16}}) {
        SCOPED_TRACE(c.name);
        Image image;
        ByteWriter out(image.bytes);
        out.PutU32(0);
        uint32_t nameRef = static_cast<uint32_t>(out.written());
        // The length 2 takes in the terminating zero, without which a stored name is refused.
        out.PutBytes("v", 2);
        // The keys of each list: list 0 three keys, list 11 two 32-bit step
        // codes as four 16-bit halves (one of TopForms in the older form),
        // list 15 four halves, list 5 sixteen keys.
        std::map<uint32_t, std::vector<uint16_t>> keys = {
            {0, {1, 2, 3}}, {5, std::vector<uint16_t>(16, 9)}, {11, {0x0005, 0x0001, 0x0007, 0x0000}},
            {15, {9, 0, 8, 0}}};
        std::map<uint32_t, uint32_t> keyRefs;
        for (auto& [list, values] : keys) {
            // With 5 lists only list 0 has keys; lists 5, 11 and 15 are left out because the row
            // has no record for them.
            if (list >= c.lists) continue;
            keyRefs[list] = static_cast<uint32_t>(out.written());
            for (uint16_t v : values) out.PutU16(v);
        }
        uint32_t listsRef = static_cast<uint32_t>(out.written());
        // A short record takes 14 bytes: 8 that are left zero, a 16-bit count and a 32-bit
        // reference to the keys. A list without keys has 0 for both.
        for (uint32_t i = 0; i < c.lists; ++i) {
            out.PutZeros(8);
            out.PutU16(keyRefs.count(i) ? static_cast<uint16_t>(keys[i].size()) : 0);
            out.PutU32(keyRefs.count(i) ? keyRefs[i] : 0);
        }
        uint32_t rowsRef = static_cast<uint32_t>(out.written());
        StoredRow row;
        row.version = 1000;
        row.nameRef = nameRef;
        // The number of lists stored in the row tells the reader how many short records follow at
        // subRef.
        row.subCount = c.lists;
        row.subRef = listsRef;
        row.lastUse = 1000;
        WriteStoredRow(out, row);
        StoredTableHeader header;
        header.count = 1;
        header.capacity = 102;
        header.rowsRef = rowsRef;
        image.header = static_cast<uint32_t>(out.written());
        WriteStoredTableHeader(out, header);

        SummaryTable table;
        ASSERT_TRUE(ReadStoredTable(image.reader(), image.header, kVisitorTableNumber, &table));
        const SubKeyList* lists = table.items[0]->keyLists();
        ASSERT_NE(nullptr, lists);
        EXPECT_EQ(18u, table.items[0]->subCount);
        EXPECT_EQ(3u, lists[0].count);
        EXPECT_EQ(3, lists[0].keys[2]);
        EXPECT_EQ(16, lists[0].capacity);
        // List 17 is in neither stored form, so it has to be made empty with a valid size and
        // version.
        EXPECT_EQ(20u, lists[17].size);
        EXPECT_EQ(1296u, lists[17].version);
        EXPECT_EQ(0u, lists[17].count);
        if (c.lists == 16) {
            EXPECT_EQ(16u, lists[5].count);
            EXPECT_EQ(32, lists[5].capacity);  // a multiple of 16 gets 16 more
            ASSERT_EQ(3u, lists[11].count);   // a 0 header word, then the two codes
            EXPECT_EQ(0, lists[11].keys[0]);
            // The low half comes first: 0x0005 and 0x0001 make 0x10005, a code in the older form,
            // which becomes 0x8000005. The halves 0x0007 and 0x0000 make a plain 7.
            EXPECT_EQ(0x8000005, lists[11].keys[1]);
            EXPECT_EQ(7, lists[11].keys[2]);
            ASSERT_EQ(2u, lists[15].count);  // halved
            // These keys are not joined from halves: the count 4 becomes 2 and the first two
            // stored values, 9 and 0, are kept.
            EXPECT_EQ(9, lists[15].keys[0]);
            EXPECT_EQ(0, lists[15].keys[1]);
        } else {
            EXPECT_EQ(0u, lists[11].count);
        }
        uint32_t flags;
        // The header was given no name index, yet the name is found, so reading has to make the
        // lookup work by itself.
        EXPECT_EQ(1u, SummaryTable_Find(&table, "v", nullptr, &flags));
    }
}

// Corrupt blocks: each answers bad and leaves the table empty.
TEST_F(StoredTableTest, ShortOrInconsistentBlocksAreBad) {
    SummaryTable table;
    for (const char* name : {"/a", "/b", "/c"}) Hit(table, name, 1000);
    const Image good = Store(table, TopDocuments);
    {
        // The untouched image must read well; otherwise the cases below could fail for a reason
        // other than their own damage.
        SummaryTable back;
        ASSERT_TRUE(ReadStoredTable(good.reader(), good.header, TopDocuments, &back));
    }
    struct Case {
        const char* name;
        std::function<void(Image&)> corrupt;
    };
    // The numbers fit a table of four rows. A count or capacity of 3 is one too few, and 4 is the
    // first link past the rows, which count from 0. A header takes 60 bytes, so one placed 59
    // bytes before the end lacks a single byte.
    const Case cases[] = {
        {"header of the wrong size", [](Image& i) { i.SetU32(i.header, 61); }},
        {"image cut short", [](Image& i) { i.bytes.pop_back(); }},
        {"header past the end", [](Image& i) { i.header = static_cast<uint32_t>(i.bytes.size()) - 59; }},
        {"count above the capacity", [](Image& i) { i.SetU32(i.header + 40, 3); }},
        {"capacity far above the rows", [](Image& i) { i.SetU32(i.header + 40, 0xFFFFFFFF); }},
        {"count not the rows in use", [](Image& i) { i.SetU32(i.header + 12, 3); }},
        {"rows past the end", [](Image& i) { i.SetU32(i.header + 52, static_cast<uint32_t>(i.bytes.size()) - 100); }},
        {"row of the wrong size", [](Image& i) { i.SetU32(i.RowAt(1), 347); }},
        {"name past the end", [](Image& i) { i.SetU32(i.RowAt(1) + 332, static_cast<uint32_t>(i.bytes.size()) + 4); }},
        {"name without its zero",
         [](Image& i) {
             // The two bytes are added at the very end, so the existing references stay right and
             // the search for the terminating zero runs into the end of the image.
             i.bytes.insert(i.bytes.end(), {'x', 'y'});
             i.SetU32(i.RowAt(1) + 332, static_cast<uint32_t>(i.bytes.size()) - 2);
         }},
        {"link past the rows", [](Image& i) { i.SetU32(i.RowAt(1) + 24, 4); }},
        {"cache list that loops",
         [](Image& i) {
             uint32_t head = i.U32(i.header + 24);
             // The head of the cache list now names itself as the next row, so a reader that only
             // follows links would never come to -1.
             i.SetU32(i.RowAt(head) + 24, head);
         }},
        {"cache head past the rows", [](Image& i) { i.SetU32(i.header + 24, 9); }},
        {"index entry past the rows", [](Image& i) { i.SetU32(i.U32(i.header + 56) + 4, 17); }},
        {"index past the end", [](Image& i) { i.SetU32(i.header + 56, static_cast<uint32_t>(i.bytes.size()) - 8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so one case cannot affect the next.
        Image bad = good;
        c.corrupt(bad);
        SummaryTable back;
        EXPECT_FALSE(ReadStoredTable(bad.reader(), bad.header, TopDocuments, &back));
        EXPECT_TRUE(back.items.empty());
        EXPECT_EQ(0u, back.count);
    }
}

// Changes one word at a time and puts it back before the next change, so each answer belongs to a
// single wrong value.
TEST_F(StoredTableTest, KeyListsHoldingMoreThanTheirCapacityAreBad) {
    SummaryTable visitors;
    SummaryTable_Init(nullptr, &visitors, false);
    uint32_t flags;
    SummaryTable_Insert(&visitors, "v", nullptr, 1000, true, &flags);
    NameTableItem_AddUniqueKey(visitors.items[0], 0, 5);
    Image image = Store(visitors, kVisitorTableNumber);
    // The row's word at 340 refers to its key lists; the capacity of list 0 lies 12 bytes into the
    // first of them.
    uint32_t lists = image.U32(image.RowAt(0) + 340);
    image.SetU32(lists + 12, 0);  // list 0: capacity 0 for count 1
    SummaryTable back;
    EXPECT_FALSE(ReadStoredTable(image.reader(), image.header, kVisitorTableNumber, &back));
    image.SetU32(lists + 12, 16);
    image.SetU32(image.RowAt(0) + 336, 19);  // more lists than a visitor has
    EXPECT_FALSE(ReadStoredTable(image.reader(), image.header, kVisitorTableNumber, &back));
    // A capacity far beyond the count allocates only what the count needs.
    image.SetU32(image.RowAt(0) + 336, 18);
    image.SetU32(lists + 12, 1 << 24);
    ASSERT_TRUE(ReadStoredTable(image.reader(), image.header, kVisitorTableNumber, &back));
    // The stored capacity of 1 << 24 is not taken over: one key needs only the smallest step of
    // 16.
    EXPECT_EQ(16, back.items[0]->keyLists()[0].capacity);
    EXPECT_EQ(5, back.items[0]->keyLists()[0].keys[0]);
}

TEST_F(StoredTableTest, ArraysOfTablesFromTheirHeaders) {
    SummaryTable first;
    Hit(first, "/a", 1000);
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    out.PutU32(0);
    uint32_t headers[2];
    ASSERT_TRUE(WriteStoredTable(out, 0, first, 0, &headers[0]));
    SummaryTable empty;
    ASSERT_TRUE(WriteStoredTable(out, 0, empty, 1, &headers[1]));
    // Made only after the last write, because writing may move the vector's storage.
    ByteReader image(bytes.data(), bytes.size());
    // Two tables are read from their headers and the other 52 of the 54 are set up empty.
    SummaryTable* tables = SummaryTable_NewArrayFromStored(image, headers, 2, 54);
    ASSERT_NE(nullptr, tables);
    ExpectSameTable(first, tables[0]);
    EXPECT_EQ(0u, tables[1].count);
    EXPECT_EQ(-1, tables[53].cacheHead);
    // Takes a snapshot so that freeing the items can be seen to clear it too. The array itself is
    // deleted in a separate step afterwards.
    SummaryTable_Snapshot(&tables[0]);
    SummaryTable_FreeStoredItems(tables, 54);
    EXPECT_TRUE(tables[0].snapshot.empty());
    SummaryTable_DeleteArray(tables);

    headers[1] = static_cast<uint32_t>(bytes.size());  // past the end
    // One bad header makes the whole call answer null, although the first table could be read.
    EXPECT_EQ(nullptr, SummaryTable_NewArrayFromStored(image, headers, 2, 54));
}

}  // namespace
ZAN_NAMESPACE_END
