// The record of one hit on its way through the per-hit analysis
// (webanalysis/HitAnalysis.h), which its steps read and write, and the one
// step that lies above the analysis: the characterization statistics of the
// report, which a run that only characterizes its records hands every record
// to. The library's entry points (library/LayerWiring.cpp) install that step
// when the library loads.
//
// Every step gets the hit being analysed (HitAnalysis) and answers 1 when it
// is done or has nothing to do, 0 when a table operation ran out of memory
// (the per-hit analysis then stops the hit and reports the failure).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "analysis/ReportTableDescriptors.h"
#include "analysis/TableNameOrder.h"
#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct NameTableItem;
struct ReportRun;
struct SearchEngine;

// A referrer's match against the search engines, kept to be used again for
// the same referrer: the engine (null: none) and where its search text
// starts. Only known once a match was made for the hit at hand.
struct SearchMatch {
    bool known = false;
    const SearchEngine* engine = nullptr;
    bool found = false;     // a search text follows
    size_t position = 0;    // of the search text in the referrer
    // The search phrase (the words joined by a blank), once the first step
    // read the words: the second step counts it without reading them again.
    bool phraseRead = false;
    char phrase[2048];
};

// What the company database knows of a domain (organisation, city, state
// and country names, as the lookup gives them).
struct CompanyLookupResult {
    std::string company;
    std::string city;
    std::string state;
    std::string country;
};

// One hit on its way through AnalyzeRecord. The per-hit analysis fills the
// first group of fields before any step runs; the later fields are written
// by the steps that find them and read by the steps after.
struct HitAnalysis {
    ReportRun* run = nullptr;          // null when the hit comes without a run
    // The engine's table descriptors, fetched once for the hit's steps;
    // null: each step fetches them (DescriptorsOf).
    ReportTableDescriptors* descriptors = nullptr;
    AnalysisContext* context = nullptr;
    ZanRecord* record = nullptr;
    uint32_t slot = 0;                 // time slot of the hit
    NameTableItem* visitor = nullptr;  // visitor row (successful hits), else null
    int newVisitor = 0;                // 1 when this hit opened a visit
    // The host and the alias (the session text, else the cookie; length 0
    // when there is none), measured and hashed when the visitor was looked
    // up, for the tables named by them; keyed tells that they were.
    bool keyed = false;
    TableNameKey hostKey{};
    TableNameKey aliasKey{};

    // Intranet match: the company text it gives (empty when none matched).
    std::string intranetCompany;
    // Company lookup of a new visitor's domain.
    bool companyLooked = false;  // the lookup ran for this hit
    bool companyFound = false;   // ... and found the domain
    CompanyLookupResult company;

    // The TopReferingSites row this hit counted; -1 when none.
    int32_t referringSiteRow = -1;

    // The referrer's search engine, matched by the first search step and
    // taken by the second.
    SearchMatch searchMatch;

    // The record's referrer's first '?', else its end, once the first step
    // that reads it found it (null: not yet).
    const char* referrerStop = nullptr;
};

// The table descriptors of the hit's steps.
inline ReportTableDescriptors& DescriptorsOf(const HitAnalysis& hit) {
    return hit.descriptors ? *hit.descriptors : TheReportTableDescriptors();
}

struct HitSteps {
    // The characterization statistics of report generation, given every
    // record first: non-zero when the run only characterizes its records
    // (the record is then not analysed). Null: no run characterizes.
    int (*characterizeRecord)(const ZanRecord* record) = nullptr;
};

// The current engine's steps (Engine::Wiring; empty in an engine the
// library did not wire). A test hands its own to its engine with
// Engine::SetWiring.
const HitSteps& TheHitSteps();

ZAN_NAMESPACE_END
