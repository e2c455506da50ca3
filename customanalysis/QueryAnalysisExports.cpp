// The exported view of a run's query analysis (include/zanthor/
// QueryAnalysis.h). No exception leaves an export.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/NameTableItem.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "customanalysis/QueryAnalysis.h"
#include "qv/ExportGuard.h"
#include "webanalysis/AnalyzeRunHandle.h"
#include "webanalysis/RunContextHandle.h"
#include "zanthor/QueryAnalysis.h"

namespace {

using zan::QueryAnalysis;

// The handle is the QueryAnalysis pointer itself, so the cast back holds only for a pointer that
// was a QueryAnalysis* when it became void*, as the two functions that hand it out make it. A null
// handle stays null, and the exports below test for it.
QueryAnalysis* AnalysisOf(void* handle) { return static_cast<QueryAnalysis*>(handle); }

// Four borrowed pointers into the tree's own index, so that sorting moves pointers and copies no
// text. They hold only as long as the tree is neither changed nor freed.
struct NodeRef {
    const std::string* page;
    const std::string* first;
    const std::string* parameter;
    const zan::QueryTreeEntry* node;
};

// The nodes of the plain index ordered by their three texts.
std::vector<NodeRef> SortedNodes(const QueryAnalysis& analysis) {
    std::vector<NodeRef> nodes;
    // The analysis of a cloned context has no tree; it answers an empty list, which the callers
    // see as a count of 0.
    if (!analysis.tree) return nodes;
    for (const auto& [page, firsts] : analysis.tree->plain)
        for (const auto& [first, parameters] : firsts)
            for (const auto& [parameter, node] : parameters) nodes.push_back({&page, &first, &parameter, &node});
    // The texts are compared, not their addresses: the page decides first, then the first
    // parameter, then the parameter. With this order position i names the same node in each call
    // as long as the tree stays as it is.
    std::sort(nodes.begin(), nodes.end(), [](const NodeRef& a, const NodeRef& b) {
        return std::tie(*a.page, *a.first, *a.parameter) < std::tie(*b.page, *b.first, *b.parameter);
    });
    return nodes;
}

// Answers the map files ordered by key, as two parallel lists: keys[i] belongs to the i-th
// returned value map. Map files without entries are left out. The keys are appended, not replaced,
// so the caller must pass an empty vector for the positions to agree.
std::vector<const zan::QueryMapFiles::ValueMap*> SortedMaps(const QueryAnalysis& analysis,
                                                            std::vector<const std::string*>* keys) {
    std::vector<std::pair<const std::string*, const zan::QueryMapFiles::ValueMap*>> maps;
    if (analysis.maps)
        for (const auto& [key, values] : analysis.maps->maps)
            if (!values.empty()) maps.push_back({&key, &values});
    // Each element holds a pointer to its key, hence the dereference: comparing the pointers
    // themselves would order by address.
    std::sort(maps.begin(), maps.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    std::vector<const zan::QueryMapFiles::ValueMap*> out;
    for (const auto& [key, values] : maps) {
        keys->push_back(key);
        out.push_back(values);
    }
    return out;
}

// t is a position in the walk over the tables, not a profile index; the profile index is the
// table's key and goes to *index. When null is answered *index is left as it was. The position of
// a table may change once tables are added or dropped.
const zan::QueryPairTable* TableAt(const QueryAnalysis* analysis, int32_t t, int32_t* index) {
    if (!analysis || !analysis->pairs || t < 0 || static_cast<size_t>(t) >= analysis->pairs->size()) return nullptr;
    auto it = analysis->pairs->begin();
    std::advance(it, t);
    *index = it->first;
    return &it->second;
}

// The value list of a TopQueries row of the run, or null.
const zan::NameTableItem* QueryRowOf(const ZanAnalyzeRun* handle, int32_t table, uint32_t row) {
    // Checking for TopQueries first also bounds the subscript below, as no other table number
    // reaches block.tables.
    if (table != zan::TopQueries || !handle || !handle->run || !handle->run->analysis) return nullptr;
    const zan::TemplateTables& block = handle->run->analysis->templateTables;
    if (!block.tables) return nullptr;
    const zan::NameTableItem* item = zan::SummaryTable_Row(&block.tables[table], row);
    // GetQueryValue casts the row's untyped entries to QueryValueEntry, so a row that holds
    // another kind of list, or none, must be refused here.
    return item && item->subKind == zan::SubEntryKind::QueryValues ? item : nullptr;
}

void CopyCounts(const zan::QueryCountCell& cell, ZanQueryCounts* out) {
    out->Hits = cell.hits();
    out->Visits = cell.visits();
    out->FirstTimeVisitors = cell.firstTimeVisitors();
}

}  // namespace

// The pointer is lent: the analysis stays the property of the run's context, and the handle ends
// with it. Null means either that there is no run or that the run has no query analysis.
void* ZAN_RunContext_QueryAnalysis(const ZanRunContext* context) {
    if (!context || !context->run) return nullptr;
    // The fallback is cast to void* so that it has the type the lambda answers; the lambda names
    // its result type because QueryAnalysisOf gives a QueryAnalysis*.
    return qv::Guarded(static_cast<void*>(nullptr),
                       [&]() -> void* { return zan::QueryAnalysisOf(context->run->analysis); });
}

void* ZAN_AnalyzeRun_QueryAnalysis(const ZanAnalyzeRun* run) {
    if (!run || !run->run) return nullptr;
    return qv::Guarded(static_cast<void*>(nullptr), [&]() -> void* { return zan::QueryAnalysisOf(run->run->analysis); });
}

int32_t ZAN_QueryTree_NodeCount(void* handle) {
    QueryAnalysis* analysis = AnalysisOf(handle);
    if (!analysis) return 0;
    return qv::Guarded(0, [&] { return static_cast<int32_t>(SortedNodes(*analysis).size()); });
}

// Answers 1 and fills out, or 0 with out untouched when i is not a position in the sorted list.
// The list is built for this call by the same function as in ZAN_QueryTree_NodeCount, so count and
// positions agree.
int32_t ZAN_QueryTree_GetNode(void* handle, int32_t i, ZanQueryTreeNode* out) {
    QueryAnalysis* analysis = AnalysisOf(handle);
    if (!analysis || !out || i < 0) return 0;
    return qv::Guarded(0, [&] {
        std::vector<NodeRef> nodes = SortedNodes(*analysis);
        if (static_cast<size_t>(i) >= nodes.size()) return 0;
        const NodeRef& n = nodes[static_cast<size_t>(i)];
        // The texts belong to the tree, not to the local list of references, so they outlive this
        // call and last until the tree changes or is freed.
        out->Page = n.page->c_str();
        out->FirstParameter = n.first->c_str();
        out->Parameter = n.parameter->c_str();
        out->ProfileName = n.node->profileName.c_str();
        out->MapFile = n.node->mapFile.c_str();
        out->ProfileIndex = n.node->profileIndex;
        out->SingleParameter = n.node->singleParameter;
        return 1;
    });
}

int32_t ZAN_QueryTree_PatternCount(void* handle) {
    QueryAnalysis* analysis = AnalysisOf(handle);
    return qv::Guarded(0, [&] {
        return analysis && analysis->tree ? static_cast<int32_t>(analysis->tree->patterns.size()) : 0;
    });
}

// Patterns are numbered in the order the tree holds them, without sorting, unlike the plain nodes.
int32_t ZAN_QueryTree_GetPattern(void* handle, int32_t i, ZanQueryPattern* out) {
    QueryAnalysis* analysis = AnalysisOf(handle);
    // ZAN_QueryTree_PatternCount answers 0 for a null handle and for an analysis without a tree,
    // so every i is refused in those cases and the lambda may follow analysis->tree unchecked.
    if (!out || i < 0 || i >= ZAN_QueryTree_PatternCount(handle)) return 0;
    return qv::Guarded(0, [&] {
        const zan::QueryPatternEntry& entry = analysis->tree->patterns[static_cast<size_t>(i)];
        out->Pattern = entry.Pattern().c_str();
        out->ProfileName = entry.profileName.c_str();
        out->ProfileIndex = entry.profileIndex;
        out->URLMatch = entry.pageRule.MatchType();
        out->ParameterCount = static_cast<int32_t>(entry.parameters.size());
        return 1;
    });
}

const char* ZAN_QueryTree_GetPatternParameter(void* handle, int32_t i, int32_t j) {
    QueryAnalysis* analysis = AnalysisOf(handle);
    // As in GetPattern, the count stands in for the null checks of handle and tree; j can only be
    // checked once the pattern is at hand, and a j past its last parameter gives null.
    if (i < 0 || j < 0 || i >= ZAN_QueryTree_PatternCount(handle)) return nullptr;
    return qv::Guarded(static_cast<const char*>(nullptr), [&]() -> const char* {
        const auto& parameters = analysis->tree->patterns[static_cast<size_t>(i)].parameters;
        return static_cast<size_t>(j) < parameters.size() ? parameters[static_cast<size_t>(j)].GetName() : nullptr;
    });
}

int32_t ZAN_QueryMapFiles_Count(void* handle) {
    QueryAnalysis* analysis = AnalysisOf(handle);
    if (!analysis) return 0;
    return qv::Guarded(0, [&] {
        std::vector<const std::string*> keys;
        // Counts through SortedMaps, as ZAN_QueryMapFiles_Get does, so that map files without
        // entries are missing from both and the last valid position is count - 1.
        return static_cast<int32_t>(SortedMaps(*analysis, &keys).size());
    });
}

int32_t ZAN_QueryMapFiles_Get(void* handle, int32_t i, ZanQueryMapFile* out) {
    QueryAnalysis* analysis = AnalysisOf(handle);
    if (!analysis || !out || i < 0) return 0;
    return qv::Guarded(0, [&] {
        std::vector<const std::string*> keys;
        auto maps = SortedMaps(*analysis, &keys);
        if (static_cast<size_t>(i) >= maps.size()) return 0;
        // keys and maps are local, but they only point at the strings and value maps of the
        // analysis, so the key text stays valid after they are gone.
        out->Key = keys[static_cast<size_t>(i)]->c_str();
        out->EntryCount = static_cast<uint32_t>(maps[static_cast<size_t>(i)]->size());
        return 1;
    });
}

int32_t ZAN_QueryPairs_TableCount(void* handle) {
    QueryAnalysis* analysis = AnalysisOf(handle);
    return qv::Guarded(0, [&] { return analysis && analysis->pairs ? static_cast<int32_t>(analysis->pairs->size()) : 0; });
}

int32_t ZAN_QueryPairs_GetTable(void* handle, int32_t t, ZanQueryPairTable* out) {
    QueryAnalysis* analysis = AnalysisOf(handle);
    int32_t index = -1;
    const zan::QueryPairTable* table = TableAt(analysis, t, &index);
    if (!table || !out) return 0;
    return qv::Guarded(0, [&] {
        out->ProfileIndex = index;
        // The names are set to empty texts first, so that a table whose profile is not in the
        // list, or has fewer than two parameters, still gives the caller readable strings and no
        // null.
        out->ProfileName = "";
        out->FirstParameter = "";
        out->SecondParameter = "";
        // The table's key is used as a position in the profile list, so it is checked against both
        // ends before it is used as a subscript.
        if (analysis->profiles && index >= 0 && static_cast<size_t>(index) < analysis->profiles->size()) {
            const zan::qvQueryProfile& profile = (*analysis->profiles)[static_cast<size_t>(index)];
            out->ProfileName = profile.Header().GetName();
            if (profile.Parameters().size() > 0) out->FirstParameter = profile.Parameters()[0].GetName();
            if (profile.Parameters().size() > 1) out->SecondParameter = profile.Parameters()[1].GetName();
        }
        // The rows are counted from rowOrder, the list GetRow and GetCell take their positions
        // from.
        out->RowCount = static_cast<uint32_t>(table->rowOrder.size());
        CopyCounts(table->total, &out->Total);
        return 1;
    });
}

int32_t ZAN_QueryPairs_GetRow(void* handle, int32_t t, uint32_t r, ZanQueryPairRow* out) {
    int32_t index = -1;
    const zan::QueryPairTable* table = TableAt(AnalysisOf(handle), t, &index);
    if (!table || !out || r >= table->rowOrder.size()) return 0;
    return qv::Guarded(0, [&] {
        const auto* row = table->rowOrder[r];
        // The row's key is not its text; ValueText turns it into the text that is handed out.
        out->Value = zan::QueryPairTable::ValueText(row->first);
        out->CellCount = static_cast<uint32_t>(row->second.cellOrder.size());
        CopyCounts(row->second.total, &out->Total);
        return 1;
    });
}

int32_t ZAN_QueryPairs_GetCell(void* handle, int32_t t, uint32_t r, uint32_t c, ZanQueryPairCell* out) {
    int32_t index = -1;
    const zan::QueryPairTable* table = TableAt(AnalysisOf(handle), t, &index);
    if (!table || !out || r >= table->rowOrder.size()) return 0;
    return qv::Guarded(0, [&] {
        const zan::QueryPairRow& row = table->rowOrder[r]->second;
        // The cell position can be checked only here, after the row is known; t and r were checked
        // before the guard. All three failures answer 0 and leave out untouched.
        if (c >= row.cellOrder.size()) return 0;
        out->Value = zan::QueryPairTable::ValueText(row.cellOrder[c]->first);
        CopyCounts(row.cellOrder[c]->second, &out->Counts);
        return 1;
    });
}

uint32_t ZAN_AnalyzeRun_QueryValueCount(const ZanAnalyzeRun* run, int32_t table, uint32_t row) {
    return qv::Guarded(0u, [&] {
        const zan::NameTableItem* item = QueryRowOf(run, table, row);
        return item ? item->subCount : 0u;
    });
}

int32_t ZAN_AnalyzeRun_GetQueryValue(const ZanAnalyzeRun* run, int32_t table, uint32_t row, uint32_t index,
                                     ZanQueryValue* out) {
    if (!out) return 0;
    return qv::Guarded(0, [&] {
        const zan::NameTableItem* item = QueryRowOf(run, table, row);
        if (!item || index >= item->subCount) return 0;
        // subEntries is an untyped array of entry pointers; the cast relies on the kind check in
        // QueryRowOf, and the subscript on the check against subCount above.
        const zan::QueryValueEntry* entry = static_cast<zan::QueryValueEntry* const*>(item->subEntries)[index];
        out->Value = entry->name;
        out->Hits = entry->hits;
        // The entry's users count is handed out under the name Visits.
        out->Visits = entry->users;
        return 1;
    });
}
