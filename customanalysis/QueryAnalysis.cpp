#include "customanalysis/QueryAnalysis.h"

#include <cstring>
#include <new>

#include "analysis/HitSteps.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/TableNameOrder.h"
#include "customanalysis/QueryPairCount.h"
#include "customanalysis/QueryPairHandOn.h"
#include "customanalysis/QueryPairStore.h"
#include "foundation/TextHash.h"
#include "logsource/QueryParamMap.h"
#include "profile/LogProtocol.h"

ZAN_NAMESPACE_BEGIN

namespace {

void ReclassAsForm(ZanRecord* hit) {
    hit->dwHitClass |= REC_HIT | REC_FORM;
    hit->dwHitClass &= ~REC_PAGE;
}

// The page text as a NUL-terminated text for the query-string counter.
const char* PageText(QueryAnalysis& analysis, std::string_view page) {
    analysis.pageText.assign(page);
    return analysis.pageText.c_str();
}

// A parameter's entry in a map of the tree. A page has few parameters and a
// first parameter few partners, so a short map is searched by comparing its
// keys, which costs less than hashing the name; the answer is the same.
template <typename Map>
typename Map::iterator FindParameter(Map& map, std::string_view name) {
    constexpr size_t kScanned = 4;
    if (map.size() > kScanned) return map.find(name);
    const CaseFoldEqual equal;
    for (auto it = map.begin(); it != map.end(); ++it)
        if (equal(it->first, name)) return it;
    return map.end();
}

}  // namespace

QueryAnalysis::~QueryAnalysis() {
    QueryPairTables_Free(pairs);
    QueryMapFiles_Free(maps);
    QueryTree_Free(tree);
    QueryProfileList_Free(profiles);
}

std::unique_ptr<RunAttachment> QueryAnalysis::CloneFor(const AnalysisContext&, const ReportRun&) const {
    auto clone = std::make_unique<QueryAnalysis>();
    QueryProfileList_Copy(&clone->profiles, profiles);
    QueryMapFiles_Copy(&clone->maps, maps);
    clone->pairs = QueryPairTables_NewLike(pairs);
    return clone;
}

void QueryAnalysis::RenewForPeriod() {
    QueryPairTables_Release(&pairs);
    pairs = QueryPairTables_New();
}

void QueryAnalysis::FinishAnalysis() { QueryPairTables_Finish(pairs); }

QueryAnalysis* QueryAnalysisOf(const AnalysisContext* context) {
    return context ? static_cast<QueryAnalysis*>(context->attachment(RunAttachmentKind::kQueryAnalysis)) : nullptr;
}

std::unique_ptr<QueryAnalysis> QueryAnalysis_FromProfiles(std::unique_ptr<qvQueryProfileList> profiles) {
    auto analysis = std::make_unique<QueryAnalysis>();
    analysis->profiles = profiles.release();
    QueryTree_Build(analysis->profiles, &analysis->tree);
    QueryMapFiles_Load(analysis->tree, &analysis->maps);
    analysis->pairs = QueryPairTables_New();
    return analysis;
}

std::unique_ptr<RunAttachment> QueryAnalysis_LoadForRun(AnalysisContext&, ReportRun&, const RunIncludeLists& include) {
    try {
        qvQueryProfileList* loaded = nullptr;
        QueryProfileList_Load(&loaded);
        std::unique_ptr<qvQueryProfileList> profiles(loaded);
        if (!profiles) return nullptr;
        QueryProfileList_Select(profiles.get(), include.queries);
        if (profiles->empty()) return nullptr;
        return QueryAnalysis_FromProfiles(std::move(profiles));
    } catch (...) {
        return nullptr;
    }
}

namespace {

using PagePlan = QueryAnalysis::PagePlan;

// Appends text and a NUL (no text holds one).
void AppendText(std::string& key, std::string_view text) {
    key.append(text);
    key.push_back('\0');
}

// The plan of a page text for the hit's parameters: every name looked up
// in the tree as the analysis of a hit looks them up.
void MakePlan(QueryTree& tree, const QueryParamMap& parameters, std::string_view page, PagePlan& plan) {
    plan.steps.clear();
    plan.partners.clear();
    plan.patternParameters.clear();
    plan.patternNameLengths.clear();
    plan.patternCandidates.clear();
    const size_t count = parameters.size();
    auto plain = tree.plain.find(page);
    if (plain != tree.plain.end()) {
        for (size_t i = 0; i < count; ++i) {
            const std::string_view name(parameters.at(i).name);
            auto first = FindParameter(plain->second, name);
            if (first == plain->second.end()) continue;
            PagePlan::Step step;
            step.parameter = static_cast<uint32_t>(i);
            auto single = FindParameter(first->second, name);
            step.firstNode = single != first->second.end() ? &single->second : nullptr;
            step.partnersBegin = static_cast<uint32_t>(plan.partners.size());
            if (first->second.size() > 1) {
                for (size_t j = 0; j < count; ++j) {
                    if (j == i) continue;
                    auto node = FindParameter(first->second, std::string_view(parameters.at(j).name));
                    if (node == first->second.end()) continue;
                    plan.partners.push_back({static_cast<uint32_t>(j), &node->second});
                }
            }
            step.partnersEnd = static_cast<uint32_t>(plan.partners.size());
            plan.steps.push_back(step);
        }
    }
    for (size_t k = 0; k < tree.patterns.size(); ++k) {
        const QueryPatternEntry& entry = tree.patterns[k];
        const auto first = static_cast<uint32_t>(plan.patternParameters.size());
        bool all = true;
        for (const qvQueryParameter& parameter : entry.parameters) {
            // The position of the entry Find answers (the first of the name).
            const char* value = parameters.Find(parameter.GetName());
            uint32_t position = PagePlan::kMissing;
            for (size_t i = 0; value && i < count && position == PagePlan::kMissing; ++i)
                if (parameters.at(i).value == value) position = static_cast<uint32_t>(i);
            plan.patternParameters.push_back(position);
            plan.patternNameLengths.push_back(static_cast<uint32_t>(std::strlen(parameter.GetName())));
            all = all && position != PagePlan::kMissing;
        }
        if (all && !entry.parameters.empty()) plan.patternCandidates.push_back({static_cast<uint32_t>(k), first});
    }
}

// The hash that picks the place of the plan of a page text and parameter
// names: of the page text and of each name's length and first byte (a
// name's other bytes are only compared). keySize receives the size of the
// key in pagePlans: the texts, each ended by a NUL.
inline uint64_t PlanHash(std::string_view page, const QueryParamMap& parameters, size_t* keySize) {
    constexpr uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
    uint64_t hash = TextHash(page);
    size_t size = page.size() + 1;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const QueryParamMap::Entry entry = parameters.at(i);
        hash = (hash ^ (entry.nameLength << 8 | static_cast<unsigned char>(entry.name[0]))) * kMultiplier;
        size += entry.nameLength + 1;
    }
    *keySize = size;
    return hash;
}

// Whether key (of keySize bytes) is the key of the page text and the
// parameter names. A name's NUL is its own (compared with it); the page
// text is followed by the URL's "?", so its NUL is checked apart.
inline bool KeyHolds(const std::string& key, size_t keySize, std::string_view page, const QueryParamMap& parameters) {
    if (key.size() != keySize || !SameBytesByWords(key.data(), page.data(), page.size()) || key[page.size()] != '\0')
        return false;
    size_t at = page.size() + 1;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const QueryParamMap::Entry entry = parameters.at(i);
        if (!SameBytesByWords(key.data() + at, entry.name, entry.nameLength + 1)) return false;
        at += entry.nameLength + 1;
    }
    return true;
}

// PlanOf when the plan is not at its place: the plans are dropped when the
// tree changed, the key is written out and the plan looked up in pagePlans,
// or made (and kept while there is room). Null when memory ran out.
[[gnu::noinline]] const PagePlan* KeptPlanOf(QueryAnalysis& analysis, const QueryParamMap& parameters,
                                             std::string_view page) {
    QueryTree& tree = *analysis.tree;
    try {
        if (analysis.plansTree != &tree || analysis.plansVersion != tree.version) {
            analysis.pagePlans.clear();
            analysis.planPlaces.fill({});
            analysis.plansTree = &tree;
            analysis.plansVersion = tree.version;
        }
        size_t keySize = 0;
        const uint64_t hash = PlanHash(page, parameters, &keySize);
        std::string& key = analysis.planKey;
        key.clear();
        AppendText(key, page);
        for (size_t i = 0; i < parameters.size(); ++i) {
            const QueryParamMap::Entry entry = parameters.at(i);
            AppendText(key, std::string_view(entry.name, entry.nameLength));
        }
        auto kept = analysis.pagePlans.find(std::string_view(key));
        if (kept == analysis.pagePlans.end()) {
            MakePlan(tree, parameters, page, analysis.scratchPlan);
            if (analysis.pagePlans.size() >= QueryAnalysis::kPagePlans) return &analysis.scratchPlan;
            kept = analysis.pagePlans.emplace(key, analysis.scratchPlan).first;
        }
        analysis.planPlaces[hash % QueryAnalysis::kPlanPlaces] = {hash, &kept->first, &kept->second};
        return &kept->second;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The plan of the hit's page text and parameter names: the one at the
// place its hash picks when that place holds its key (the hit writes no
// key then), else KeptPlanOf. Null when memory ran out.
inline const PagePlan* PlanOf(QueryAnalysis& analysis, const QueryParamMap& parameters, std::string_view page) {
    if (analysis.plansTree == analysis.tree && analysis.plansVersion == analysis.tree->version) {
        size_t keySize = 0;
        const uint64_t hash = PlanHash(page, parameters, &keySize);
        const QueryAnalysis::PlanPlace& place = analysis.planPlaces[hash % QueryAnalysis::kPlanPlaces];
        if (place.plan && place.hash == hash && KeyHolds(*place.key, keySize, page, parameters)) return place.plan;
    }
    return KeptPlanOf(analysis, parameters, page);
}

// Counts value as parameter's value on page into the query-string table,
// as AddQueryStringHitAt does with the installed value maps, the row's name
// and value names taken from row when it was made for the same page text and
// parameter name and the same map files (sameText: a row made at all was
// made for them). 1 done, 0 out of memory. Made part of the analysis of a
// page, which calls it for each recognised parameter of every hit: the
// checks of the row and its texts then cost less than the call did.
[[gnu::always_inline]] inline int CountQueryString(AnalysisContext* context, QueryAnalysis& analysis, QueryRowText& row,
                                                   size_t* place, std::string_view page, std::string_view parameter,
                                                   const char* value, NameTableItem* visitor, uint32_t slot,
                                                   bool sameText = false) {
    if (QueryAnalysisOf(context) != &analysis)
        return AddQueryStringHitAt(context, PageText(analysis, page), parameter.data(), value, visitor, slot, place);
    try {
        if (!row.known || (!sameText && (row.page != page || row.parameter != parameter))) {
            row.known = false;
            row.page.assign(page);
            row.parameter.assign(parameter);
            row.name = QueryStringRowName(row.page.c_str(), row.parameter.c_str());
            row.namesKnown = false;
            row.known = true;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!row.namesKnown || row.mapsSeen != analysis.maps) {
        row.names = analysis.maps ? analysis.maps->MapOf(row.name) : nullptr;
        row.mapsSeen = analysis.maps;
        row.namesKnown = true;
    }
    const char* display = value ? value : "";
    if (row.names) {
        auto found = row.names->find(std::string_view(display));
        display = found != row.names->end() ? found->second.c_str() : kQueryValueNotRecognized;
    }
    return AddQueryStringDisplayAt(context, row.name.c_str(), display, visitor, slot, place);
}

// QueryAnalysis_AnalyzePage, made part of the analysis of a hit for the one
// page text most hits have (a path, or a URL without a site).
[[gnu::always_inline]] inline int AnalyzePage(AnalysisContext* context, QueryAnalysis& analysis, ZanRecord* hit,
                                              std::string_view page, uint32_t slot, NameTableItem* visitor,
                                              uint32_t* matchFlags) {
    const QueryParamMap& parameters = *hit->lpQueryParams;
    QueryTree& tree = *analysis.tree;
    QueryPairVector& pairs = analysis.pairVector;
    QueryPairCounting& counting = analysis.counting;
    counting.tree = analysis.tree;
    counting.maps = analysis.maps;
    counting.tables = analysis.pairs;
    // The hit's values are looked up in the pool once for all its pairs.
    struct HeldValues {
        QueryPairCounting& counting;
        explicit HeldValues(QueryPairCounting& c) : counting(c) {
            counting.holdValues = true;
            counting.heldValues = 0;
        }
        ~HeldValues() {
            counting.holdValues = false;
            counting.heldValues = 0;
        }
    } held(counting);
    const PagePlan* plan = PlanOf(analysis, parameters, page);
    if (!plan) return 0;

    // Plain profiles: the page text exactly (without regard to case).
    for (const PagePlan::Step& step : plan->steps) {
        const QueryParamMap::Entry entry = parameters.at(step.parameter);
        ReclassAsForm(hit);
        if (step.firstNode && step.firstNode->singleParameter) {
            if (!CountQueryString(context, analysis, step.row, &step.firstNode->rowPlace, page,
                                  std::string_view(entry.name, entry.nameLength), entry.value, visitor, slot, true))
                return 0;
        }
        if (step.partnersBegin == step.partnersEnd) {
            *matchFlags |= kQueryMatchPlain;
            continue;
        }
        // The first parameter with each partner in turn: two pairs, the
        // second one replaced.
        pairs.resize(2);
        pairs[0] = {std::string_view(entry.name, entry.nameLength), std::string_view(entry.value, entry.valueLength)};
        for (uint32_t k = step.partnersBegin; k < step.partnersEnd; ++k) {
            const PagePlan::Partner& partner = plan->partners[k];
            const QueryParamMap::Entry other = parameters.at(partner.parameter);
            pairs[1] = {std::string_view(other.name, other.nameLength), std::string_view(other.value, other.valueLength)};
            if (querypair::CountAt(counting, page, step.firstNode, *partner.node, pairs, visitor) < 0) return 0;
        }
        *matchFlags |= kQueryMatchPlain;
    }

    // Pattern profiles: only in the first page text any of them matched.
    if (*matchFlags & kQueryMatchPattern) return 1;
    // The hit's parameters are looked at before the pattern: a look-up among
    // a few names costs far less than the wildcard match, and most hits lack
    // a pattern profile's parameters. The plan lists the profiles the hit
    // has every parameter of.
    for (const PagePlan::PatternCandidate& candidate : plan->patternCandidates) {
        QueryPatternEntry& entry = tree.patterns[candidate.entry];
        const uint32_t* own = plan->patternParameters.data() + candidate.first;
        const uint32_t* nameLengths = plan->patternNameLengths.data() + candidate.first;
        if (!entry.pageRule.MatchesURL(page)) continue;
        pairs.resize(entry.parameters.size());
        for (size_t m = 0; m < entry.parameters.size(); ++m) {
            const QueryParamMap::Entry value = parameters.at(own[m]);
            pairs[m] = {std::string_view(entry.parameters[m].GetName(), nameLengths[m]),
                        std::string_view(value.value, value.valueLength)};
        }
        ReclassAsForm(hit);
        if (pairs.size() == 1) {
            // The entry's pattern and parameter are its row's texts for good.
            if (!CountQueryString(context, analysis, entry.rowText, &entry.rowPlace, entry.Pattern(),
                                  pairs.front().name, pairs.front().value.data(), visitor, slot, true))
                return 0;
        } else if (QueryPair_CountRegExp(counting, entry.Pattern(), &entry, pairs, visitor) < 0) {
            return 0;
        }
        *matchFlags |= kQueryMatchPattern;
    }
    return 1;
}

}  // namespace

int QueryAnalysis_AnalyzePage(AnalysisContext* context, QueryAnalysis& analysis, ZanRecord* hit,
                              std::string_view page, uint32_t slot, NameTableItem* visitor, uint32_t* matchFlags) {
    return AnalyzePage(context, analysis, hit, page, slot, visitor, matchFlags);
}

int QueryAnalysis_AnalyzeHitIn(AnalysisContext* context, const ReportRun* run, ZanRecord* hit, uint32_t slot,
                               NameTableItem* visitor) {
    QueryAnalysis* analysis = QueryAnalysisOf(context);
    if (!analysis || !analysis->tree || !hit || !hit->lpQueryParams) return 1;
    if (analysis->tree->plain.empty() && analysis->tree->patterns.empty()) return 1;

    const char* url = hit->szURL;
    const char* end = hit->lpszURLQuery ? hit->lpszURLQuery - 1 : url + std::strlen(url);
    uint32_t flags = kQueryMatchStart;
    const bool homeSite = run && run->profile && run->profile->OverrideMultiHome;
    if (hit->szSite[0] == '\0' || homeSite) {
        const char* path = hit->lpszURLPath ? hit->lpszURLPath : url;
        if (path > end) path = end;
        return AnalyzePage(context, *analysis, hit, std::string_view(path, static_cast<size_t>(end - path)), slot,
                           visitor, &flags);
    }
    if (!QueryAnalysis_AnalyzePage(context, *analysis, hit, std::string_view(url, static_cast<size_t>(end - url)), slot,
                                   visitor, &flags))
        return 0;
    const char* rest = SkipProtocolPrefix(url);
    if (rest == url || rest > end) return 1;
    return QueryAnalysis_AnalyzePage(context, *analysis, hit, std::string_view(rest, static_cast<size_t>(end - rest)),
                                     slot, visitor, &flags);
}

int QueryAnalysis_AnalyzeHit(ReportRun* run, ZanRecord* hit, uint32_t slot, NameTableItem* visitor) {
    if (!run) return 1;
    return QueryAnalysis_AnalyzeHitIn(run->analysis, run, hit, slot, visitor);
}

bool QueryAnalysis::Hit(HitAnalysis& hit) {
    return QueryAnalysis_AnalyzeHitIn(hit.context, hit.run, hit.record, hit.slot, hit.visitor) != 0;
}

bool QueryAnalysis::HandOnVisitors(AnalysisContext& from, AnalysisContext& to,
                                   const std::vector<HandedVisitor>& visitors) {
    return QueryAnalysis_HandOnVisitors(&from, &to, visitors);
}

bool QueryAnalysis::MergePeriod(AnalysisContext& main, AnalysisContext& period, const int32_t*, uint32_t,
                                std::string* what) {
    if (QueryAnalysis_MergePeriod(&main, &period)) return true;
    if (what) *what = "the two-parameter query tables";
    return false;
}

QueryValueMap QueryAnalysis::ValueMap(const char* key, const char* value, std::string* display) const {
    const QueryValueNames* names = maps && key ? maps->MapOf(key) : nullptr;
    if (!names) return QueryValueMap::kNoMap;
    auto found = names->find(std::string_view(value ? value : ""));
    if (found == names->end()) return QueryValueMap::kNotInMap;
    if (display) *display = found->second;
    return QueryValueMap::kMapped;
}

std::string QueryAnalysis_TableTitle(const AnalysisContext* context, const char* rowName) {
    QueryAnalysis* analysis = QueryAnalysisOf(context);
    return QueryTree_DisplayName(analysis ? analysis->tree : nullptr, rowName ? rowName : "");
}

ZAN_NAMESPACE_END
