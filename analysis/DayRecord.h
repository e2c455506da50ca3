// The per-day record of a run's tables (TemplateTables' day fields), kept
// the same way by both engines.
#pragma once

#include <cstdint>

#include "analysis/TemplateTables.h"

ZAN_NAMESPACE_BEGIN

// Moves the record to the day of `time`, whose day text is `text`. Nothing
// happens while the text names the current day, nor for a time before the
// current day's start. Otherwise the closing day's hits and visits may become
// the extremes (labels 1 to 4; a day without hits or visits is never the
// fewest), are added to the weekday or weekend sums by the day the current
// day started on (UTC), and `time` opens the new day.
void TemplateTables_AdvanceDay(TemplateTables* day, const char (&text)[kDayTextSize], uint32_t time);

ZAN_NAMESPACE_END
