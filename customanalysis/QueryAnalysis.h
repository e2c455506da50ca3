// The query analysis of a run (the dynamic-page analysis): the run's
// selected query profiles, their query tree, map files and two-parameter
// tables, attached to the run's analysis context, and the analysis of every
// hit against them.
//
// For each hit with query parameters, after its visitor row is known, the
// page of the hit is looked up in the tree: in the path alone when the hit
// names no site (or the profile takes every hit as the home site's), else in
// the whole URL up to its "?" and again without its scheme ("http://" and
// the like). On a plain profile's page every parameter that is a profile's
// first parameter re-classes the hit as a form (not a page); a one-parameter
// profile counts the value into TopQueries (webanalysis/QueryStringHits.h),
// a profile with more parameters counts its first parameter's value paired
// with each of the others the hit carries into its pair table. Pattern
// profiles are tried on each page text until one of them matched; one that
// finds all its parameters re-classes the hit and counts them.
//
// The attachment is made by CreateRunAnalysis through the loader below
// (installed by the library); a context cloned for a stored period gets the
// profiles and map files and empty tables but no tree, so no hit is
// analysed in it. Used on the thread that drives the run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "customanalysis/QueryMapFiles.h"
#include "customanalysis/QueryPairTables.h"
#include "customanalysis/QueryProfiles.h"
#include "customanalysis/QueryTree.h"
#include "foundation/Flavor.h"
#include "webanalysis/QueryStringHits.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

struct HitAnalysis;
struct NameTableItem;
struct ReportRun;

class QueryAnalysis : public RunAttachment {
public:
    QueryAnalysis() = default;
    ~QueryAnalysis() override;
    QueryAnalysis(const QueryAnalysis&) = delete;
    QueryAnalysis& operator=(const QueryAnalysis&) = delete;

    // Copies of the profiles and map files, empty tables, no tree.
    std::unique_ptr<RunAttachment> CloneFor(const AnalysisContext& clone, const ReportRun& run) const override;
    // The pair tables are released and taken anew.
    void RenewForPeriod() override;
    // QueryPairTables_Finish.
    void FinishAnalysis() override;
    // The query analysis of a successful hit, before the visitor tracking:
    // it may re-class the hit as a form.
    bool Hit(HitAnalysis& hit) override;
    // QueryAnalysis_HandOnVisitors.
    bool HandOnVisitors(AnalysisContext& from, AnalysisContext& to,
                        const std::vector<HandedVisitor>& visitors) override;
    // The two-parameter tables (QueryAnalysis_MergePeriod).
    bool MergePeriod(AnalysisContext& main, AnalysisContext& period, const int32_t* slotMap, uint32_t startHour,
                     std::string* what) override;
    // The display names of the map files.
    QueryValueMap ValueMap(const char* key, const char* value, std::string* display) const override;

    qvQueryProfileList* profiles = nullptr;
    QueryTree* tree = nullptr;
    QueryMapFiles* maps = nullptr;
    QueryPairTables* pairs = nullptr;

    // Reused from hit to hit.
    QueryPairCounting counting;
    QueryPairVector pairVector;
    std::string pageText;

    // What the analysis of a page text does with a hit's parameters, found
    // in the tree by the first hit of that page with those parameter names
    // (in the order the hit holds them) and followed by every later one, so
    // that a hit looks no name up: the profiles whose first parameter the
    // hit carries (with the node that counts its value alone, and the nodes
    // of its partners among the hit's parameters), and the hit's parameter
    // of each parameter of each pattern profile.
    struct PagePlan {
        struct Step {
            uint32_t parameter = 0;  // the hit's parameter (its position)
            QueryTreeEntry* firstNode = nullptr;
            uint32_t partnersBegin = 0, partnersEnd = 0;  // in partners
            // The query-string row of firstNode for this page text and the
            // parameter's name: every hit that follows the plan writes both
            // as the first one did, so the row is made once.
            mutable QueryRowText row;
        };
        struct Partner {
            uint32_t parameter = 0;
            QueryTreeEntry* node = nullptr;
        };
        std::vector<Step> steps;
        std::vector<Partner> partners;
        // For each pattern profile in turn, one position per parameter; a
        // profile the hit lacks a parameter of has kMissing first.
        static constexpr uint32_t kMissing = 0xFFFFFFFFu;
        std::vector<uint32_t> patternParameters;
        // The lengths of the pattern profiles' parameter names, in the same
        // order (the hit's pairs take the names without measuring them).
        std::vector<uint32_t> patternNameLengths;
        // The pattern profiles the hit has every parameter of (and that
        // have parameters): the profile's position in the tree's patterns
        // and where its positions begin in patternParameters.
        struct PatternCandidate {
            uint32_t entry = 0;
            uint32_t first = 0;
        };
        std::vector<PatternCandidate> patternCandidates;
    };
    // The plans by page text and parameter names (as the hit writes them,
    // each ended by a NUL), for the tree and its version they were made
    // from; at most kPagePlans are kept, later ones are made for their hit
    // alone.
    static constexpr size_t kPagePlans = 4096;
    std::unordered_map<std::string, PagePlan, ExactHash, std::equal_to<>> pagePlans;
    const QueryTree* plansTree = nullptr;
    uint64_t plansVersion = 0;
    std::string planKey;
    PagePlan scratchPlan;
    // The kept plans last found, each in the place a hash of its page text
    // and names picks, so that a hit whose key is there takes its plan
    // without writing its key or searching pagePlans (the key is compared
    // with the hit's texts, the hash only picks the place).
    struct PlanPlace {
        uint64_t hash = 0;
        const std::string* key = nullptr;  // the key in pagePlans
        const PagePlan* plan = nullptr;
    };
    static constexpr size_t kPlanPlaces = 64;
    std::array<PlanPlace, kPlanPlaces> planPlaces{};
};

// The query analysis of a context, or null when it has none.
QueryAnalysis* QueryAnalysisOf(const AnalysisContext* context);

// The run's query analysis: the profiles of DynamicPages/Default.ini that
// include.queries selects, their tree, map files and empty pair tables. Null
// when no profile is selected (the run has no query analysis).
std::unique_ptr<RunAttachment> QueryAnalysis_LoadForRun(AnalysisContext& context, ReportRun& run,
                                                        const RunIncludeLists& include);
// The same from a list of profiles already selected (taken over).
std::unique_ptr<QueryAnalysis> QueryAnalysis_FromProfiles(std::unique_ptr<qvQueryProfileList> profiles);

// The query analysis of one hit on the run's context. 1, or 0 when a table
// ran out of memory (the counts made so far stay).
int QueryAnalysis_AnalyzeHit(ReportRun* run, ZanRecord* hit, uint32_t slot, NameTableItem* visitor);
// The same on a given context; run (may be null) says whether the profile
// takes every hit as the home site's.
int QueryAnalysis_AnalyzeHitIn(AnalysisContext* context, const ReportRun* run, ZanRecord* hit, uint32_t slot,
                               NameTableItem* visitor);

// Match flags of one hit, shared by the analyses of its page texts.
enum QueryMatchFlags : uint32_t { kQueryMatchStart = 1, kQueryMatchPlain = 2, kQueryMatchPattern = 4 };
// The analysis of one page text of a hit; 1, or 0 when memory ran out.
int QueryAnalysis_AnalyzePage(AnalysisContext* context, QueryAnalysis& analysis, ZanRecord* hit,
                              std::string_view page, uint32_t slot, NameTableItem* visitor, uint32_t* matchFlags);

// The title of a TopQueries row's query table (the report's
// "TopQueriesTitle"): the owning profile's name, else the page.
std::string QueryAnalysis_TableTitle(const AnalysisContext* context, const char* rowName);

ZAN_NAMESPACE_END
