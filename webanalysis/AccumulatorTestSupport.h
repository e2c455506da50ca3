// Test helpers for the report-table accumulators: a context with the
// English vocabulary and the 54 tables, the descriptors with the wanted
// tables enabled, hand-made hit records and visitor rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportTableDescriptors.h"
#include "foundation/EngineTestFixture.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

// A hit record with its own texts. The URL is given as site and path
// ("http://www.shop.com", "/docs/a.html?x=1"), split as the URL
// normalisation splits it.
struct TestHit {
    // The zeroed record leaves numbers at 0 and pointers null; Point then aims the text pointers
    // at empty strings, so an agent not set reads as "" and not as null.
    TestHit() { std::memset(&record, 0, sizeof record); record.bSuccess = 1; record.dwStatus = 200; record.dwHitClass = REC_HIT; Point(); }

    TestHit& URL(const char* site, const char* path) {
        std::snprintf(record.szURL, sizeof record.szURL, "%s%s", site, path);
        record.lpszURLPath = record.szURL + std::strlen(site);
        record.lpszURLExt = record.lpszURLQuery = nullptr;
        char* query = std::strchr(record.lpszURLPath, '?');
        if (query) record.lpszURLQuery = query + 1;
        char* end = query ? query : record.lpszURLPath + std::strlen(record.lpszURLPath);
        // Searches back from the query or the end for the last dot. A slash met first ends the
        // search, so "/v1.2/docs" has no extension.
        for (char* p = end; p > record.lpszURLPath; --p) {
            if (p[-1] == '/') break;
            if (p[-1] == '.') {
                record.lpszURLExt = p;
                break;
            }
        }
        // lpszURL gets the path without the site, unlike szURL.
        raw = path;
        Point();
        return *this;
    }
    TestHit& Agent(const char* text) { agent = text; Point(); return *this; }
    TestHit& Referrer(const char* text) { referrer = text; Point(); return *this; }
    TestHit& User(const char* text) { user = text; Point(); return *this; }
    TestHit& Host(const char* host, const char* domain) {
        std::snprintf(record.szHost, sizeof record.szHost, "%s", host);
        std::snprintf(record.szDomain, sizeof record.szDomain, "%s", domain);
        return *this;
    }
    TestHit& At(uint32_t time) { record.tTime = time; return *this; }
    // Replaces the bits of an earlier call; REC_HIT stays set.
    TestHit& Class(uint32_t bits) { record.dwHitClass = REC_HIT | bits; return *this; }

    // Must run after each change of a string, since an assignment may move its buffer and leave
    // the record pointing at the old one.
    void Point() {
        // The buffer is handed out writable: Agents_CountHit turns each '+' into a blank in place,
        // so the agent string itself changes when the hit is counted.
        record.lpszAgent = agent.data();
        record.lpszReferrer = referrer.data();
        record.lpszUser = user.data();
        record.lpszURL = raw.data();
        record.lpszCookie = nullptr;
    }

    ZanRecord record;
    std::string agent, referrer, user, raw;
};

class AccumulatorTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        engine.HostTexts().SetStringFile(stringFile());
        context = AnalysisContext_New();
        ASSERT_TRUE(context);
        context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
        // Agents_CountHit keeps its agent cache in this map; without one it would classify the
        // agent anew on every hit.
        context->stringMap.reset(StrMap_New());
        context->homeCountry = "US";
        ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
    }
    void TearDown() override {
        // Visitor rows made by NewVisitor are put in no table, so they are destroyed here one by
        // one.
        for (NameTableItem* v : visitors_) NameTableItem_Destroy(v, kVisitorTableNumber);
        TemplateTables_FreeTables(&context->templateTables, nullptr, false);
        engine.HostTexts().Clear();
    }

    // Only adds to the enabled tables. Agents_CountHit returns without counting when none of its
    // five tables is enabled.
    void Enable(std::initializer_list<uint16_t> tables) {
        for (uint16_t t : tables) TheReportTableDescriptors()[t].enabled = 1;
    }
    SummaryTable* Table(uint16_t n) { return &context->templateTables.tables[n]; }
    // The live row of name, or null.
    NameTableItem* Find(uint16_t table, const std::string& name) {
        uint32_t flags = 0;
        // The answer is the row number plus one, with 0 for no such row: 3 means row 2.
        uint32_t found = SummaryTable_Find(Table(table), name.c_str(), nullptr, &flags);
        return found ? SummaryTable_Row(Table(table), found - 1) : nullptr;
    }
    // The names of the table's rows in row order (Others row left out).
    std::vector<std::string> Names(uint16_t table) {
        std::vector<std::string> names;
        for (NameTableItem* row : Table(table)->items)
            if (!row->isOther && row->name) names.push_back(row->name);
        return names;
    }
    // A missing row also gives 0; use Find to tell it from a row without hits.
    uint32_t Hits(uint16_t table, const std::string& name) {
        NameTableItem* row = Find(table, name);
        return row ? row->hits : 0;
    }
    uint32_t Visits(uint16_t table, const std::string& name) {
        NameTableItem* row = Find(table, name);
        return row ? row->visits : 0;
    }
    // The fixture owns the row and frees it in TearDown, so a test must not destroy it.
    NameTableItem* NewVisitor(const char* host = "visitor") {
        visitors_.push_back(NameTableItem_New(host));
        return visitors_.back();
    }
    // A visitor row as the visitor table holds it: indexed, with its name's
    // length and hash.
    NameTableItem* NewIndexedVisitor(const char* host) {
        NameTableItem* visitor = NewVisitor(host);
        TableNameKey key = MakeTableNameKey(host);
        // Only the marks are set; the row still stands in no table.
        visitor->indexed = true;
        visitor->nameLength = key.length;
        visitor->nameHash = key.hash;
        return visitor;
    }

    std::unique_ptr<AnalysisContext> context;

private:
    std::vector<NameTableItem*> visitors_;
};

ZAN_NAMESPACE_END
