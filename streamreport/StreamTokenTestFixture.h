// Test fixture for the stream report's token families: a registered engine
// (its data folder and error display), a context with the 66 tables and the
// report vocabulary, a run with a profile of its own, and the engine's
// table list with every table switched on and untouched.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStrings.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "foundation/EngineTestFixture.h"
#include "streamreport/TableTokens.h"
#include "streamreport/TemplateTokens.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

struct TokenAnswer {
    int answered;
    std::string value;
    int flag;
};

// A context with the tables and the vocabulary, and a run on a profile.
struct StreamTokenRun {
    // Makes the context for a run on profile (the caller's).
    void Open(AnalysisProfile* runProfile) {
        context = AnalysisContext_New();
        ASSERT_TRUE(context);
        ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
        context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
        context->reportStrings->workHours = {9, 10};
        context->reportStrings->afterHours = {20};
        context->reportKind = kReportKindDefault;
        context->outputKind = kOutputHtml;
        context->slotCount = 2;
        context->stopFetchingTitles = 1;
        run.analysis = context;
        run.profile = runProfile;
        StreamTableList_Reset(&TheStreamTables());
        for (StreamTableState& state : TheStreamTables()) state.enabled = 1;
        ClearTableTokenState();
    }
    void Close() {
        run.analysis = nullptr;
        run.profile = nullptr;
        AnalysisContext_Free(context);
        context = nullptr;
        StreamTableList_Reset(&TheStreamTables());
    }

    // The token through the report's dispatcher.
    TokenAnswer Ask(const std::string& token, uint32_t size = kTokenValueSize) {
        std::vector<char> value(size, 'x');
        int flag = 0;
        int answered = GetReportTokenValue(&run, context, token.c_str(), value.data(), size, &flag, nullptr);
        return {answered, std::string(value.data(), strnlen(value.data(), size)), flag};
    }
    SummaryTable* table(uint32_t n) { return &context->templateTables.tables[n]; }
    // A row of the table (made when new) with its hits; the table now has
    // data.
    NameTableItem* Row(uint32_t tableNo, const char* name, uint32_t hits = 0) {
        SummaryTable* t = table(tableNo);
        NameTableItem* row = SummaryTable_Row(t, SummaryTable_FindOrAddName(t, name) - 1);
        row->hits = hits;
        TheStreamTables()[tableNo].untouched = 0;
        return row;
    }
    // The template asks for the table's rows up to highest.
    void AskedRows(uint32_t tableNo, uint16_t highest) { TheStreamTables()[tableNo].highestRow = highest; }
    NameTableItem* Hour(uint32_t tableNo, uint32_t hour) {
        char name[16];
        std::snprintf(name, sizeof name, "%02u:00-%02u:59", hour, hour);
        return Row(tableNo, name);
    }

    ReportRun run;
    AnalysisContext* context = nullptr;
};

// A token asked and what it answers: its value and its marker flag.
struct TokenCase {
    const char* token;
    const char* value;
    int flag;
};

class StreamTokenFixture : public EngineTestFixture, public StreamTokenRun {
protected:
    // Each token answered, with its value and flag.
    void Expect(const std::vector<TokenCase>& cases) {
        for (const TokenCase& c : cases) {
            SCOPED_TRACE(c.token);
            TokenAnswer a = Ask(c.token);
            EXPECT_EQ(1, a.answered);
            EXPECT_EQ(c.value, a.value);
            EXPECT_EQ(c.flag, a.flag);
        }
    }

    void SetUp() override {
        EngineTestFixture::SetUp();
        qvtest::WriteFile(stringFile(),
                          "5614=No Domain\n5615=No Type\n5616=No Country\n5598=Writing section %s...\n");
        ASSERT_NE(Register(), kFailure16);
        profile = AnalysisProfile_New();
        ASSERT_TRUE(profile);
        Open(profile);
    }
    void TearDown() override {
        Close();
        AnalysisProfile_Free(profile);
    }

    AnalysisProfile* profile = nullptr;
};

ZAN_NAMESPACE_END
