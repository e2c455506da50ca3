// Test fixture for the token renderers: a report run whose analysis context
// has the 54 report tables (empty), with helpers that add rows and ask a
// token through the dispatcher as the report script does. The renderers
// installed when the test starts come back when it ends; the report-table
// descriptors are reset before and after. Web engine only.
#pragma once

#include "foundation/Flavor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportStrings.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "foundation/EngineTestFixture.h"
#include "webreport/TokenDispatch.h"
#include "report/TokenRenderers.h"

ZAN_NAMESPACE_BEGIN

class TokenRunFixture : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        context = AnalysisContext_New();
        context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
        context->stopFetchingTitles = 1;  // no page titles are asked
        ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
        run.analysis = context.get();
        engine.SetWiring(TokenRendererHooks{});  // each test hands in the renderers it needs
    }
    void TearDown() override {
        context->templateTables.tableCount = kReportTableCount;
        TemplateTables_FreeTables(&context->templateTables, nullptr, false);
        run.analysis = nullptr;
    }

    SummaryTable* Table(uint16_t n) { return &context->templateTables.tables[n]; }
    NameTableItem* AddRow(uint16_t table, const char* name, uint32_t hits, uint32_t visits = 0) {
        uint32_t row = SummaryTable_FindOrAddName(Table(table), name);
        EXPECT_NE(0u, row);
        NameTableItem* item = SummaryTable_Row(Table(table), row - 1);
        item->hits = hits;
        item->visits = visits;
        return item;
    }
    std::string Ask(const char* token, int32_t index = 0, int32_t count = 0, const char* parameters = "") {
        char answer[4096] = "?";
        DispatchReportToken(&run, token, answer, sizeof answer, index, count, parameters);
        return answer;
    }

    std::unique_ptr<AnalysisContext> context;
    ReportRun run;
};

ZAN_NAMESPACE_END
