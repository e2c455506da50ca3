/*
 * Adds up the hits of an hours table for the hours the vocabulary lists as work or after hours,
 * finding each row by its name. A missing context, vocabulary or table gives 0.
 */
#include "analysis/WorkHours.h"

#include <cstdio>
#include <vector>

#include "analysis/ReportStrings.h"
#include "analysis/SummaryTable.h"

ZAN_NAMESPACE_BEGIN

namespace {

uint32_t SumHours(const AnalysisContextBase* context, const SummaryTable* topHours, bool work) {
    if (!context || !context->reportStrings || !topHours) return 0;
    const std::vector<uint16_t>& hours = work ? context->reportStrings->workHours : context->reportStrings->afterHours;
    uint32_t sum = 0;
    for (uint16_t h : hours) {
        char name[32];
        // Must match the row names exactly: hour 9 becomes "09:00-09:59".
        std::snprintf(name, sizeof name, "%02d:00-%02d:59", h, h);
        uint32_t position = 0;
        if (!SummaryTable_Search(name, topHours, 0, &position)) continue;
        const std::vector<int32_t>* index = SummaryTable_SortedIndex(topHours);
        // The search yields a place in the sorted index, not a row number, so the index has to
        // translate it.
        if (!index || position >= index->size()) continue;
        if (const NameTableItem* row = SummaryTable_Row(topHours, (*index)[position])) sum += row->hits;
    }
    return sum;
}

}  // namespace

uint32_t SumWorkHoursHits(const AnalysisContextBase* context, const SummaryTable* topHours) {
    return SumHours(context, topHours, true);
}

uint32_t SumAfterHoursHits(const AnalysisContextBase* context, const SummaryTable* topHours) {
    return SumHours(context, topHours, false);
}

ZAN_NAMESPACE_END
