/*
 * Answers a parsed call by walking its records from the front, one level at a time.
 * RenderQuery2DToken drops the family record and then chooses between the table count, a profile
 * and a table. Table calls go on through QueryPairTable_Evaluate and QueryPairRow_Evaluate, which
 * share EvaluateLevel. The walk consumes the caller's list, so a call can be evaluated only once.
 * Where it finds no answer it writes nothing, so the buffer must hold the empty text beforehand.
 */
#include "webreport/Query2DTokens.h"

#include <cstdio>

#include "webanalysis/AnalysisContext.h"
#include "customanalysis/QueryAnalysis.h"
#include "report/TokenKeywords.h"

ZAN_NAMESPACE_BEGIN

namespace families {

namespace {

void Put(char* buffer, size_t size, const char* text) {
    if (buffer && size) std::snprintf(buffer, size, "%s", text ? text : "");
}

// Returns 1 even without a buffer, so a case can return the result directly as "answered".
int PutNumber(char* buffer, size_t size, size_t n) {
    if (buffer && size) std::snprintf(buffer, size, "%d", static_cast<int>(n));
    return 1;
}

bool Below(int32_t n, size_t count) { return n >= 0 && static_cast<size_t>(n) < count; }

// The two overloads let EvaluateLevel sum either level: a row brings its total, while a value's
// cell is itself the count.
const QueryCountCell& TotalOf(const QueryPairRow& row) { return row.total; }
const QueryCountCell& TotalOf(const QueryCountCell& cell) { return cell; }

// Counter c of cell when the front word is Column_N with number c.
int ColumnOf(const QueryCountCell& cell, char* buffer, size_t size, ReportTokenList& list) {
    // The counter number comes from the Column_N record itself, which is read but not popped.
    if (list.Empty() || list.FrontCode() != kTokColumn_N) return 0;
    return QueryPairCounts_Format(cell, buffer, size, list.FrontNumber()) ? 1 : 0;
}

// The walk one level down a table (its rows) or a row (its values): the
// entries in report order, their names, and what Row_N does with one.
template <typename Entries, typename RowStep>
int EvaluateLevel(const Entries& order, const QueryCountCell& own, char* buffer, size_t size, ReportTokenList& list,
                  RowStep rowStep) {
    if (list.Empty()) return 0;
    // Word and number are read before the pop, because afterwards the front is the next record,
    // which Row_N, Sum and Total go on to read.
    const int32_t word = list.FrontCode();
    const int32_t n = list.FrontNumber();
    list.PopFront();
    switch (word) {
        case kTokCount: return PutNumber(buffer, size, order.size());
        case kTokLabel:
            if (!Below(n, order.size())) return 0;
            Put(buffer, size, QueryPairTable::ValueText(order[static_cast<size_t>(n)]->first));
            return 1;
        case kTokRow_N:
            if (!Below(n, order.size())) return 0;
            return rowStep(*order[static_cast<size_t>(n)]);
        case kTokSum: {
            if (list.Empty()) return 0;
            QueryCountCell sum;
            // For Sum, n is a number of entries and not an index, so n equal to the size is
            // allowed. With three rows, 3 and 0 both sum all of them and 4 is refused.
            if (n < 0 || static_cast<size_t>(n) > order.size()) return 0;
            const size_t count = n == 0 ? order.size() : static_cast<size_t>(n);
            // The entries are taken in report order: with hits of 5, 3 and 1, Sum:2 gives 8.
            for (size_t i = 0; i < count; ++i)
                for (size_t c = 0; c < 3; ++c) sum.counters[c] += TotalOf(order[i]->second).counters[c];
            return ColumnOf(sum, buffer, size, list);
        }
        // The total stored with the table or row is used, not a sum over its entries.
        case kTokTotal: return ColumnOf(own, buffer, size, list);
        default: return 0;
    }
}

}  // namespace

bool QueryPairCounts_Format(const QueryCountCell& cell, char* buffer, size_t size, int32_t c) {
    // The check must come before the cell is read, as c is used directly as an index.
    if (c < 0 || c > 2) return false;
    if (buffer && size) std::snprintf(buffer, size, "%d", cell.counters[c]);
    return true;
}

int QueryPairRow_Evaluate(const QueryPairRow* row, char* buffer, size_t size, ReportTokenList& list) {
    if (!row) return 0;
    return EvaluateLevel(row->cellOrder, row->total, buffer, size, list,
                         [&](const QueryPairRow::Cells::value_type& value) {
                             // Here the front is the word after the value's Row_N: Label gives the
                             // value's text, and Column_N one of its counters.
                             if (list.FrontCode() == kTokLabel) {
                                 Put(buffer, size, QueryPairTable::ValueText(value.first));
                                 return 1;
                             }
                             return ColumnOf(value.second, buffer, size, list);
                         });
}

// For value v of row r, this level pops Row_N:r, the row level pops Row_N:v, and Column_N is left
// for ColumnOf.
int QueryPairTable_Evaluate(const QueryPairTable* table, char* buffer, size_t size, ReportTokenList& list) {
    if (!table) return 0;
    return EvaluateLevel(table->rowOrder, table->total, buffer, size, list,
                         [&](const QueryPairTable::Rows::value_type& row) {
                             return QueryPairRow_Evaluate(&row.second, buffer, size, list);
                         });
}

void RenderQuery2DToken(ReportTokenList& list, char* buffer, size_t size, ReportRun* run) {
    const QueryAnalysis* analysis = QueryAnalysisOf(run ? run->analysis : nullptr);
    if (!list.PopFront()) return;
    const QueryPairTables* tables = analysis ? analysis->pairs : nullptr;
    const qvQueryProfileList* profiles = analysis ? analysis->profiles : nullptr;
    switch (list.FrontCode()) {
        // Without tables the answer is the written number 0, not the empty text.
        case kTokCount: PutNumber(buffer, size, tables ? tables->size() : 0); return;
        case kTokProfile_N: {
            const int32_t p = list.FrontNumber();
            // The pop stands last, so the list moves on only when the profile exists; p was read
            // before it.
            if (!profiles || !Below(p, profiles->size()) || !list.PopFront()) return;
            const qvQueryProfile& profile = (*profiles)[static_cast<size_t>(p)];
            switch (list.FrontCode()) {
                // The number of all profiles; p does not affect the value but must still name an
                // existing profile.
                case kTokCount: PutNumber(buffer, size, profiles->size()); return;
                case kTokName: Put(buffer, size, profile.Header().GetName()); return;
                case kTokPageName: Put(buffer, size, profile.Page().c_str()); return;
                case kTokParamCount: PutNumber(buffer, size, profile.Parameters().size()); return;
                case kTokParam_N: {
                    // The number in Param_N is not used. After the pop the front is the Name or
                    // Label word, and its number picks the parameter: Label[2] means the third
                    // one.
                    if (!list.PopFront()) return;
                    // The parameter is the front record's number; a template
                    // asking past the profile's parameters gets no answer.
                    const int32_t k = list.FrontNumber();
                    if (!Below(k, profile.Parameters().size())) return;
                    const qvQueryParameter& parameter = profile.Parameters()[static_cast<size_t>(k)];
                    if (list.FrontCode() == kTokName) {
                        Put(buffer, size, parameter.GetName());
                    } else if (list.FrontCode() == kTokLabel) {
                        const char* label = parameter.GetDisplayParm();
                        // A missing or empty display name falls back to the parameter's own name.
                        Put(buffer, size, label && label[0] ? label : parameter.GetName());
                    }
                    return;
                }
                default: return;
            }
        }
        case kTokTable_N: {
            if (!tables) return;
            // The table number is looked up as a key, not used as a position, so numbers need not
            // be contiguous.
            const auto table = tables->find(list.FrontNumber());
            if (table == tables->end() || !list.PopFront()) return;
            QueryPairTable_Evaluate(&table->second, buffer, size, list);
            return;
        }
        default: return;
    }
}

}  // namespace families

ZAN_NAMESPACE_END
