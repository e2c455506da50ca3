// The answer of one report token: the token call is parsed
// (ParseReportToken) and its word decides where the answer comes from.
//
// Answered here, from the run's analysis context and its tables: the layout
// markers ("%%BookMarkColumn%%", "%%RemoveColumn%%"), the report texts
// (description, domain, range, home page, country, title, generation and
// process times, the module INI's path), the totals of the header and the
// technical statistics, the form and status-code counts, the per-day
// averages, the visitor counts, the search totals, the busiest and quietest
// hour, the SummaryByDay texts, the table-size statistics, the detail words
// of TopBandwidth, TopHours, TopWeekdays, TopVisitsByDuration,
// TopViewsPerVisit and UserSessionStats, and the search-engine, keyword and
// TopQueries details. Table sections, row counts, style and column words
// go to webreport/TableSection.h, paths to webreport/PathCells.h, ads to
// webreport/AdTokens.h, VisitorTracking to webreport/VisitorTrackingTokens.h,
// users to report/UserTables.h, and the Roi and Query2D families to the
// renderers installed for them (report/TokenRenderers.h).
//
// Conventions of every answer: numbers with ',' between groups of three
// digits, percentages with up to two decimals ("0%" of a total 0), durations
// "HH:MM:SS" with hours not bounded to 24. A word without a value, a row,
// slot or entry past the end, a run without an analysis context: the empty
// text, never an error. Values that make no sense for a referrer or agent
// log answer "%%Remove%%" there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Writes the answer of token into buffer (room for size bytes; the answer is
// cut to size - 1 characters and always terminated). index is the row, slot
// or entry the script stands at; count the number of elements of parameters
// (and the second number of several families). The per-day averages also
// store the day count of the analysis in the run's totals.
void DispatchReportToken(ReportRun* run, const char* token, char* buffer, size_t size, int32_t index, int32_t count,
                         const char* parameters);

ZAN_NAMESPACE_END
