// The VisitorTracking section of a report: how often the visitors of the
// run came back. Its words, tested in this order by their beginning (ASCII
// case ignored):
//   VisitorTrackingThreshold       "yes" when the VisitorTracking table
//                                  reached its size limit in the run, else
//                                  "no"; then the visit histogram is
//                                  recounted from the run's visitors
//   VisitorTrackingUsersPercent N  bin N (1 to 10) of the histogram as a
//                                  percentage of all visitors
//   VisitorTrackingUsers N         bin N (1 to 10) as "%d"
//   any other                      the VisitorTracking table section
//                                  (TableSection_Render)
// N is the decimal number after the prefix (read up to the first character
// that is not a digit); any other N answers the empty text.
//
// The histogram (webreport/VisitHistogram.h) is recounted only by the
// Threshold word, so a template asks for it before the Users words of a
// report; until then they show the counts of the report before.
//
// Web engine only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/ReportRun.h"
#include "analysis/SummaryTable.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The renderer of the VisitorTracking words the token dispatcher hands over:
// the answer of token into buffer (at most size - 1 characters and a
// terminating zero). A run without an analysis context answers the empty
// text.
void VisitorTrackingTokenRenderer(ReportRun* run, char* buffer, size_t size, const char* token,
                                  const char* sectionWord, SummaryTable* table, uint16_t tableNumber,
                                  uint16_t extra, int32_t index, const char* parameters);

ZAN_NAMESPACE_END
