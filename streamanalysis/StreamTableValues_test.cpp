// The values the stream report reads from its tables' rows.
#include "streamanalysis/StreamTableValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TableAccessors.h"
#include "report/GraphSpec.h"

// Feeds hand-made rows to the functions that give the stream report its texts, figures, averages
// and sums, and compares what comes back. Each test builds its own context with a full set of
// tables, adds rows by name, sets their figures directly and reads them again by direction and row
// number. Many readers take a table number beside the table pointer, and the number decides which
// figure is read. Requests that nothing can answer are tested beside the good ones: a missing row,
// slot, name or figure gives an empty text, 0 or -1.
ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_table_values_test {

using T = StreamTable;

// The member initialiser runs before the constructor body, so the context exists by the time its
// tables are allocated. The destructor frees both, even when a failed ASSERT leaves a test early;
// row pointers taken from the tables end with the holder.
struct ContextHolder {
    AnalysisContext* context = AnalysisContext_New();
    ContextHolder() { TemplateTables_AllocTables(&context->templateTables); }
    ~ContextHolder() { AnalysisContext_Free(context); }
    SummaryTable* table(uint32_t n) { return &context->templateTables.tables[n]; }
};

// The lookup answers a row number plus one, hence the minus one. A name already in the table gives
// its existing row, so adding the same name twice does not make a second row.
NameTableItem* Add(SummaryTable* table, const char* name) {
    return SummaryTable_Row(table, SummaryTable_FindOrAddName(table, name) - 1);
}

// The buffer is filled with 'x' first, so the returned string is right only if the function writes
// its own terminator, also for a null table. A size passed here must not exceed the 64 bytes of
// the buffer.
std::string Text(const SummaryTable* table, int reversed, uint32_t n, size_t size = 64) {
    char out[64];
    std::memset(out, 'x', sizeof out);
    ReportList_GetItemText(table, reversed, n, out, size);
    return out;
}

// The starting text makes a call that writes nothing visible: it would return "untouched" instead
// of an empty label.
std::string Label(const SummaryTable* table, uint32_t n) {
    char out[64] = "untouched";
    LookupMediaTypeLabel(table, 0, n, out, sizeof out);
    return out;
}

TEST(StreamTableValues, RowTextsReadFromEitherEndAndNothingPastTheRows) {
    ContextHolder h;
    SummaryTable* t = h.table(T::TopExtensions);
    for (const char* name : {"first", "second", "third"}) Add(t, name);
    struct Case {
        int reversed;
        uint32_t n;
        const char* text;
    };
    // Reversed reading counts from the last row: with three rows, number 0 is row 3 - 1 - 0 = 2,
    // "third", and number 2 is row 0, "first". Number 3 is outside in both directions. 65536 has
    // its low 16 bits zero, so it reads row 0.
    const Case cases[] = {
        {0, 0, "first"}, {0, 2, "third"}, {1, 0, "third"}, {1, 2, "first"},
        {0, 3, ""},      {1, 3, ""},      {0, 65536, "first"},  // row numbers are 16-bit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reversed << "/" << c.n);
        EXPECT_EQ(c.text, Text(t, c.reversed, c.n));
    }
    // A size of 4 leaves room for three characters and the terminator, so "second" becomes "sec".
    EXPECT_EQ("sec", Text(t, 0, 1, 4)) << "cut to the buffer and terminated";
    EXPECT_EQ("", Text(h.table(T::TopSuffixes), 0, 0)) << "a table without rows";
    EXPECT_EQ("", Text(nullptr, 0, 0));
}

TEST(StreamTableValues, MediaTypeLabelsReplaceNamesThatBeginAnExtension) {
    ContextHolder h;
    SummaryTable* t = h.table(T::TopExtensions);
    // Matching ignores case and accepts a name that is only the start of an extension. "a" begins
    // both "asf" and "asx" and must get the ASF label, so the order in which labels are tried
    // matters. "RAM" and "wmv" match no extension and keep their own text, including its case.
    for (const char* name : {"rm", "RAM", "", "asx", "Asf", "a", "wmv"}) Add(t, name);
    const char* expected[] = {"RM (Real Media)", "RAM", "RA (Real Audio)", "ASX (ASF Stream Redirector)",
                              "ASF (Advanced Streaming Format)", "ASF (Advanced Streaming Format)", "wmv"};
    for (uint32_t n = 0; n < 7; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(expected[n], Label(t, n));
    }
    EXPECT_EQ("", Label(t, 7)) << "no such row";
}

TEST(StreamTableValues, RowFiguresOfTheStreamTables) {
    ContextHolder h;
    NameTableItem* wait = Add(h.table(T::TopWaitHours), "09:00-09:59");
    wait->hits = 4;
    NameTableItem_MakeFigures(wait)->bufferTime = 10;
    wait->hitSlots.Set(2, 3);
    wait->visitSlots.Set(2, 2);
    NameTableItem_SetBufferSlot(wait, 2, 7);
    NameTableItem* stream = Add(h.table(T::TopPlayRewindForward), "clip.rm");
    stream->hits = 5;
    // Repeated calls must hand back the same figures for a row, or the values set one by one below
    // would not be together when they are read.
    NameTableItem_MakeFigures(stream)->stat3Count = 11;
    NameTableItem_MakeFigures(stream)->views = 3;
    NameTableItem_MakeFigures(stream)->viewedSeconds = 100;  // 33 seconds a view
    NameTableItem_MakeFigures(stream)->clipLength = 66;
    NameTableItem_MakeFigures(stream)->cpuCount = 4;
    NameTableItem_MakeFigures(stream)->cpuSum = 10;
    NameTableItem_MakeFigures(stream)->cpuMax = 9;
    NameTableItem_MakeFigures(stream)->qualitySum = 150;
    NameTableItem_MakeFigures(stream)->qualityCount = 2;
    NameTableItem* day = Add(h.table(T::TopWeekdays), "Mon");
    // The three packet counts are 1, 2 and 4, so the sum 7 can only come from adding each of them
    // once.
    NameTableItem_MakeFigures(day)->packetsSent = 1;
    NameTableItem_MakeFigures(day)->packetsReceived = 2;
    NameTableItem_MakeFigures(day)->packetsResent = 4;
    // The byte count is above 4294967295, the largest 32-bit value, so a reader that narrows it on
    // the way fails the check further down.
    NameTableItem_MakeFigures(day)->bytes64 = 5000000000ull;
    NameTableItem* server = Add(h.table(T::TopServerPackets), "media1");
    server->hits = 2;
    NameTableItem_MakeFigures(server)->packetsSent = 6;
    NameTableItem* clients = Add(h.table(T::TopTotalClients), "c");
    NameTableItem_MakeFigures(clients)->maxTotalClients = 12;
    NameTableItem* code = Add(h.table(T::TopReturnCodes), "200");
    NameTableItem_MakeFigures(code)->returnCode = 200;

    EXPECT_EQ(3u, SlotHits(h.table(T::TopWaitHours), 0, 0, 2));
    EXPECT_EQ(2u, SlotUsers(h.table(T::TopWaitHours), 0, 0, 2));
    // Slot 2 has a buffer value of 7 and 3 hits; the average is a whole number, 7 / 3 = 2, with
    // the rest dropped.
    EXPECT_EQ(2u, SlotAverage(h.table(T::TopWaitHours), 0, 0, 2));
    EXPECT_EQ(0u, SlotAverage(h.table(T::TopWaitHours), 0, 0, 3)) << "a slot without hits";
    EXPECT_EQ(0u, SlotAverage(h.table(T::TopWaitHours), 0, 0, 32));

    struct Column {
        uint32_t table;
        uint32_t value, hits;
        double average;
    };
    // The average is value divided by hits: 10 / 4 = 2.5 for the wait hours, 11 / 5 = 2.2 for the
    // streams and 6 / 2 = 3 for the servers. The rows whose hits were left at 0 must answer an
    // average of 0 instead of dividing.
    const Column columns[] = {
        {T::TopWeekdays, 7, 0, 0},       {T::TopServerPackets, 6, 2, 3},   {T::TopWaitHours, 10, 4, 2.5},
        {T::TopPlayRewindForward, 11, 5, 2.2}, {T::TopTotalClients, 12, 0, 0}, {T::TopReturnCodes, 200, 0, 0},
    };
    for (const Column& c : columns) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(c.value, StreamColumnValue(h.table(c.table), c.table, 0, 0));
        EXPECT_EQ(c.hits, StreamRowHits(h.table(c.table), c.table, 0, 0));
        EXPECT_DOUBLE_EQ(c.average, StreamAverage(h.table(c.table), c.table, 0, 0, nullptr));
        EXPECT_EQ(0u, StreamColumnValue(h.table(c.table), c.table, 0, 1)) << "past the rows";
    }
    // The pointer is the wait hours table, but the number passed is that of the extensions. The
    // number wins, so the buffer time of 10 is not read.
    EXPECT_EQ(0u, StreamColumnValue(h.table(T::TopWaitHours), T::TopExtensions, 0, 0)) << "a table without the figure";
    int na = 1;
    // Without the flag this same row averages 2.5. A caller that has already marked the value as
    // not available gets 0.
    EXPECT_EQ(0, StreamAverage(h.table(T::TopWaitHours), T::TopWaitHours, 0, 0, &na)) << "n/a already set";

    SummaryTable* streams = h.table(T::TopPlayRewindForward);
    EXPECT_EQ(66u, StreamLength(streams, T::TopPlayRewindForward, 0, 0));
    EXPECT_EQ(33u, StreamViewAverage(streams, T::TopPlayRewindForward, 0, 0));
    // The percentage starts from the whole-number average: 100 / 3 gives 33 seconds, and 33 of 66
    // is exactly 50. Dividing the unrounded 33.33 by 66 would give about 50.5 and fail.
    EXPECT_DOUBLE_EQ(50.0, StreamViewPercent(streams, T::TopPlayRewindForward, 0, 0));
    EXPECT_EQ(0u, StreamViewAverage(streams, T::TopHours, 0, 0)) << "only the stream table has views";
    // Cleared again so that the following CPU checks show who raises the flag: the stream row has
    // four samples, 10 / 4 = 2.5, and leaves it at 0, while the server row sets it to 1.
    na = 0;
    EXPECT_DOUBLE_EQ(2.5, StreamCpuUsage(streams, T::TopPlayRewindForward, 0, 0, &na));
    EXPECT_EQ(0, na);
    EXPECT_DOUBLE_EQ(9, StreamMaxUsage(streams, T::TopPlayRewindForward, 0, 0));
    EXPECT_DOUBLE_EQ(75, StreamQuality(streams, T::TopPlayRewindForward, 0, 0));
    EXPECT_DOUBLE_EQ(0, StreamQuality(streams, T::TopServerPackets, 0, 0));
    EXPECT_EQ(0, StreamCpuUsage(h.table(T::TopServerPackets), T::TopServerPackets, 0, 0, &na));
    EXPECT_EQ(1, na) << "a row without CPU samples raises the n/a flag";
    EXPECT_EQ(5000000000ull, StreamRowBytes(h.table(T::TopWeekdays), T::TopWeekdays, 0, 0));
    EXPECT_EQ(0u, StreamRowBytes(h.table(T::TopServerPackets), T::TopServerPackets, 0, 0));
}

TEST(StreamTableValues, SlotDoublesAndColumnSums) {
    ContextHolder h;
    SummaryTable* bandwidth = h.table(T::TopBandwidth);
    NameTableItem* row = Add(bandwidth, "a");
    double* bytes = NameTableItem_SlotBytes(row);
    ASSERT_TRUE(bytes);
    bytes[0] = 1.5;
    bytes[31] = 2;
    // This row never asks for its slot array, so reading slot 0 of it must answer 0 without one.
    Add(bandwidth, "without slots");
    EXPECT_DOUBLE_EQ(2, RowSlotDouble(bandwidth, 0, 31));
    // The slots run from 0 to 31; 32 is the first number outside and answers 0.
    EXPECT_DOUBLE_EQ(0, RowSlotDouble(bandwidth, 0, 32));
    EXPECT_DOUBLE_EQ(0, RowSlotDouble(bandwidth, 1, 0));
    EXPECT_DOUBLE_EQ(3.5, RowSlotDoubleSum(bandwidth, 0, 0));
    // With two rows, number 1 counted from the end is 2 - 1 - 1 = 0, the same row as in the check
    // before.
    EXPECT_DOUBLE_EQ(3.5, RowSlotDoubleSum(bandwidth, 1, 1)) << "from the end";

    SummaryTable* hours = h.table(T::TopHours);
    for (uint32_t i = 0; i < 3; ++i) {
        NameTableItem* hour = Add(hours, ("h" + std::to_string(i)).c_str());
        NameTableItem_MakeFigures(hour)->packetsSent = 10 * (i + 1);
        NameTableItem_MakeFigures(hour)->packetsResent = 1;
        NameTableItem_MakeFigures(hour)->qualityCount = i;
        NameTableItem_MakeFigures(hour)->cpuCount = 2;
    }
    // Sent and resent packets are added over the three rows: 11 + 21 + 31 = 63.
    EXPECT_EQ(63u, StreamColumnTotal(hours, T::TopHours));
    EXPECT_EQ(0u, StreamColumnTotal(hours, T::TopReturnCodes)) << "return codes have no column sum";
    EXPECT_EQ(3u, StreamQualityCountTotal(hours, T::TopHours));
    EXPECT_EQ(6u, StreamCpuSampleTotal(hours, T::TopHours));
    // The rows do hold CPU samples, 3 times 2, but under the wait hours number they are not
    // counted.
    EXPECT_EQ(0u, StreamCpuSampleTotal(hours, T::TopWaitHours));
    EXPECT_EQ(0u, StreamColumnTotal(h.table(T::TopWaitHours), T::TopWaitHours)) << "no rows";
}

TEST(StreamTableValues, RowsByNameAreFoundInTheOrderTheReportReadsThem) {
    ContextHolder h;
    SummaryTable* days = h.table(T::TopWeekdays);
    const char* names[] = {"Sun", "Mon", "Tue"};
    // Every field has its own base value plus the day's number, so a wrong answer tells which
    // field or row was read. Tue is number 2: 3 hits, 12 visits, 22 packets.
    for (uint32_t i = 0; i < 3; ++i) {
        NameTableItem* row = Add(days, names[i]);
        row->hits = i + 1;
        row->visits = 10 + i;
        NameTableItem_MakeFigures(row)->packetsSent = 20 + i;
        NameTableItem_MakeFigures(row)->bytes64 = (1ull << 40) + i;
        NameTableItem_MakeFigures(row)->qualitySum = 30 + i;
        NameTableItem_MakeFigures(row)->qualityCount = 40 + i;
    }
    // The report's sort moves the rows; the name index does not follow.
    std::swap(days->items[0], days->items[2]);
    // After the swap the rows stand as Tue, Mon, Sun. Sun and Tue are found correctly only if the
    // lookup goes through the rows themselves and not through positions remembered from before.
    // Case does not matter.
    EXPECT_EQ(2u, SummaryTable_HitsByName(days, "MON"));
    EXPECT_EQ(12u, SummaryTable_UsersByName(days, "tue"));
    EXPECT_EQ(20u, SummaryTable_PacketsSentByName(days, "Sun"));
    EXPECT_EQ((1ull << 40) + 2, SummaryTable_BytesByName(days, "Tue"));
    EXPECT_EQ(31u, SummaryTable_QualitySumByName(days, "Mon"));
    EXPECT_EQ(40u, SummaryTable_QualityCountByName(days, "Sun"));
    EXPECT_EQ(0u, SummaryTable_HitsByName(days, "Wed"));
    EXPECT_EQ(0u, SummaryTable_HitsByName(nullptr, "Mon"));
}

TEST(StreamTableValues, TheNthLargestServerCounterPutsTheLaterOfEqualsFirst) {
    ContextHolder h;
    SummaryTable* countries = h.table(T::TopCountries);
    NameTableItem* row = Add(countries, "de");
    // The array is handed to the row below and not freed here. The kind, the pointer and the count
    // have to be set together, because the pointer is untyped and only the other two say how to
    // read it.
    auto* counts = static_cast<uint32_t*>(std::calloc(4, sizeof(uint32_t)));
    const uint32_t values[] = {5, 9, 9, 1};
    std::memcpy(counts, values, sizeof values);
    row->subKind = SubEntryKind::ServerCounts;
    row->subEntries = counts;
    row->subCount = 4;
    // The values are 5, 9, 9, 1. Rank 0 is the later 9 at index 2, rank 1 the earlier one at index
    // 1, then 5 at index 0 and 1 at index 3. Rank 4 is past the four counters and gives -1.
    const int32_t expected[] = {2, 1, 0, 3, -1};
    for (int64_t rank = 0; rank < 5; ++rank) {
        SCOPED_TRACE(rank);
        EXPECT_EQ(expected[rank], NameTableItem_NthLargestSubEntry(countries, 0, false, rank));
    }
    EXPECT_EQ(2, NameTableItem_NthLargestSubEntry(countries, 0, true, 0)) << "the only row from the end";
    EXPECT_EQ(-1, NameTableItem_NthLargestSubEntry(countries, 1, false, 0)) << "no such row";
    Add(countries, "fr");
    EXPECT_EQ(-1, NameTableItem_NthLargestSubEntry(countries, 1, false, 0)) << "a row without counters";
}

TEST(StreamTableValues, AQualityGraphEndsBeforeItsFirstRowWithoutSamples) {
    ContextHolder h;
    SummaryTable* streams = h.table(T::TopPlayRewindForward);
    // Row 2 is the first without quality samples, so the 7 in row 3 must not be reached.
    const uint32_t counts[] = {4, 2, 0, 7};
    for (uint32_t i = 0; i < 4; ++i) {
        NameTableItem* row = Add(streams, ("s" + std::to_string(i)).c_str());
        NameTableItem_MakeFigures(row)->qualityCount = counts[i];
        NameTableItem_MakeFigures(row)->cpuCount = 3;
    }
    struct Case {
        const char* section;
        uint16_t last;
        uint16_t expected;
    };
    // The expected last row is one less than the smallest of three: the given last row, the row
    // count 4 and the first row without samples. For quality with 9 that is 2 - 1 = 1, for CPU
    // with 9 it is 4 - 1 = 3, and with 2 it is 1. 0xFFFF does not follow this and gives row 0.
    const Case cases[] = {
        {"TopStreamQuality", 9, 1},        // stops before the row without samples
        {"TopStreamQualityGraph", 1, 0},   // never past the graph's own last row
        {"TopCPUUsage", 9, 3},             // every row has CPU samples: up to the last row
        {"TopServerCPUUsage", 2, 1},
        {"TopHours", 9, 9},                // another section is left alone
        {"TopStreamQuality", 0xFFFF, 0},   // no last row: the first row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.section << " " << c.last);
        // The cut is made in the spec itself, so each case needs a fresh one.
        GraphSpec spec;
        spec.firstRow = 0;
        spec.lastRow = c.last;
        CutAtLastValuedRow(&spec, streams, c.section);
        EXPECT_EQ(c.expected, spec.lastRow);
    }
}

}  // namespace stream_table_values_test
}  // namespace
ZAN_NAMESPACE_END
