// The general family of the stream report's tokens: the tokens that are not
// the cells of one top table. Paths, the report header's figures, the
// statistics sections, and the weekday, hour, packet, byte and server
// summaries of the streaming-media analysis.
//
// Token names are matched without regard to case, each test exact or by
// the name's beginning, in a fixed order in which the first test that holds
// decides; the names, their tests and their order are what templates rely
// on. A value is written into the caller's buffer, always cut to its size
// and terminated; a raised marker flag makes the value a control marker of
// streamreport/TemplateTokens.h (or the empty value that drops the template line).
// Host thread only.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportRun;

// Answers 1 when token is one of this family's (the value may be empty),
// else 0 with the empty value. Writes nothing without a context. The only
// state it changes: the day count of the totals (the per-day averages) and
// the order of the rows of tables 56, 62 and 63 (the sort tokens).
int GetGeneralTokenValue(ReportRun* run, AnalysisContext* context, const char* token, char* value, uint32_t size,
                         int* markerFlag, void* statusCallback);

ZAN_NAMESPACE_END
