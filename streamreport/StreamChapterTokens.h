// The chapters of the per-stream sections of the server tables: the rows of
// TopServerStreamHits (table 62) and TopStreamReturnCode (table 63) carry a
// list of sub-entries, the streams of a server with their counts, and a
// template shows each row as a chapter with one line per sub-entry:
//
//   MainEntry[n,m]   the row's name on its first line (m = 0), else empty
//   SubEntry[n,m]    the name of sub-entry m of row n
//   Hits, Users, HitPercent, AsPercent [n,m]
//                    its figures; the stream lists count hits only, so a
//                    sub-entry's users are 0
//   BeginChapter, EndChapter
//                    the chapter's markers: a chapter in which no named
//                    sub-entry was written is removed at its end, even when
//                    the table has rows
//
// Any other cell goes to the element processor (streamreport/ReportElement.h).
// Host thread only: whether the current chapter wrote a sub-entry is
// process-wide.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportRun;

// Writes the value of a chapter token of section (table tableNumber of the
// context) into value (at most size bytes) and may raise *markerFlag.
// Answers 1.
int ExpandStreamChapterToken(ReportRun* run, AnalysisContext* context, const char* token, char* value, uint32_t size,
                             int* markerFlag, void* statusCallback, uint32_t tableNumber, const char* sectionName);

// The per-stream chapter token of whichever section it begins with (any
// case): "TopServerStreamHits" reads table 62, "TopStreamReturnCode" table
// 63, through ExpandStreamChapterToken. The chapters report no progress:
// statusCallback is not handed on. A token of neither section gets the
// empty value. Callers answer their "...Sort" tokens first, and then only
// the value and the flag count: the answer is 1 for a chapter token, 0 for
// any other.
int SectionTableNumber(ReportRun* run, AnalysisContext* context, const char* token, char* value, uint32_t size,
                       int* markerFlag, void* statusCallback);

ZAN_NAMESPACE_END
