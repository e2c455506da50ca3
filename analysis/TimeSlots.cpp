/*
 * Turns a run's time range into the number, kind and length of its counting slots, and writes the
 * texts that give the range and the creation time. ChooseTimeSlots reads the range and the
 * context's vocabulary, passes them with the engine's month mode to ChooseTimeSlotsFor, and stores
 * the three results in the context. A set month mode overrides the range, so it has to be in place
 * before the slots are chosen.
 */
#include "analysis/TimeSlots.h"

#include <algorithm>
#include <atomic>
#include <ctime>

#include "foundation/Engine.h"
#include "foundation/TimeFunctions.h"

#include "analysis/AnalysisContextBase.h"
#include "analysis/ReportRun.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The last day the day slots take: 31 days counted from d.
constexpr int64_t kLongestDaySpan = 2678399;

bool Usable(const IntervalScale* scale) { return scale && scale->slotCount > 0 && scale->slotLength > 0; }

// The cap also shortens what a scale covers: 48 slots of 1800 seconds become 32, which reach 57600
// seconds, 16 hours instead of 24.
uint16_t CappedCount(const IntervalScale& scale) {
    return std::min<uint16_t>(scale.slotCount, kMaxTimeSlots);
}

TimeSlotChoice ChoiceOf(const IntervalScale& scale, uint16_t kind, uint16_t count) {
    return TimeSlotChoice{count, kind, scale.slotLength};
}

}  // namespace

void SetRealtimeMonthMode(MonthMode mode) {
    // Relaxed order is enough because the mode stands alone: no other data is published through
    // it.
    TheEngine().State<RealtimeMonthModeSlot>().mode.store(mode, std::memory_order_relaxed);
}

size_t IntervalScaleCount(const ReportStrings* strings) {
    size_t own = strings ? strings->scales.size() : 0;
    return std::max(own, BuiltInIntervalScales().size());
}

const IntervalScale* IntervalScaleAt(const ReportStrings* strings, size_t i) {
    // The stored-day mark is no position, so it is mapped to the hourly scale before either list
    // is indexed.
    if (i == kStoredDaySlotKind) i = 0;
    if (strings && i < strings->scales.size()) return &strings->scales[i];
    const auto& builtIn = BuiltInIntervalScales();
    return i < builtIn.size() ? &builtIn[i] : nullptr;
}

TimeSlotChoice ChooseTimeSlotsFor(uint32_t start, uint32_t end, const ReportStrings* strings, MonthMode mode) {
    if (mode != MonthMode::kNone) {
        uint16_t kind = mode == MonthMode::kTwelve ? kKind12Months : kKind24Months;
        uint16_t count = mode == MonthMode::kTwelve ? 12 : 24;
        const IntervalScale* scale = IntervalScaleAt(strings, kind);
        // A vocabulary scale can exist and still have no slots or no length; the built-in one then
        // supplies the length. The count stays 12 or 24 whatever the scale says.
        if (!Usable(scale)) scale = &BuiltInIntervalScales()[kind];
        return ChoiceOf(*scale, kind, count);
    }
    // Signed 64-bit values keep the differences below from wrapping as uint32_t would.
    int64_t s = start;
    int64_t e = std::max<int64_t>(end, s);
    int64_t d = s - s % kDaySeconds;
    if (e - s < kDaySeconds + 1 || e - d > kLongestDaySpan) {
        size_t scales = IntervalScaleCount(strings);
        for (size_t i = 0; i < scales; ++i) {
            const IntervalScale* scale = IntervalScaleAt(strings, i);
            if (!Usable(scale)) continue;
            // The reach is compared with the distance from midnight, not from the start: 20:00 to
            // 06:00 lasts 10 hours but measures 30, so 24 hourly slots are passed over for 24 of
            // two hours.
            if (int64_t{CappedCount(*scale)} * scale->slotLength >= e - d)
                return ChoiceOf(*scale, static_cast<uint16_t>(i), CappedCount(*scale));
        }
        const IntervalScale* first = IntervalScaleAt(strings, 0);
        if (!Usable(first)) first = &BuiltInIntervalScales()[0];
        return ChoiceOf(*first, 0, CappedCount(*first));
    }
    // Rounds up to whole days: an end 259199 seconds after d gives 345598 / 86400 = 3. The test
    // above keeps the result between 2 and 31, within the slot limit.
    auto days = static_cast<uint16_t>((e - d + kDaySeconds - 1) / kDaySeconds);
    uint16_t kind = days <= 7 ? kKindUpTo7Days : days <= 14 ? kKindUpTo14Days : days <= 28 ? kKindUpTo28Days
                                                                                          : kKindUpTo31Days;
    return TimeSlotChoice{days, kind, kDaySeconds};
}

uint32_t FirstSlotStart(uint32_t rangeStart, uint32_t slotLength) {
    return slotLength == kDaySeconds ? rangeStart - rangeStart % kDaySeconds : rangeStart;
}

void ChooseTimeSlots(ReportRun* run) {
    AnalysisContextBase* context = run->analysis.shared();
    TimeSlotChoice choice =
        ChooseTimeSlotsFor(run->startTime, run->endTime, context->reportStrings.get(), RealtimeMonthMode());
    context->slotCount = choice.slotCount;
    context->slotKind = choice.slotKind;
    context->slotLength = choice.slotLength;
}

void FormatAnalysisRange(AnalysisContextBase* context) {
    DateTimeVocabulary words;
    // Stays null without report strings; otherwise it points at words, which must live until the
    // last format call.
    const DateTimeVocabulary* vocabulary = nullptr;
    if (context->reportStrings) {
        words = DateTimeVocabularyOf(*context->reportStrings);
        vocabulary = &words;
    }
    char first[100] = "";
    char last[100] = "";
    struct tm fields;
    if (GmTimeOf(&context->rangeStart, &fields)) FormatDateTime(first, sizeof first, "%D %T", &fields, vocabulary);
    if (GmTimeOf(&context->rangeEnd, &fields)) FormatDateTime(last, sizeof last, "%D %T", &fields, vocabulary);
    context->rangeText = std::string(first) + " - " + last;
    // Each half may hold 99 characters, so the joined text is cut again.
    if (context->rangeText.size() > 99) context->rangeText.resize(99);
}

void FormatReportCreationTimeAt(AnalysisContextBase* context, uint32_t now) {
    DateTimeVocabulary words;
    const DateTimeVocabulary* vocabulary = nullptr;
    std::string format = "%A %B %d, %Y - %T";
    if (context->reportStrings) {
        words = DateTimeVocabularyOf(*context->reportStrings);
        vocabulary = &words;
        format = context->reportStrings->intl[kIntlReportGeneratedOnTimeFmt];
    }
    char text[100] = "";
    struct tm fields;
    // If the conversion fails, fields is never read and the text stays empty.
    if (LocalTimeOf(&now, &fields)) FormatDateTime(text, sizeof text, format.c_str(), &fields, vocabulary);
    context->creationTimeText = text;
}

void FormatReportCreationTime(AnalysisContextBase* context) {
    FormatReportCreationTimeAt(context, static_cast<uint32_t>(std::time(nullptr)));
}

ZAN_NAMESPACE_END
