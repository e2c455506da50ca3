/*
 * Writes the time labels of a report's slots and of its whole range. Each label function clears
 * the output, returns 0 without a context or for a slot past the count, then formats one or two
 * times in UTC through FormatTime. Once these checks pass the result is 1, even when there is no
 * room to write.
 */
#include "webreport/ReportLabels.h"

#include <cstdio>
#include <ctime>
#include <string_view>

#include "analysis/ReportStrings.h"
#include "analysis/TimeSlots.h"
#include "foundation/TimeFunctions.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The longest time text of a label.
constexpr size_t kTimeTextSize = 51;

// Returned by value, so a label can hold its first and last text side by side.
struct TimeText {
    char text[kTimeTextSize] = "";
};

// t as a UTC calendar time in the format, with the run's vocabulary.
TimeText FormatTime(const AnalysisContext* context, uint32_t t, const char* format) {
    TimeText out;
    struct tm copy;
    // A time that cannot be converted gives an empty text; the label still counts as answered.
    if (!GmTimeOf(&t, &copy)) return out;
    if (context->reportStrings) {
        DateTimeVocabulary words = DateTimeVocabularyOf(*context->reportStrings);
        FormatDateTime(out.text, sizeof out.text, format, &copy, &words);
    } else {
        FormatDateTime(out.text, sizeof out.text, format, &copy, nullptr);
    }
    return out;
}

const IntervalScale* ScaleOf(const AnalysisContext* context) {
    return IntervalScaleAt(context->reportStrings.get(), context->slotKind);
}

void Clear(char* out, size_t size) {
    if (out && size > 0) out[0] = '\0';
}

}  // namespace

int SlotStartLabel(const AnalysisContext* context, uint32_t slot, char* out, size_t size) {
    Clear(out, size);
    if (!context || slot >= context->slotCount) return 0;
    // Slot 0 is labelled with the start of the range, which may lie inside the slot. With slots of
    // 3600, a first slot at 7200 and a range from 9000, slot 0 shows 9000 and slot 1 shows 10800.
    uint32_t start = slot == 0 ? context->rangeStart : slot * context->slotLength + context->firstSlotStart;
    const IntervalScale* scale = ScaleOf(context);
    TimeText text = FormatTime(context, start, scale ? scale->labelFormat.c_str() : "%D %T");
    if (out && size > 0) std::snprintf(out, size, "%s", text.text);
    return 1;
}

int SlotRangeLabel(const AnalysisContext* context, uint32_t slot, char* out, size_t size) {
    Clear(out, size);
    if (!context || slot >= context->slotCount) return 0;
    uint32_t start = slot * context->slotLength + context->firstSlotStart;
    // The end is the slot's last second: 7200 plus 3600 gives 10799. A length of zero would
    // otherwise put the end before the start.
    uint32_t end = context->slotLength > 0 ? start + context->slotLength - 1 : start;
    const char* format = context->slotLength < 60 ? "%M:%S" : context->slotLength < kDaySeconds ? "%H:%M:%S" : "%m/%d";
    TimeText first = FormatTime(context, start, format);
    TimeText last = FormatTime(context, end, format);
    if (!out || size == 0) return 1;
    // Slots of one calendar day give the same month and day twice, which is then written once.
    if (std::string_view(first.text) == last.text)
        std::snprintf(out, size, "%s", first.text);
    else
        std::snprintf(out, size, "%s - %s", first.text, last.text);
    return 1;
}

int AnalysisRangeLabel(const AnalysisContext* context, char* out, size_t size) {
    Clear(out, size);
    if (!context) return 0;
    const IntervalScale* scale = ScaleOf(context);
    const char* format = scale ? scale->rangeFormat.c_str() : "%D %T";
    TimeText first = FormatTime(context, context->rangeStart, format);
    TimeText last = FormatTime(context, context->rangeEnd, format);
    // Without a scale the brackets stay, with nothing between them.
    if (out && size > 0)
        std::snprintf(out, size, "%s - %s (%s)", first.text, last.text, scale ? scale->name.c_str() : "");
    return 1;
}

ZAN_NAMESPACE_END
