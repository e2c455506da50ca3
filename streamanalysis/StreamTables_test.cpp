// The streaming-media engine's tables: rows found or added by name, idle
// rows leaving the cache into the top list or "Others", the visitor rows,
// the row's sub-lists, the context and its 66 tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"

// Exercises the tables the streaming engine counts into, from the first lookup of a name to the
// release of the whole context. SummaryTable_FindOrAdd is the centre: it finds or makes a row and,
// in the same call, closes rows that have been idle too long, so a test makes rows expire by
// looking up some other name at a later time. A closed cached row goes to the top list or is added
// to row 0, "Others"; a closed visitor row adds its counted visit there and its last page to the
// exit pages. Lookups answer a row number plus one, with 0 for none. Tests that touch the shared
// list from TheStreamTables put its defaults back at their end.
ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_tables_test {

// A table outside any context. It is ready for use as constructed, and the destructor releases its
// rows even when an ASSERT ends the test early.
struct TableHolder {
    SummaryTable table;
    ~TableHolder() { SummaryTable_Free(&table, 0, false); }
};

// Turns a lookup's answer into a row: 1 is row 0, and 0 means there is none.
NameTableItem* Row(SummaryTable* table, uint32_t found) { return found ? SummaryTable_Row(table, found - 1) : nullptr; }

// A hit of host at time in a visitor table (visits end after 1800 s): the
// visitor's row.
NameTableItem* VisitorAt(SummaryTable* visitors, const char* host, uint32_t time, AnalysisContext* context = nullptr) {
    // The last argument is the place where Hit passes its top limit; visitors pass 0.
    return Row(visitors, SummaryTable_FindOrAdd(kTableModeVisitors, nullptr, context, visitors, host, nullptr, time,
                                                1800, 0, 0));
}

// A cached table: every name gets a hit at time t, cache time 10.
uint32_t Hit(SummaryTable* table, const char* name, uint32_t t, uint32_t topLimit, uint32_t hits = 1,
             AnalysisContext* context = nullptr) {
    // The lookup counts nothing by itself, so the hits come from the loop below. It may, however,
    // expire other rows that have been idle longer than 10 at time t.
    uint32_t found = SummaryTable_FindOrAdd(kTableModeRows, nullptr, context, table, name, nullptr, t, 10, 0, topLimit);
    NameTableItem* row = Row(table, found);
    for (uint32_t i = 0; i < hits && row; ++i) NameTableItem_CountSlotHit(row, 0);
    return found;
}

std::vector<std::string> TopNames(const SummaryTable* table) {
    std::vector<std::string> names;
    // The top rows are chained by row number through next, and a negative number ends the chain.
    for (int32_t r = table->topHead; r >= 0; r = SummaryTable_Row(table, r)->next)
        names.push_back(SummaryTable_Row(table, r)->name);
    return names;
}

TEST(StreamTables, ATopLimitOfTenKeepsNineTopRowsAndTheTenthEvictsTheFewestHits) {
    TableHolder t;
    // Ten names used at times 1 to 10, all idle by time 100; they expire
    // oldest first. n4 has the fewest hits.
    for (uint32_t i = 0; i < 10; ++i) Hit(&t.table, ("n" + std::to_string(i)).c_str(), 1 + i, 10, i == 4 ? 1 : i + 2);
    // While the ten names are added, the oldest is at most 9 old, so nothing expires before this
    // call, which closes them all. n0 to n8 fill the nine places. n9 comes last with 11 hits and
    // pushes out n4, which has 1; the next lowest, n0, has 2.
    ASSERT_NE(0u, Hit(&t.table, "late", 100, 10));
    std::vector<std::string> top = TopNames(&t.table);
    EXPECT_EQ(9u, top.size());
    EXPECT_EQ("n9", top.front()) << "the tenth expiring row took the freed place";
    // A table used with a cache keeps row 0 for "Others", so names start at row 1.
    NameTableItem* others = SummaryTable_Row(&t.table, 0);
    ASSERT_TRUE(others->isOther);
    EXPECT_STREQ("Others", others->name);
    EXPECT_EQ(1u, others->hits) << "n4, the top row with the fewest hits, went into Others";
    EXPECT_EQ(1u, others->hitSlots.Get(0));
    for (const std::string& name : top) EXPECT_NE("n4", name);
    EXPECT_EQ(0u, SummaryTable_Find(&t.table, "n4", nullptr, nullptr)) << "its row is free";
}

TEST(StreamTables, ANameThatIsBothATopRowAndALiveRowIsFoundAsTheLiveRow) {
    TableHolder t;
    Hit(&t.table, "Acme", 1, 10, 3);
    Hit(&t.table, "Zeta", 100, 10);  // Acme expires into the top list
    ASSERT_EQ(std::vector<std::string>{"Acme"}, TopNames(&t.table));
    uint32_t flags = 0;
    // Acme now exists only as a top row, and that one is closed for counting. The lookup therefore
    // makes a second, live row with the same name, and the lookup at time 102 must find this one
    // again.
    uint32_t live = SummaryTable_FindOrAdd(kTableModeRows, &flags, nullptr, &t.table, "ACME", nullptr, 101, 10, 0, 10);
    EXPECT_TRUE(flags & kLookupNewRow) << "a top row is never counted into again";
    NameTableItem* row = Row(&t.table, live);
    EXPECT_FALSE(row->isTop);
    EXPECT_EQ(live, SummaryTable_FindOrAdd(kTableModeRows, nullptr, nullptr, &t.table, "acme", nullptr, 102, 10, 0, 10));
    uint32_t position = 0;
    // The search answers a position in the sorted index, not a row number. The row has to be
    // fetched through the index, as the next check does.
    ASSERT_EQ(1, SummaryTable_Search("acme", &t.table, 0, &position));
    EXPECT_TRUE(SummaryTable_Row(&t.table, (*SummaryTable_SortedIndex(&t.table))[position])->isTop)
        << "the index search answers the top row, which comes first";
    // The live twin expires into its top row.
    NameTableItem_CountSlotHit(row, 1);
    // The live Acme was last used at 102 and is idle by 200. Its single hit, counted in slot 1,
    // joins the 3 hits of the top row, which makes 4, instead of taking a second place in the
    // list.
    Hit(&t.table, "Zeta", 200, 10);
    NameTableItem* top = nullptr;
    // Picked by name, because Acme need not be the head of the list once Zeta can be in it too.
    for (int32_t r = t.table.topHead; r >= 0; r = SummaryTable_Row(&t.table, r)->next)
        if (std::strcmp(SummaryTable_Row(&t.table, r)->name, "Acme") == 0) top = SummaryTable_Row(&t.table, r);
    ASSERT_TRUE(top);
    EXPECT_EQ(4u, top->hits);
    EXPECT_EQ(1u, top->hitSlots.Get(1));
}

TEST(StreamTables, NamesDifferingInCaseShareARowAndTheFirstLetterDecidesTheOrder) {
    TableHolder t;
    uint32_t a = SummaryTable_FindOrAddName(&t.table, "apple");
    EXPECT_EQ(1u, a) << "a plain table has no Others row: its first name is row 0";
    EXPECT_FALSE(SummaryTable_Row(&t.table, 0)->isOther);
    EXPECT_EQ(a, SummaryTable_FindOrAddName(&t.table, "APPLE"));
    SummaryTable_FindOrAddName(&t.table, "Banana");
    SummaryTable_FindOrAddName(&t.table, "_under");
    // As a signed char 0xC4 is -60, below every ASCII letter. Upper-casing matters as well: the
    // small 'a' (0x61) would come after '_' (0x5F), but 'A' comes before it.
    SummaryTable_FindOrAddName(&t.table, "\xC4pfel");
    const std::vector<int32_t>* index = SummaryTable_SortedIndex(&t.table);
    ASSERT_TRUE(index);
    std::vector<std::string> names;
    for (int32_t row : *index) names.push_back(SummaryTable_Row(&t.table, row)->name);
    // First letters upper-cased and compared signed: 0xC4 first, then 'A'
    // (0x41) and 'B' (0x42) before '_' (0x5F).
    EXPECT_EQ((std::vector<std::string>{"\xC4pfel", "apple", "Banana", "_under"}), names);
    // Starts at a wrong value so that the search must write it. The answer 1 is the place of
    // "apple" in the index, although it stands in row 0.
    uint32_t position = 9;
    EXPECT_EQ(1, SummaryTable_Search("APPLE", &t.table, 0, &position));
    EXPECT_EQ(1u, position) << "the search does not skip row 0 of a table without Others";
}

TEST(StreamTables, AFoundRowRenamedToItsAliasMovesInTheIndex) {
    TableHolder t;
    uint32_t host = SummaryTable_FindOrAdd(kTableModeVisitors, nullptr, nullptr, &t.table, "zz.example", nullptr, 1,
                                           1800, 0, 0);
    SummaryTable_FindOrAdd(kTableModeVisitors, nullptr, nullptr, &t.table, "mm.example", nullptr, 1, 1800, 0, 0);
    // Looking up the host together with an alias finds the old row and gives it the alias as its
    // name. The row number stays the same; only its place in the index has to change.
    uint32_t flags = 0;
    EXPECT_EQ(host, SummaryTable_FindOrAdd(kTableModeVisitors, &flags, nullptr, &t.table, "zz.example", "aa-cookie", 2,
                                           1800, 0, 0));
    EXPECT_TRUE(flags & kLookupRenamed);
    EXPECT_STREQ("aa-cookie", Row(&t.table, host)->name);
    // "Others" keeps the first place although 'O' sorts after 'A' and 'M'. The renamed row moves
    // from position 2 to position 1; left where it was, a search in name order could miss it.
    const std::vector<int32_t>& index = *SummaryTable_SortedIndex(&t.table);
    ASSERT_EQ(3u, index.size());
    EXPECT_EQ(static_cast<int32_t>(host - 1), index[1]) << "after Others, before mm.example";
    // The host is unknown, so only the alias can lead to the visitor.
    EXPECT_EQ(host, SummaryTable_FindOrAdd(kTableModeVisitors, nullptr, nullptr, &t.table, "other.host", "aa-cookie",
                                           3, 1800, 0, 0))
        << "the cookie finds the visitor from another host";
}

TEST(StreamTables, AnExpiringVisitorAddsToOthersOnlyWhenItsVisitWasCounted) {
    TableHolder t;
    auto visit = [&](const char* host, uint32_t time) { return VisitorAt(&t.table, host, time); };
    NameTableItem* counted = visit("a.example", 1);
    NameTableItem_CountSlotHit(counted, 0);
    NameTableItem_CountSlotVisit(counted, 0);
    // The test sets this mark itself, beside the visit count. The second visitor gets two hits but
    // no mark, and those two hits must not appear in "Others".
    counted->visitCounted = 1;
    NameTableItem* uncounted = visit("b.example", 1);
    NameTableItem_CountSlotHit(uncounted, 0);
    NameTableItem_CountSlotHit(uncounted, 0);
    // Both visitors were last seen at time 1, which is 4999 seconds earlier and beyond the limit
    // of 1800, so this lookup closes them.
    visit("c.example", 5000);
    NameTableItem* others = SummaryTable_Row(&t.table, 0);
    EXPECT_EQ(1u, others->hits);
    EXPECT_EQ(1u, others->visits);
    // Two rows came free and one was used again, which leaves one.
    EXPECT_EQ(1u, t.table.freeCount) << "both rows were freed and the new visitor took one";
    EXPECT_EQ(0u, SummaryTable_Find(&t.table, "b.example", nullptr, nullptr));
}

TEST(StreamTables, AnExpiringVisitorCountsItsLastPageAsTheExitPage) {
    AnalysisContext* context = AnalysisContext_New();
    ASSERT_TRUE(context);
    ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
    // Slots and their length must be set before a visit closes, because the exit page is counted
    // in the slot of its time: 7260 / 3600 gives slot 2.
    context->slotCount = 24;
    context->slotLength = 3600;
    // This list is shared by the whole test program. The reset gives a known start, with the
    // untouched marks set, so that a cleared mark shows which section was counted into.
    StreamTableList& list = TheStreamTables();
    StreamTableList_Reset(&list);
    SummaryTable* visitors = context->templateTables.visitorTable;
    auto visit = [&](const char* host, uint32_t time) { return VisitorAt(visitors, host, time, context); };
    NameTableItem* v = visit("a.example", 7200);
    ASSERT_EQ(1, NameTableItem_SetText(v, kVisitLastPage, "/clips/intro.asf"));
    v->lastPageTime = 7200 + 60;
    visit("b.example", 7200);  // no last page: no exit
    EXPECT_EQ(1u, list[StreamTable::TopExit].untouched);
    // At 9999 both visitors have been idle for 2799 seconds and are closed. Only a.example has a
    // last page, so exactly one exit is counted.
    visit("c.example", 9999);
    SummaryTable* exits = &context->templateTables.tables[StreamTable::TopExit];
    ASSERT_EQ(1u, exits->count);
    // Exit pages are kept in a table without "Others", so the first page is row 0.
    NameTableItem* exit = SummaryTable_Row(exits, 0);
    EXPECT_STREQ("/clips/intro.asf", exit->name);
    EXPECT_EQ(1u, exit->hits);
    EXPECT_EQ(1u, exit->visits);
    EXPECT_EQ(1u, exit->hitSlots.Get(2)) << "the slot of the last page's time";
    EXPECT_EQ(0u, list[StreamTable::TopExit].untouched) << "the report keeps the exit pages' section";
    EXPECT_EQ(1u, list[StreamTable::TopEntry].untouched);

    // At the end every open visit closes the same way.
    NameTableItem* open = visit("d.example", 10000);
    // The same page as before, so the count must go up in the row already held in exit and not in
    // a new one.
    NameTableItem_SetText(open, kVisitLastPage, "/clips/intro.asf");
    open->lastPageTime = 10000;
    // Set back to 1, since the earlier exit has already cleared it; otherwise the check after
    // closing would prove nothing.
    list[StreamTable::TopExit].untouched = 1;
    CloseAllVisits(context);
    EXPECT_EQ(2u, exit->hits);
    EXPECT_EQ(0u, list[StreamTable::TopExit].untouched);
    AnalysisContext_Free(context);
    // A reset list has the tables disabled that the defaults enable, so leaving it that way could
    // change the outcome of tests that run later.
    StreamTableList_SetDefaults(&list);
}

// Exit pages counted in one context and then in new tables, where each
// page's row stands where the other's stood: every count goes to its page.
TEST(StreamTables, ExitPagesCountInTheirOwnRowsWhateverTablesCameBefore) {
    const char* const pages[] = {"/clips/a.asf", "/clips/b.asf"};
    // In the first round a.asf is met first and gets row 0; in the second round b.asf does. A row
    // number remembered from the first context would then name the other page and mix up the
    // counts.
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        AnalysisContext* context = AnalysisContext_New();
        ASSERT_TRUE(context);
        ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
        context->slotCount = 24;
        context->slotLength = 3600;
        const char* first = pages[order];
        const char* second = pages[1 - order];
        // Gives each visit a host of its own, so that each call works on a fresh visitor row.
        int visitors = 0;
        auto close = [&](const char* page) {
            const std::string host = "v" + std::to_string(visitors++) + ".example";
            NameTableItem* v = VisitorAt(context->templateTables.visitorTable, host.c_str(), 7200);
            ASSERT_TRUE(v);
            ASSERT_EQ(1, NameTableItem_SetText(v, kVisitLastPage, page));
            v->lastPageTime = 7200;
            // Called directly, without waiting for the visit to expire; the visitors all come at
            // the same time, so none is closed by a lookup.
            CountVisitExitPage(context, v);
        };
        // The pages alternate to catch a remembered row that is not checked again: first is met
        // twice and second three times.
        for (const char* page : {first, second, second, first, second}) close(page);
        SummaryTable* exits = &context->templateTables.tables[StreamTable::TopExit];
        auto hits = [&](const char* page) {
            const uint32_t found = SummaryTable_Find(exits, page, nullptr, nullptr);
            return found ? SummaryTable_Row(exits, found - 1)->hits : 0u;
        };
        EXPECT_EQ(2u, exits->count);
        EXPECT_EQ(2u, hits(first));
        EXPECT_EQ(3u, hits(second));
        AnalysisContext_Free(context);
    }
    // Counting an exit page also changes the shared list, so it is put back here.
    StreamTableList_SetDefaults(&TheStreamTables());
}

TEST(StreamTables, AVisitorLeavingTheCacheHandsOnNoKeysToTheNextVisitors) {
    TableHolder t;
    auto visit = [&](const char* host, uint32_t time) { return VisitorAt(&t.table, host, time); };
    // One visitor's list grows past its first 16 keys, the other's does not.
    NameTableItem* grown = visit("a.example", 1);
    // 40 keys do not fit into the first 16, so this list has to be enlarged, and the row carries
    // the larger one when it is freed.
    for (int32_t k = 0; k < 40; ++k) ASSERT_EQ(1, NameTableItem_AddUniqueKey(grown, kKeysDocuments, k));
    NameTableItem* small = visit("b.example", 1);
    for (uint32_t list = 0; list < kSubKeyListCount; ++list)
        ASSERT_EQ(1, NameTableItem_AddUniqueKey(small, list, static_cast<int32_t>(list)));
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        // The visitors come 5000 seconds apart, more than the limit of 1800, so each new one
        // closes those before it and can take over a freed row together with whatever was left in
        // it.
        NameTableItem* next = visit(("c" + std::to_string(n) + ".example").c_str(), 5000 + 5000 * n);
        ASSERT_TRUE(next);
        // The lists are made on demand and must exist before keyLists() is read below.
        ASSERT_EQ(1, NameTableItem_EnsureSubKeyLists(next));
        for (uint32_t list = 0; list < kSubKeyListCount; ++list) {
            EXPECT_EQ(0u, next->keyLists()[list].count) << list;
            // The answer 1 means the key was new. b.example stored these same keys in these same
            // lists, so a key left over from it would give 0 here.
            EXPECT_EQ(1, NameTableItem_AddUniqueKey(next, list, static_cast<int32_t>(list))) << list;
        }
        // Keys from 100 to 139 cannot meet the small list numbers stored just before. They push
        // the list past 16 again, which a wrongly kept capacity would not survive.
        for (int32_t k = 0; k < 40; ++k) EXPECT_EQ(1, NameTableItem_AddUniqueKey(next, kKeysDocuments, 100 + k));
    }
}

TEST(StreamTables, AVisitorTextSetAgainHoldsTheNewText) {
    const std::string longText(100, 'x');
    struct Case {
        const char* label;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"shorter", "/pages/a-long-page-name.html", "/b.html"},
        {"longer", "/b.html", longText},
        {"the same", "Mozilla/4.0", "Mozilla/4.0"},
        {"empty", "/b.html", ""},
    };
    NameTableItem* row = NameTableItem_New("visitor");
    ASSERT_TRUE(row);
    // One row serves all the cases, so each text is also set over what the case before left
    // behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(1, NameTableItem_SetText(row, kVisitAgent, c.before.c_str()));
        ASSERT_EQ(1, NameTableItem_SetText(row, kVisitAgent, c.after.c_str()));
        EXPECT_EQ(c.after, row->texts[kVisitAgent]);
    }
    // Set to a part of itself, then to nothing.
    ASSERT_EQ(1, NameTableItem_SetText(row, kVisitReferrer, "http://example.com/start"));
    ASSERT_EQ(1, NameTableItem_SetText(row, kVisitReferrer, row->texts[kVisitReferrer] + 7));
    EXPECT_STREQ("example.com/start", row->texts[kVisitReferrer]);
    ASSERT_EQ(1, NameTableItem_SetText(row, kVisitReferrer, nullptr));
    EXPECT_EQ(nullptr, row->texts[kVisitReferrer]);
    // The constant is the number of texts, so as an index it is the first one outside and must be
    // refused.
    EXPECT_EQ(0, NameTableItem_SetText(row, kVisitTextCount, "x")) << "no sixth text";
    NameTableItem_Destroy(row, StreamTable::kVisitors);
}

TEST(StreamTables, VisitorKeysAbove65535StayApart) {
    NameTableItem* row = NameTableItem_New("visitor");
    ASSERT_TRUE(row);
    // Rows 1 and 65537 of a large documents table are two pages.
    EXPECT_EQ(1, NameTableItem_AddUniqueKey(row, kKeysDocuments, 1));
    // 65537 is 0x10001, whose low 16 bits are 1. Stored in 16 bits it would look like the key
    // before it and be refused as a repeat.
    EXPECT_EQ(1, NameTableItem_AddUniqueKey(row, kKeysDocuments, 65537));
    EXPECT_EQ(0, NameTableItem_AddUniqueKey(row, kKeysDocuments, 65537));
    // List 11 is the last of the twelve. The same key counts as new here, because repeats are only
    // looked for within one list.
    EXPECT_EQ(1, NameTableItem_AddUniqueKey(row, 11, 65537)) << "each list keeps its own keys";
    EXPECT_EQ(0, NameTableItem_AddUniqueKey(row, 12, 1)) << "a visitor has twelve lists";
    ASSERT_TRUE(row->keyLists());
    EXPECT_EQ(2u, row->keyLists()[kKeysDocuments].count);
    NameTableItem_Destroy(row, StreamTable::kVisitors);
}

TEST(StreamTables, SubListsByTable) {
    struct Case {
        uint32_t table;
        SubEntryKind kind;
    };
    // The kind says how the untyped subEntries of a table's rows must be read. TopServerPackets
    // rows hold TextCount records and TopSearchEngines rows hold pointers to SearchDetail, so a
    // wrong kind would read one as the other.
    const Case cases[] = {
        {StreamTable::TopCountries, SubEntryKind::ServerCounts},   {StreamTable::Top404Errors, SubEntryKind::ServerCounts},
        {StreamTable::TopBandwidth, SubEntryKind::SlotBytes},      {StreamTable::TopSearchEngines, SubEntryKind::SearchDetails},
        {StreamTable::TopSearchPhraseEngines, SubEntryKind::SearchDetails},
        {StreamTable::TopServerPackets, SubEntryKind::TextCounts}, {StreamTable::TopStreamReturnCode, SubEntryKind::TextCounts},
        {StreamTable::kVisitors, SubEntryKind::KeyLists},          {StreamTable::TopDocuments, SubEntryKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(c.kind, SubEntryKindOfTable(c.table));
    }
}

TEST(StreamTables, TextCountsStayInTextOrderAndGrowPastSixteen) {
    NameTableItem* row = NameTableItem_New("/clip.rm");
    ASSERT_TRUE(row);
    // The texts arrive in descending order, so each one has to be put in front of those already
    // there. Adding 100 keeps them the same length, which makes text order equal to number order.
    for (int i = 19; i >= 0; --i) ASSERT_NE(0u, NameTableItem_AddTextCount(row, ("p" + std::to_string(100 + i)).c_str(), 1));
    // The answer is the place in the list plus one: p102 stands at index 2, and its count becomes
    // 1 + 5 = 6. No entry is added, so the list stays at 20.
    EXPECT_EQ(3u, NameTableItem_AddTextCount(row, "p102", 5));
    ASSERT_EQ(20u, row->subCount);
    EXPECT_EQ(32, row->subCapacity);
    const TextCount* entries = static_cast<const TextCount*>(row->subEntries);
    for (uint32_t i = 1; i < row->subCount; ++i) EXPECT_LT(std::strcmp(entries[i - 1].text, entries[i].text), 0);
    EXPECT_EQ(6u, entries[2].count);
    NameTableItem_Clear(row);
    EXPECT_EQ(nullptr, row->subEntries) << "a cleared row loses its sub-list";
    NameTableItem_Destroy(row, StreamTable::TopServerPackets);
}

TEST(StreamTables, AppendKindValueKeepsSixEntriesWithoutRepeats) {
    uint32_t list[6] = {};
    uint32_t count = 0;
    EXPECT_EQ(1, AppendKindValue(&count, list, 7, 1));
    EXPECT_EQ(0, AppendKindValue(&count, list, 7, 1)) << "the same as the last entry";
    EXPECT_EQ(1, AppendKindValue(&count, list, 7, 2));
    EXPECT_EQ(1, AppendKindValue(&count, list, 7, 1)) << "equal to an earlier entry only";
    // The value is in the low 16 bits and the kind above them: kind 1 with value 7 is 1 * 65536 +
    // 7 = 0x10007.
    EXPECT_EQ(0x10007u, list[0]);
    EXPECT_EQ(0x20007u, list[1]);
    // Three entries are stored so far; these three fill the list, and the next call must be turned
    // away without raising the count.
    for (uint32_t v = 0; v < 3; ++v) EXPECT_EQ(1, AppendKindValue(&count, list, v, 0));
    EXPECT_EQ(0, AppendKindValue(&count, list, 99, 0)) << "full";
    EXPECT_EQ(6u, count);
}

TEST(StreamDetails, FindOrInsertInNameOrder) {
    NameTableItem* engine = NameTableItem_New("engine");
    ASSERT_TRUE(engine);
    SearchDetail* m = EngineDetail_FindOrAdd(engine, "m");
    ASSERT_TRUE(m);
    // The very same entry must come back, not an equal copy, since callers count into it.
    EXPECT_EQ(m, EngineDetail_FindOrAdd(engine, "M")) << "names differing in case find one entry";
    struct Case {
        const char* name;
        uint32_t position;
    };
    // "a" against "z" compares with a magnitude above 1.
    const Case cases[] = {{"z", 1}, {"a", 0}, {"b", 1}, {"zz", 4}, {"A", 0}, {"0", 0}};
    // Starting from "m", the list grows to m z, then a m z, a b m z and a b m z zz. "A" finds the
    // "a" at position 0, and "0" goes in front of the letters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchDetail* d = EngineDetail_FindOrAdd(engine, c.name);
        ASSERT_TRUE(d);
        // Read again in each round, because an insertion may have moved the array. The entries
        // themselves are reached through pointers.
        SearchDetail** details = static_cast<SearchDetail**>(engine->subEntries);
        EXPECT_EQ(d, details[c.position]);
    }
    std::vector<std::string> names;
    for (uint32_t i = 0; i < engine->subCount; ++i)
        names.push_back(static_cast<SearchDetail**>(engine->subEntries)[i]->name);
    EXPECT_EQ((std::vector<std::string>{"0", "a", "b", "m", "z", "zz"}), names);
    NameTableItem* word = NameTableItem_New("word");
    EXPECT_TRUE(KeywordDetail_FindOrAdd(word, "Finder"));
    NameTableItem_Destroy(engine, StreamTable::TopSearchEngines);
    NameTableItem_Destroy(word, StreamTable::TopSearchKeywords);
}

TEST(StreamContext, SizesVersionsAndTheSixtySixTables) {
    AnalysisContext* context = AnalysisContext_New();
    ASSERT_TRUE(context);
    EXPECT_EQ(32193u, context->size);
    EXPECT_EQ(769u, context->version);
    TemplateTables& block = context->templateTables;
    EXPECT_EQ(2144u, block.size);
    EXPECT_EQ(769u, block.version);
    ASSERT_EQ(1, TemplateTables_AllocTables(&block));
    EXPECT_EQ(66u, block.tableCount);
    // 65 is the last of the 66 tables, and a row in it shows that the block reaches that far.
    ASSERT_NE(0u, SummaryTable_FindOrAddName(&block.tables[65], "reserved"));
    block.dayHits = 5;
    block.minValue1 = 3;
    TemplateTables_FreeTables(&block);
    // Freeing leaves a null pointer and a count of 0, so the block can still be reset and the
    // context freed afterwards.
    EXPECT_EQ(nullptr, block.tables);
    EXPECT_EQ(0u, block.tableCount);
    TemplateTables_Reset(&block);
    EXPECT_EQ(0u, block.dayHits);
    // The two minimum fields start at the largest 32-bit value, so that the first real value is
    // taken as the smallest; starting at 0, no later value could be lower. The other counter goes
    // back to 0, and the size survives the reset.
    EXPECT_EQ(0xFFFFFFFFu, block.minValue1);
    EXPECT_EQ(0xFFFFFFFFu, block.minValue2);
    EXPECT_EQ(2144u, block.size);
    AnalysisContext_Free(context);
    AnalysisContext_Free(nullptr);
}

TEST(StreamContext, TableNamesAndTheDefaultList) {
    struct Case {
        uint32_t table;
        const char* name;
    };
    const Case cases[] = {{0, "TopWeekdays"},        {22, "ActivityStats"},     {39, "TopSearchEngines"},
                          {40, "TopSearchKeywords"}, {43, "TopSearchPhraseEngines"}, {53, "TopWaitHours"},
                          {63, "TopStreamReturnCode"}, {64, ""},                 {65, ""}};
    for (const Case& c : cases) EXPECT_STREQ(c.name, StreamTableName(c.table)) << c.table;
    // 66 is the first number past the tables and gives a null pointer, so a caller must check
    // before using the name.
    EXPECT_EQ(nullptr, StreamTableName(66));
    // A local list, so the shared one keeps its state.
    StreamTableList list;
    StreamTableList_SetDefaults(&list);
    for (uint32_t i = 0; i < StreamTable::kCount; ++i) {
        SCOPED_TRACE(i);
        // By default only tables 20 to 22 are switched on.
        EXPECT_EQ(i >= 20 && i <= 22 ? 1u : 0u, list[i].enabled);
        EXPECT_EQ(1u, list[i].untouched);
    }
    list[21].highestRow = 9;
    // Resetting is not the same as setting the defaults: table 21, switched on by default, is off
    // afterwards, and its highest row is forgotten.
    StreamTableList_Reset(&list);
    EXPECT_EQ(0u, list[21].enabled) << "a template pre-scan starts from nothing";
    EXPECT_EQ(0u, list[21].highestRow);
}

TEST(StreamContext, OthersTakesTheVocabularysName) {
    AnalysisContext* context = AnalysisContext_New();
    ASSERT_TRUE(context);
    // The strings must be in place before the first lookup, because that lookup makes the "Others"
    // row and gives it its name. The context owns them.
    context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    context->reportStrings->generic[kGenericOthers] = "Autres";
    TableHolder t;
    // Nothing has expired yet, but the first cached lookup has already made row 0, so its name can
    // be checked at once.
    Hit(&t.table, "x", 1, 10, 1, context);
    EXPECT_STREQ("Autres", SummaryTable_Row(&t.table, 0)->name);
    AnalysisContext_Free(context);
}

}  // namespace stream_tables_test
}  // namespace
ZAN_NAMESPACE_END
