#include "customanalysis/QueryAnalysis.h"

#include <cstring>

#include "analysis/HitSteps.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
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

int QueryAnalysis_AnalyzePage(AnalysisContext* context, QueryAnalysis& analysis, ZanRecord* hit,
                              std::string_view page, uint32_t slot, NameTableItem* visitor, uint32_t* matchFlags) {
    const QueryParamMap& parameters = *hit->lpQueryParams;
    QueryTree& tree = *analysis.tree;
    QueryPairVector& pairs = analysis.pairVector;
    QueryPairCounting& counting = analysis.counting;
    counting.tree = analysis.tree;
    counting.maps = analysis.maps;
    counting.tables = analysis.pairs;

    // Plain profiles: the page text exactly (without regard to case).
    auto plain = tree.plain.find(page);
    if (plain != tree.plain.end()) {
        const size_t count = parameters.size();
        for (size_t i = 0; i < count; ++i) {
            const QueryParamMap::Entry entry = parameters.at(i);
            const std::string_view name(entry.name);  // measured once for every look-up below
            auto first = FindParameter(plain->second, name);
            if (first == plain->second.end()) continue;
            ReclassAsForm(hit);
            pairs.clear();
            pairs.push_back({name, entry.value});
            auto single = FindParameter(first->second, name);
            QueryTreeEntry* firstNode = single != first->second.end() ? &single->second : nullptr;
            if (firstNode && firstNode->singleParameter) {
                if (!AddQueryStringHitAt(context, PageText(analysis, page), entry.name, entry.value, visitor, slot,
                                         &firstNode->rowPlace))
                    return 0;
            }
            if (first->second.size() > 1) {
                for (size_t j = 0; j < count; ++j) {
                    if (j == i) continue;
                    const QueryParamMap::Entry other = parameters.at(j);
                    const std::string_view otherName(other.name);
                    auto node = FindParameter(first->second, otherName);
                    if (node == first->second.end()) continue;
                    pairs.resize(1);
                    pairs.push_back({otherName, other.value});
                    if (QueryPair_CountAt(counting, page, firstNode, node->second, pairs, visitor) < 0) return 0;
                }
            }
            *matchFlags |= kQueryMatchPlain;
        }
    }

    // Pattern profiles: only in the first page text any of them matched.
    if (*matchFlags & kQueryMatchPattern) return 1;
    // The hit's parameters are looked at before the pattern: a look-up among
    // a few names costs far less than the wildcard match, and most hits lack
    // a pattern profile's parameters.
    for (QueryPatternEntry& entry : tree.patterns) {
        if (entry.parameters.empty()) continue;
        pairs.clear();
        bool all = true;
        for (const qvQueryParameter& parameter : entry.parameters) {
            const char* value = parameters.Find(parameter.GetName());
            if (!value) {
                all = false;
                break;
            }
            pairs.push_back({parameter.GetName(), value});
        }
        if (!all) continue;
        if (!entry.pageRule.MatchesURL(page)) continue;
        ReclassAsForm(hit);
        if (pairs.size() == 1) {
            if (!AddQueryStringHitAt(context, entry.Pattern().c_str(), entry.parameters.front().GetName(),
                                     pairs.front().value.data(), visitor, slot, &entry.rowPlace))
                return 0;
        } else if (QueryPair_CountRegExp(counting, entry.Pattern(), &entry, pairs, visitor) < 0) {
            return 0;
        }
        *matchFlags |= kQueryMatchPattern;
    }
    return 1;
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
        return QueryAnalysis_AnalyzePage(context, *analysis, hit, std::string_view(path, static_cast<size_t>(end - path)),
                                         slot, visitor, &flags);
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

int QueryAnalysisStep(HitAnalysis& hit) {
    return QueryAnalysis_AnalyzeHitIn(hit.context, hit.run, hit.record, hit.slot, hit.visitor);
}

QueryValueMap QueryAnalysis_ValueMap(const AnalysisContext& context, const char* key, const char* value,
                                     std::string* display) {
    const QueryAnalysis* analysis = QueryAnalysisOf(&context);
    const QueryValueNames* names = analysis && analysis->maps && key ? analysis->maps->MapOf(key) : nullptr;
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
