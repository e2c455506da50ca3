// The merge of stored periods with the engine's steps wired: visits joined
// across midnight through the carry-over table the stored reader gives a
// period (the next day's), visits closed on both sides of a longer gap, the
// commerce state of a joined visit counted once, and the three ways a merge
// ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#if !ZAN_FLAVOR_STREAM  // the web engine's analysis
#include "webanalysis/AnalysisContext.h"
#include "commerce/ROIAnalysisRun.h"
#include "webanalysis/HitTestSupport.h"
#include "webanalysis/PeriodMerge.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "foundation/ProgressDispatch.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace period_merge_visits_test {

constexpr uint32_t kDay2 = kHitTestMarch1 + 86400;

class PeriodMergeVisits : public HitAnalysisTest {
protected:
    void SetUp() override {
        HitSteps wired = TheHitSteps();
        HitAnalysisTest::SetUp();
        engine.SetWiring(wired);
        MakeRun({VisitorTracking, TopHours, TopViewsPerVisit, TopVisitsByDuration, NewVsReturningUsers});
    }
    void TearDown() override {
        periods_[0].reset();
        periods_[1].reset();
        HitAnalysisTest::TearDown();
    }
    // The period of day 0 or 1 of the run, counting 24 hour slots.
    AnalysisContext* Period(int day) {
        uint32_t start = kHitTestMarch1 + day * 86400;
        periods_[day].reset(ReportRun_New(profile_.get(), profilePath().c_str(), nullptr, 0, start, start + 86399,
                                          kRunModeAnalyse, nullptr, nullptr, nullptr, 0));
        EXPECT_EQ(1, CloneRunAnalysis(periods_[day].get(), run_.get(), true));
        AnalysisContext* c = periods_[day]->analysis;
        c->slotCount = 24;
        c->slotLength = 3600;
        c->firstSlotStart = c->rangeStart = start;
        c->rangeEnd = start + 86399;
        return c;
    }
    // A visitor row with the given last use, page views and length.
    static NameTableItem* Visitor(SummaryTable* table, const char* name, uint32_t lastUse, uint32_t views,
                                  uint32_t seconds) {
        uint32_t flags = 0;
        uint32_t found = SummaryTable_Insert(table, name, nullptr, lastUse, true, &flags);
        EXPECT_NE(0u, found);
        NameTableItem* row = table->items[found - 1];
        row->viewCount = views;
        row->viewSeconds = seconds;
        return row;
    }
    static void Track(AnalysisContext* c, const char* name, uint32_t slot) {
        SummaryTable* t = &c->templateTables.tables[VisitorTracking];
        NameTableItem_CountHit(t->items[SummaryTable_FindOrAddName(t, name) - 1], slot);
    }
    uint32_t TrackedVisits(const char* name) {
        uint32_t flags = 0;
        uint32_t found = SummaryTable_Find(&table(VisitorTracking), name, nullptr, &flags);
        return found ? table(VisitorTracking).items[found - 1]->visits : 0;
    }
    uint32_t RowVisits(uint16_t t, const char* name) {
        uint32_t flags = 0;
        uint32_t found = SummaryTable_Find(&table(t), name, nullptr, &flags);
        return found ? table(t).items[found - 1]->visits : 0;
    }
    ReportRunPtr periods_[2];
};

TEST_F(PeriodMergeVisits, AVisitAcrossMidnightIsJoinedAndALongerGapGivesTwo) {
    AnalysisContext* day1 = Period(0);
    AnalysisContext* day2 = Period(1);
    // Day one: A last seen at 23:50 after two pages in ten minutes, C at 23:20.
    Visitor(day1->templateTables.visitorTable, "A", kDay2 - 600, 2, 600);
    Visitor(day1->templateTables.visitorTable, "C", kDay2 - 2400, 1, 0);
    Track(day1, "A", 23);
    Track(day1, "C", 23);
    day1->templateTables.visitsBySlot[23] = 2;
    // The carry-over table of day two, as the stored reader hands it to day
    // one: A from 00:05 to 00:10 (two pages), B from 00:15, C from 00:10.
    SummaryTable* carry = day1->carryOverVisitorTable.get();
    Visitor(carry, "A", kDay2 + 600, 2, 300);
    Visitor(carry, "B", kDay2 + 900, 1, 0);
    Visitor(carry, "C", kDay2 + 600, 1, 0);
    // Day two counted all three as new visits of its first hour.
    for (const char* name : {"A", "B", "C"}) Track(day2, name, 0);
    day2->templateTables.visitsBySlot[0] = 3;
    day2->templateTables.dayVisits = 3;
    day2->templateTables.dayStart = kDay2 + 300;  // a Saturday
    SummaryTable* hours = &day2->templateTables.tables[TopHours];
    NameTableItem* midnight = hours->items[SummaryTable_FindOrAddName(hours, "00:00") - 1];
    for (int i = 0; i < 3; ++i) NameTableItem_CountHitAndVisit(midnight, 0, true);

    std::string error;
    ASSERT_EQ(kMergeDone, MergeIncrementContext(run_.get(), periods_[0].get(), 0, 0, 50, true, false, 0,
                                                kHitTestMarch1, &error))
        << error;
    // The run now owns day one's carry-over table until the next merge.
    ASSERT_NE(nullptr, run_->analysis->carryOverVisitorTable);
    ASSERT_EQ(kMergeDone,
              MergeIncrementContext(run_.get(), periods_[1].get(), 1, 50, 100, false, true, 0, kDay2, &error))
        << error;
    EXPECT_EQ(nullptr, run_->analysis->carryOverVisitorTable);

    EXPECT_EQ(1u, TrackedVisits("A"));
    EXPECT_EQ(1u, TrackedVisits("B"));
    EXPECT_EQ(2u, TrackedVisits("C"));
    EXPECT_EQ(2u, totals().visitsBySlot[0]);
    EXPECT_EQ(2u, totals().visitsBySlot[1]);
    EXPECT_EQ(2u, RowVisits(TopHours, "00:00"));
    // A: one visit of four pages and fifteen minutes of page views.
    EXPECT_EQ(1u, RowVisits(TopViewsPerVisit, "4"));
    EXPECT_EQ(1u, RowVisits(TopVisitsByDuration, "15-16"));
    EXPECT_EQ(1u, totals().timedVisits);
    EXPECT_EQ(900u, totals().visitSeconds);
    // The day record counts the continued visit on its first day only.
    EXPECT_EQ(2u, totals().weekendVisits);
}

// A commerce analysis of one product, Shoes (any rule of rank 0 or 2), for
// a context's slots.
void AttachCommerce(AnalysisContext* c) {
    qvROIConfig config;
    qvROIProductProfile shoes;
    shoes.Header().SetID(qvProfileHeader::MakeID(0x5F000000, 1, 0));
    shoes.Header().SetName("Shoes");
    for (int32_t rank : {0, 2}) {
        qvROILevel level;
        level.Rank = rank;
        level.RequireAll = 0;
        auto rule = std::make_unique<qvURLQualifyingHit>();
        rule->SetURL(rank == 0 ? "/shoes/*" : "/cart/*");
        level.Append(std::move(rule));
        shoes.Levels.push_back(std::move(level));
    }
    config.Products.push_back(std::move(shoes));
    qvROIAnalysisSet* set = ROIAnalysis_New();
    set->Configure(config, c->slotCount, static_cast<int>(c->slotLength), c->rangeStart, c->rangeEnd, nullptr);
    c->attachments[static_cast<size_t>(RunAttachmentKind::kCommerce)] = std::make_unique<ROIRunAnalysis>(set);
}

// A commerce state of Shoes with the words of ranks 0 and 2.
VisitorState* ShoesState(AnalysisContext* c, uint32_t rank0, uint32_t rank2, int32_t slot) {
    qvROIVisitorState* state = ROIVisitor_New(ROIAnalysisOf(c));
    state->LevelBits[0] = {rank0, 0, rank2};
    state->IntervalSlot = slot;
    return state;
}

TEST_F(PeriodMergeVisits, AJoinedVisitIsCreditedOnceAtTheHigherLevelItReachedOnEitherSide) {
    AttachCommerce(run_->analysis);
    AnalysisContext* day1 = Period(0);
    AnalysisContext* day2 = Period(1);
    AttachCommerce(day1);
    AttachCommerce(day2);
    // A saw shoes before midnight and the cart after it.
    Visitor(day1->templateTables.visitorTable, "A", kDay2 - 600, 2, 600)->visitorState = ShoesState(day1, 1, 0, 23);
    Track(day1, "A", 23);
    Visitor(day1->carryOverVisitorTable.get(), "A", kDay2 + 600, 2, 300)->visitorState = ShoesState(day1, 0, 1, 0);
    Track(day2, "A", 0);
    std::string error;
    ASSERT_EQ(kMergeDone, MergeIncrementContext(run_.get(), periods_[0].get(), 0, 0, 50, true, false, 0,
                                                kHitTestMarch1, &error))
        << error;
    ASSERT_EQ(kMergeDone,
              MergeIncrementContext(run_.get(), periods_[1].get(), 1, 50, 100, false, true, 0, kDay2, &error))
        << error;
    qvROIAnalysisSet* set = ROIAnalysisOf(run_->analysis);
    ASSERT_EQ(1, ROIAnalysis_Finish(set));
    const qvROIResultsRow& total = set->AdCampaignResults().TotalRow;
    EXPECT_EQ(1, total.Visits);
    EXPECT_EQ(0u, total.ProductCells[0].LevelVisits(0));
    EXPECT_EQ(1u, total.ProductCells[0].LevelVisits(2));
    EXPECT_EQ(0u, total.NonQualifiedVisits());
}

// An attachment whose merge of a period runs out of memory.
class FailingMerge : public RunAttachment {
public:
    bool MergePeriod(AnalysisContext&, AnalysisContext&, const int32_t*, uint32_t, std::string* what) override {
        *what = "the test tables";
        return false;
    }
};

TEST_F(PeriodMergeVisits, AnAttachmentWhoseMergeFailsFailsTheMergeNamingIt) {
    Period(0);
    run_->analysis->attachments[static_cast<size_t>(RunAttachmentKind::kCommerce)] = std::make_unique<FailingMerge>();
    std::string error;
    EXPECT_EQ(kMergeFailed, MergeIncrementContext(run_.get(), periods_[0].get(), 0, 0, 100, true, true, 0,
                                                  kHitTestMarch1, &error));
    EXPECT_EQ("out of memory while merging the test tables", error);
}

int CancelAlways(uint32_t) { return 0; }

TEST_F(PeriodMergeVisits, ACancelAndAFailureEndTheMergeEachItsOwnWay) {
    Period(0);
    Track(periods_[0]->analysis, "A", 3);
    ProgressSlots cancel;
    cancel.PercentCallback = &CancelAlways;
    engine.ReplaceProgress(cancel);
    std::string error;
    EXPECT_EQ(kMergeCancelled, MergeIncrementContext(run_.get(), periods_[0].get(), 0, 0, 100, true, true, 0,
                                                     kHitTestMarch1, &error));
    EXPECT_TRUE(error.empty()) << error;
    engine.ReplaceProgress(ProgressSlots());

    // A period without tables cannot be merged: a failure with its reason,
    // not a cancel.
    Period(1);
    TemplateTables_FreeTables(&periods_[1]->analysis->templateTables, nullptr, false);
    EXPECT_EQ(kMergeFailed,
              MergeIncrementContext(run_.get(), periods_[1].get(), 1, 0, 100, false, true, 0, kDay2, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace period_merge_visits_test
}  // namespace
ZAN_NAMESPACE_END

#endif  // !ZAN_FLAVOR_STREAM
