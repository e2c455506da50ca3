// The calendar-month slots of the realtime report ranges that cover a whole
// year (12 slots) or two (24 slots).
//
// When the realtime range of a report is a year shown by months, the range
// computation (resultsdb/RealtimeRange.h) sets the month mode of the process
// (analysis/TimeSlots.h) and the month table: the starts of the months of
// the range as local times (00:00:00 on the first), followed by the start
// of the month after the last one. Every slot computation of a run in a
// month mode asks this module for the slot of a time: the hit's time slot,
// the exit page of a closed visit and the merge of stored periods.
//
// One table per engine (foundation/Engine.h), describing the range of the
// last computation, used by the engine's one report run on the host's
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContextBase;

inline constexpr int kMonthTableEntries = 25;

// Builds the month table from firstMonthStart (any time; its local month is
// the first slot): months (12 or 24) local month starts and the start of
// the month after them. Other counts leave the table empty.
void SetMonthTable(uint32_t firstMonthStart, int months);
// Empties the table (no month slots).
void ClearMonthTable();
// The entries of the table (months + 1 of them) and their count; 0 when
// empty.
int MonthTableEntries(uint32_t* entries, int size);

// The month slot 0..11 of a time in the 12-month table: 0 before the first
// month, i from the start of month i up to the start of month i + 1, 11
// from the end of the table on. 0 with no table.
uint32_t MonthSlotOfTime(uint32_t time);
// The same over the 24-month table: 0..23.
uint32_t MonthSlotOfTime24(uint32_t time);

// The long month name of slot mod 12 (January first) from the context's
// report vocabulary, or the English default; empty for a slot beyond 23.
void GetMonthSlotName(uint32_t slot, const AnalysisContextBase* context, std::string* text);

ZAN_NAMESPACE_END
