// The table sections of a report: the cells of a top list (a section word
// such as TopBrowsers followed by a column word such as Hits, asked row by
// row), the row counts of the Num... words, the graph of a section, and the
// page-style, column-count and column-end words that shape the tables.
//
// The token dispatcher and the other renderers of webreport/ call these
// directly; the cell renderer is also installed as RenderTableSection's
// (report/TokenRenderers.h) for the user tables of report/ below.
//
// Cells: the row is index + extra; TopBottom... words count the rows from
// the end of the table. A row (or a sub-entry, or a server of a row) that
// does not exist answers the empty text and never reads past the table;
// a row that exists with a 0 answers "0" (or "0%"). Numbers carry ',' every
// three digits, percentages up to two decimals, durations "HH:MM:SS".
//
// The companies table names its rows "domain", character 30, and the
// intranet organisation when there is one. Its Title is the organisation of
// the company database; a domain not found is looked up again by its last
// two labels ("w3.research.example.com" by "example.com"). The first company
// title of the engine (with a company file open) first runs the company
// database's self-check, once.
//
// Web engine only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct SummaryTable;

// The cell renderer.
void TableSection_Render(ReportRun* run, char* buffer, size_t size, const char* token, const char* sectionWord,
                         SummaryTable* table, uint16_t tableNumber, uint16_t extra, int32_t index,
                         const char* parameters);

// The row-count renderer: the rows of the
// section a Num... word names; -1 for a word that is not one of them, and
// for the sub-entry count of a row that does not exist.
int32_t TableSection_RowCount(ReportRun* run, AnalysisContext* context, const char* token, int32_t index,
                              int32_t count);

// The graph of a table section: parameters is the graph description, "["
// first (report/GraphSpec.h). Draws the table's rows from extra on (counted
// from the end for the TopBottom sections) and answers the image name in
// buffer; 0 when a graph was drawn, 1 otherwise (no answer).
int RenderLinkToken(AnalysisContext* context, char* buffer, size_t size, int32_t code, SummaryTable* table,
                    uint16_t tableNumber, uint16_t extra, const char* token, const char* sectionWord,
                    const char* parameters);

// The page-style words (Style_...): the field of the run's style as text;
// Style_RepeatRow... words give the odd-row colour for an even index (index
// 0 is the first row), the even-row colour otherwise.
std::string StyleToken_Render(ReportRun* run, const char* token, int32_t index);
// ColumnCount_HP, _HPU, _HU, _PU: n less one for each of the named columns
// (H hits, P percent of total, U users) that the style's "Table Columns"
// leaves out; any other word n.
int32_t ColumnCountToken_Render(ReportRun* run, const char* token, int32_t n);
// EndColumn_Hits, _PercentOfTotal, _UserSessions: "%%RemoveColumn%%" when
// the style leaves that column out, else (and for any other word) empty.
std::string EndColumnToken_Render(ReportRun* run, const char* token);

ZAN_NAMESPACE_END
