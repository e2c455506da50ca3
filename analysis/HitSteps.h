// The steps of the per-hit analysis (AnalyzeRecord) that other modules of
// the analysis supply: the report-table accumulators, the search analyses,
// the intranet match and the company lookup, the per-day record. The
// per-hit analysis calls them through this table, in its fixed order. The
// library's entry points (library/LayerWiring.cpp) install the steps when
// the library loads, so the per-hit analysis works, and is tested, without
// the modules that fill it.
//
// Every step gets the hit being analysed (HitAnalysis) and answers 1 when it
// is done or has nothing to do, 0 when a table operation ran out of memory
// (the per-hit analysis then stops the hit and reports the failure). A step
// left empty has nothing to do and answers 1.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct NameTableItem;
struct ReportRun;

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
    AnalysisContext* context = nullptr;
    ZanRecord* record = nullptr;
    uint32_t slot = 0;                 // time slot of the hit
    NameTableItem* visitor = nullptr;  // visitor row (successful hits), else null
    int newVisitor = 0;                // 1 when this hit opened a visit

    // Intranet match: the company text it gives (empty when none matched).
    std::string intranetCompany;
    // Company lookup of a new visitor's domain.
    bool companyLooked = false;  // the lookup ran for this hit
    bool companyFound = false;   // ... and found the domain
    CompanyLookupResult company;

    // The TopReferingSites row this hit counted; -1 when none.
    int32_t referringSiteRow = -1;
};

using HitStepFn = int (*)(HitAnalysis& hit);

struct HitSteps {
    // The visitor-tracking accumulator, right after a successful hit is
    // counted on its visitor row.
    HitStepFn visitorTracking = nullptr;
    // The search-keyword analysis, then the search-phrase analysis, of a
    // successful hit when a search table is enabled.
    HitStepFn searchKeywords = nullptr;
    HitStepFn searchPhrase = nullptr;
    // The intranet match on the record's host; may replace szDomain and sets
    // intranetCompany.
    HitStepFn intranetMatch = nullptr;
    // The company lookup of a new visitor's szDomain; sets companyLooked,
    // companyFound and company.
    HitStepFn companyLookup = nullptr;
    // The accumulators of a successful hit in their fixed order, from the
    // advertising tables to TopHours, then the commerce analysis.
    HitStepFn successfulHitTables = nullptr;
    // The content groups of a successful hit (called by the accumulators in
    // their place in the order).
    HitStepFn contentGroups = nullptr;
    // The forms accumulator of a form request, successful or not.
    HitStepFn forms = nullptr;
    // The per-day record advanced by the hit's time (every analysed hit).
    HitStepFn advanceDayRecord = nullptr;
    // The characterization statistics of report generation, given every
    // record first: non-zero when the run only characterizes its records
    // (the record is then not analysed). Not a HitStepFn: it runs before
    // the hit is described.
    int (*characterizeRecord)(const ZanRecord* record) = nullptr;
};

// The installed steps (empty until the library installed them).
const HitSteps& TheHitSteps();
// Replaces the step table (tests install partial tables, then restore).
void SetHitSteps(const HitSteps& steps);

ZAN_NAMESPACE_END
