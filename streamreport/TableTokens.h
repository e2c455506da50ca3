// The table family of the stream report's tokens: it finds the table of a
// section by the beginning of the token and hands the token to the element
// processor (streamreport/ReportElement.h) with the section's name and table, and
// answers itself the tokens that are not the cells of one table: the byte
// and wait summaries by hour, the bandwidth timeline, the sort and
// end-of-chapter tokens of the stream tables, the joined columns of the user
// tables (report/Joinwell.h) and the advertisement figures.
//
// User tables: TopUsers (client addresses, the profile's JoinwellIP join)
// and TopAuthUsers (user names, JoinwellAuthUser). With a join on, each
// Desc token looks its row's name up and keeps the joined text for the
// JoinwellData token that follows; with the join's show-only setting each
// Desc token walks on to the next row that has joined text, and the Hits,
// AsPercent and Users tokens after it show that same row. The joined text is
// the look-up's own markup (each value escaped, "<BR>" between them) and
// goes into the report as it is.
//
// Names are matched without regard to case, in a fixed order, exact or by
// their beginning, as templates rely on. Host thread only; the row counters,
// remembered rows and joined texts of the two joins are process-wide and
// live for one report (ClearTableTokenState).
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportRun;

// Answers 1 when token is one of this family's (the value may be empty),
// else 0 with the empty value. Writes nothing without a context.
int GetTableTokenValue(ReportRun* run, AnalysisContext* context, const char* token, char* value, uint32_t size,
                       int* markerFlag, void* statusCallback);

// Sets the joins' row counters and remembered rows to 0 and empties their
// joined texts: done before each report is written.
void ClearTableTokenState();

ZAN_NAMESPACE_END
