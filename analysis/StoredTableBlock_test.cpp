/*
 * Builds small stored table images in memory, damages them in chosen ways and checks what the
 * stored-table reader accepts, refuses and leaves in the table. MakeStoredBlock lays out names,
 * rows, index and header. The fixture's Read then hands the bytes and a separate header to
 * ReadStoredTableBlock, which calls ReadBlockTestRow back for the rows. Because the header travels
 * apart from the bytes, a test can spoil a count or reference without re-encoding the image. The
 * tests share one fixture table each, so a case that runs several reads relies on a refused read
 * leaving that table empty.
 */
#include "analysis/StoredTableBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

ZAN_NAMESPACE_BEGIN
namespace {

// A table number whose rows carry no sub-entries in either engine.
constexpr uint32_t kBlockTestTable = 0;

// The rows of these tests are a small record of their own, as an engine
// passes its own: size, flags (1 free, 2 top, 4 others), prev, next and
// the reference of the name.
constexpr uint32_t kBlockTestRowSize = 20;

struct BlockTestRow {
    // Must not be null, since MakeStoredBlock measures it with strlen.
    const char* name;
    uint32_t flags = 0;
    // Row numbers within the same block, with -1 for no neighbour.
    int32_t prev = -1, next = -1;
};

// A stored block: 4 leading bytes (no reference is 0), the names, the rows,
// the sort index and the header, with the header kept apart to be damaged.
struct StoredBlockImage {
    std::vector<uint8_t> bytes;
    // Changes made here after MakeStoredBlock returns do not reach the encoded copy in bytes.
    StoredTableHeader header;
    // Offset of the encoded header, and so the end of everything the header's references point at.
    uint32_t headerAt = 0;
};

// References are plain offsets into bytes, noted just before each part is written. With rows "b",
// "a", "c" the names take offsets 4, 6 and 8, the rows start at 10 and the index at 70. The index
// is written as given, sorted or not, so a test can store a wrong one.
StoredBlockImage MakeStoredBlock(const std::vector<BlockTestRow>& rows, const std::vector<int32_t>& index,
                                 uint32_t count) {
    StoredBlockImage b;
    ByteWriter out(b.bytes);
    out.PutU32(0);
    std::vector<uint32_t> names;
    for (const BlockTestRow& row : rows) {
        names.push_back(static_cast<uint32_t>(b.bytes.size()));
        out.PutBytes(row.name, std::strlen(row.name) + 1);
    }
    uint32_t rowsRef = static_cast<uint32_t>(b.bytes.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // These five fields must keep the order in which ReadBlockTestRow takes them, and add up
        // to kBlockTestRowSize.
        out.PutU32(kBlockTestRowSize);
        out.PutU32(rows[i].flags);
        out.PutI32(rows[i].prev);
        out.PutI32(rows[i].next);
        out.PutU32(names[i]);
    }
    uint32_t indexRef = static_cast<uint32_t>(b.bytes.size());
    WriteStoredIndex(out, index);
    b.header.count = count;
    // Count must not exceed the number of rows, or this unsigned subtraction wraps. Two rows with
    // a count of 1 give one free row.
    b.header.freeCount = static_cast<uint32_t>(rows.size()) - count;
    b.header.capacity = 100;
    b.header.rowsRef = rows.empty() ? 0 : rowsRef;
    b.header.indexRef = index.empty() ? 0 : indexRef;
    b.headerAt = static_cast<uint32_t>(b.bytes.size());
    WriteStoredTableHeader(out, b.header);
    return b;
}

// Three live rows "b", "a", "c" on the cache list, the index in name order.
StoredBlockImage GoodStoredBlock() {
    StoredBlockImage b = MakeStoredBlock({{"b", 0, -1, 1}, {"a", 0, 0, 2}, {"c", 0, 1, -1}}, {1, 0, 2}, 3);
    // The list ends must agree with the row links, here 0 to 1 to 2, or the block is refused as a
    // broken row list.
    b.header.cacheHead = 0;
    b.header.cacheTail = 2;
    return b;
}

// Takes the fields without a bounds check of its own, so stored must point at a whole row of
// kBlockTestRowSize bytes. Size and links are checked before anything is allocated. On success
// made owns the new row.
bool ReadBlockTestRow(const ByteReader& image, const uint8_t* stored, uint64_t rows, StoredRowPtr* made) {
    FieldIn f(stored);
    uint32_t size = f.U32();
    uint32_t flags = f.U32();
    int32_t prev = f.I32();
    int32_t next = f.I32();
    uint32_t nameRef = f.U32();
    if (size != kBlockTestRowSize || !StoredLinkFits(prev, rows) || !StoredLinkFits(next, rows)) return false;
    const char* name = nullptr;
    // A zero reference leaves the name null and is no error; any other must lead to text inside
    // the image.
    if (nameRef && !StoredTextAt(image, nameRef, &name)) return false;
    made->reset(NameTableItem_New(name));
    if (!*made) return false;
    NameTableItem* row = made->get();
    row->isFree = flags & 1;
    row->isTop = (flags & 2) != 0;
    row->isOther = (flags & 4) != 0;
    row->prev = prev;
    row->next = next;
    return true;
}

class StoredTableBlockTest : public ::testing::Test {
protected:
    // The body runs before table_ is destroyed, so the rows of a successful read are released
    // while the table still exists.
    ~StoredTableBlockTest() override { SummaryTable_Free(&table_, kBlockTestTable, false); }

    // The callback borrows image by reference, which holds because it is used only during this
    // call. It ignores the row number, as the test rows need only the row total to check their
    // links.
    bool Read(const std::vector<uint8_t>& bytes, const StoredTableHeader& header, const char** why = nullptr) {
        ByteReader image(bytes.data(), bytes.size());
        return ReadStoredTableBlock(
            image, header, kBlockTestRowSize, kBlockTestTable, &table_,
            [&image](const uint8_t* stored, uint64_t, uint64_t rows, StoredRowPtr* made) {
                return ReadBlockTestRow(image, stored, rows, made);
            },
            why);
    }

    // Follows the index rather than the row order: index 1, 0, 2 over rows "b", "a", "c" gives
    // "a", "b", "c". A missing index gives an empty list.
    std::vector<std::string> SortedNames() {
        std::vector<std::string> names;
        const std::vector<int32_t>* index = SummaryTable_SortedIndex(&table_);
        if (!index) return names;
        for (int32_t row : *index) names.push_back(table_.items[static_cast<size_t>(row)]->name);
        return names;
    }

    SummaryTable table_;
};

TEST_F(StoredTableBlockTest, HeaderIsSixtyBytesWithTheReferencesLast) {
    // The fields checked by offset get distinct values, so two of them swapped in the layout would
    // show.
    StoredTableHeader h;
    h.topCount = 1;
    h.count = 2;
    h.freeHead = 3;
    h.capacity = 100;
    h.rowsRef = 0x11223344;
    h.indexRef = 0x55667788;
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    WriteStoredTableHeader(out, h);
    ASSERT_EQ(kStoredTableHeaderSize, bytes.size());
    EXPECT_EQ(60u, DecodeFixed32(&bytes[0]));
    EXPECT_EQ(kStoredFormVersion, DecodeFixed32(&bytes[4]));
    EXPECT_EQ(3u, DecodeFixed32(&bytes[20]));
    EXPECT_EQ(0xFFFFFFFFu, DecodeFixed32(&bytes[24]));  // cache head: none
    EXPECT_EQ(100u, DecodeFixed32(&bytes[40]));
    EXPECT_EQ(0x11223344u, DecodeFixed32(&bytes[52]));
    EXPECT_EQ(0x55667788u, DecodeFixed32(&bytes[56]));

    ByteReader in(bytes.data(), bytes.size());
    StoredTableHeader read;
    ASSERT_TRUE(ReadStoredTableHeader(in, &read));
    // Nothing remaining shows that the reader consumed exactly the 60 bytes written.
    EXPECT_EQ(0u, in.remaining());
    EXPECT_EQ(h.count, read.count);
    EXPECT_EQ(h.freeHead, read.freeHead);
    EXPECT_EQ(h.indexRef, read.indexRef);
}

TEST_F(StoredTableBlockTest, ShortOrWronglySizedHeaderIsRefusedWithoutMoving) {
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    WriteStoredTableHeader(out, StoredTableHeader{});
    StoredTableHeader read;
    // A marker value: both refusals below share this header, so one check at the end covers them.
    read.count = 77;
    ByteReader shortIn(bytes.data(), bytes.size() - 1);
    EXPECT_FALSE(ReadStoredTableHeader(shortIn, &read));
    EXPECT_FALSE(shortIn.ok());
    EXPECT_EQ(bytes.size() - 1, shortIn.remaining());

    // All 60 bytes are present again, so only the size field can cause this refusal.
    out.PatchU32(0, 59);
    ByteReader sizedIn(bytes.data(), bytes.size());
    EXPECT_FALSE(ReadStoredTableHeader(sizedIn, &read));
    EXPECT_FALSE(sizedIn.ok());
    EXPECT_EQ(77u, read.count);  // left as it was
}

TEST_F(StoredTableBlockTest, WellFormedBlockGivesTheTableItsRowsListsAndIndex) {
    StoredBlockImage b = GoodStoredBlock();
    ASSERT_TRUE(Read(b.bytes, b.header));
    EXPECT_EQ(3u, table_.count);
    ASSERT_EQ(3u, table_.items.size());
    EXPECT_EQ(0, table_.cacheHead);
    EXPECT_EQ(2, table_.cacheTail);
    for (const NameTableItem* row : table_.items) EXPECT_EQ(NameTableItem::List::Cache, row->list);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), SortedNames());
}

TEST_F(StoredTableBlockTest, IndexOutOfOrderIsSortedAgain) {
    // Taken as stored, this index would list "b", "a", "c". Its entries are all valid row numbers,
    // so the order alone is wrong and the block is still accepted.
    StoredBlockImage b = MakeStoredBlock({{"b", 0, -1, 1}, {"a", 0, 0, 2}, {"c", 0, 1, -1}}, {0, 1, 2}, 3);
    b.header.cacheHead = 0;
    b.header.cacheTail = 2;
    ASSERT_TRUE(Read(b.bytes, b.header));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), SortedNames());
}

TEST_F(StoredTableBlockTest, FreeRowOffTheFreeListIsKeptClosed) {
    // Row 1 is flagged free, but no list head or link leads to it. It still keeps its place in
    // items, so row numbers stay valid, while the index leaves it out.
    StoredBlockImage b = MakeStoredBlock({{"b", 0, -1, -1}, {"gone", 1, -1, -1}}, {0}, 1);
    b.header.cacheHead = 0;
    b.header.cacheTail = 0;
    ASSERT_TRUE(Read(b.bytes, b.header));
    ASSERT_EQ(2u, table_.items.size());
    EXPECT_EQ(NameTableItem::List::Closed, table_.items[1]->list);
    EXPECT_EQ((std::vector<std::string>{"b"}), SortedNames());
}

// Each damage of the good block is refused for its own reason, and the
// table is left empty.
TEST_F(StoredTableBlockTest, DamagedBlockIsRefusedNamingWhatIsWrong) {
    struct Case {
        const char* what;
        std::function<void(StoredBlockImage&)> damage;
        // Only a part of the expected message, looked up with strstr.
        const char* why;
    };
    // Fields count in 32-bit steps: 0 size, 1 flags, 2 prev, 3 next, 4 name. Row 2, field 3 of the
    // good block lies at 10 + 40 + 12 = 62.
    auto rowField = [](StoredBlockImage& b, uint32_t row, uint32_t field, uint32_t value) {
        EncodeFixed32(&b.bytes[b.header.rowsRef + row * kBlockTestRowSize + field * 4], value);
    };
    const Case cases[] = {
        {"header size", [](StoredBlockImage& b) { b.header.size = 59; }, "not 60 bytes"},
        {"rows beyond the image", [](StoredBlockImage& b) { b.header.count = 1000; }, "more rows than the image"},
        {"rows beyond the capacity", [](StoredBlockImage& b) { b.header.capacity = 2; },
         "more rows than the table's capacity"},
        {"capacity far beyond the rows", [](StoredBlockImage& b) { b.header.capacity = 100000; }, "far beyond"},
        {"cache head past the rows", [](StoredBlockImage& b) { b.header.cacheHead = 3; }, "list head"},
        {"free head below none", [](StoredBlockImage& b) { b.header.freeHead = -2; }, "list head"},
        {"rows truncated", [](StoredBlockImage& b) { b.header.rowsRef = static_cast<uint32_t>(b.bytes.size()) - 30; },
         "rows run past"},
        {"no rows reference", [](StoredBlockImage& b) { b.header.rowsRef = 0; }, "rows run past"},
        {"row size", [&](StoredBlockImage& b) { rowField(b, 1, 0, 21); }, "a bad row"},
        {"row link past the rows", [&](StoredBlockImage& b) { rowField(b, 2, 3, 3); }, "a bad row"},
        {"name past the image", [&](StoredBlockImage& b) { rowField(b, 0, 4, static_cast<uint32_t>(b.bytes.size())); },
         "a bad row"},
        {"live rows against the count",
         [](StoredBlockImage& b) {
             // The total stays at three rows, so the rows still fit the image, but all three are
             // live where the header claims two.
             b.header.count = 2;
             b.header.freeCount = 1;
         },
         "live rows do not match"},
        {"index truncated", [](StoredBlockImage& b) { b.header.indexRef = static_cast<uint32_t>(b.bytes.size()) - 8; },
         "sort index runs past"},
        {"index entry past the rows", [&](StoredBlockImage& b) { EncodeFixed32(&b.bytes[b.header.indexRef + 4], 3); },
         "sort index entry past"},
        {"cache tail", [](StoredBlockImage& b) { b.header.cacheTail = 1; }, "broken row list"},
        {"cache loop", [&](StoredBlockImage& b) { rowField(b, 2, 3, 0); }, "broken row list"},
        {"free row on the cache list",
         [&](StoredBlockImage& b) {
             // The counts are changed along with the flag so that the live-row check passes and
             // the walk of the cache list has to find the fault. The next case sets the flag alone
             // and stops at the count.
             rowField(b, 1, 1, 1);
             b.header.count = 2;
             b.header.freeCount = 1;
         },
         "broken row list"},
        {"free row against the count", [&](StoredBlockImage& b) { rowField(b, 1, 1, 1); }, "live rows do not match"},
        {"live row on the free list", [](StoredBlockImage& b) { b.header.freeHead = 0; }, "broken row list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoredBlockImage b = GoodStoredBlock();
        c.damage(b);
        // Starts as an empty string so that strstr has valid text even if no reason is set.
        const char* why = "";
        EXPECT_FALSE(Read(b.bytes, b.header, &why));
        EXPECT_NE(nullptr, std::strstr(why, c.why)) << why;
        EXPECT_TRUE(table_.items.empty());
        EXPECT_EQ(0u, table_.count);
    }
}

// Cut anywhere before its header, the block is refused, and nothing past
// the cut is read (the sanitizers see the copy end there).
TEST_F(StoredTableBlockTest, TruncatedBlockIsRefusedAtEveryLength) {
    StoredBlockImage b = GoodStoredBlock();
    // The header stays intact while the bytes shrink, so its references point past the cut. The
    // loop stops short of headerAt, because a cut there would still hold all the rows, names and
    // index.
    for (uint32_t size = 0; size < b.headerAt; ++size) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> cut(b.bytes.begin(), b.bytes.begin() + size);
        EXPECT_FALSE(Read(cut, b.header));
        EXPECT_TRUE(table_.items.empty());
    }
}

// A row reader that fails after making its row leaves nothing behind: the
// rows made so far are freed (the leak checker sees to it).
TEST_F(StoredTableBlockTest, RowReaderFailingMidwayFreesTheRowsMade) {
    StoredBlockImage b = GoodStoredBlock();
    ByteReader image(b.bytes.data(), b.bytes.size());
    const char* why = "";
    bool ok = ReadStoredTableBlock(
        image, b.header, kBlockTestRowSize, kBlockTestTable, &table_,
        [&image](const uint8_t* stored, uint64_t i, uint64_t rows, StoredRowPtr* made) {
            // The order matters: the third row is made first and only then refused, so a finished
            // row is in hand at the failure. With the test of i first, that row would never exist.
            return ReadBlockTestRow(image, stored, rows, made) && i < 2;
        },
        &why);
    EXPECT_FALSE(ok);
    EXPECT_STREQ("a bad row", why);
    EXPECT_TRUE(table_.items.empty());
}

}  // namespace
ZAN_NAMESPACE_END
