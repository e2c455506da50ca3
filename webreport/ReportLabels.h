// The time labels of a report: the start of a time slot, the span of a time
// slot, and the analysed range with the name of its interval scale. They
// follow the run's slot layout (analysis/TimeSlots.h) and its report
// vocabulary: the interval scale of the run's slot kind gives the label and
// range formats, the vocabulary the day and month names and the date order
// (a context without a vocabulary uses the built-in scales and the system's
// words). Times are shown as UTC calendar times, as the slots are counted.
//
// Each label is written into out: at most size - 1 characters and a
// terminating zero; each time in it is at most 50 characters.
//
// Web engine only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "webanalysis/AnalysisContext.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The start of a slot with the scale's slot label format: slot 0 starts at
// the analysis start, slot n at n x slot length + the start of slot 0.
// 1 with the label; 0 with the empty text when the slot is not below the
// run's slot count (or context is null).
int SlotStartLabel(const AnalysisContext* context, uint32_t slot, char* out, size_t size);

// The first and last second of a slot, "start - end", or only the start
// when both read the same: "%M:%S" for slots shorter than a minute,
// "%H:%M:%S" for slots shorter than a day, else "%m/%d" (an hour from 13:00
// gives "13:00:00 - 13:59:59", a day one date, seven days two dates). 1 with
// the label; 0 with the empty text when the slot is not below the slot count.
int SlotRangeLabel(const AnalysisContext* context, uint32_t slot, char* out, size_t size);

// "first - last (scale)": the analysis start and end in the scale's range
// format and the scale's name. Answers 1 (0 with the empty text for a null
// context).
int AnalysisRangeLabel(const AnalysisContext* context, char* out, size_t size);

ZAN_NAMESPACE_END
