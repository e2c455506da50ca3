/*
 * Keeps a run's per-day figures. AdvanceDay is called with a record's day text and time; when the
 * day changes, it settles the closing day's hits and visits into the extremes and the weekday or
 * weekend sums, then opens the new day. CopyDayRecord hands the result out in the exported layout.
 * DayTextMemo spares formatting the same day text again: Recall is asked first, and after a miss
 * the caller formats the text and gives it to Keep.
 */
#include "analysis/DayRecord.h"

#include <cstring>
#include <ctime>

#include "zanthor/AnalyzeResult.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Copies the text up to its end and zeroes the rest of the field: the whole
// field is stored in the period file, so nothing after the text may be left
// from an earlier day or from the caller's buffer.
void CopyDayText(char (&to)[kDayTextSize], const char (&from)[kDayTextSize]) {
    // At most kDayTextSize - 1 bytes are taken, so a text without an end is cut and the last byte
    // is still zero.
    const size_t length = strnlen(from, kDayTextSize - 1);
    std::memcpy(to, from, length);
    std::memset(to + length, 0, kDayTextSize - length);
}

bool IsWeekend(uint32_t time) {
    std::time_t t = static_cast<std::time_t>(time);
    std::tm broken{};
    // A time that can't be broken down counts as a weekday.
    if (!gmtime_r(&t, &broken)) return false;
    return broken.tm_wday == 0 || broken.tm_wday == 6;
}

}  // namespace

void TemplateTables_AdvanceDay(TemplateTables* record, const char (&text)[kDayTextSize], uint32_t time) {
    TemplateTables& day = *record;
    if (std::strncmp(text, day.dayText, kDayTextSize) == 0) return;
    // A time of 0 is let through here; only a known earlier time is ignored.
    if (time != 0 && time < day.dayStart) return;

    // The comparison is strict, so on a tie the earlier day keeps the label: with a maximum of 5,
    // a later day of 5 hits changes nothing.
    if (day.dayHits > day.maxValue1) {
        day.maxValue1 = day.dayHits;
        CopyDayText(day.label1, day.dayText);
    }
    if (day.dayHits != 0 && day.dayHits < day.minValue1) {
        day.minValue1 = day.dayHits;
        CopyDayText(day.label2, day.dayText);
    }
    if (day.dayVisits > day.maxValue2) {
        day.maxValue2 = day.dayVisits;
        CopyDayText(day.label3, day.dayText);
    }
    if (day.dayVisits != 0 && day.dayVisits < day.minValue2) {
        day.minValue2 = day.dayVisits;
        CopyDayText(day.label4, day.dayText);
    }
    // Must come after the four extremes, which copy the closing day's text from this field.
    CopyDayText(day.dayText, text);

    // A dayStart of 0 means no day was open, so nothing is added to the sums and the hits and
    // visits counted so far carry over into the day now opened.
    if (day.dayStart != 0) {
        ++day.dayCount;
        if (IsWeekend(day.dayStart)) {
            ++day.weekendCount;
            day.weekendHits += day.dayHits;
            day.weekendVisits += day.dayVisits;
        } else {
            ++day.weekdayCount;
            day.weekdayHits += day.dayHits;
            day.weekdayVisits += day.dayVisits;
        }
        day.dayHits = 0;
        day.dayVisits = 0;
    }
    day.dayStart = time;
}

bool DayTextMemo::Recall(const char* wanted, const void* madeWith, uint32_t time, char (&out)[kDayTextSize]) const {
    // The format is compared in one pass (no measuring of the wanted text
    // first): every record of a run asks.
    if (day != time / 86400 || texts != madeWith || std::strcmp(format.c_str(), wanted) != 0) return false;
    std::memcpy(out, text, kDayTextSize);
    return true;
}

void DayTextMemo::Keep(const char* wanted, const void* madeWith, uint32_t time, bool (*isDateOnly)(const char*),
                       const char (&made)[kDayTextSize]) {
    // isDateOnly is asked only when the format changes; its answer is kept for the records that
    // follow.
    if (format != wanted) {
        format = wanted;
        dateOnly = isDateOnly(wanted);
    }
    texts = madeWith;
    // No time divided by 86400 gives -1, so a text that varies within the day is never recalled.
    // For a date-only format, 1709510400 gives day 19786, and so does every second up to the next
    // midnight.
    day = dateOnly ? time / 86400 : -1;
    std::memcpy(text, made, kDayTextSize);
}

void TemplateTables_CopyDayRecord(const TemplateTables& day, ZanDayRecord* out) {
    std::memset(out, 0, sizeof *out);
    out->DayCount = day.dayCount;
    out->WeekdayCount = day.weekdayCount;
    out->WeekendCount = day.weekendCount;
    out->WeekdayHits = day.weekdayHits;
    out->WeekdayVisits = day.weekdayVisits;
    out->WeekendHits = day.weekendHits;
    out->WeekendVisits = day.weekendVisits;
    auto copy = [](char* to, const char* from) {
        std::memcpy(to, from, ZAN_DAY_TEXT_SIZE);
        to[ZAN_DAY_TEXT_SIZE - 1] = '\0';
    };
    copy(out->MostHitsDay, day.label1);
    out->MostHits = day.maxValue1;
    copy(out->FewestHitsDay, day.label2);
    out->FewestHits = day.minValue1;
    copy(out->MostVisitsDay, day.label3);
    out->MostVisits = day.maxValue2;
    copy(out->FewestVisitsDay, day.label4);
    out->FewestVisits = day.minValue2;
}

ZAN_NAMESPACE_END
