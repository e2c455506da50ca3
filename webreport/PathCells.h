// The cells of the two path tables of a report, TopPaths (the paths visitors
// took from their entry page) and TopReversePaths (the paths that led to a
// page): one row per path, whose name is the main entry, and one sub-entry
// per step with its hits and visits. The report script writes a path section
// step by step; each cell is a token made of the section word and a column
// word (TopPathsSubEntry, TopReversePathsHits, ...).
//
// Every row and step is checked against the table before it is read: a row
// or a step that does not exist answers the empty text, whatever the
// template asks for. The answers only read the run's tables; a step's text
// may fetch page titles (pagetitles/PageTitles.h), which can set the run's stop
// flag for titles.
//
// Web engine only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The answer of a path cell into buffer (at most size - 1 characters and a
// terminating zero). tableNumber is TopPaths or TopReversePaths; column a
// column-word code (report/TokenKeywords.h):
//   BeginChapter    "%%BookMarkChapter%%"
//   EndChapter      "%%RemoveChapter%%" while the table got no row in the
//                   run, else "%%Keep%%"
//   EndSection      "%%Remove%%" when the table holds no path, else
//                   "%%Keep%%"
//   MainEntry       the row's name on step 0, else empty
//   SubEntry        the step's report text (PathText_Build: the titles and
//                   page names of its steps); status is the host's status
//                   callback handed to the title fetches (may be null)
//   Hits, Users     the step's hits and visits as "%d"
//   PercentOfTotal  the step's visits as a percentage of the row's visits
//   any other       empty
// A row or step that does not exist, a context without the table: empty.
void RenderPathCell(AnalysisContext* context, char* buffer, size_t size, uint16_t tableNumber, int32_t row,
                    int32_t step, int32_t column, void* status = nullptr);

// The renderers of the TopPaths and TopReversePaths words the token
// dispatcher hands over: the column word is the token word less "TopPaths" (less
// "TopReversePaths"), answered by RenderPathCell for row and step of the
// run's table. A run without an analysis context answers the empty text.
void PathsTokenRenderer(ReportRun* run, char* buffer, size_t size, const char* token, int32_t code, int32_t row,
                        int32_t step);
void ReversePathsTokenRenderer(ReportRun* run, char* buffer, size_t size, const char* token, int32_t code,
                               int32_t row, int32_t step);

ZAN_NAMESPACE_END
