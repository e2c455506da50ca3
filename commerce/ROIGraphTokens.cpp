// The commerce graph tokens: which values and names each word combination
// puts into a RoiGraphData (ROITokens.h), in which order, and when the
// value axis is scaled (money graphs; counts of visits keep the drawer's
// own axis).
#include <algorithm>

#include "commerce/ROIAnalysis.h"
#include "commerce/ROITokens.h"

// Turns a list of words into the values, names and series count of one graph, read from the set's
// campaign and referrer results. EvalGraphToken makes sure the tables are built, then a
// GraphEvaluation takes words from the front of the list: the first picks the table, and the
// graph's Timeline flag picks between a graph over rows or cells and one over interval slots.
// Values are appended in drawing order, so the order of the nested loops is the layout: position
// by position in table graphs, slot by slot in timelines. Nothing clears the graph first. Handlers
// return 0 when the words were accepted, even if they yield no values, and -1 when they were not.
ZAN_NAMESPACE_BEGIN

namespace {

// Gives -1 past the end of the list, so callers can test for an optional word without checking the
// size first.
int32_t CodeAt(const qvROITokenList& words, size_t i) { return i < words.size() ? words[i].code : -1; }

// The positions a word's number asks for: at most count; a negative number
// asks for all.
size_t Positions(int32_t n, size_t count) { return n < 0 ? count : std::min(static_cast<size_t>(n), count); }

// The result tells whether the code names a money figure; for other codes *value stays as it was.
// CampaignTableGraph relies on this to sort a word before it reads any row.
bool CampaignMoney(const qvROICampaignMetrics& m, int32_t code, double* value) {
    switch (code) {
        case kRoiCost: *value = m.Cost.Amount(); return true;
        case kRoiCostPerDay: *value = m.CostPerDay.Amount(); return true;
        case kRoiCostPerNonQualifiedVisit: *value = m.CostPerNonQualifiedVisit.Amount(); return true;
        case kRoiCostPerQualifiedVisit: *value = m.CostPerQualifiedVisit.Amount(); return true;
        case kRoiCostPerVisit: *value = m.CostPerVisit.Amount(); return true;
        case kRoiProjectedRoi: *value = m.ProjectedRoi.Amount(); return true;
        case kRoiProjectedValue: *value = m.ProjectedValue.Amount(); return true;
        case kRoiRoi: *value = m.Roi.Amount(); return true;
        case kRoiRoiPerDay: *value = m.RoiPerDay.Amount(); return true;
        case kRoiRoiPerVisit: *value = m.RoiPerVisit.Amount(); return true;
        default: return false;
    }
}

// Counterpart of CampaignMoney for the projected visit counts, with the same contract. The two are
// kept apart because only money graphs get their axis scaled.
bool CampaignCount(const qvROICampaignMetrics& m, int32_t code, double* value) {
    switch (code) {
        case kRoiProjectedNonQualifiedVisits: *value = static_cast<double>(m.ProjectedNonQualifiedVisits); return true;
        case kRoiProjectedQualifiedVisits: *value = static_cast<double>(m.ProjectedQualifiedVisits); return true;
        case kRoiProjectedVisits: *value = static_cast<double>(m.ProjectedVisits); return true;
        default: return false;
    }
}

std::string CellName(const qvROIProductCell& cell) { return cell.Product ? cell.Product->Header().GetName() : ""; }
std::string CellName(const qvROICategoryCell& cell) { return cell.Category ? cell.Category->Header().GetName() : ""; }

// Lives for one EvalGraphToken call and holds references only, so the set and the graph must
// outlast it.
class GraphEvaluation {
public:
    GraphEvaluation(qvROIAnalysisSet& set, RoiGraphData& graph) : set_(set), graph_(graph) {}

    // The table word is taken off here, so each handler finds its own first word at the front. The
    // caller's list is changed even when the result is -1.
    int Evaluate(qvROITokenList& words) {
        if (words.empty()) return -1;
        const int32_t table = words.front().code;
        words.pop_front();
        if (table == kRoiAdCampaignResults) {
            return graph_.Timeline ? CampaignTimeline(words) : CampaignTableGraph(words);
        }
        if (table == kRoiReferrerResults)
            return graph_.Timeline ? ReferrerTimeline(words) : TableGraph(set_.ReferrerResults(), words);
        return -1;
    }

private:
    int CampaignTableGraph(qvROITokenList& words) {
        qvROIAdCampaignResults& table = set_.AdCampaignResults();
        if (words.empty()) return -1;
        // A reference into the list, valid because nothing is popped while it is in use. When the
        // word is no campaign figure, TableGraph gets the list untouched and pops the word itself.
        const qvROIToken& first = words.front();
        double probe = 0;
        const qvROICampaignMetrics none;
        // Default metrics serve as a probe: only the code matters, not the figure. The kind of
        // word is thus known even when the table has no rows.
        const bool money = CampaignMoney(none, first.code, &probe);
        if (!money && !CampaignCount(none, first.code, &probe)) return TableGraph(table, words);
        // With 4 rows, a number of 2 gives 2 positions, 9 gives 4 and -1 gives 4.
        const size_t p = Positions(first.number, table.Rows.size());
        const std::vector<int>& order = table.Order();
        for (size_t i = 0; i < p; ++i) {
            // order maps a display position to a row index, so Rows is read through it and never
            // by i directly.
            const qvROICampaignMetrics m = table.Metrics(table.Rows[order[i]]);
            double value = 0;
            money ? CampaignMoney(m, first.code, &value) : CampaignCount(m, first.code, &value);
            graph_.Values.push_back(value);
        }
        ++graph_.SeriesCount;
        table.ListRowNames(&graph_.LegendTexts, p);
        if (money) ScaleRoiAxis(&graph_);
        return 0;
    }

    // Level graph of rows or cells: three values per position, the level
    // names first, the point names second, stacked.
    void LevelLayout(const std::string& levelText, std::vector<std::string> pointNames) {
        // With two rows and three levels the values run row 0 level 0, 1, 2, then row 1 level 0,
        // 1, 2. Each level is therefore a series, named in the legend, and each row a point with
        // its own label.
        for (std::string& name : RoiLevelNames(levelText)) graph_.LegendTexts.push_back(std::move(name));
        for (std::string& name : pointNames) graph_.PointLabels.push_back(std::move(name));
        // Set, not added to: this replaces the single series TableGraph has already counted.
        graph_.SeriesCount = kROILevels;
        graph_.Grouped = 1;
    }

    int TableGraph(qvROIResultsTable& table, qvROITokenList& words) {
        if (words.empty()) return -1;
        // Copied, since popping the word would leave a reference dangling.
        const qvROIToken word = words.front();
        words.pop_front();
        // Counts the one series of a plain graph, including those RowGraph draws; LevelLayout
        // overwrites it for level graphs.
        ++graph_.SeriesCount;
        const size_t p = Positions(word.number, table.Rows.size());
        const std::vector<int>& order = table.Order();
        switch (word.code) {
            case kRoiNonQualifiedValue:
            case kRoiQualifiedValue:
            case kRoiValue: {
                // The word was popped above, so index 0 is now the one after it. Only kRoiValue
                // takes a levels word here; the qualified and non-qualified values leave it in the
                // list unread.
                if (word.code == kRoiValue && CodeAt(words, 0) == kRoiLevels) {
                    const std::string levels = words.front().text;
                    words.pop_front();
                    for (size_t i = 0; i < p; ++i)
                        for (int k = 0; k < kROILevels; ++k)
                            graph_.Values.push_back(table.Rows[order[i]].LevelValue[k].Amount());
                    // Collected apart because in a level graph the row names become point labels,
                    // while ListRowNames on LegendTexts would mix them with the level names.
                    std::vector<std::string> names;
                    table.ListRowNames(&names, p);
                    LevelLayout(levels, std::move(names));
                } else {
                    for (size_t i = 0; i < p; ++i) {
                        const qvROIResultsRow& row = table.Rows[order[i]];
                        const qvMoney value = word.code == kRoiValue              ? row.Value
                                              : word.code == kRoiQualifiedValue ? row.QualifiedValue()
                                                                                : row.NonQualifiedValue;
                        graph_.Values.push_back(value.Amount());
                    }
                    table.ListRowNames(&graph_.LegendTexts, p);
                }
                ScaleRoiAxis(&graph_);
                return 0;
            }
            case kRoiVisits:
                if (CodeAt(words, 0) == kRoiLevels) {
                    const std::string levels = words.front().text;
                    words.pop_front();
                    for (size_t i = 0; i < p; ++i)
                        for (int k = 0; k < kROILevels; ++k)
                            graph_.Values.push_back(table.Rows[order[i]].AllProducts.LevelVisits(k));
                    std::vector<std::string> names;
                    table.ListRowNames(&names, p);
                    LevelLayout(levels, std::move(names));
                } else {
                    for (size_t i = 0; i < p; ++i)
                        graph_.Values.push_back(static_cast<double>(table.Rows[order[i]].Visits));
                    table.ListRowNames(&graph_.LegendTexts, p);
                }
                return 0;
            case kRoiRow_N:
                // The number is a display position, not a count: with 3 rows, 0 to 2 are valid. A
                // position outside the rows is accepted with 0 and adds no values, and the test
                // keeps order from being read out of range.
                if (word.number < 0 || static_cast<size_t>(word.number) >= table.Rows.size()) return 0;
                return RowGraph(table.Rows[order[word.number]], words);
            case kRoiTotal: return RowGraph(table.TotalRow, words);
            default: return -1;
        }
    }

    // Expects a category or product word, then value or visits, then optionally levels. The first
    // two are checked before anything is popped, so a refusal there leaves the remaining words in
    // place.
    int RowGraph(qvROIResultsRow& row, qvROITokenList& words) {
        if (words.size() < 2) return -1;
        const qvROIToken first = words[0];
        const int32_t by = words[1].code;
        if (first.code != kRoiCategory_N && first.code != kRoiProduct_N) return -1;
        if (by != kRoiValue && by != kRoiVisits) return -1;
        const bool product = first.code == kRoiProduct_N;
        const size_t p = Positions(first.number, product ? row.ProductCells.size() : row.CategoryCells.size());
        // A row without cells, or a number of 0, is refused here, whereas TableGraph accepts zero
        // rows.
        if (p == 0) return -1;
        words.pop_front();
        words.pop_front();
        const bool levels = CodeAt(words, 0) == kRoiLevels;
        // Any third word other than levels is refused before values are added.
        if (!words.empty() && !levels) return -1;
        std::string levelText = levels ? words.front().text : std::string();
        if (levels) words.pop_front();

        qvROIDisplayOrder& order = set_.CellOrder;
        std::vector<std::string> names;
        for (size_t i = 0; i < p; ++i) {
            const int at = product ? order.ProductAt(row, i) : order.CategoryAt(row, i);
            // A negative index means no cell for this position; it adds neither value nor name.
            if (at < 0) continue;
            // The cast gives both branches the common base type, so base refers to the cell itself
            // and no copy is made.
            const qvROICellBase& base = product ? static_cast<const qvROICellBase&>(row.ProductCells[at])
                                                : row.CategoryCells[at];
            const bool named = product ? row.ProductCells[at].Product != nullptr
                                       : row.CategoryCells[at].Category != nullptr;
            if (named) names.push_back(product ? CellName(row.ProductCells[at]) : CellName(row.CategoryCells[at]));
            if (!levels) {
                graph_.Values.push_back(by == kRoiValue ? base.Value.Amount() : static_cast<double>(base.Visits));
                continue;
            }
            // A category's level value is worked out with the row's product cells, which is why
            // they are passed along; a product cell needs only itself.
            for (int k = 0; k < kROILevels; ++k) {
                if (by == kRoiVisits)
                    graph_.Values.push_back(base.LevelVisits(k));
                else
                    graph_.Values.push_back(product ? row.ProductCells[at].LevelValue(k).Amount()
                                                    : row.CategoryCells[at].LevelValue(k, row.ProductCells).Amount());
            }
        }
        if (levels)
            LevelLayout(levelText, std::move(names));
        else
            for (std::string& name : names) graph_.LegendTexts.push_back(std::move(name));
        if (by == kRoiValue) ScaleRoiAxis(&graph_);
        return 0;
    }

    // Keeps slot indexes within the counters. The clamp comes before the cast, as a count of -1
    // would otherwise turn into 4294967295 slots.
    static uint32_t Slots(int intervalCount) {
        return static_cast<uint32_t>(std::clamp(intervalCount, 0, static_cast<int>(SlotCounter::kSlots)));
    }

    // Each row is a series and each slot a point: with 2 rows and 3 slots, the value of row i at
    // slot s is the (s * 2 + i)th of 6, counted from 0. A word that is neither value nor visits
    // keeps this shape with zeros.
    int ReferrerTimeline(qvROITokenList& words) {
        if (words.empty()) return -1;
        qvROIReferrerResults& table = set_.ReferrerResults();
        const qvROIToken& word = words.front();
        const size_t p = Positions(word.number, table.Rows.size());
        const std::vector<int>& order = table.Order();
        for (uint32_t s = 0; s < Slots(table.IntervalCount); ++s)
            for (size_t i = 0; i < p; ++i) {
                const qvROIResultsRow& row = table.Rows[order[i]];
                graph_.Values.push_back(word.code == kRoiValue    ? row.ValueAt(s).Amount()
                                        : word.code == kRoiVisits ? static_cast<double>(row.VisitsAt(s))
                                                                  : 0.0);
            }
        graph_.SeriesCount = static_cast<int32_t>(p);
        table.ListRowNames(&graph_.LegendTexts, p);
        if (word.code == kRoiValue) ScaleRoiAxis(&graph_);
        return 0;
    }

    int CampaignTimeline(qvROITokenList& words) {
        if (words.empty()) return -1;
        qvROIAdCampaignResults& table = set_.AdCampaignResults();
        const qvROIToken word = words.front();
        words.pop_front();
        // Read after the pop, so this is the second word, or -1 if there is none. Only the
        // category and product graphs use it.
        const int32_t by = CodeAt(words, 0);
        const uint32_t slots = Slots(table.IntervalCount);
        if (word.code == kRoiCategory_N || word.code == kRoiProduct_N) {
            const bool product = word.code == kRoiProduct_N;
            qvROIResultsRow& total = table.TotalRow;
            const size_t p =
                Positions(word.number, product ? total.ProductCells.size() : total.CategoryCells.size());
            // The cells are settled once, before the slot loop, so every slot lists the same cells
            // in the order of the legend.
            std::vector<int> cells;
            for (size_t i = 0; i < p; ++i) {
                const int at = product ? set_.CellOrder.ProductAt(total, i) : set_.CellOrder.CategoryAt(total, i);
                if (at < 0) continue;
                cells.push_back(at);
                std::string name = product ? CellName(total.ProductCells[at]) : CellName(total.CategoryCells[at]);
                const bool named = product ? total.ProductCells[at].Product != nullptr
                                           : total.CategoryCells[at].Category != nullptr;
                // A cell without a product or category still gets a text, so legend entries and
                // series stay matched one to one.
                graph_.LegendTexts.push_back(named ? name : "N/A");
            }
            for (uint32_t s = 0; s < slots; ++s)
                for (int at : cells) {
                    // Stays 0 when the second word is neither value nor visits, so each slot still
                    // has one value per cell.
                    double value = 0;
                    if (by == kRoiValue)
                        value = product ? total.ProductCells[at].ValueAt(s).Amount()
                                        : total.CategoryCells[at].ValueAt(s, total.ProductCells).Amount();
                    else if (by == kRoiVisits)
                        value = product ? total.ProductCells[at].VisitsAt(s) : total.CategoryCells[at].VisitsAt(s);
                    graph_.Values.push_back(value);
                }
            // The cells kept, not p: if 5 positions were asked for and one had no cell, each slot
            // holds 4 values.
            graph_.SeriesCount = static_cast<int32_t>(cells.size());
            if (by == kRoiValue) ScaleRoiAxis(&graph_);
            return 0;
        }
        if (word.code != kRoiValue && word.code != kRoiVisits) return 0;
        const size_t p = Positions(word.number, table.Rows.size());
        const std::vector<int>& order = table.Order();
        // Checked for all the chosen rows before any name or value is added, so a row without a
        // campaign fails the word and leaves the graph as it was.
        for (size_t i = 0; i < p; ++i)
            if (!table.Rows[order[i]].Campaign) return -1;
        table.ListRowNames(&graph_.LegendTexts, p);
        for (uint32_t s = 0; s < slots; ++s)
            for (size_t i = 0; i < p; ++i) {
                const qvROIResultsRow& row = table.Rows[order[i]];
                graph_.Values.push_back(word.code == kRoiValue ? row.ValueAt(s).Amount()
                                                               : static_cast<double>(row.VisitsAt(s)));
            }
        graph_.SeriesCount = static_cast<int32_t>(p);
        if (word.code == kRoiValue) ScaleRoiAxis(&graph_);
        return 0;
    }

    qvROIAnalysisSet& set_;
    RoiGraphData& graph_;
};

}  // namespace

// The tables must exist before the evaluation, which reads rows and cells straight from them. A
// null graph is refused before that work is done. Words the evaluation used are gone from the
// caller's list afterwards.
int qvROIAnalysisSet::EvalGraphToken(RoiGraphData* graph, qvROITokenList& tokens) {
    if (!graph) return -1;
    if (!tablesBuilt_) BuildTables();
    GraphEvaluation evaluation(*this, *graph);
    return evaluation.Evaluate(tokens);
}

ZAN_NAMESPACE_END
