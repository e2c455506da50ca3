// The hits of a run's work hours and after hours: the rows "HH:00-HH:59" of
// an hours table for the hours of the vocabulary's two lists. Both engines'
// reports read them.
#pragma once

#include <cstdint>

#include "analysis/AnalysisContextBase.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct SummaryTable;

// The hits of the rows "HH:00-HH:59" of the vocabulary's work hours (after
// hours), summed; rows that do not exist count 0.
uint32_t SumWorkHoursHits(const AnalysisContextBase* context, const SummaryTable* topHours);
uint32_t SumAfterHoursHits(const AnalysisContextBase* context, const SummaryTable* topHours);

ZAN_NAMESPACE_END
