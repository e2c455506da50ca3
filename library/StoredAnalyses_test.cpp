// The commerce and two-parameter analyses of a stored day, with the
// engine's wiring: written into a period file with the visitors' commerce
// states, read back into a context whose settings changed since, merged,
// and refused whole when the file is damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#if !ZAN_FLAVOR_STREAM  // the web engine's analysis
#include "webanalysis/AnalysisContext.h"
#include "commerce/ROIAnalysisRun.h"
#include "customanalysis/QueryAnalysis.h"
#include "customanalysis/QueryPairStore.h"
#include "customanalysis/QueryTestProfiles.h"
#include "foundation/StringPool.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "webresults/PeriodContext.h"
#include "webanalysis/HitTestSupport.h"
#include "webanalysis/PeriodMerge.h"

// Puts known figures into a day's commerce set, visitor states and query pair tables, then checks
// what comes back after storing or merging. StoreDay fills one context and writes it to path_;
// three tests read that file into a fresh context from Period(), while the last merges a period
// into run_ in memory without a file. Products, campaigns and query profiles are addressed by
// their position in the settings, so a read under other settings has to translate positions. The
// analyses have to be attached before the read, because blocks without an analysis in the context
// are passed over.
ZAN_NAMESPACE_BEGIN
namespace {
namespace stored_analyses_test {

// The same number gives the same ID each time a profile is built, so a product or campaign can be
// recognised at another position in later settings.
uint64_t Id(uint16_t n) { return qvProfileHeader::MakeID(0x5F000000, n, 0); }

qvROIProductProfile Product(uint16_t id) {
    qvROIProductProfile product;
    product.Header().SetID(Id(id));
    product.Header().SetName(("P" + std::to_string(id)).c_str());
    qvROILevel level;
    level.Rank = 0;
    auto rule = std::make_unique<qvURLQualifyingHit>();
    rule->SetURL(("/p" + std::to_string(id) + "/*").c_str());
    // The rule moves into the level and the level into the product, so neither local may be used
    // after its move.
    level.Append(std::move(rule));
    product.Levels.push_back(std::move(level));
    return product;
}

// Campaign(10) is named C10 and is entered through the page /c10.
qvROIAdCampaignProfile Campaign(uint16_t id) {
    qvROIAdCampaignProfile campaign;
    campaign.Header().SetID(Id(id));
    campaign.Header().SetName(("C" + std::to_string(id)).c_str());
    campaign.SetEntryPage(("/c" + std::to_string(id)).c_str());
    return campaign;
}

// The commerce analysis of the products and campaigns (by number), for the
// context's slots.
qvROIAnalysisSet* AttachCommerce(AnalysisContext* c, const std::vector<uint16_t>& products,
                                 const std::vector<uint16_t>& campaigns) {
    // The order of the numbers fixes the positions used later by AddVisitor and the visitor
    // states: products {2, 1} put P2 at 0 and P1 at 1.
    qvROIConfig config;
    for (uint16_t p : products) config.Products.push_back(Product(p));
    for (uint16_t a : campaigns) config.AdCampaigns.push_back(Campaign(a));
    qvROIAnalysisSet* set = ROIAnalysis_New();
    // Slot count, slot length and range are taken from the context, so they must be set before
    // this call, as Period() does. The tables are not built here; callers that add visitors call
    // BuildTables first.
    set->Configure(config, c->slotCount, static_cast<int>(c->slotLength), c->rangeStart, c->rangeEnd, nullptr);
    c->attachments[static_cast<size_t>(RunAttachmentKind::kCommerce)] = std::make_unique<ROIRunAnalysis>(set);
    return set;
}

// A query analysis of the profiles (its pair tables empty).
QueryAnalysis* AttachQueries(AnalysisContext* c, qvQueryProfileList profiles) {
    auto analysis = QueryAnalysis_FromProfiles(std::make_unique<qvQueryProfileList>(std::move(profiles)));
    // The plain pointer is taken before the move, since the unique_ptr is null afterwards. It
    // stays valid as long as the context keeps this attachment.
    QueryAnalysis* raw = analysis.get();
    c->attachments[static_cast<size_t>(RunAttachmentKind::kQueryAnalysis)] = std::move(analysis);
    return raw;
}

// As the only profile in its list it has index 0, which is also the key of its table in pairs.
qvQueryProfileList Orders() { return {QueryTestProfile("Orders", "/order.asp", {{"color", ""}, {"size", ""}})}; }

// The argument order is that of the counters, and Counts below lists them in the same order, so
// Cell(3, 1, 0) reads back as {3, 1, 0}.
QueryCountCell Cell(int32_t hits, int32_t visits, int32_t first) {
    QueryCountCell cell;
    cell.counters[0] = hits;
    cell.counters[1] = visits;
    cell.counters[2] = first;
    return cell;
}

std::vector<int32_t> Counts(const QueryCountCell& c) { return {c.hits(), c.visits(), c.firstTimeVisitors()}; }

// "name@level:visits" of each product cell with visits, then "nq:N".
std::string CountsOf(const qvROIResultsRow& row) {
    // Cells are listed in the row's own order and those with zero visits are left out, so an
    // expected text also checks the product order. A row without any visits gives just "nq:0".
    std::string text;
    for (const qvROIProductCell& cell : row.ProductCells)
        for (int k = 0; k < kROILevels; ++k)
            if (uint32_t n = cell.LevelVisits(k))
                text += std::string(cell.Product->Header().GetName()) + "@" + std::to_string(k) + ":" +
                        std::to_string(n) + " ";
    return text + "nq:" + std::to_string(row.NonQualifiedVisits());
}

// The cast is unchecked, so it suits only rows whose state is a commerce state. A row without a
// state gives null, which callers test before use.
qvROIVisitorState* StateOf(NameTableItem* row) { return static_cast<qvROIVisitorState*>(row->visitorState); }

class StoredAnalyses : public HitAnalysisTest {
protected:
    void SetUp() override {
        HitAnalysisTest::SetUp();
        // Period() clones its contexts from this run, so it has to exist before the first Period()
        // call.
        MakeRun({VisitorTracking});
        entry_ = NewPeriodEntry(kHitTestMarch1);
        entry_.LastAnalysed = entry_.End;
        folder_ = dataFolder() + "daily/";
        // The data file lies in the daily folder, which is created here so that the first write
        // finds it.
        std::filesystem::create_directories(folder_);
        path_ = folder_ + entry_.DataFile;
    }
    void TearDown() override {
        // The periods were made from the fixture's profile and run, so they are released before
        // the base class takes those down.
        for (ReportRunPtr& p : periods_) p.reset();
        HitAnalysisTest::TearDown();
    }
    // Each call adds a new run to periods_, which owns it, so contexts returned earlier stay valid
    // when the vector grows. The newest is periods_.back(), which the merge test relies on.
    AnalysisContext* Period() {
        const uint32_t start = kHitTestMarch1;
        periods_.emplace_back(ReportRun_New(profile_.get(), profilePath().c_str(), nullptr, 0, start, start + 86399,
                                            kRunModeAnalyse, nullptr, nullptr, nullptr, 0));
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_EQ(1, CloneRunAnalysis(periods_.back().get(), run_.get(), true));
        AnalysisContext* c = periods_.back()->analysis;
        // 24 slots of 3600 seconds make the 86400 seconds of a day; the range end is inclusive,
        // hence start + 86399.
        c->slotCount = 24;
        c->slotLength = 3600;
        c->firstSlotStart = c->rangeStart = start;
        c->rangeEnd = start + 86399;
        return c;
    }
    static NameTableItem* Visitor(SummaryTable* table, const char* name) {
        uint32_t flags = 0;
        uint32_t found = SummaryTable_Insert(table, name, nullptr, kHitTestMarch1 + 3600, true, &flags);
        EXPECT_NE(0u, found);
        // Insert returns a position counted from one, with 0 for failure, so the row is at found -
        // 1.
        return table->items[found - 1];
    }
    // Takes one bit triple per product, in product order, and the campaign's position or -1 for
    // none. The slot is fixed at 3 so that a test can see it come back unchanged.
    static qvROIVisitorState* NewState(std::vector<qvROIBitTriple> bits, int32_t campaign) {
        auto* state = new qvROIVisitorState;
        state->LevelBits = std::move(bits);
        state->AdCampaignIndex = campaign;
        state->IntervalSlot = 3;
        state->ReferrerIndex = 0;
        return state;
    }

    // A day stored with products P1, P2, P3, campaigns C10 and C20, the
    // /order.asp pair table, a visitor and a carried visitor with states.
    void StoreDay() {
        AnalysisContext* day = Period();
        qvROIAnalysisSet* set = AttachCommerce(day, {1, 2, 3}, {10, 20});
        set->BuildTables();
        // The second argument is the product's position, or -1 for a visit that qualified for
        // none; the third is the level; the last picks the campaign row, or the no-campaign row
        // when it is -1.
        set->AdCampaignResults().AddVisitor(3, 0, 0, 0);   // P1 through C10
        set->AdCampaignResults().AddVisitor(3, 1, 0, 1);   // P2 through C20
        set->AdCampaignResults().AddVisitor(4, -1, 0, -1);  // non-qualified
        set->ReferrerResults().AddVisitor(3, 0, 0, 0);
        QueryAnalysis* queries = AttachQueries(day, Orders());
        // Rows and cells are keyed by interned text, so interning "red" again after the read finds
        // the same row.
        QueryPairRow& red = (*queries->pairs)[0].rows[StringPool_Intern("red")];
        red.cells[StringPool_Intern("L")] = Cell(3, 1, 0);
        red.total = Cell(0, 1, 0);
        (*queries->pairs)[0].total = Cell(0, 1, 0);
        Visitor(day->templateTables.visitorTable, "A")->visitorState =
            NewState({{1, 0, 0}, {0, 0, 0}, {1, 0, 0}}, 1);
        Visitor(day->carryOverVisitorTable.get(), "B")->visitorState = NewState({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 0);
        // Writing consumes the context's tables, so the tests read into another context instead of
        // this one.
        ASSERT_EQ(kPeriodWritten, WriteContextPeriod(entry_, path_, day));
    }

    FleetbasePeriodEntry entry_;
    std::string folder_, path_;
    std::vector<ReportRunPtr> periods_;
};

TEST_F(StoredAnalyses, AStoredDayIsReadBackFittedToTheSettingsOfNow) {
    StoreDay();
    // Since the day was stored: P3 and C20 were deleted, P1 and P2 swapped,
    // and a profile was put before the pair table's.
    AnalysisContext* read = Period();
    qvROIAnalysisSet* set = AttachCommerce(read, {2, 1}, {10});
    // The path and parameter names differ from the stored ones in letter case only, so the table
    // is found again only if matching ignores case.
    QueryAnalysis* queries = AttachQueries(
        read, {QueryTestProfile("Other", "/x.asp", {{"a", ""}, {"b", ""}}),
               QueryTestProfile("Orders", "/ORDER.ASP", {{"Color", ""}, {"Size", ""}})});
    ASSERT_EQ(kPeriodRead, ReadContextPeriod(entry_, path_, read, 1));

    ASSERT_TRUE(set->TablesBuilt());
    // Indexed by stored position, giving the present one: P1 went from 0 to 1, P2 from 1 to 0, and
    // P3 has no place, so -1.
    EXPECT_EQ(set->ProductRemap, (std::vector<int>{1, 0, -1}));
    ASSERT_EQ(set->AdCampaignResults().Rows.size(), 1u);
    EXPECT_EQ(CountsOf(set->AdCampaignResults().Rows[0]), "P1@0:1 nq:0");
    // C20's visit went to the no-campaign row.
    EXPECT_EQ(CountsOf(set->AdCampaignResults().NoCampaignRow), "P2@0:1 nq:1");
    ASSERT_EQ(set->ReferrerResults().Rows.size(), 1u);
    EXPECT_EQ(CountsOf(set->ReferrerResults().Rows[0]), "P1@0:1 nq:0");

    // The states were stored with their rows and fitted: P1's bits moved to
    // position 1, P3's dropped, C20 gone.
    uint32_t flags = 0;
    uint32_t a = SummaryTable_Find(read->templateTables.visitorTable, "A", nullptr, &flags);
    ASSERT_NE(a, 0u);
    qvROIVisitorState* stateA = StateOf(read->templateTables.visitorTable->items[a - 1]);
    ASSERT_NE(stateA, nullptr);
    EXPECT_EQ(stateA->LevelBits, (std::vector<qvROIBitTriple>{{0, 0, 0}, {1, 0, 0}}));
    EXPECT_EQ(stateA->AdCampaignIndex, -1);
    EXPECT_EQ(stateA->IntervalSlot, 3);
    SummaryTable* carry = read->carryOverVisitorTable.get();
    ASSERT_EQ(carry->items.size(), 1u);
    qvROIVisitorState* stateB = StateOf(carry->items[0]);
    ASSERT_NE(stateB, nullptr);
    // P2's bit moved from position 1 to 0, and the triple of P3 was dropped. C10 is still the
    // first campaign, so the index below stays 0.
    EXPECT_EQ(stateB->LevelBits, (std::vector<qvROIBitTriple>{{1, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(stateB->AdCampaignIndex, 0);

    // The pair table landed in the table of its profile's new index.
    ASSERT_EQ(queries->pairs->size(), 1u);
    // Orders is now the second profile, so its table has key 1. The size of 1 shows that no table
    // was made for Other.
    const QueryPairTable& table = queries->pairs->at(1);
    EXPECT_EQ(Counts(table.rows.at(StringPool_Intern("red")).cells.at(StringPool_Intern("L"))),
              (std::vector<int32_t>{3, 1, 0}));

    // Completing the set gives the report's figures.
    ASSERT_EQ(1, ROIAnalysis_Finish(set));
    // The total adds P1 from C10's row to P2 and the non-qualified visit from the no-campaign row.
    // P2 comes first because the present settings list it first.
    EXPECT_EQ(CountsOf(set->AdCampaignResults().TotalRow), "P2@0:1 P1@0:1 nq:1");
}

TEST_F(StoredAnalyses, AContextWithoutTheAnalysesPassesTheBlocksOver) {
    StoreDay();
    AnalysisContext* read = Period();
    PeriodReadInfo info;
    PeriodTables tables = PeriodTablesOf(read);
    // Only the tables are handed over, without any analysis to take the blocks. The read still
    // succeeds and reports through info which blocks it passed over.
    ASSERT_EQ(kPeriodRead, ReadFleetbasePeriodFile(entry_, path_, tables, 1, &info));
    EXPECT_TRUE(info.commerceSkipped);
    EXPECT_TRUE(info.queryPairsSkipped);
    // The stored states are passed over with the blocks.
    for (NameTableItem* row : read->templateTables.visitorTable->items) EXPECT_EQ(row->visitorState, nullptr);
}

TEST_F(StoredAnalyses, ADamagedDayIsRefusedAndTheAnalysesKeepWhatTheyHeld) {
    StoreDay();
    std::ifstream in(path_, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    // The four bytes at 4 and at 8 are used as the file offsets of the commerce and the pair
    // block, in that order.
    const uint32_t commerce = DecodeFixed32(reinterpret_cast<const uint8_t*>(good.data()) + 4);
    const uint32_t pairs = DecodeFixed32(reinterpret_cast<const uint8_t*>(good.data()) + 8);
    ASSERT_GT(commerce, 0u);
    ASSERT_GT(pairs, commerce);

    std::vector<std::pair<std::string, std::string>> cases;
    // The first three cuts end before the pair block starts; the others leave the commerce block
    // complete and break off at or after the start of the pairs.
    for (uint32_t cut : {commerce + 6, commerce + 20, pairs - 1, pairs + 3, pairs + 30,
                         static_cast<uint32_t>(good.size()) - 1})
        cases.emplace_back("cut to " + std::to_string(cut), good.substr(0, cut));
    std::string version = good;
    version[commerce + 4] = 3;
    cases.emplace_back("commerce version 3", version);
    std::string counters = good;
    // The first cell's counter count, behind the tag, the count, three texts,
    // the row count, "red", the cell count, "L" and the two ids.
    const size_t cell = pairs + 19 + 4 + std::string("/order.asp").size() + 1 + 6 + 5 + 4 + 4 + 4 + 2 + 8;
    // The path has 10 characters, so the sum comes to pairs + 67; 6, 5, 4 and 2 cover "color",
    // "size", "red" and "L" with their closing zeros. Changing those texts in StoreDay shifts this
    // offset. The file keeps its length, so the count alone is wrong.
    EncodeFixed32(reinterpret_cast<uint8_t*>(counters.data()) + cell, 1000);
    cases.emplace_back("a cell of 1000 counters", counters);

    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        {
            // The inner block closes the stream, so the bytes are flushed to the file before it is
            // read.
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        AnalysisContext* read = Period();
        qvROIAnalysisSet* set = AttachCommerce(read, {1}, {});
        set->BuildTables();
        // A known visit for P1 without a campaign is put in before the read, so that anything
        // added or cleared by a refused file would show.
        set->AdCampaignResults().AddVisitor(7, 0, 0, -1);
        QueryAnalysis* queries = AttachQueries(read, Orders());
        (*queries->pairs)[0].rows[StringPool_Intern("kept")].total = Cell(1, 1, 1);
        EXPECT_EQ(kPeriodBad, ReadContextPeriod(entry_, path_, read, 1));
        // This must hold even when the damage lies in the pair block, after a sound commerce
        // block: nothing may be applied until the whole file has been accepted.
        EXPECT_EQ(CountsOf(set->AdCampaignResults().NoCampaignRow), "P1@0:1 nq:0");
        ASSERT_EQ(queries->pairs->size(), 1u);
        // Only "kept" may be there; a second row would be the stored "red".
        EXPECT_EQ((*queries->pairs)[0].rows.size(), 1u);
    }
}

// A run attachment whose merge of a period runs out of memory.
class FailPairMerge : public RunAttachment {
public:
    // Returns false and names in what the part that failed; the merge puts that text into its
    // error message.
    bool MergePeriod(AnalysisContext&, AnalysisContext&, const int32_t*, uint32_t, std::string* what) override {
        *what = "the two-parameter query tables";
        return false;
    }
};

TEST_F(StoredAnalyses, StoredPairTablesMergeIntoTheRunsAndAFailedMergeFailsThePeriod) {
    AttachQueries(run_->analysis, Orders());
    // Looked up through the context, this is the analysis attached on the line above, and the one
    // the merge adds to.
    QueryAnalysis* runPairs = QueryAnalysisOf(run_->analysis);
    (*runPairs->pairs)[0].rows[StringPool_Intern("red")].cells[StringPool_Intern("L")] = Cell(2, 1, 0);
    AnalysisContext* day = Period();
    QueryAnalysis* dayPairs = AttachQueries(day, Orders());
    (*dayPairs->pairs)[0].rows[StringPool_Intern("red")].cells[StringPool_Intern("L")] = Cell(3, 2, 1);
    (*dayPairs->pairs)[0].rows[StringPool_Intern("blue")].cells[StringPool_Intern("S")] = Cell(1, 1, 1);
    std::string error;
    ASSERT_EQ(kMergeDone, MergeIncrementContext(run_.get(), periods_.back().get(), 0, 0, 100, true, true, 0,
                                                kHitTestMarch1, &error))
        << error;
    const QueryPairTable& merged = runPairs->pairs->at(0);
    // Counters of a cell present on both sides are added one by one: 2+3, 1+2 and 0+1.
    EXPECT_EQ(Counts(merged.rows.at(StringPool_Intern("red")).cells.at(StringPool_Intern("L"))),
              (std::vector<int32_t>{5, 3, 1}));
    // The run had no "blue" row, so the day's cell arrives with its own counts.
    EXPECT_EQ(Counts(merged.rows.at(StringPool_Intern("blue")).cells.at(StringPool_Intern("S"))),
              (std::vector<int32_t>{1, 1, 1}));

    // A new, empty period becomes periods_.back(), so the second merge does not take the first day
    // again.
    Period();
    // The failing attachment goes into another slot of the run, which leaves its query analysis in
    // place. The message takes its wording from the attachment, not from the slot.
    run_->analysis->attachments[static_cast<size_t>(RunAttachmentKind::kContentGroups)] =
        std::make_unique<FailPairMerge>();
    EXPECT_EQ(kMergeFailed, MergeIncrementContext(run_.get(), periods_.back().get(), 0, 0, 100, true, true, 0,
                                                  kHitTestMarch1, &error));
    EXPECT_EQ("out of memory while merging the two-parameter query tables", error);
}

}  // namespace stored_analyses_test
}  // namespace
ZAN_NAMESPACE_END

#endif  // !ZAN_FLAVOR_STREAM
