// The style and layout family of the stream report's tokens, the last
// family the report asks: the sections of the agent-log and advertisement
// tables (handed to the element processor, streamreport/ReportElement.h), the
// report's processing time and debug totals, the page style's values
// (colours, fonts, pictures, frame width, number alignment), the markers
// that let a template drop description columns, lines and columns, the
// column counts that keep table headers in step with the dropped columns,
// the report header and the table of contents' data.
//
// The page style is the section of "style.ini" that the run's style names
// (report/ReportStyle.h: the defaults when there is none), read once per
// report. A token that names the next file's section ("TopOfFile_" and the
// section) leaves that name in the context for the report writer.
//
// Names are matched without regard to case, by their beginning unless said
// otherwise, in a fixed order that templates rely on. Host thread only.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/ReportStyle.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportRun;

// Answers 1 when token is one of this family's (the value may be empty),
// else 0 with the empty value: as the last family, its empty value is what
// an unknown token becomes. Writes nothing without a context.
int GetStyleTokenValue(ReportRun* run, AnalysisContext* context, const char* token, char* value, uint32_t size,
                       int* markerFlag, void* statusCallback);

// The page style of the run's report: its style's section of style.ini,
// read at the first question of a report and kept for it.
const ReportStyle& StreamReportStyle(const ReportRun* run, const AnalysisContext* context);

// The time a report took, "%02ld:%02ld:%02ld" (hours, minutes, seconds) of
// the seconds from created to now; a now before created gives 00:00:00.
std::string ReportProcessTimeText(uint32_t created, uint32_t now);

ZAN_NAMESPACE_END
