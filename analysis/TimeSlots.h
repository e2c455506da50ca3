// The time slots of a run: every per-slot counter of a run (the 32 slots of
// a SlotCounter and the 32-slot arrays of TemplateTables) counts hits in
// slots whose number and length are chosen once per run from the analysed
// range, and the two texts of the run that say when (the analysed range and
// the time the report was made).
//
// The slots follow the interval scales of the report vocabulary (report.ini
// section "Interval"): a scale is a slot length and a slot count, and the
// slot kind of a run is the position of its scale, by which the report
// labels the slots. Ranges of more than one and at most 31 days get one slot
// per day and the kind 9, 10, 11 or 12 (up to 7, 14, 28 and 31 days); the
// 12-month and 24-month realtime ranges the kinds 17 and 18.
//
// A vocabulary without report.ini has no scales, and a user's report.ini may
// hold fewer than a kind names: the scale at a position the vocabulary lacks
// is taken from BuiltInIntervalScales() (the scales report.ini ships), so
// every kind names a real scale. No run has more than 32 slots: a scale of
// more slots is taken with 32, and must cover the range with them.
#pragma once

#include <atomic>
#include <cstdint>

#include "analysis/ReportStrings.h"
#include "foundation/CurrentEngine.h"
#include "foundation/Engine.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContextBase;
struct ReportRun;

inline constexpr uint16_t kMaxTimeSlots = 32;
inline constexpr uint32_t kDaySeconds = 86400;
// Kinds of the day slots and of the month modes.
inline constexpr uint16_t kKindUpTo7Days = 9;
inline constexpr uint16_t kKindUpTo14Days = 10;
inline constexpr uint16_t kKindUpTo28Days = 11;
inline constexpr uint16_t kKindUpTo31Days = 12;
inline constexpr uint16_t kKind12Months = 17;
inline constexpr uint16_t kKind24Months = 18;
// The kind of a context that holds one stored day (a period of the results
// database) counted in its 24 hours. It is a mark, not a position: no scale
// sits there, so a run whose range picks a scale is never taken for a stored
// day. Its slots are labelled as the hourly scale's (kind 0). The kind is
// never stored; contexts get it when a day is counted or read.
inline constexpr uint16_t kStoredDaySlotKind = 0xFFFF;

// The month modes of the realtime report ranges that cover one or two
// years: while one is set, a run's slots are calendar months. The engine's
// (foundation/Engine.h); the realtime range sets it and clears it.
enum class MonthMode { kNone, kTwelve, kTwentyFour };
// The engine's month mode, as the latest range computation left it. Atomic:
// a thread never sees half of another's update.
struct RealtimeMonthModeSlot {
    std::atomic<MonthMode> mode{MonthMode::kNone};
};
void SetRealtimeMonthMode(MonthMode mode);
// Inline: the time slot of every hit asks for it.
inline MonthMode RealtimeMonthMode() {
    return TheEngine().State<RealtimeMonthModeSlot>().mode.load(std::memory_order_relaxed);
}

// The slot of a time among slotCount slots of slotLength seconds from
// firstSlotStart, outside the month modes: ((time - firstSlotStart) mod
// (slotCount x slotLength)) / slotLength in unsigned 32-bit arithmetic, so
// that times after the range wrap around into the slots. slotLength is not 0.
inline uint32_t EvenSlotOfTime(uint32_t firstSlotStart, uint32_t slotCount, uint32_t slotLength, uint32_t time) {
    uint32_t span = slotCount * slotLength;
    uint32_t offset = time - firstSlotStart;
    return (span ? offset % span : offset) / slotLength;
}

// The interval scale at position i: the vocabulary's when it has one there,
// else the built-in scale; null past both lists (the stored-day mark reads
// as position 0). strings may be null.
const IntervalScale* IntervalScaleAt(const ReportStrings* strings, size_t i);
// The positions IntervalScaleAt answers for.
size_t IntervalScaleCount(const ReportStrings* strings);

struct TimeSlotChoice {
    uint16_t slotCount = 0;
    uint16_t slotKind = 0;
    uint32_t slotLength = 0;

    bool operator==(const TimeSlotChoice&) const = default;
};

// The slots of the range start..end (seconds since 1970), d being start
// rounded down to a whole day:
//   - in a month mode: 12 (24) slots of the length of scale 17 (18);
//   - a range of at most one day (end - start below 86401), or one ending
//     more than 31 days after d: the first scale, in order, whose slots
//     (at most 32) times its length reach end - d;
//   - any other range: one slot of 86400 seconds per day from d up to end,
//     kind 9 for up to 7 days, 10 for up to 14, 11 for up to 28, else 12;
//   - no scale reaches: scale 0 (kind 0), with at most 32 slots.
// A scale with no slots or a length of 0 is never chosen. An end before the
// start counts as the start.
TimeSlotChoice ChooseTimeSlotsFor(uint32_t start, uint32_t end, const ReportStrings* strings, MonthMode mode);

// The start of slot 0: the range start rounded down to a whole day when the
// slots are days, else the range start.
uint32_t FirstSlotStart(uint32_t rangeStart, uint32_t slotLength);

// Chooses the slots of the run's range with its context's vocabulary and
// the process's month mode, into the run's context.
void ChooseTimeSlots(ReportRun* run);

// The analysed range into the context's rangeText: "%s - %s" of the range's
// start and end, each "%D %T" as UTC in the vocabulary's date form.
void FormatAnalysisRange(AnalysisContextBase* context);
// The time of the report into creationTimeText: now as local time, formatted
// with the vocabulary's "ReportGeneratedOnTimeFmt" (at most 99 characters).
void FormatReportCreationTime(AnalysisContextBase* context);
// The same for a given time (the run's creation time).
void FormatReportCreationTimeAt(AnalysisContextBase* context, uint32_t now);

ZAN_NAMESPACE_END
