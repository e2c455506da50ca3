// The cells of a table section of the stream report. A template shows each
// stream table as a section whose tokens are the section's name followed by
// a cell name and an optional row index: TopDocumentsBeginSection,
// TopDocumentsTitle[3], TopViewPercentViewPercent[0]. The token families
// find the section and its table and hand the token here; this turns the
// cell into its value: the section and chapter markers, row names, titles
// and descriptions, the counters and media figures of a row, column sums and
// the table's debug figures.
//
// Row index n is the token's "[n]", the second index m its "[n,m]" (0 when
// absent). A token that begins with "TopBottom" counts its rows from the end
// of the table. "Nothing" below is the empty value with the marker flag
// raised, which drops the template line; a row that exists with a 0 figure
// shows "0".
//
// In an HTML report (the context's output kind) every text that comes from
// a log line or a fetched page (row names, titles, descriptions, search
// names, path steps) is HTML-escaped; markers, numbers and the markup of the
// path cell stay as they are.
//
// Host thread only: the last section a progress text was shown for is
// process-wide.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportRun;
struct SummaryTable;

// Writes the value of token (a cell of section, whose name the family has
// matched at the token's start) into value (at most size bytes with its
// zero) and may raise *markerFlag. table is the section's table (null for
// the sections without one), tableNumber its number in the table list,
// firstRow the first row taken into column totals. With a status callback
// (the host's, kind 0) a section other than the last one shown is announced
// with the host's text 5598.
void ExpandReportElement(ReportRun* run, AnalysisContext* context, char* value, uint32_t size, const char* token,
                         const char* section, SummaryTable* table, uint32_t tableNumber, uint32_t firstRow,
                         int* markerFlag, void* statusCallback);

// The path text of row n of a paths table: the names of its steps (the
// documents rows its step codes name), one per line ("\r\n" between them);
// empty when the row or its steps do not exist.
std::string StreamPathText(AnalysisContext* context, const SummaryTable* table, uint32_t n);

ZAN_NAMESPACE_END
