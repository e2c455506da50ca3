// Test helpers for the per-hit analysis: a report run of a profile over
// three days of March 2024 with its analysis context and the report tables
// a test asks for, and hit records made field by field.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "analysis/HitSteps.h"
#include "analysis/ReportTableDescriptors.h"
#include "foundation/EngineTestFixture.h"
#include "logsource/zanrec.h"
#include "profile/ZanthFile.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint32_t kHitTestMarch1 = 1709251200;  // 2024-03-01 00:00:00 UTC

struct HitTestProfileDeleter {
    void operator()(AnalysisProfile* profile) const { AnalysisProfile_Free(profile); }
};

// One hit as a log line would give it.
struct HitSpec {
    uint32_t time = kHitTestMarch1;
    const char* host = "10.0.0.1";
    const char* url = "/index.html";
    uint32_t status = 200;
    uint32_t bytes = 100;
    uint16_t method = REC_METHOD_GET;
    const char* cookie = nullptr;
    const char* referrer = nullptr;
    const char* site = "";
    uint16_t logFormat = 2;
};

class HitAnalysisTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        engine.SetWiring(HitSteps());  // no run characterizes
        // Report runs write a report definition, which needs the chapter list.
        std::filesystem::create_directories(engine.DatfilesFolder());
        qvtest::WriteFile(engine.DatfilesFolder() + "chapters.txt", "");
        WriteProfile("[Profile]\r\nVersion=5\r\nDescription=Shop\r\nIsServerCluster=0\r\nServerName=shop\r\n"
                     "LogFilePath=/nowhere.log\r\nHomePageBaseDir=http://www.shop.example/\r\n"
                     "HomePageDefaults=index.html default.asp\r\n");
    }
    void TearDown() override {
        run_.reset();
        for (ZanRecord* record : records_) ZanRecord_Free(record);
    }

    std::string profilePath() const { return dataFolder() + "00000001.wlp"; }
    void WriteProfile(const std::string& text) { qvtest::WriteFile(profilePath(), text); }

    // The run over March 1 to 3 (three day slots) wanting the named tables.
    ReportRun* MakeRun(const std::vector<uint16_t>& tables = {}) {
        content_.clear();
        for (uint16_t table : tables) {
            ContentListEntry entry{};
            entry.Include = 1;
            std::snprintf(entry.ElementName, sizeof entry.ElementName, "%sBeginSection", ReportTableName(table));
            entry.SectionKind = SECTION_KIND_TABLE;
            entry.RowLimit = 10;
            content_.push_back(entry);
        }
        profile_.reset(AnalysisProfile_New());
        EXPECT_NE(0, ReadZanthFile(profilePath().c_str(), profile_.get()));
        run_.reset(ReportRun_New(profile_.get(), profilePath().c_str(), nullptr, 0, kHitTestMarch1,
                                 kHitTestMarch1 + 3 * 86400 - 1, kRunModeAnalyse, nullptr, nullptr, content_.data(),
                                 static_cast<uint16_t>(content_.size())));
        EXPECT_NE(nullptr, run_);
        PrepareReportTables(content_.data(), static_cast<uint16_t>(content_.size()));
        EXPECT_EQ(1, CreateRunAnalysis(run_.get(), true));
        return run_.get();
    }

    // A parsed record of the pool holding the hit; freed with the test.
    ZanRecord* Hit(const HitSpec& spec) {
        ZanRecord* record = ZanRecord_Alloc();
        records_.push_back(record);
        record->fParsed = 1;
        record->tTime = spec.time;
        record->wMethod = spec.method;
        record->dwStatus = spec.status;
        record->bSuccess = spec.status < 400 ? 1 : 0;
        record->dwBytes = spec.bytes;
        record->wLogFormat = spec.logFormat;
        std::snprintf(record->szHost, sizeof record->szHost, "%s", spec.host);
        std::snprintf(record->szSite, sizeof record->szSite, "%s", spec.site);
        record->lpszURL = Keep(spec.url);
        // A record of the pool keeps the texts of its last hit: clear them.
        record->lpszCookie = spec.cookie ? Keep(spec.cookie) : nullptr;
        record->lpszReferrer = spec.referrer ? Keep(spec.referrer) : nullptr;
        return record;
    }

    TemplateTables& totals() { return run_->analysis->templateTables; }
    SummaryTable& table(uint16_t n) { return totals().tables[n]; }

    // The named rows of a table as "name:hits" in row order.
    static std::vector<std::string> Rows(const SummaryTable& t) {
        std::vector<std::string> rows;
        for (const NameTableItem* row : t.items)
            if (row && row->name && !row->isOther) rows.push_back(std::string(row->name) + ":" + std::to_string(row->hits));
        return rows;
    }

    ReportRunPtr run_;
    std::unique_ptr<AnalysisProfile, HitTestProfileDeleter> profile_;

private:
    char* Keep(const char* text) {
        texts_.emplace_back(text);
        return texts_.back().data();
    }
    std::vector<ContentListEntry> content_;
    std::vector<ZanRecord*> records_;
    std::deque<std::string> texts_;
};

ZAN_NAMESPACE_END
