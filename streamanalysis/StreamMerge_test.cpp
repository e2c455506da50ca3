// The merge of a stream increment into a stored analysis: slot mapping,
// the big-table limit, path re-indexing, the companies' Others row, the
// visit texts and a merge that cannot finish.
#include "streamanalysis/StreamMerge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "foundation/EngineTestFixture.h"
#include "streamanalysis/StreamRunAnalysis.h"

// Builds a stored context and an increment in memory, merges the second into the first and reads
// the stored tables back. Rows are filled in before the merge, mostly through Add, and looked up
// afterwards through Find, while the fixture owns both contexts and the error text. The merge also
// changes state outside the contexts: it can switch entries of the global table list off. The
// cutoff and that list therefore have to be reset before a merge whose result depends on them, and
// again when a test ends.
ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_merge_test {

using T = StreamTable;
constexpr uint32_t kDay = 1772582400;  // 2026-03-04 00:00:00 UTC

// A context made by AnalysisContext_New has to go back through AnalysisContext_Free, so the
// unique_ptr cannot use its default delete.
struct ContextDeleter {
    void operator()(AnalysisContext* context) const { AnalysisContext_Free(context); }
};
using ContextPtr = std::unique_ptr<AnalysisContext, ContextDeleter>;

// Makes an empty context whose slots are hours counted from kDay: a time t falls into slot (t -
// kDay) / 3600, and the default of 24 slots covers one day. The checks are EXPECT rather than
// ASSERT because an ASSERT macro returns without a value, which a function with a result does not
// allow.
ContextPtr NewContext(uint32_t slots = 24) {
    ContextPtr context(AnalysisContext_New());
    EXPECT_TRUE(context);
    EXPECT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
    context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    context->sessionTimeout = 1800;
    context->startTime = kDay;
    context->slotCount = slots;
    context->slotLength = 3600;
    return context;
}

// The visitors have a table of their own outside the tables array, so they are picked out before
// the index is used. SummaryTable_FindOrAddName answers with a row number counted from 1, where 0
// means no row; hence the row - 1 and the null result.
NameTableItem* Add(AnalysisContext* context, uint32_t table, const char* name) {
    SummaryTable* t = table == T::kVisitors ? context->templateTables.visitorTable
                                            : &context->templateTables.tables[table];
    uint32_t row = SummaryTable_FindOrAddName(t, name);
    return row ? t->items[row - 1] : nullptr;
}

// Never adds a row, so a null result shows that the merge did not bring the name over. It indexes
// the tables array directly and has no branch for the visitors, unlike Add.
NameTableItem* Find(AnalysisContext* context, uint32_t table, const char* name) {
    SummaryTable* t = &context->templateTables.tables[table];
    uint32_t row = SummaryTable_Find(t, name, nullptr, nullptr);
    return row ? t->items[row - 1] : nullptr;
}

class StreamMergeTest : public EngineTestFixture {
protected:
    // The table list and the cutoff outlive a single test. A table that one merge switched off
    // would be left out of the next test's merge if they were not reset here.
    void SetUp() override {
        EngineTestFixture::SetUp();
        ResetBigTableCutoff();
        EnableAllTables();
        stored = NewContext();
        increment = NewContext();
    }
    void TearDown() override {
        ResetBigTableCutoff();
        StreamTableList_SetDefaults(&TheStreamTables());
    }
    // The defaults give the plain merge, slot h to slot h. With offsetFlag set, slotOffset is the
    // increment slot that lands in stored slot 0. The error text is kept in the fixture, so a
    // failed assertion can print it.
    MergeResult Merge(bool offsetFlag = false, uint32_t slotOffset = 0) {
        return Merge_MergeContexts(stored.get(), increment.get(), 0, 0, 100, offsetFlag, slotOffset, kDay, &error);
    }

    ContextPtr stored, increment;
    std::string error;
};

// An offset of 5 maps increment slot h to stored slot h - 5: 5 goes to 0, 23 goes to 18, and 3
// would fall before the range and is dropped. The same mapping has to hold for the context's own
// slot arrays and for the slot counters of every row.
TEST_F(StreamMergeTest, AnIncrementFiveSlotsIntoThePeriodMergesItsHoursFiveToTwentyThree) {
    for (uint32_t hour : {3u, 5u, 23u}) {
        increment->templateTables.hitsBySlot[hour] = 100 + hour;
        increment->templateTables.bytesBySlot[hour] = 1000.0 * hour;
    }
    NameTableItem* page = Add(increment.get(), T::TopDocuments, "/a.html");
    page->hits = 3;
    for (uint32_t hour : {3u, 5u, 23u}) page->hitSlots.Set(hour, 1);
    ASSERT_EQ(kMergeDone, Merge(true, 5)) << error;

    const TemplateTables& s = stored->templateTables;
    EXPECT_EQ(105u, s.hitsBySlot[0]);
    EXPECT_EQ(123u, s.hitsBySlot[18]);
    EXPECT_EQ(5000.0, s.bytesBySlot[0]);
    // Adding up all slots shows that the hits of hour 3 did not land somewhere unexpected: 105 +
    // 123 = 228, while a misplaced hour 3 would bring 103 more.
    uint32_t slotted = 0;
    for (uint32_t v : s.hitsBySlot) slotted += v;
    EXPECT_EQ(228u, slotted) << "hour 3 lies before the stored range";
    NameTableItem* merged = Find(stored.get(), T::TopDocuments, "/a.html");
    ASSERT_TRUE(merged);
    // The row's total stays 3 although one of its three slot hits was dropped, so after an offset
    // merge the total can exceed the sum of the slots.
    EXPECT_EQ(3u, merged->hits);
    EXPECT_EQ(1u, merged->hitSlots.Get(0));
    EXPECT_EQ(1u, merged->hitSlots.Get(18));
    EXPECT_EQ(0u, merged->hitSlots.Get(3));

    // Without the offset, hour h goes to slot h; slots past the stored ones
    // are left out.
    ContextPtr shortStored = NewContext(6);
    // The same increment is merged a second time, which works only because a merge leaves the
    // increment's figures as they were. The swap keeps the first stored context alive in
    // shortStored until the test ends.
    stored.swap(shortStored);
    ASSERT_EQ(kMergeDone, Merge()) << error;
    EXPECT_EQ(103u, stored->templateTables.hitsBySlot[3]);
    EXPECT_EQ(105u, stored->templateTables.hitsBySlot[5]);
    EXPECT_EQ(0u, stored->templateTables.hitsBySlot[23]);
}

// The slots of a stream row add up whatever width each side's counter has
// reached; buffer time is held only by the rows that have some, and its
// sums wrap at 32 bits as the row's total does.
TEST_F(StreamMergeTest, SlotCountersOfEveryWidthAndBufferTimesAddUp) {
    NameTableItem* to = Add(stored.get(), T::TopPlayRewindForward, "/clips/a.wmv");
    NameTableItem* from = Add(increment.get(), T::TopPlayRewindForward, "/clips/a.wmv");
    ASSERT_TRUE(to && from);
    // The pairs step over the limits of narrower counters: 200 + 100 = 300 no longer fits 8 bits,
    // 70000 + 1 needs more than 16, and 0xffffff00 + 0xff = 0xffffffff is the largest 32-bit sum
    // that does not wrap. The pairs with a 0 cover a slot that only one side has counted.
    const uint32_t storedHits[] = {1, 1, 200, 0, 70000, 0xffffff00u};
    const uint32_t incrementHits[] = {0, 1, 100, 1, 1, 0xff};
    for (uint32_t s = 0; s < 6; ++s) {
        to->hitSlots.Set(s, storedHits[s]);
        from->hitSlots.Set(s, incrementHits[s]);
    }
    from->visitSlots.Set(7, 1);
    ASSERT_EQ(1, NameTableItem_AddBufferTime(from, 4, 250));
    // Chosen to pass 32 bits: 0xfffffff0 + 0x20 = 0x100000010, of which 0x10 is left. Slot 4 has a
    // time in the increment only, so there the merge has to make the stored row's buffer slots
    // itself.
    ASSERT_EQ(1, NameTableItem_SetBufferSlot(to, 5, 0xfffffff0u));
    ASSERT_EQ(1, NameTableItem_AddBufferTime(from, 5, 0x20));
    NameTableItem* quiet = Add(increment.get(), T::TopPlayRewindForward, "/clips/b.wmv");
    ASSERT_TRUE(quiet);
    // This row has a slot hit but no buffer time, so the merge must carry the hit over without
    // giving the new stored row an array of buffer slots.
    NameTableItem_CountSlotHit(quiet, 2);
    ASSERT_EQ(1, NameTableItem_AddBufferTime(quiet, 2, 0));
    EXPECT_EQ(nullptr, NameTableItem_Figures(quiet).bufferSlots) << "a time of 0 makes no slots";

    ASSERT_EQ(kMergeDone, Merge()) << error;
    const uint32_t sums[] = {1, 2, 300, 1, 70001, 0xffffffffu};
    for (uint32_t s = 0; s < 6; ++s) EXPECT_EQ(sums[s], to->hitSlots.Get(s)) << s;
    EXPECT_EQ(1u, to->visitSlots.Get(7));
    EXPECT_EQ(1u, to->visitSlots.Total());
    EXPECT_EQ(250u, NameTableItem_BufferSlot(to, 4));
    EXPECT_EQ(0x10u, NameTableItem_BufferSlot(to, 5)) << "buffer time wraps as the row's total does";
    NameTableItem* b = Find(stored.get(), T::TopPlayRewindForward, "/clips/b.wmv");
    ASSERT_TRUE(b);
    EXPECT_EQ(1u, b->hitSlots.Get(2));
    EXPECT_EQ(nullptr, NameTableItem_Figures(b).bufferSlots);

    // Clearing a row also drops its buffer slots, and reading a slot of a row without them gives
    // 0, so callers need no null check before NameTableItem_BufferSlot.
    NameTableItem_Clear(to);
    EXPECT_EQ(nullptr, NameTableItem_Figures(to).bufferSlots);
    EXPECT_EQ(0u, NameTableItem_BufferSlot(to, 4));
}

// The limit is compared with the rows already stored, and only a larger count switches the table
// off: with a cutoff of 2, three stored rows stop the merge of that table, while two let it
// through and the table grows to three. The last case stays under its cutoff of 5 and is stopped
// by the ini switch alone.
TEST_F(StreamMergeTest, BigTablesAndDisabledPathsAreSwitchedOffInsteadOfMerged) {
    struct Case {
        const char* ini;
        uint32_t table;
        uint32_t storedRows;
        bool merged;
    } cases[] = {
        {"[Defaults]\r\nBigTableCutoff=2\r\n", T::TopUsers, 3, false},
        {"[Defaults]\r\nBigTableCutoff=2\r\n", T::TopUsers, 2, true},
        {"[Defaults]\r\nBigTableCutoff=2\r\n", T::TopCompanies, 3, false},
        {"[Defaults]\r\nBigTableCutoff=2\r\n", T::TopPaths, 3, false},
        {"[Defaults]\r\nBigTableCutoff=5\r\n", T::TopPaths, 1, true},
        {"[Defaults]\r\nBigTableCutoff=5\r\nDisableTopPathsThroughSite=1\r\n", T::TopPaths, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(StreamTableName(c.table)) + " " + std::to_string(c.storedRows) + " " + c.ini);
        // The ini has to be written before the cutoff is reset, so that the merge works with this
        // case's value and not the one before. The table list is reset as well, because an earlier
        // case may have switched the same table off.
        WriteModuleIni(c.ini);
        ResetBigTableCutoff();
        EnableAllTables();
        stored = NewContext();
        increment = NewContext();
        // Eight hex digits also form a valid one-page path, so the same names serve all three
        // tables. The increment has no document rows, so the path merge finds nothing to re-index
        // and the name stays 00000005.
        const char* names[] = {"00000000", "00000001", "00000002"};
        for (uint32_t i = 0; i < c.storedRows; ++i) Add(stored.get(), c.table, names[i])->hits = 1;
        // Read from the table rather than from the case, so that the later difference counts only
        // the rows the merge added.
        uint32_t storedRows = stored->templateTables.tables[c.table].count;
        Add(increment.get(), c.table, "00000005")->hits = 4;
        // A table that is left out does not make the merge fail. The caller learns of it only from
        // the list entry, where enabled becomes 0 and untouched becomes 1.
        ASSERT_EQ(kMergeDone, Merge()) << error;
        EXPECT_EQ(c.merged, Find(stored.get(), c.table, "00000005") != nullptr);
        EXPECT_EQ(c.merged ? 1u : 0u, stored->templateTables.tables[c.table].count - storedRows);
        EXPECT_EQ(c.merged ? 1u : 0u, TheStreamTables()[c.table].enabled);
        if (!c.merged) {
            EXPECT_EQ(1u, TheStreamTables()[c.table].untouched);
        }
        EXPECT_EQ(1u, TheStreamTables()[T::TopDocuments].enabled) << "other tables stay on";
    }
}

TEST_F(StreamMergeTest, PathGroupsAreRewrittenToTheStoredRowsOfTheSamePages) {
    for (int i = 0; i <= 12; ++i) Add(increment.get(), T::TopDocuments, ("/d" + std::to_string(i)).c_str());
    for (int i = 0; i <= 3; ++i) Add(increment.get(), T::TopForms, ("/f" + std::to_string(i)).c_str());
    for (const char* name : {"/x", "/y", "/d12"}) Add(stored.get(), T::TopDocuments, name);
    Add(stored.get(), T::TopForms, "/f3");
    // The groups in a path name are row indexes counted from 0, so the test depends on /d12 being
    // at index 12 with no extra row in front of it.
    ASSERT_STREQ("/d12", increment->templateTables.tables[T::TopDocuments].items[12]->name);
    // Document 12 then form 3; then document 4 (new to the stored period:
    // merged with the documents before the paths, as its row 7), the same
    // document 12 again, and a row the increment does not have.
    Add(increment.get(), T::TopPaths, "0000000c00010003")->hits = 2;
    Add(increment.get(), T::TopPaths, "000000040000000c00000028")->hits = 1;
    ASSERT_EQ(kMergeDone, Merge()) << error;

    // A group is eight hex digits; here the upper four select the table, 0000 for documents and
    // 0001 for forms, and the lower four the row. 0000000c is /d12, stored at index 2, and
    // 00010003 is /f3, stored at index 0, which gives 00000002 and 00010000.
    NameTableItem* path = Find(stored.get(), T::TopPaths, "0000000200010000");
    ASSERT_TRUE(path);
    EXPECT_EQ(2u, path->hits);
    // /d0 to /d4 are appended after the three stored documents and take indexes 3 to 7, so
    // 00000004 becomes 00000007. Index 0x28, or 40, lies past the increment's 13 documents, and
    // its group is kept unchanged.
    EXPECT_TRUE(Find(stored.get(), T::TopPaths, "000000070000000200000028"));
    // The increment keeps its own names.
    EXPECT_STREQ("0000000c00010003", increment->templateTables.tables[T::TopPaths].items[0]->name);
    EXPECT_STREQ("000000040000000c00000028", increment->templateTables.tables[T::TopPaths].items[1]->name);
}

TEST_F(StreamMergeTest, TheIncrementsOthersRowOfCompaniesIsNotMerged) {
    SummaryTable* companies = &increment->templateTables.tables[T::TopCompanies];
    // Here the increment's table is made with its Others row at index 0. The stored table is left
    // unmade, so the merge has to create it, including an Others row of its own.
    ASSERT_EQ(1, SummaryTable_Init(increment.get(), companies, true));
    companies->items[0]->hits = 7;
    Add(increment.get(), T::TopCompanies, "Example Inc")->hits = 2;
    ASSERT_EQ(kMergeDone, Merge()) << error;
    SummaryTable* merged = &stored->templateTables.tables[T::TopCompanies];
    ASSERT_FALSE(merged->items.empty());
    EXPECT_TRUE(merged->items[0]->isOther) << "the stored table is made with its Others row";
    EXPECT_EQ(0u, merged->items[0]->hits);
    ASSERT_TRUE(Find(stored.get(), T::TopCompanies, "Example Inc"));
    EXPECT_EQ(2u, Find(stored.get(), T::TopCompanies, "Example Inc")->hits);
    // Two rows are the stored Others row and Example Inc; a third would mean that the increment's
    // Others row came over as an ordinary company.
    EXPECT_EQ(2u, merged->count);
}

// Figures follow different rules: hits and packets add up (2 + 3 = 5), cpuMax and maxTotalClients
// keep the larger side, and returnCode takes the increment's value. The 1 << 33 bytes would be
// lost if they passed through a 32-bit sum.
TEST_F(StreamMergeTest, RowFiguresAddUpAndAStoredTextIsReplacedOnlyByOne) {
    NameTableItem* to = Add(stored.get(), T::TopPlayers, "RealPlayer");
    NameTableItem* from = Add(increment.get(), T::TopPlayers, "RealPlayer");
    ASSERT_EQ(1, NameTableItem_SetText(to, kVisitEntryPage, "/old-entry"));
    ASSERT_EQ(1, NameTableItem_SetText(to, kVisitReferrer, "http://old.example/"));
    ASSERT_EQ(1, NameTableItem_SetText(from, kVisitLastPage, "/new-last"));
    ASSERT_EQ(1, NameTableItem_SetText(from, kVisitEntryPage, "/new-entry"));
    to->hits = 2;
    NameTableItem_MakeFigures(to)->cpuMax = 9;
    NameTableItem_MakeFigures(to)->clipLength = 30;
    NameTableItem_MakeFigures(to)->returnCode = 200;
    from->hits = 3;
    NameTableItem_MakeFigures(from)->cpuMax = 4;
    NameTableItem_MakeFigures(from)->maxTotalClients = 12;
    NameTableItem_MakeFigures(from)->clipLength = 0;
    NameTableItem_MakeFigures(from)->returnCode = 404;
    NameTableItem_MakeFigures(from)->packetsSent = 10;
    NameTableItem_MakeFigures(from)->bytes64 = 1ull << 33;
    ASSERT_EQ(kMergeDone, Merge()) << error;
    EXPECT_EQ(5u, to->hits);
    EXPECT_EQ(9u, NameTableItem_Figures(to).cpuMax);
    EXPECT_EQ(12u, NameTableItem_Figures(to).maxTotalClients);
    EXPECT_EQ(30u, NameTableItem_Figures(to).clipLength) << "a clip length of 0 is not taken";
    EXPECT_EQ(404u, NameTableItem_Figures(to).returnCode);
    EXPECT_EQ(10u, NameTableItem_Figures(to).packetsSent);
    EXPECT_EQ(1ull << 33, NameTableItem_Figures(to).bytes64);
    EXPECT_STREQ("/new-entry", to->texts[kVisitEntryPage]);
    EXPECT_STREQ("/new-last", to->texts[kVisitLastPage]);
    EXPECT_STREQ("http://old.example/", to->texts[kVisitReferrer]) << "the increment had no referrer";
}

// The type behind subEntries depends on the table: (text, count) pairs for packets, phrase details
// for search engines, one double per slot for bandwidth. Equal texts add up, 5 + 1 = 6 for /a, and
// a text new to the stored row is added with its own count.
TEST_F(StreamMergeTest, SubListsMergeByTheirTable) {
    NameTableItem* packets = Add(increment.get(), T::TopServerPackets, "10.1.1.1");
    ASSERT_TRUE(NameTableItem_AddTextCount(packets, "/b", 2));
    ASSERT_TRUE(NameTableItem_AddTextCount(packets, "/a", 1));
    NameTableItem* storedPackets = Add(stored.get(), T::TopServerPackets, "10.1.1.1");
    ASSERT_TRUE(NameTableItem_AddTextCount(storedPackets, "/a", 5));
    NameTableItem* engine = Add(increment.get(), T::TopSearchEngines, "Finder");
    EngineDetail_FindOrAdd(engine, "clips")->hits = 3;
    EngineDetail_FindOrAdd(Add(stored.get(), T::TopSearchEngines, "Finder"), "clips")->hits = 1;
    double* bytes = NameTableItem_SlotBytes(Add(increment.get(), T::TopBandwidth, "bw"));
    bytes[2] = 50;
    ASSERT_EQ(kMergeDone, Merge()) << error;

    ASSERT_EQ(2u, storedPackets->subCount);
    const TextCount* entries = static_cast<const TextCount*>(storedPackets->subEntries);
    EXPECT_STREQ("/a", entries[0].text);
    EXPECT_EQ(6u, entries[0].count);
    EXPECT_STREQ("/b", entries[1].text);
    EXPECT_EQ(2u, entries[1].count);
    // FindOrAdd would make a missing phrase with its own fresh count, so the expected 4, from 1 +
    // 3, also proves that the merged entry was there.
    EXPECT_EQ(4u, EngineDetail_FindOrAdd(Find(stored.get(), T::TopSearchEngines, "Finder"), "clips")->hits);
    NameTableItem* bandwidth = Find(stored.get(), T::TopBandwidth, "bw");
    ASSERT_TRUE(bandwidth && bandwidth->subEntries);
    EXPECT_EQ(50.0, static_cast<double*>(bandwidth->subEntries)[2]);
}

TEST_F(StreamMergeTest, AnOpenVisitOfTheIncrementCountsItsExitPage) {
    NameTableItem* visitor = Add(increment.get(), T::kVisitors, "10.0.0.9");
    ASSERT_EQ(1, NameTableItem_SetText(visitor, kVisitLastPage, "/last.html"));
    // Two hours and ten seconds after the start is 7210 / 3600 = slot 2, where the exit is
    // expected. The increment has no exit row of its own; the merge derives it from the visitor's
    // last page.
    visitor->lastPageTime = kDay + 2 * 3600 + 10;
    ASSERT_EQ(kMergeDone, Merge()) << error;
    NameTableItem* exit = Find(stored.get(), T::TopExit, "/last.html");
    ASSERT_TRUE(exit);
    EXPECT_EQ(1u, exit->hits);
    EXPECT_EQ(1u, exit->hitSlots.Get(2));
}

TEST_F(StreamMergeTest, ARowThatCannotBeMergedFailsTheMergeAndIsNotACancel) {
    // A stored row whose sub-list is not a (text, count) list cannot take the
    // increment's entries.
    NameTableItem* storedPackets = Add(stored.get(), T::TopServerPackets, "10.1.1.1");
    // The entries are built by hand because subKind has to contradict what the packets table
    // normally holds. The merge must check the kind before it reads them as (text, count) pairs.
    storedPackets->subEntries = std::calloc(2, sizeof(uint32_t));
    storedPackets->subCount = 2;
    storedPackets->subKind = SubEntryKind::ServerCounts;
    ASSERT_TRUE(NameTableItem_AddTextCount(Add(increment.get(), T::TopServerPackets, "10.1.1.1"), "/a", 1));
    EXPECT_EQ(kMergeFailed, Merge());
    EXPECT_NE(std::string::npos, error.find("TopServerPackets")) << error;

    // Cleared so that the second check cannot pass on the text of the first failure. An increment
    // without tables has to give a failure with a message too.
    error.clear();
    TemplateTables_FreeTables(&increment->templateTables);
    EXPECT_EQ(kMergeFailed, Merge());
    EXPECT_FALSE(error.empty());
}

// A companies table made without an Others row (no company cache time)
// keeps its first company through the merge.
TEST_F(StreamMergeTest, ACompaniesTableWithoutItsOthersRowKeepsItsFirstCompany) {
    // The merge has to know the Others row by its isOther flag and not by its place at index 0,
    // since here index 0 is a real company with 7 hits. SummaryTable_FindOrAdd is called directly
    // to get a table in that state, and the later assertion on isOther confirms it.
    SummaryTable* t = &increment->templateTables.tables[T::TopCompanies];
    uint32_t flags = 0;
    uint32_t found = SummaryTable_FindOrAdd(kTableModeRows, &flags, increment.get(), t, "first.example", nullptr, kDay,
                                            0, 0, increment->maxTopCount);
    ASSERT_NE(0u, found);
    t->items[found - 1]->hits = 7;
    ASSERT_FALSE(t->items[0]->isOther);
    ASSERT_EQ(kMergeDone, Merge());
    NameTableItem* row = Find(stored.get(), T::TopCompanies, "first.example");
    ASSERT_TRUE(row) << "the first company was dropped";
    EXPECT_EQ(7u, row->hits);
}

}  // namespace stream_merge_test
}  // namespace
ZAN_NAMESPACE_END
