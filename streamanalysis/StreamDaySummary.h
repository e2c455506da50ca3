// The streaming-media engine's summary by calendar day: the hits and users
// of the current day, the busiest and quietest days, and the sums of
// weekdays and weekend days (the day record of TemplateTables). A day closes
// when the first record of a later day arrives and once more, with time 0,
// at the end of the analysis. The "SummaryByDay" report tokens and the
// work-hours and after-hours wait averages read the figures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct SummaryTable;

// Closes the current day when time falls on another day (by the day text,
// the time formatted with the vocabulary's ReportActivityTimeFmt in GMT) and
// opens the day of time; time 0 closes the current day without opening
// another. A time before the current day's start changes nothing: a late
// record counts in the current day. Ties keep the earlier day as the most
// or least active; a day without hits is never the least active.
void CloseDaySummary(AnalysisContext* context, uint32_t time);

// The report kinds whose tokens of this family answer "%%Remove%%".
inline constexpr int kReferrerLogReport = 7;
inline constexpr int kAgentLogReport = 8;

// Writes the value of a token beginning with "SummaryByDay" (names compared
// without regard to case) into value (size bytes, cut to fit) and answers 1;
// in referrer-log and agent-log reports the value is "%%Remove%%" with
// *markerFlag raised. Any other token leaves value alone and answers 0.
int SummaryByDayToken(AnalysisContext* context, int reportKind, const char* token, char* value, size_t size,
                      int* markerFlag);

// The wait (buffer time) per hit over the rows "HH:00-HH:59" of table for
// the hours of the vocabulary's work-hours list, or of its after-hours list;
// 0 without hits.
double AverageWorkHoursWait(const AnalysisContext* context, const SummaryTable* table);
double AverageAfterHoursWait(const AnalysisContext* context, const SummaryTable* table);

ZAN_NAMESPACE_END
