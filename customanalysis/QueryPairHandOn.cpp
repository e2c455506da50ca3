#include "customanalysis/QueryPairHandOn.h"

#include <new>
#include <unordered_map>
#include <unordered_set>

#include "webanalysis/AnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/SummaryTable.h"
#include "customanalysis/QueryAnalysis.h"
#include "webanalysis/AccumulatorSupport.h"

ZAN_NAMESPACE_BEGIN

namespace {

using accumulate::AddVisitKey;
using accumulate::VisitKey;

// What an id of key list 17 stands for in the tables of the day before.
struct CountedMark {
    int32_t table = -1;
    uint32_t row = 0;
    uint32_t cell = 0;
    bool isCell = false;     // a cell, else the row's total
    bool isVisitor = false;  // its first-time visitor id, else its visit id
};

// The ids of the handed visitors' lists 17 that name a cell or a row total
// of the tables. Ids of tables stored by other processes may repeat: each id
// keeps every place it names.
std::unordered_map<int32_t, std::vector<CountedMark>> MarksOf(const QueryPairTables& tables,
                                                              const std::unordered_set<int32_t>& ids) {
    std::unordered_map<int32_t, std::vector<CountedMark>> marks;
    auto note = [&](int32_t id, const CountedMark& mark) {
        if (id != -1 && ids.count(id)) marks[id].push_back(mark);
    };
    for (const auto& [index, table] : tables) {
        for (const auto& [rowKey, row] : table.rows) {
            note(row.total.visitId, {index, rowKey, 0, false, false});
            note(row.total.visitorId, {index, rowKey, 0, false, true});
            for (const auto& [cellKey, cell] : row.cells) {
                note(cell.visitId, {index, rowKey, cellKey, true, false});
                note(cell.visitorId, {index, rowKey, cellKey, true, true});
            }
        }
    }
    return marks;
}

int32_t& IdOf(QueryCountCell& cell, bool visitor) {
    int32_t& id = visitor ? cell.visitorId : cell.visitId;
    if (id == -1) id = QueryAnalysis_NextID();
    return id;
}

bool Add(NameTableItem* copy, uint32_t list, int32_t id) { return AddVisitKey(copy, list, id) != VisitKey::kNoMemory; }

// The table ids of a profile's table in the next day's tree: every plain
// node and pattern entry of the profile (a profile with more than two
// parameters has a node per pair).
bool AddTableIds(QueryTree* tree, int32_t index, bool visitor, NameTableItem* copy) {
    if (!tree) return true;
    auto add = [&](int32_t& visitId, int32_t& visitorId) {
        int32_t& id = visitor ? visitorId : visitId;
        if (id == -1) id = QueryAnalysis_NextID();
        return Add(copy, visitor ? kKeysCustom2 : kKeysCustom1, id);
    };
    for (auto& [page, firsts] : tree->plain)
        for (auto& [first, parameters] : firsts)
            for (auto& [parameter, node] : parameters)
                if (node.profileIndex == index && !add(node.tableVisitId, node.tableVisitorId)) return false;
    for (QueryPatternEntry& entry : tree->patterns)
        if (entry.profileIndex == index && !add(entry.tableVisitId, entry.tableVisitorId)) return false;
    return true;
}

// The marks of each visitor (its ids of list 17 in the tables `before`)
// made in the tables and tree of `next`, onto the copy; `before` may be
// next's own tables (a stored day read back to go on with).
bool CarryMarks(const QueryPairTables& before, QueryAnalysis& next, const std::vector<HandedVisitor>& visitors) {
    try {
        std::unordered_set<int32_t> ids;
        for (const auto& [row, copy] : visitors)
            if (const SubKeyList* lists = row->keyLists())
                for (uint32_t i = 0; i < lists[kKeysCustom2].count; ++i) ids.insert(lists[kKeysCustom2].keys[i]);
        if (ids.empty()) return true;
        const auto marks = MarksOf(before, ids);
        if (marks.empty()) return true;

        QueryPairTables& tables = *next.pairs;
        for (const auto& [row, copy] : visitors) {
            const SubKeyList* lists = row->keyLists();
            if (!lists) continue;
            // The tables the visit counted, in visits and in first-time
            // visitors: a cell's mark goes with its table's.
            std::unordered_set<int32_t> visited, firstTime;
            const SubKeyList& keys = lists[kKeysCustom2];
            for (uint32_t i = 0; i < keys.count; ++i) {
                auto found = marks.find(keys.keys[i]);
                if (found == marks.end()) continue;
                for (const CountedMark& mark : found->second) {
                    QueryPairRow& into = tables[mark.table].rows[mark.row];
                    QueryCountCell& counted = mark.isCell ? into.cells[mark.cell] : into.total;
                    if (!Add(copy, kKeysCustom2, IdOf(counted, mark.isVisitor))) return false;
                    if (mark.isCell) (mark.isVisitor ? firstTime : visited).insert(mark.table);
                }
            }
            for (int32_t index : visited)
                if (!AddTableIds(next.tree, index, false, copy)) return false;
            for (int32_t index : firstTime)
                if (!AddTableIds(next.tree, index, true, copy)) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void RaiseLastId(int32_t id, int32_t* last) {
    if (id > *last) *last = id;
}

}  // namespace

bool QueryAnalysis_HandOnVisitors(AnalysisContext* from, AnalysisContext* to,
                                  const std::vector<HandedVisitor>& visitors) {
    QueryAnalysis* before = QueryAnalysisOf(from);
    QueryAnalysis* next = QueryAnalysisOf(to);
    if (!before || !next || !before->pairs || !next->pairs || before->pairs->empty()) return true;
    return CarryMarks(*before->pairs, *next, visitors);
}

bool QueryAnalysis_GoOnWithStored(AnalysisContext* context) {
    QueryAnalysis* analysis = QueryAnalysisOf(context);
    if (!analysis || !analysis->pairs || !analysis->tree) return true;
    // The counter goes past every id the stored day holds.
    int32_t last = 0;
    for (const auto& [index, table] : *analysis->pairs)
        for (const auto& [rowKey, row] : table.rows) {
            RaiseLastId(row.total.visitId, &last);
            RaiseLastId(row.total.visitorId, &last);
            for (const auto& [cellKey, cell] : row.cells) {
                RaiseLastId(cell.visitId, &last);
                RaiseLastId(cell.visitorId, &last);
            }
        }
    std::vector<HandedVisitor> visitors;
    for (SummaryTable* table : {context->templateTables.visitorTable, context->carryOverVisitorTable.get()}) {
        if (!table) continue;
        for (NameTableItem* row : table->items) {
            const SubKeyList* lists = row && !row->isFree && !row->isOther ? row->keyLists() : nullptr;
            if (!lists) continue;
            for (uint32_t list : {kKeysCustom1, kKeysCustom2})
                for (uint32_t i = 0; i < lists[list].count; ++i) RaiseLastId(lists[list].keys[i], &last);
            if (lists[kKeysCustom2].count) visitors.emplace_back(row, row);
        }
    }
    if (last > 0) {
        // Peek at the counter: take one id and put it back when it is past.
        const int32_t next = QueryAnalysis_NextID();
        QueryAnalysis_SetLastID(next - 1 > last ? next - 1 : last);
    }
    // The table ids of the tree are the run's own: the visits still open
    // take those of the tables they counted.
    return visitors.empty() || CarryMarks(*analysis->pairs, *analysis, visitors);
}

ZAN_NAMESPACE_END
