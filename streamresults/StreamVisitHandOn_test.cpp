// Open visits handed from one stream context to another: re-keyed by name,
// the marks of visits handed in from the day before kept as closed rows
// through a period file, and what a stored day says about its visitors.
#include "streamresults/StreamVisitHandOn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "foundation/EngineTestFixture.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "streamresults/StreamPeriodFile.h"
#include "tests/support/TempDir.h"
#include "webanalysis/PeriodMerge.h"

// Sets up small analysis contexts in memory and checks what passes between them when a visit
// outlasts the context it began in. A row number has meaning only within its own context, so the
// tests plant rows in differing order, hand visitors on, and turn the copied numbers back into
// names through the target's tables. Rows are planted and read back through a few shared helpers
// that hide the engine's one-based row results. Other tests send marks through a period file and
// back, or carry over last-use times and exit counts. Times are offsets from one midnight,
// measured against a time-out of 1800 seconds.
ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_visit_hand_on_test {

using T = StreamTable;
constexpr uint32_t kDay = 1772582400;  // 2026-03-04 00:00:00 UTC

// Lets a unique_ptr own what AnalysisContext_New returns, which has to go back through the
// engine's own free function and not through delete. unique_ptr does not call it for a null
// pointer.
struct ContextDeleter {
    void operator()(AnalysisContext* context) const { AnalysisContext_Free(context); }
};
using ContextPtr = std::unique_ptr<AnalysisContext, ContextDeleter>;

// Gives a context ready for rows: the tables are allocated here because AnalysisContext_New is
// followed by a separate allocation step. The 24 slots of 3600 seconds cover one day from `start`.
// The checks are EXPECT forms because ASSERT can only return from a void function.
ContextPtr NewContext(uint32_t start = kDay) {
    ContextPtr context(AnalysisContext_New());
    EXPECT_TRUE(context);
    EXPECT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
    context->sessionTimeout = 1800;
    context->startTime = start;
    context->slotCount = 24;
    context->slotLength = 3600;
    return context;
}

// Returns the zero-based row number, the form in which visitors store their keys. The table call
// answers row + 1 and keeps 0 for failure, so a failed add is reported and comes back as -1.
int32_t AddRow(AnalysisContext* context, uint32_t table, const char* name) {
    uint32_t row = SummaryTable_FindOrAddName(&context->templateTables.tables[table], name);
    EXPECT_NE(0u, row) << name;
    return static_cast<int32_t>(row) - 1;
}

// Takes a zero-based row, as AddRow returns it. A row that is absent or has no name reads as
// "(none)", so a wrong key shows up as a readable mismatch in EXPECT_STREQ.
const char* NameOf(AnalysisContext* context, uint32_t table, int64_t row) {
    const NameTableItem* item = SummaryTable_Row(&context->templateTables.tables[table], row);
    return item && item->name ? item->name : "(none)";
}

// A visitor row as the analysis makes it (the visitor table cached, with its
// Others row).
NameTableItem* AddVisitor(AnalysisContext* context, const char* name, uint32_t lastUse) {
    uint32_t flags = 0;
    // Passing `lastUse` with the time-out makes this call expire visitors as well as add one: a
    // row idle for longer than 1800 seconds at `lastUse` goes. The order in which a test adds its
    // visitors therefore matters.
    uint32_t row = SummaryTable_FindOrAdd(kTableModeVisitors, &flags, context, context->templateTables.visitorTable,
                                          name, nullptr, lastUse, context->sessionTimeout, 0, 0);
    EXPECT_NE(0u, row);
    return row ? context->templateTables.visitorTable->items[row - 1] : nullptr;
}

// Looks a visitor up without adding it. The result of the search is one-based like that of an add,
// hence the - 1, and 0 becomes nullptr.
NameTableItem* FindVisitor(AnalysisContext* context, const char* name) {
    SummaryTable* visitors = context->templateTables.visitorTable;
    uint32_t row = SummaryTable_Find(visitors, name, nullptr, nullptr);
    return row ? visitors->items[row - 1] : nullptr;
}

class StreamVisitHandOnTest : public EngineTestFixture {};

// Fills each kind of reference a visitor row holds (last page, unique key lists, path steps),
// hands the visitor on, and resolves each copied number in the new context. "/clip.asf" is the
// third document added to `from` but the first added to `to`, so a number copied without re-keying
// would name the wrong row or none.
TEST_F(StreamVisitHandOnTest, AHandedVisitorNamesTheRowsOfTheSamePagesInItsNewContext) {
    ContextPtr from = NewContext(), to = NewContext();
    // The rows of `from` lie in another order than those of `to`, which
    // lacks some.
    AddRow(from.get(), T::TopDocuments, "/filler.html");
    int32_t page = AddRow(from.get(), T::TopDocuments, "/intro.html");
    int32_t clip = AddRow(from.get(), T::TopDocuments, "/clip.asf");
    int32_t form = AddRow(from.get(), T::TopForms, "/search");
    int32_t folder = AddRow(from.get(), T::TopDirectory, "/media/");
    int32_t download = AddRow(from.get(), T::TopDownloads, "/player.exe");
    // The one name both contexts share. The pages, form, folder and download that the keys also
    // refer to have no row here yet, so the hand-on has to make them.
    AddRow(to.get(), T::TopDocuments, "/clip.asf");

    NameTableItem* visitor = AddVisitor(from.get(), "10.0.0.1", kDay + 600);
    visitor->flags = kRowHandedIn;
    visitor->visitCounted = 1;
    visitor->lastPageTime = kDay + 500;
    visitor->lastPageRow = clip;
    visitor->viewSeconds = 90;
    visitor->viewCount = 2;
    // Each text carries its own index, so two texts swapped in the copy would fail as surely as
    // one lost.
    for (uint32_t k = 0; k < kVisitTextCount; ++k)
        ASSERT_EQ(1, NameTableItem_SetText(visitor, k, ("text " + std::to_string(k)).c_str()));
    ASSERT_EQ(1, NameTableItem_AddUniqueKey(visitor, kKeysDocuments, page));
    ASSERT_EQ(1, NameTableItem_AddUniqueKey(visitor, kKeysDocuments, clip));
    ASSERT_EQ(1, NameTableItem_AddUniqueKey(visitor, kKeysDirectories, folder));
    ASSERT_EQ(1, NameTableItem_AddUniqueKey(visitor, kKeysDownloads, download));
    // Path steps are an ordered list and are written directly, not through the unique-key call.
    // The capacity has to be raised before the three steps are stored, and realloc also serves a
    // list whose `keys` is still null.
    SubKeyList& path = visitor->keyLists()[kKeysPathSteps];
    if (path.capacity < 6) {
        path.keys = static_cast<int32_t*>(std::realloc(path.keys, 6 * sizeof(int32_t)));
        path.capacity = 6;
    }
    path.keys[0] = page;
    // A step packs two things: the row in the low 16 bits and, from bit 16 up, a 1 when the row
    // belongs to the forms table instead of the documents table. Row 3 of the forms would be
    // stored as 65536 + 3 = 65539. The shift binds tighter than the |, so no brackets are needed.
    path.keys[1] = form | 1 << 16;
    path.keys[2] = clip;
    path.count = 3;
    // Added second but last used earlier (100 against 600), so the order expected below can only
    // come from the last use, not from the order of adding.
    AddVisitor(from.get(), "10.0.0.2", kDay + 100)->visitCounted = 1;

    std::vector<std::string> handed;
    // The empty `take` function hands on every open visitor. The callback gets the source row
    // first and its copy second; here only the source names are collected.
    ASSERT_TRUE(HandOnStreamVisitors(from.get(), to.get(), {},
                                     [&](const NameTableItem* row, NameTableItem*) { handed.push_back(row->name); }));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.2", "10.0.0.1"}), handed) << "the oldest first";

    NameTableItem* copy = FindVisitor(to.get(), "10.0.0.1");
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(kDay + 600, copy->lastUse);
    EXPECT_EQ(kRowHandedIn, copy->flags);
    EXPECT_EQ(1u, copy->visitCounted);
    EXPECT_EQ(kDay + 500, copy->lastPageTime);
    EXPECT_EQ(90u, copy->viewSeconds);
    EXPECT_EQ(2u, copy->viewCount);
    for (uint32_t k = 0; k < kVisitTextCount; ++k) EXPECT_STREQ(("text " + std::to_string(k)).c_str(), copy->texts[k]);
    EXPECT_STREQ("/clip.asf", NameOf(to.get(), T::TopDocuments, copy->lastPageRow));
    const SubKeyList* lists = copy->keyLists();
    ASSERT_NE(nullptr, lists);
    struct Keys {
        uint32_t list, table;
        std::vector<std::string> names;
    };
    // The keys are compared as sorted names, since row numbers differ between the contexts and the
    // order within these unique lists is not what is checked. The path steps below are compared by
    // position, because there the order is the visitor's path.
    for (const Keys& want : {Keys{kKeysDocuments, T::TopDocuments, {"/intro.html", "/clip.asf"}},
                             Keys{kKeysDirectories, T::TopDirectory, {"/media/"}},
                             Keys{kKeysDownloads, T::TopDownloads, {"/player.exe"}}}) {
        SCOPED_TRACE(want.list);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < lists[want.list].count; ++i)
            names.push_back(NameOf(to.get(), want.table, lists[want.list].keys[i]));
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = want.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, names);
    }
    const SubKeyList& steps = lists[kKeysPathSteps];
    ASSERT_EQ(3u, steps.count);
    EXPECT_STREQ("/intro.html", NameOf(to.get(), T::TopDocuments, steps.keys[0] & 0xFFFF));
    // The table mark in the upper bits has to survive while the row below it is replaced; losing
    // it would make the form's row be looked up among the documents.
    EXPECT_EQ(1, steps.keys[1] >> 16);
    EXPECT_STREQ("/search", NameOf(to.get(), T::TopForms, steps.keys[1] & 0xFFFF));
    EXPECT_STREQ("/clip.asf", NameOf(to.get(), T::TopDocuments, steps.keys[2] & 0xFFFF));
    // The rows made for the keys carry no counts.
    const NameTableItem* intro = SummaryTable_Row(&to->templateTables.tables[T::TopDocuments], lists[0].keys[0]);
    ASSERT_NE(nullptr, intro);
    EXPECT_EQ(0u, intro->hits);
    EXPECT_EQ(0u, intro->visits);

    // The copies expire as visitors do, the oldest first.
    EXPECT_EQ(nullptr, FindVisitor(to.get(), "10.0.0.9"));
    AddVisitor(to.get(), "10.0.0.9", kDay + 1950);
    EXPECT_EQ(nullptr, FindVisitor(to.get(), "10.0.0.2"));
    EXPECT_NE(nullptr, FindVisitor(to.get(), "10.0.0.1"));
}

TEST_F(StreamVisitHandOnTest, TakeChoosesTheVisitorsAndClosedOnesAreNeverHanded) {
    ContextPtr from = NewContext(), to = NewContext();
    AddVisitor(from.get(), "10.0.0.1", kDay + 84000);
    AddVisitor(from.get(), "10.0.0.2", kDay + 85000);
    ContextPtr marked = NewContext();
    ASSERT_TRUE(AddHandedVisitMarks(marked.get(), {{"10.0.0.3", true}}));
    ASSERT_TRUE(HandOnStreamVisitors(marked.get(), to.get(), {}, {}));
    ASSERT_TRUE(HandOnStreamVisitors(
        from.get(), to.get(), [](const NameTableItem* row) { return row->lastUse + 1800 >= kDay + 86400; }, {}));
    EXPECT_EQ(nullptr, FindVisitor(to.get(), "10.0.0.1"));
    EXPECT_NE(nullptr, FindVisitor(to.get(), "10.0.0.2"));
    EXPECT_EQ(nullptr, FindVisitor(to.get(), "10.0.0.3"));
}

TEST_F(StreamVisitHandOnTest, MarksAreClosedRowsThatAPeriodFileKeeps) {
    qvtest::TempDir folder;
    const std::string file = folder.path() + "/67a6fa00.dat";
    ContextPtr day = NewContext();
    ASSERT_TRUE(AddHandedVisitMarks(day.get(), {{"10.0.0.1", true}, {"10.0.0.2", false}}));
    // A live visitor of a name marked (back for a new visit) is another row.
    AddVisitor(day.get(), "10.0.0.1", kDay + 7200)->visitCounted = 1;
    // Added after the visitor of 7200 on purpose: in the other order that add would find this row
    // idle for 4200 seconds, more than the time-out, and expire it.
    NameTableItem* open = AddVisitor(day.get(), "10.0.0.3", kDay + 3000);
    open->flags = kRowHandedIn;
    EXPECT_EQ(nullptr, FindVisitor(day.get(), "10.0.0.2")) << "a mark is never found as a visitor";
    ASSERT_EQ(kStreamPeriodWritten, WriteFleetbasePeriodFile(nullptr, file, day.get()));

    // Read into a fresh context, so whatever is found below came out of the file and not from the
    // rows made above.
    ContextPtr read = NewContext();
    ASSERT_EQ(kPeriodRead, ReadFleetbasePeriodFile(nullptr, file, read.get()));
    std::vector<HandedVisitMark> marks = HandedVisitMarks(read.get());
    ASSERT_EQ(2u, marks.size());
    EXPECT_EQ("10.0.0.1", marks[0].name);
    EXPECT_TRUE(marks[0].continued);
    EXPECT_EQ("10.0.0.2", marks[1].name);
    EXPECT_FALSE(marks[1].continued);
    EXPECT_NE(nullptr, FindVisitor(read.get(), "10.0.0.1"));
    EXPECT_EQ(nullptr, FindVisitor(read.get(), "10.0.0.2"));

    // 10.0.0.1's visit went on here (its mark); 10.0.0.3 was handed in and
    // has not hit again: its visit ended the day before, and it is not
    // among the open visits taken out.
    EXPECT_EQ((std::unordered_set<std::string>{"10.0.0.1"}), ContinuedVisitors(read.get(), kDay + 3600));
    EXPECT_EQ((std::unordered_set<std::string>{"10.0.0.1", "10.0.0.3"}), ContinuedVisitors(read.get(), kDay));
    std::vector<OpenVisitExit> taken = TakeOpenVisits(read.get(), kDay + 3600);
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ("10.0.0.1", taken[0].name);
    EXPECT_EQ(nullptr, FindVisitor(read.get(), "10.0.0.1")) << "taken out of the period";
}

TEST_F(StreamVisitHandOnTest, AnAuthenticatedUserSeenWithinTheTimeOutKeepsItsLastUse) {
    ContextPtr from = NewContext(), to = NewContext();
    SummaryTable* users = &from->templateTables.tables[T::TopAuthUsers];
    struct Case {
        const char* name;
        uint32_t lastUse;
        bool handed;
    };
    // The limit is kDay less the time-out of 1800 and is inclusive: a last use exactly 1800
    // seconds before midnight is carried over, one second earlier is not.
    const Case cases[] = {{"early", kDay - 1801, false}, {"edge", kDay - 1800, true}, {"late", kDay + 10, true}};
    for (const Case& c : cases) users->items[AddRow(from.get(), T::TopAuthUsers, c.name)]->lastUse = c.lastUse;
    ASSERT_TRUE(HandOnAuthUserTimes(from.get(), to.get(), kDay));
    SummaryTable* target = &to->templateTables.tables[T::TopAuthUsers];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t row = SummaryTable_Find(target, c.name, nullptr, nullptr);
        EXPECT_EQ(c.handed, row != 0);
        if (row) {
            EXPECT_EQ(c.lastUse, target->items[row - 1]->lastUse);
        }
    }
}

// The context starts at midnight with slots of 3600 seconds, so an exit at 5 * 3600 + 10 = 18010
// falls in slot 5. One exit raises the hits, the visits and that slot by one each, and an empty
// page name succeeds without counting.
TEST_F(StreamVisitHandOnTest, AnExitIsCountedInTheSlotOfItsTime) {
    ContextPtr context = NewContext();
    ASSERT_TRUE(CountExitPage(context.get(), "/clip.asf", kDay + 5 * 3600 + 10));
    ASSERT_TRUE(CountExitPage(context.get(), "", kDay)) << "no last page: nothing to count";
    SummaryTable* exits = &context->templateTables.tables[T::TopExit];
    uint32_t row = SummaryTable_Find(exits, "/clip.asf", nullptr, nullptr);
    ASSERT_NE(0u, row);
    EXPECT_EQ(1u, exits->items[row - 1]->hits);
    EXPECT_EQ(1u, exits->items[row - 1]->visits);
    EXPECT_EQ(1u, exits->items[row - 1]->visitSlots.Get(5));
}

}  // namespace stream_visit_hand_on_test
}  // namespace
ZAN_NAMESPACE_END
