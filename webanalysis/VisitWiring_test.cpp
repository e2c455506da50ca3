// The per-day record of every hit, and the closing of the visits of
// visitors that expire from the visitor table.
#include <gtest/gtest.h>

#if !ZAN_FLAVOR_STREAM  // the web engine's analysis
#include "webanalysis/AnalysisContext.h"
#include "analysis/HitSteps.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "webanalysis/VisitClosing.h"

ZAN_NAMESPACE_BEGIN
namespace {

// Runs the day step on one hit in a fresh context and reads back what it left in the template
// tables, so the step's return value and its effects are both checked.
TEST(VisitWiringTest, TheDayRecordIsAStepOfEveryHit) {
    auto context = AnalysisContext_New();
    ZanRecord record{};
    record.tTime = 1796601600 + 100;  // 2026-12-07 UTC
    HitAnalysis hit;
    hit.context = context.get();
    hit.record = &record;
    EXPECT_EQ(AdvanceDayRecordStep(hit), 1);
    EXPECT_STREQ(context->templateTables.dayText, "December 07, 2026");
    // The day starts at the time of the hit itself, 100 seconds past midnight, not at midnight.
    EXPECT_EQ(context->templateTables.dayStart, record.tTime);
}

TEST(VisitWiringTest, AnExpiringVisitorHasItsVisitClosed) {
    auto context = AnalysisContext_New();
    ASSERT_EQ(TemplateTables_AllocTables(&context->templateTables), 1);
    SummaryTable* visitors = context->templateTables.visitorTable;
    ASSERT_EQ(SummaryTable_Init(context.get(), visitors, true), 1);
    context->slotCount = 1;
    context->slotLength = 86400;
    uint32_t flags = 0;
    ASSERT_NE(SummaryTable_FindOrAdd(kTableModeVisitors, &flags, context.get(), visitors, "10.0.0.1", nullptr, 100,
                                     1800, 0, 0),
              0u);
    ASSERT_NE(SummaryTable_FindOrAdd(kTableModeVisitors, &flags, context.get(), visitors, "10.0.0.2", nullptr, 5000,
                                     1800, 0, 0),
              0u);
    SummaryTable& users = context->templateTables.tables[NewVsReturningUsers];
    ASSERT_EQ(users.count, 1u);
    EXPECT_STREQ(users.items[0]->name, "Unknown");
    EXPECT_EQ(users.items[0]->visits, 1u);
    TemplateTables_FreeTables(&context->templateTables, nullptr, false);
}

}  // namespace
ZAN_NAMESPACE_END

#endif  // !ZAN_FLAVOR_STREAM
