// The streaming-media engine's period file: its layout byte for byte, the
// versions it reads and upgrades, the stored forms of the sub-lists, the
// capacities a read table gets, an analysed day written and read back, and
// damaged or unwritable files.
#include "streamresults/StreamPeriodFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "foundation/EngineTestFixture.h"
#include "logsource/LogFormat.h"
#include "streamanalysis/StreamDaySummary.h"
#include "streamanalysis/StreamRecordAnalysis.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "tests/support/TempDir.h"
#include "zanthor/Engine.h"

// Drives the period writer and reader through a fixture that owns one analysis context with empty
// tables for a single day. A typical test adds rows, writes them with WriteAndRenew, changes bytes
// of the file where needed and reads it back into the same context. To find a byte it follows the
// stored offsets from header to record, descriptor, row and sub-list. A write consumes the
// context's tables, so texts to compare are taken before it and row pointers do not outlive it.
// Messages for the host's error display collect in gShown.
ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_period_file_test {

using T = StreamTable;
// In hexadecimal this is 69a77600, the name of the file the fixture writes.
constexpr uint32_t kDay = 1772582400;  // 2026-03-04 00:00:00 UTC

// Messages shown since SetUp, each as title, a bar and the message. It is shared by the tests of
// this file, so SetUp clears it.
std::vector<std::string> gShown;
int Capture(void*, const char* title, const char* message, uint16_t, uint16_t, uint32_t) {
    gShown.push_back(std::string(title ? title : "") + "|" + (message ? message : ""));
    return 0;
}

// Fails as a write to a full disk does: errno is set, and no byte reaches the file.
bool FailingWrite(int, const void*, size_t) {
    errno = ENOSPC;
    return false;
}

// Neither this nor PutU32At checks at against the size: the caller must pass an offset with four
// bytes behind it. The offset need not be a multiple of 4.
uint32_t U32At(const std::string& bytes, size_t at) {
    return DecodeFixed32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}
void PutU32At(std::string& bytes, size_t at, uint32_t value) {
    EncodeFixed32(reinterpret_cast<uint8_t*>(bytes.data()) + at, value);
}

// Everything a period holds, as text: the record's fields and every row of
// every table with its texts and sub-list, in row order.
std::string Describe(const TemplateTables& b) {
    // Two blocks count as equal when these texts are equal, so a field that should survive a write
    // and a read has to be printed here to be compared.
    std::ostringstream o;
    o << "day " << b.dayStart << " " << b.dayText << " " << b.dayHits << "/" << b.dayVisits << " days " << b.dayCount
      << " wk " << b.weekdayHits << "/" << b.weekdayVisits << "/" << b.weekdayCount << " we " << b.weekendHits << "/"
      << b.weekendVisits << "/" << b.weekendCount << " " << b.label1 << "=" << b.maxValue1 << " " << b.label2 << "="
      << b.minValue1 << " " << b.label3 << "=" << b.maxValue2 << " " << b.label4 << "=" << b.minValue2 << "\n";
    for (uint32_t s = 0; s < 32; ++s)
        o << "slot " << s << " " << b.visitsBySlot[s] << " " << b.domesticHitsBySlot[s] << " "
          << b.foreignHitsBySlot[s] << " " << b.unknownCountryHitsBySlot[s] << " " << b.hitsBySlot[s] << " "
          << b.homePageHitsBySlot[s] << " " << b.furtherBySlot[s] << " " << b.bytesBySlot[s] << " "
          << b.failedHitsBySlot[s] << " " << b.otherMethodBySlot[s] << "\n";
    o << "totals " << b.pageViews << " " << b.keptCounter1 << " " << b.keptCounter2 << " " << b.furtherCounter << " "
      << b.packetsSent << " " << b.packetsResent << " " << b.total64 << " " << b.bufferTime << " "
      << b.hitsWithoutClientOs << " " << b.maxTotalClients << " " << b.playedSeconds << " "
      << b.playedSecondsWithoutLength << " " << b.qualitySum << " " << b.qualityCount << " errors";
    for (uint32_t v : b.serverErrors) o << " " << v;
    for (uint32_t v : b.clientErrors) o << " " << v;
    o << "\n";
    // Shared by the report tables and the visitor table. It prints the list heads and links as
    // well as the rows, so a table that holds the right rows but chains them differently gives
    // another text.
    auto table = [&o](const SummaryTable& t, uint32_t number) {
        o << "table " << number << " count " << t.count << " free " << t.freeCount << " top " << t.topCount
          << " lists " << t.freeHead << " " << t.cacheHead << " " << t.cacheTail << " " << t.topHead << " "
          << t.topTail << "\n";
        for (size_t i = 0; i < t.items.size(); ++i) {
            const NameTableItem& r = *t.items[i];
            // A row without a block of figures prints the same zeros as a row whose block holds
            // only zeros. The round trip relies on it, since such a block does not come back from
            // the file.
            const RowMediaFigures& m = NameTableItem_Figures(&r);
            // A null name prints as "(null)", which keeps it apart from an empty name.
            o << "  " << i << " [" << (r.name ? r.name : "(null)") << "] " << r.isOther << r.isTop << r.isFree << " "
              << r.prev << " " << r.next << " " << r.lastUse << " " << r.rowNumber << " " << r.hits << " "
              << r.visits << " " << r.transfers << " " << r.bytes << " " << r.lastPageTime << " " << r.lastPageRow
              << " " << r.viewSeconds << "/" << r.viewCount << " " << m.bufferTime << " " << m.stat3Count << " "
              << m.maxTotalClients << " " << r.visitCounted << " " << m.packetsReceived << " " << m.packetsSent
              << " " << m.packetsResent << " " << m.bytes64 << " " << m.views << " " << m.viewedSeconds << " "
              << m.clipLength << " " << m.returnCode << " " << m.cpuCount << " " << m.cpuSum << " " << m.cpuMax
              << " q " << m.qualitySum << "/" << m.qualityCount << " flags " << r.flags << " slots";
            // A slot is printed only when one of its three counters is not 0, as
            // slot:hits/visits/buffer time. A counter that moves to another slot therefore still
            // changes the text.
            for (uint32_t s = 0; s < 32; ++s)
                if (r.hitSlots.Get(s) || r.visitSlots.Get(s) || NameTableItem_BufferSlot(&r, s))
                    o << " " << s << ":" << r.hitSlots.Get(s) << "/" << r.visitSlots.Get(s) << "/"
                      << NameTableItem_BufferSlot(&r, s);
            // A null text and an empty one both print as <>, so the comparison does not tell them
            // apart.
            for (const char* text : r.texts) o << " <" << (text ? text : "") << ">";
            o << " sub " << r.subCount << ":";
            // subKind decides what subEntries points to, and each cast must match it: numbers for
            // the first two kinds, pointers to details for SearchDetails, the entries themselves
            // for TextCounts. A kind without a case prints its count alone.
            switch (r.subKind) {
                case SubEntryKind::ServerCounts:
                    for (uint32_t k = 0; k < r.subCount; ++k) o << " " << static_cast<uint32_t*>(r.subEntries)[k];
                    break;
                case SubEntryKind::SlotBytes:
                    for (uint32_t k = 0; k < r.subCount; ++k) o << " " << static_cast<double*>(r.subEntries)[k];
                    break;
                case SubEntryKind::SearchDetails:
                    for (uint32_t k = 0; k < r.subCount; ++k) {
                        const SearchDetail* d = static_cast<SearchDetail**>(r.subEntries)[k];
                        o << " " << d->name << "=" << d->hits << "/" << d->visits;
                    }
                    break;
                case SubEntryKind::TextCounts:
                    for (uint32_t k = 0; k < r.subCount; ++k) {
                        const TextCount& e = static_cast<TextCount*>(r.subEntries)[k];
                        o << " " << e.text << "=" << e.count;
                    }
                    break;
                case SubEntryKind::KeyLists:
                    for (uint32_t k = 0; k < r.subCount; ++k) {
                        const SubKeyList& list = r.keyLists()[k];
                        o << " {";
                        for (uint32_t j = 0; j < list.count; ++j) o << (j ? "," : "") << list.keys[j];
                        o << "}";
                    }
                    break;
                default: break;
            }
            o << "\n";
        }
        // The index may be null and then prints as an empty list. Its entries are row positions,
        // so the text also fixes the sort order.
        const std::vector<int32_t>* index = SummaryTable_SortedIndex(&t);
        o << "  index";
        if (index)
            for (int32_t row : *index) o << " " << row;
        o << "\n";
    };
    // The visitor table is not one of the tableCount tables, so it is printed apart, after them,
    // under the number kVisitors.
    for (uint32_t n = 0; n < b.tableCount; ++n) table(b.tables[n], n);
    if (b.visitorTable) table(*b.visitorTable, T::kVisitors);
    return o.str();
}

class StreamPeriodFileTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        gShown.clear();
        // The display function is a global pointer, so the old one is kept for TearDown to put
        // back.
        saved = glpfnDisplayReportError;
        glpfnDisplayReportError = &Capture;
        // The name is kDay in eight hexadecimal digits, in the daily folder as the format has it.
        path = dir / "daily/69a77600.dat";
        std::filesystem::create_directories(dir / "daily");
        context = AnalysisContext_New();
        ASSERT_TRUE(context);
        // table() and Add() reach straight into these tables, so they have to exist before a test
        // body runs.
        ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
        context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
        context->reportKind = kReportKindDefault;
        context->sessionTimeout = 1800;
        context->startTime = kDay;
        // 24 slots of 3600 seconds cover the 86400 seconds of the day. A record 3700 seconds after
        // kDay falls into slot 1, one after 7300 seconds into slot 2.
        context->slotCount = 24;
        context->slotLength = 3600;
        context->homePageURL = "http://media.example/site";
        context->documentTypes = {FileType{"htm", 0}, FileType{"html", 0}};
        EnableAllTables();
    }
    void TearDown() override {
        glpfnDisplayReportError = saved;
        AnalysisContext_Free(context);
        // Puts the list of report tables back to its defaults, so that the tables SetUp enabled do
        // not stay enabled for later tests.
        StreamTableList_SetDefaults(&TheStreamTables());
    }

    TemplateTables& block() { return context->templateTables; }
    // kVisitors is not an index into tables and must be sorted out first. The reference is good
    // only until the next write, successful read or free of the block's tables.
    SummaryTable& table(uint32_t n) { return n == T::kVisitors ? *block().visitorTable : block().tables[n]; }
    NameTableItem* Add(uint32_t n, const char* name) {
        // The result is a row number counted from 1, with 0 for failure, hence the - 1 below. A
        // name already in the table gives its existing row, not a second one.
        uint32_t row = SummaryTable_FindOrAddName(&table(n), name);
        return row ? table(n).items[row - 1] : nullptr;
    }
    int Write() { return WriteFleetbasePeriodFile(nullptr, path, context); }
    int Read(StreamPeriodInfo* info = nullptr) { return ReadFleetbasePeriodFile(nullptr, path, context, info); }
    // Writes, then makes the context's tables anew (the write consumed them).
    std::string WriteAndRenew() {
        EXPECT_EQ(kStreamPeriodWritten, Write());
        // The write has already released the tables, so nothing is freed here. After a read the
        // tables are still the block's own, and the tests call TemplateTables_FreeTables before
        // these two steps.
        TemplateTables_Reset(&block());
        EXPECT_EQ(1, TemplateTables_AllocTables(&block()));
        return qvtest::ReadFile(path);
    }

    std::string path;
    AnalysisContext* context = nullptr;
    ZAN_DisplayReportErrorFn saved = nullptr;
};

// The empty period laid out by hand from the documented layout.
std::string HandMadeEmptyPeriod() {
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    // With no rows the table area is empty, so the descriptors start right after the header. The
    // visitor descriptor is then at 512 + 3960 = 4472 and the record at 4532.
    const uint32_t descriptors = 512, visitor = 512 + 66 * 60, record = visitor + 60;
    out.PutU32(record);
    out.PutZeros(508);
    // Sixty bytes: size, version, three zero words, five list links of -1 for "no row", and five
    // zero words. The last two words are the offsets of the rows and of the index, 0 because there
    // are none.
    auto emptyDescriptor = [&out]() {
        out.PutU32(60);
        out.PutU32(769);
        out.PutZeros(12);
        for (int i = 0; i < 5; ++i) out.PutI32(-1);
        out.PutZeros(20);
    };
    for (int n = 0; n < 66; ++n) emptyDescriptor();
    emptyDescriptor();
    // The zero runs are written as differences of record offsets: 8 bytes are out before the
    // first, so it ends at 240, the next ends at 368 and the last at 2132. The three closing words
    // bring the record to 2144 bytes.
    out.PutU32(2144);
    out.PutU32(769);
    out.PutZeros(240 - 8);
    // A minimum starts at the largest 32-bit value, so that the first day compared with it can
    // only be equal or lower.
    out.PutU32(0xFFFFFFFF);  // the fewest hits of a day
    out.PutZeros(368 - 244);
    out.PutU32(0xFFFFFFFF);  // the fewest visits
    out.PutZeros(2132 - 372);
    out.PutU32(66);
    out.PutU32(descriptors);
    out.PutU32(visitor);
    return std::string(bytes.begin(), bytes.end());
}

// The hand-made image, the fixture file and the writer's output must all agree. A change of layout
// that writer and reader make together would pass a round trip but fails here.
TEST_F(StreamPeriodFileTest, AnEmptyPeriodIsWrittenByteForByteAndReadsBack) {
    std::string golden = HandMadeEmptyPeriod();
    ASSERT_EQ(512u + 67 * 60 + 2144, golden.size());
    EXPECT_EQ(golden, qvtest::ReadFile(qvtest::FixturePath("period/stream-empty.dat")));
    ASSERT_EQ(kStreamPeriodWritten, Write());
    EXPECT_EQ(golden, qvtest::ReadFile(path));
    EXPECT_EQ(nullptr, block().tables) << "the write consumed the tables";

    StreamPeriodInfo info;
    // No tables were allocated after the write, so this also shows that a read works into a
    // context that has none.
    ASSERT_EQ(kPeriodRead, Read(&info));
    EXPECT_EQ(512u, info.descriptorsRef) << "the descriptors were written, so their offset is not 0";
    ASSERT_EQ(66u, block().tableCount);
    for (uint32_t n = 0; n < 66; ++n) EXPECT_TRUE(table(n).items.empty()) << n;
    EXPECT_TRUE(table(T::kVisitors).items.empty());
    EXPECT_EQ(0xFFFFFFFFu, block().minValue1);
    EXPECT_TRUE(gShown.empty());
}

// Fixes record offsets by number. For arrays the first or last element is set, so a wrong start or
// a wrong element size moves the value away from where it is looked for.
TEST_F(StreamPeriodFileTest, TheRecordKeepsItsFieldsWhereTheFormatReliesOnThem) {
    block().bytesBySlot[0] = 1.5;
    block().bytesBySlot[31] = 2.5;
    block().weekendCount = 7;
    block().dayKept2 = 9;
    // Each byte differs, so the order of the halves shows: the low half, 05060708, must stand
    // first. Its offset 1804 is not a multiple of 8, so padding the field to an 8-byte boundary
    // would move it.
    block().total64 = 0x0102030405060708ull;
    block().qualityCount = 11;
    block().serverErrors[0] = 21;
    block().clientErrors[4] = 25;
    block().keptCounts[31] = 33;
    std::string bytes = WriteAndRenew();
    uint32_t at = U32At(bytes, 0);
    double first, last;
    // Copied rather than read through a double pointer, since the record can start at an offset
    // that is not aligned for a double.
    std::memcpy(&first, bytes.data() + at + 1272, 8);
    std::memcpy(&last, bytes.data() + at + 1272 + 31 * 8, 8);
    EXPECT_EQ(1.5, first);
    EXPECT_EQ(2.5, last);
    EXPECT_EQ(7u, U32At(bytes, at + 104));
    EXPECT_EQ(9u, U32At(bytes, at + 112));
    EXPECT_EQ(0x05060708u, U32At(bytes, at + 1804));
    EXPECT_EQ(11u, U32At(bytes, at + 1836));
    EXPECT_EQ(21u, U32At(bytes, at + 1840));
    EXPECT_EQ(25u, U32At(bytes, at + 1872));
    // Entries are 8 bytes apart, so entry 31 is at 1876 + 248 = 2124, and its 8 bytes end at 2132,
    // where the table count begins.
    EXPECT_EQ(33u, U32At(bytes, at + 1876 + 31 * 8));
    EXPECT_EQ(66u, U32At(bytes, at + 2132));
    ASSERT_EQ(kPeriodRead, Read());
    EXPECT_EQ(0x0102030405060708ull, block().total64);
    EXPECT_EQ(33u, block().keptCounts[31]);
    EXPECT_EQ(9u, block().dayKept2);
}

// All four files are written in the current version and differ only in the version word, so what
// the reader does with each can depend on nothing else.
TEST_F(StreamPeriodFileTest, VersionsDecideWhetherAFileIsReadOrUpgraded) {
    struct Case {
        uint32_t version;
        int result;
        bool upgraded;
        bool newerMessage;
    } cases[] = {
        {770, kPeriodBad, false, true},
        {769, kPeriodRead, false, false},
        {768, kPeriodRead, true, false},
        {512, kPeriodRead, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        gShown.clear();
        // Slot 0 gets 1000 and slot 31 gets 32000. The values differ and none is 0, so an upgrade
        // that shifts or skips a slot is noticed.
        for (uint32_t s = 0; s < 32; ++s) block().bytesBySlot[s] = 1000.0 * (s + 1);
        NameTableItem* row = Add(T::TopBandwidth, "by slot");
        ASSERT_TRUE(row);
        row->hits = 4;
        std::string bytes = WriteAndRenew();
        // The word at offset 0 leads to the record, whose second word is the version.
        PutU32At(bytes, U32At(bytes, 0) + 4, c.version);
        qvtest::WriteFile(path, bytes);
        StreamPeriodInfo info;
        ASSERT_EQ(c.result, Read(&info));
        EXPECT_EQ(c.newerMessage,
                  std::count(gShown.begin(), gShown.end(),
                             "Quorvane|Fleetbase database was made by a newer version of Quorvane. It cannot be "
                             "analyzed by this version of Quorvane") == 1);
        // A refused read leaves the tables WriteAndRenew made in place, so this round skips the
        // freeing below and the next one goes on with them.
        if (c.result != kPeriodRead) {
            EXPECT_TRUE(table(T::TopBandwidth).items.empty()) << "the context keeps its own tables";
            continue;
        }
        const NameTableItem& first = *table(T::TopBandwidth).items[0];
        EXPECT_EQ(4u, first.hits);
        EXPECT_EQ(c.upgraded, info.upgraded);
        // The upgrade takes over row 0, which already exists here: it loses its name and gains 32
        // slot values, while its hits stay 4. A file of the current version keeps the row as
        // stored.
        if (c.upgraded) {
            EXPECT_STREQ("", first.name);
            ASSERT_EQ(SubEntryKind::SlotBytes, first.subKind);
            ASSERT_EQ(32u, first.subCount);
            for (uint32_t s = 0; s < 32; ++s) EXPECT_EQ(1000.0 * (s + 1), static_cast<double*>(first.subEntries)[s]);
        } else {
            EXPECT_STREQ("by slot", first.name);
            EXPECT_EQ(nullptr, first.subEntries);
        }
        // After any successful read the block carries the current version, whatever number the
        // file had.
        EXPECT_EQ(769u, block().version);
        // The read tables belong to the block, so they are freed before Reset and AllocTables
        // prepare the next round.
        TemplateTables_FreeTables(&block());
        TemplateTables_Reset(&block());
        ASSERT_EQ(1, TemplateTables_AllocTables(&block()));
    }
}

TEST_F(StreamPeriodFileTest, AFileOfSixtyDescriptorsLoadsSixtySixTables) {
    Add(T::TopExtensions, "wmv")->hits = 3;
    Add(T::TopReturnCodes, "200")->hits = 5;  // table 61: past the sixty
    std::string bytes = WriteAndRenew();
    // Only the count changes. The last six descriptors and the row "200" are still in the file,
    // but a reader that obeys the count must not load them.
    PutU32At(bytes, U32At(bytes, 0) + 2132, 60);
    qvtest::WriteFile(path, bytes);
    ASSERT_EQ(kPeriodRead, Read());
    ASSERT_EQ(66u, block().tableCount);
    ASSERT_EQ(1u, table(T::TopExtensions).items.size());
    EXPECT_EQ(3u, table(T::TopExtensions).items[0]->hits);
    for (uint32_t n = 60; n < 66; ++n) EXPECT_TRUE(table(n).items.empty()) << n;
}

TEST_F(StreamPeriodFileTest, KeyListsStoreSixteenBitKeysAndListElevenItsWideKeysInPairs) {
    NameTableItem* visitor = Add(T::kVisitors, "10.0.0.1");
    ASSERT_TRUE(visitor);
    // 70000 and 90000 need more than 16 bits, and they are first and last so that a slip in
    // pairing the units shows at either end.
    for (int32_t key : {70000, 1, 2, 3, 90000}) ASSERT_EQ(1, NameTableItem_AddUniqueKey(visitor, kWideKeyList, key));
    // In a list of 16-bit keys 70000 does not fit. The writer drops it, and 5 and 6 close up to a
    // count of 2.
    for (int32_t key : {5, 70000, 6}) ASSERT_EQ(1, NameTableItem_AddUniqueKey(visitor, 0, key));
    std::string bytes = WriteAndRenew();

    // The visitor row: its key lists follow the row's descriptor chain.
    uint32_t visitorDescriptor = U32At(bytes, U32At(bytes, 0) + 2140);
    // Word 13 of a descriptor is the offset of its first row, 0 for an empty table.
    uint32_t rowAt = U32At(bytes, visitorDescriptor + 13 * 4);
    ASSERT_NE(0u, rowAt);
    EXPECT_EQ(580u, U32At(bytes, rowAt));
    EXPECT_EQ(12u, U32At(bytes, rowAt + 84 * 4)) << "sub-list count";
    // Word 143, the last of the 580-byte row, is the offset of its sub-list. List entries are 14
    // bytes long, so list 11 starts 154 bytes further on.
    uint32_t lists = U32At(bytes, rowAt + 143 * 4);
    uint32_t list11 = lists + 11 * 14;
    EXPECT_EQ(14u, U32At(bytes, list11));
    // The count is in 16-bit units, so five wide keys give 10.
    EXPECT_EQ(10u, DecodeFixed16(reinterpret_cast<const uint8_t*>(bytes.data()) + list11 + 8));
    uint32_t keys11 = U32At(bytes, list11 + 10);
    EXPECT_EQ(70000u, U32At(bytes, keys11));
    // Four wide keys of 4 bytes come before the fifth, hence 16.
    EXPECT_EQ(90000u, U32At(bytes, keys11 + 16));
    EXPECT_EQ(2u, DecodeFixed16(reinterpret_cast<const uint8_t*>(bytes.data()) + lists + 8))
        << "the key that does not fit 16 bits is left out";

    ASSERT_EQ(kPeriodRead, Read());
    const NameTableItem& back = *table(T::kVisitors).items[0];
    ASSERT_EQ(12u, back.subCount);
    // The reader must turn the 10 stored units back into 5 keys.
    const SubKeyList& wide = back.keyLists()[kWideKeyList];
    ASSERT_EQ(5u, wide.count);
    EXPECT_EQ((std::vector<int32_t>{70000, 1, 2, 3, 90000}), std::vector<int32_t>(wide.keys, wide.keys + 5));
    const SubKeyList& pages = back.keyLists()[0];
    EXPECT_EQ((std::vector<int32_t>{5, 6}), std::vector<int32_t>(pages.keys, pages.keys + pages.count));
}

TEST_F(StreamPeriodFileTest, ARowWithFewerKeyListsIsGivenTwelve) {
    NameTableItem* visitor = Add(T::kVisitors, "10.0.0.2");
    ASSERT_EQ(1, NameTableItem_AddUniqueKey(visitor, 1, 44));
    std::string bytes = WriteAndRenew();
    uint32_t visitorDescriptor = U32At(bytes, U32At(bytes, 0) + 2140);
    uint32_t rowAt = U32At(bytes, visitorDescriptor + 13 * 4);
    // The key 44 is in list 1, inside the three lists still counted. Lists 3 to 11 are no longer
    // read and must come back as empty lists, so that code indexing up to list 11 finds one.
    PutU32At(bytes, rowAt + 84 * 4, 3);  // three stored lists
    qvtest::WriteFile(path, bytes);
    ASSERT_EQ(kPeriodRead, Read());
    const NameTableItem& back = *table(T::kVisitors).items[0];
    ASSERT_EQ(12u, back.subCount);
    EXPECT_EQ(1u, back.keyLists()[1].count);
    EXPECT_EQ(44, back.keyLists()[1].keys[0]);
    for (uint32_t k = 3; k < 12; ++k) EXPECT_EQ(0u, back.keyLists()[k].count);
}

// The capacity is a whole number of chunks that leaves room to grow: 250 rows with a chunk of 100
// give 300. With 99 rows one free place is not enough, so a second chunk makes it 200. No rows
// give 0.
TEST_F(StreamPeriodFileTest, ARowArrayTakesTheCapacityItsChunkSizeAsks) {
    struct Case {
        uint32_t chunk;
        uint32_t rows;
        uint32_t capacity;
    } cases[] = {{100, 250, 300}, {102, 50, 102}, {100, 99, 200}, {100, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chunk) + " " + std::to_string(c.rows));
        for (uint32_t i = 0; i < c.rows; ++i) Add(T::TopDocuments, ("/page" + std::to_string(i)).c_str());
        // Set after the rows are added, because adding them may change the capacity.
        table(T::TopDocuments).capacity = c.rows ? c.chunk : 0;
        WriteAndRenew();
        ASSERT_EQ(kPeriodRead, Read());
        EXPECT_EQ(c.rows, table(T::TopDocuments).items.size());
        EXPECT_EQ(c.capacity, table(T::TopDocuments).capacity);
        // The vector must really have reserved the room that the table's capacity field promises.
        EXPECT_GE(table(T::TopDocuments).items.capacity(), c.capacity);
        TemplateTables_FreeTables(&block());
        TemplateTables_Reset(&block());
        ASSERT_EQ(1, TemplateTables_AllocTables(&block()));
    }
}

// Records of one day as the logs give them: media and web records of two
// visitors, so that every kind of table and sub-list gets rows.
void AnalyzeADay(AnalysisContext* context) {
    // With slots of an hour the six records fall into slots 0, 0, 1, 2, 2 and 2. Statuses 404 and
    // 500 make two of them failures.
    struct Line {
        uint16_t format;
        const char* url;
        uint32_t offset;
        const char* host;
        uint32_t status;
    } lines[] = {
        {LOGFMT_COMMON, "/site/index.html", 60, "10.0.0.1", 200},
        {LOGFMT_COMMON_MEDIA, "/clips/intro.rm", 120, "10.0.0.1", 200},
        {LOGFMT_COMMON_MEDIA, "/clips/news.rm", 3700, "10.0.0.1", 404},
        {LOGFMT_COMMON, "/site/more.html", 7300, "192.168.1.9", 200},
        {LOGFMT_COMMON_MEDIA, "/clips/intro.rm", 7400, "192.168.1.9", 200},
        {LOGFMT_COMMON_MEDIA, "/clips/intro.rm", 7500, "192.168.1.9", 500},
    };
    for (const Line& l : lines) {
        ZanRecord r{};
        // The record holds plain pointers, so url and the strings below are writable copies that
        // live until the end of the round, past the call that reads them.
        std::string url = l.url;
        r.wLogFormat = l.format;
        r.tTime = kDay + l.offset;
        r.dwStatus = l.status;
        r.bSuccess = l.status < 400;
        r.wMethod = REC_METHOD_GET;
        // Bytes grow with the offset, from 1060 to 8500, so no two records carry the same amount.
        r.dwBytes = 1000 + l.offset;
        // The record starts zeroed and one byte less than the field is copied, so the host stays
        // terminated however long it is.
        std::strncpy(r.szHost, l.host, sizeof r.szHost - 1);
        std::strncpy(r.szSite, "media.example", sizeof r.szSite - 1);
        std::string agent = "RealPlayer G2", referrer = "http://search.example/find?q=clips", protocol = "rtsp";
        r.lpszURL = url.data();
        r.lpszAgent = agent.data();
        r.lpszReferrer = referrer.data();
        r.lpszProtocol = l.format == LOGFMT_COMMON_MEDIA ? protocol.data() : nullptr;
        // A failed ASSERT only leaves this function; the calling test goes on with the records
        // analysed so far.
        ASSERT_EQ(1, AnalyzeRecord(nullptr, context, &r));
    }
}

TEST_F(StreamPeriodFileTest, AnAnalysedDayReadsBackAsItWasWritten) {
    AnalyzeADay(context);
    // Sub-lists of every stored form.
    NameTableItem* packets = Add(T::TopServerPackets, "10.1.1.1");
    ASSERT_TRUE(NameTableItem_AddTextCount(packets, "/clips/intro.rm", 3));
    ASSERT_TRUE(NameTableItem_AddTextCount(packets, "/clips/news.rm", 1));
    NameTableItem* engine = Add(T::TopSearchEngines, "Search Example");
    SearchDetail* detail = EngineDetail_FindOrAdd(engine, "clips");
    ASSERT_TRUE(detail);
    detail->hits = 2;
    NameTableItem* country = Add(T::TopCountries, "Iceland");
    // calloc leaves the counts at 0, so only index 2 needs a value. Pointer, count and kind have
    // to be set together, since Describe walks subEntries by the other two.
    country->subEntries = std::calloc(3, sizeof(uint32_t));
    country->subCount = 3;
    country->subKind = SubEntryKind::ServerCounts;
    static_cast<uint32_t*>(country->subEntries)[2] = 8;
    double* slotBytes = NameTableItem_SlotBytes(Add(T::TopBandwidth, "bandwidth"));
    ASSERT_TRUE(slotBytes);
    slotBytes[3] = 12.5;
    // Slot counters of every width, and buffer time in the last slot.
    NameTableItem* wide = Add(T::TopPlayRewindForward, "/clips/wide.wmv");
    // The values sit at the edges of the counter widths: 255 is the last that fits one byte, 256
    // the first that needs two, 65536 the first that needs more than two.
    const uint32_t widths[] = {1, 255, 256, 65536, 0xffffffffu};
    for (uint32_t s = 0; s < 5; ++s) wide->hitSlots.Set(s, widths[s]);
    wide->visitSlots.Set(31, 300);
    ASSERT_EQ(1, NameTableItem_SetBufferSlot(wide, 31, 0xfffffffeu));
    // Media figures: a row with every figure set (the wide ones at their
    // widest), a client's row without a block, and a row whose block holds
    // only zeros.
    RowMediaFigures* figures = NameTableItem_MakeFigures(wide);
    ASSERT_TRUE(figures);
    figures->bufferTime = 0xffffffffu;
    figures->bytes64 = 0xfedcba9876543210ull;
    figures->clipLength = 90;
    figures->views = 3;
    figures->qualityCount = 7;
    figures->spare = 11;
    figures->extra = 12;
    Add(T::TopUsers, "10.9.9.9")->hits = 4;
    NameTableItem* zeros = Add(T::TopReturnCodes, "Zeros");
    ASSERT_TRUE(NameTableItem_MakeFigures(zeros));
    block().dayStart = kDay;
    std::strcpy(block().dayText, "04 Mar 2026");

    // Has to be taken before the write, which consumes the rows it describes.
    std::string before = Describe(block());
    // Makes sure the analysis left rows with texts, since two descriptions of empty tables would
    // agree as well.
    ASSERT_NE(std::string::npos, before.find("<RealPlayer G2>")) << before.substr(0, 2000);
    std::string bytes = WriteAndRenew();
    ASSERT_EQ(kPeriodRead, Read());
    std::string after = Describe(block());
    EXPECT_EQ(before, after);
    const uint32_t at = SummaryTable_Find(&table(T::TopServerPackets), "10.1.1.1", nullptr, nullptr);
    ASSERT_NE(0u, at);
    EXPECT_EQ(nullptr, NameTableItem_Figures(table(T::TopServerPackets).items[at - 1]).bufferSlots)
        << "a row without buffer time reads back without its slots";
    struct Expected {
        uint32_t table;
        const char* name;
        bool block;
    };
    // The first row had figures and keeps its block, the second never had one, and the third had a
    // block of zeros that must be gone.
    for (const Expected& e : {Expected{T::TopPlayRewindForward, "/clips/wide.wmv", true},
                              Expected{T::TopUsers, "10.9.9.9", false}, Expected{T::TopReturnCodes, "Zeros", false}}) {
        SCOPED_TRACE(e.name);
        const uint32_t found = SummaryTable_Find(&table(e.table), e.name, nullptr, nullptr);
        ASSERT_NE(0u, found);
        EXPECT_EQ(e.block, table(e.table).items[found - 1]->figures != nullptr)
            << "a row reads back with a block of figures only when one of them is not 0";
    }

    // Read tables go on counting: written again they give the same file.
    ASSERT_EQ(kStreamPeriodWritten, Write());
    EXPECT_TRUE(bytes == qvtest::ReadFile(path));
}

// Leaves this thread's stack below the caller full of non-zero bytes, so
// that a buffer the next calls forget to clear shows it.
[[gnu::noinline]] void DirtyTheStack() {
    // Covers about 16 KB below the caller; a buffer deeper in the stack than that is not reached.
    char junk[16384];
    std::memset(junk, 0x5A, sizeof junk);
    asm volatile("" : : "r"(junk) : "memory");  // the bytes are written, not optimised away
}

// The day texts go into the stored period as whole fields: what follows a
// text's end is zeros, never what the stack held before.
TEST_F(StreamPeriodFileTest, TheDayTextsAreStoredWithZerosAfterTheirEnd) {
    DirtyTheStack();
    AnalyzeADay(context);
    // Needed a second time, because the analysis has overwritten part of the stack and
    // CloseDaySummary fills texts of its own.
    DirtyTheStack();
    // One minute into the next day, which is enough to close the first.
    CloseDaySummary(context, kDay + 86400 + 60);  // the next day closes this one
    for (const char* text : {block().dayText, block().label1, block().label3}) {
        // strnlen stops at the field's size. A text without a terminator gives end == kDayTextSize
        // and fails the ASSERT_LT below instead of being read past its field.
        const size_t end = strnlen(text, kDayTextSize);
        ASSERT_GT(end, 0u);
        ASSERT_LT(end, kDayTextSize);
        for (size_t i = end; i < kDayTextSize; ++i) EXPECT_EQ(0, text[i]) << text << " at " << i;
    }
}

// A read of some tables (the visitors handed on to the next day need no
// others) gives those and the visitor table as a whole read gives them, and
// leaves the rest empty.
TEST_F(StreamPeriodFileTest, AReadOfSomeTablesGivesThemAndTheVisitorsOnly) {
    AnalyzeADay(context);
    ASSERT_NE(nullptr, Add(T::kVisitors, "10.9.9.9"));
    // TopUsers must have rows in the file, or finding it empty after the partial read would prove
    // nothing.
    ASSERT_FALSE(table(T::TopUsers).items.empty());
    // Gives name, hits and visits of each row in order, with an f after a free row.
    auto rows = [](const SummaryTable& t) {
        std::string text = std::to_string(t.count) + " rows:";
        for (const NameTableItem* row : t.items)
            text += std::string(" ") + (row->name ? row->name : "-") + "=" + std::to_string(row->hits) + "/" +
                    std::to_string(row->visits) + (row->isFree ? "f" : "");
        return text;
    };
    WriteAndRenew();
    ASSERT_EQ(kPeriodRead, Read());
    const std::string documents = rows(table(T::TopDocuments)), visitors = rows(table(T::kVisitors));
    ASSERT_NE(std::string::npos, visitors.find("10.9.9.9")) << visitors;

    TemplateTables some;
    // Names one report table. The visitor table needs no bit, as it is read in any case.
    StreamTableSet only;
    only.set(T::TopDocuments);
    ASSERT_EQ(kPeriodRead, ReadStreamPeriodInto(path, &some, nullptr, &only));
    EXPECT_EQ(documents, rows(some.tables[T::TopDocuments]));
    EXPECT_EQ(visitors, rows(*some.visitorTable));
    EXPECT_TRUE(some.tables[T::TopUsers].items.empty());
    // The record itself is read in full, whatever tables are asked for.
    EXPECT_EQ(block().dayHits, some.dayHits);
    // This block belongs to the test and not to the context, so TearDown would not free its
    // tables.
    TemplateTables_FreeTables(&some);
}

TEST_F(StreamPeriodFileTest, AFailedWriteKeepsThePreviousFile) {
    Add(T::TopDocuments, "/old")->hits = 1;
    std::string old = WriteAndRenew();
    // A row other than the old one, so that a file replaced despite the failure could not have the
    // old bytes.
    Add(T::TopDocuments, "/new")->hits = 2;
    engine.SetWiring(StreamPeriodWrite{&FailingWrite});
    EXPECT_EQ(kStreamPeriodWriteFailed, Write());
    EXPECT_EQ(old, qvtest::ReadFile(path));
    // One failure gives one message, and it names the file.
    ASSERT_EQ(1u, gShown.size());
    EXPECT_NE(std::string::npos, gShown[0].find(path)) << gShown[0];
    std::vector<std::string> left;
    // The temporary file is made in this same folder, so one left behind would be counted here.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "daily")) left.push_back(entry.path().string());
    EXPECT_EQ(1u, left.size()) << "no temporary file is left";
}

TEST_F(StreamPeriodFileTest, ADamagedFileIsRefusedAndTheContextKeepsItsTables) {
    AnalyzeADay(context);
    NameTableItem* packets = Add(T::TopServerPackets, "10.1.1.1");
    ASSERT_TRUE(NameTableItem_AddTextCount(packets, "/clips/intro.rm", 3));
    Add(T::TopServerPackets, "10.1.1.2")->hits = 1;
    std::string good = WriteAndRenew();
    const uint32_t record = U32At(good, 0);
    const uint32_t descriptors = U32At(good, record + 2136);
    // The descriptor of TopServerPackets, not of TopDocuments. The words changed below are 3 for
    // the row count, 6 for a list link, 10 for the capacity, 13 for the rows and 14 for the index.
    const uint32_t documents = descriptors + T::TopServerPackets * 60;
    const uint32_t firstDocument = U32At(good, documents + 13 * 4);
    ASSERT_NE(0u, firstDocument);
    // Exactly two rows, so that a capacity of 1 is too small and an index entry of 999 points
    // nowhere.
    ASSERT_EQ(2u, U32At(good, documents + 3 * 4));
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"shorter than the header", [](std::string& b) { b.resize(100); }},
        {"cut in the record", [](std::string& b) { b.resize(b.size() - 10); }},
        {"the record past the end", [](std::string& b) { PutU32At(b, 0, static_cast<uint32_t>(b.size())); }},
        {"the record in the header", [](std::string& b) { PutU32At(b, 0, 4); }},
        {"a record of another size", [&](std::string& b) { PutU32At(b, record, 2000); }},
        {"more than 66 tables", [&](std::string& b) { PutU32At(b, record + 2132, 67); }},
        {"descriptors past the end", [&](std::string& b) { PutU32At(b, record + 2136, record + 2100); }},
        {"rows past the end", [&](std::string& b) { PutU32At(b, documents + 13 * 4, record + 2000); }},
        {"more rows than the file holds", [&](std::string& b) { PutU32At(b, documents + 3 * 4, 0x00FFFFFF); }},
        {"a capacity below the rows", [&](std::string& b) { PutU32At(b, documents + 10 * 4, 1); }},
        {"a huge capacity", [&](std::string& b) { PutU32At(b, documents + 10 * 4, 0x7FFFFFFF); }},
        {"a list link past the rows", [&](std::string& b) { PutU32At(b, documents + 6 * 4, 5000); }},
        {"a name past the end", [&](std::string& b) { PutU32At(b, firstDocument + 83 * 4, 0xFFFFFF00); }},
        {"a sub-list past the end", [&](std::string& b) {
             // The start is still inside the file, but the 20 bytes behind it cannot hold twelve
             // entries. Checking the offset alone would let this through.
             PutU32At(b, firstDocument + 84 * 4, 12);
             PutU32At(b, firstDocument + 143 * 4, b.size() - 20);
         }},
        {"a sub-list entry of another size", [&](std::string& b) {
             // The first word of a sub-list entry is its own size, which must match the form of
             // the table's sub-lists.
             PutU32At(b, U32At(b, firstDocument + 143 * 4), 20);
         }},
        {"an index entry past the rows", [&](std::string& b) {
             PutU32At(b, U32At(b, documents + 14 * 4), 999);
         }},
        {"a row of another size", [&](std::string& b) { PutU32At(b, firstDocument, 348); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so exactly one thing is wrong at a time.
        std::string bytes = good;
        c.damage(bytes);
        qvtest::WriteFile(path, bytes);
        // Goes into the context's own tables, which a refused read must leave alone. From the
        // second round on it finds the row added before.
        Add(T::TopDocuments, "/kept");
        EXPECT_EQ(kPeriodBad, Read());
        ASSERT_TRUE(block().tables);
        EXPECT_TRUE(SummaryTable_Find(&table(T::TopDocuments), "/kept", nullptr, nullptr));
    }
    // Every cut of the file is refused, never read past.
    for (size_t size = 0; size < good.size(); size += good.size() / 150 + 1) {
        qvtest::WriteFile(path, good.substr(0, size));
        int result = Read();
        // Only the file of 0 bytes may answer kPeriodEmpty; one byte is already a damaged file.
        EXPECT_TRUE(result == kPeriodBad || (size == 0 && result == kPeriodEmpty)) << size;
    }
    std::filesystem::remove(path);
    EXPECT_EQ(kPeriodCannotOpen, Read());
}

TEST_F(StreamPeriodFileTest, FreeingDetailsReleasesEitherForm) {
    // One row has a flat array of text counts, the other key lists that each hold an array of
    // keys. The same call must empty both.
    NameTableItem* packets = Add(T::TopServerPackets, "10.1.1.1");
    ASSERT_TRUE(NameTableItem_AddTextCount(packets, "a", 1));
    NameTableItem* visitor = Add(T::kVisitors, "10.0.0.1");
    ASSERT_EQ(1, NameTableItem_AddUniqueKey(visitor, 3, 9));
    for (NameTableItem* row : {packets, visitor}) {
        NameTableItem_FreeDetails(row);
        EXPECT_EQ(nullptr, row->subEntries);
        EXPECT_EQ(0u, row->subCount);
    }
    // Passes if it returns without touching the null row.
    NameTableItem_FreeDetails(nullptr);
    NameTableItem* plain = Add(T::TopDocuments, "/a");
    plain->hits = 3;
    NameTableItem_FreeDetails(plain);
    EXPECT_EQ(3u, plain->hits);
}

}  // namespace stream_period_file_test
}  // namespace
ZAN_NAMESPACE_END
