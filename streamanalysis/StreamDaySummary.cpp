/*
 * Moves a run's day record along and answers the report tokens and average waits drawn from its
 * tables. CloseDaySummary formats a record's time as a day text and passes it to
 * TemplateTables_AdvanceDay; the context remembers the last day moved to and the engine keeps a
 * text memo, so repeated times cost little. A call with time 0 ends the run and clears both.
 * SummaryByDayToken reads its figures from the same tables block, so it gives final values only
 * after that last call.
 */
#include "streamanalysis/StreamDaySummary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/DayRecord.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportStrings.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "foundation/Engine.h"
#include "foundation/TimeFunctions.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char kDefaultActivityFormat[] = "%B %d, %Y";
constexpr const char kRemove[] = "%%Remove%%";

// True when the text of format (FormatDateTime) stays the same for a whole
// UTC day: it names no conversion finer than a day.
bool DateOnlyFormat(const char* format) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        // The end is tested first because strchr also finds the terminating zero. "%B %d, %Y"
        // passes, while "%d %H" fails at H and a lone % at the end fails too.
        if (*++p == '\0' || !std::strchr("aAbBdjmyYD%", *p)) return false;
    }
    return true;
}

// The format of the day texts: the report's, else the default (its end is
// a zero too).
std::string_view ActivityFormat(const AnalysisContext* context) {
    const ReportStrings* strings = context->reportStrings.get();
    // An empty entry counts as no format. The view borrows the context's string, so it must not
    // outlive reportStrings.
    if (strings && !strings->intl[kIntlReportActivityTimeFmt].empty())
        return strings->intl[kIntlReportActivityTimeFmt];
    return kDefaultActivityFormat;
}

// The day text of a time (GMT) in format, "" for time 0.
void DayText(const AnalysisContext* context, const char* format, uint32_t time, char (&text)[kDayTextSize]) {
    text[0] = '\0';
    if (time == 0) return;
    const ReportStrings* strings = context->reportStrings.get();
    DayTextMemo& memo = TheEngine().State<DayTextMemo>();
    // The memo is asked with the format, the vocabulary and the time, since the text depends on
    // all three.
    if (memo.Recall(format, strings, time, text)) return;
    std::time_t t = static_cast<std::time_t>(time);
    std::tm parts{};
    gmtime_r(&t, &parts);
    DateTimeVocabulary vocabulary;
    if (strings) vocabulary = DateTimeVocabularyOf(*strings);
    FormatDateTime(text, sizeof text, format, &parts, strings ? &vocabulary : nullptr);
    memo.Keep(format, strings, time, DateOnlyFormat, text);
}

void Put(char* value, size_t size, const char* text) {
    // A size of 0 writes nothing, and a text that is too long is cut but still terminated. Passing
    // it through "%s" keeps percent signs in names and labels from being read as conversions.
    if (size) std::snprintf(value, size, "%s", text);
}

void PutCount(char* value, size_t size, unsigned long n) {
    if (size) std::snprintf(value, size, "%lu", n);
}

// Weekends in a count of weekend days: 0 or 1 as it is, else (d + 1) / 2.
uint32_t Weekends(uint32_t days) { return days <= 1 ? days : (days + 1) / 2; }

// The row of TopWeekdays with the most (or fewest) hits, the first of
// equal ones.
const NameTableItem* ActiveWeekday(const AnalysisContext* context, bool most) {
    const SummaryTable* table = context->templateTables.tables
                                    ? &context->templateTables.tables[StreamTable::TopWeekdays]
                                    : nullptr;
    if (!table) return nullptr;
    const NameTableItem* chosen = nullptr;
    // Bounded by the smaller of the row count and the item list, so neither is overrun.
    for (size_t i = 0; i < std::min<size_t>(table->count, table->items.size()); ++i) {
        const NameTableItem* row = table->items[i];
        // The strict comparisons keep the earlier row on a tie.
        if (!chosen || (most ? row->hits > chosen->hits : row->hits < chosen->hits)) chosen = row;
    }
    return chosen;
}

// Divides the total wait by the total hits, so busy hours weigh more: 10 hits waiting 20 and 30
// hits waiting 180 give 200 / 40 = 5, not the mean of 2 and 6. Hours without a row are skipped,
// and no hits at all give 0.
double AverageWait(const SummaryTable* table, const std::vector<uint16_t>& hours) {
    if (!table) return 0;
    double hits = 0, wait = 0;
    char name[32];
    for (uint16_t hour : hours) {
        // Builds the row name to look up, such as "09:00-09:59" for hour 9; it must match the
        // table's names.
        std::snprintf(name, sizeof name, "%02d:00-%02d:59", hour, hour);
        uint32_t position = 0;
        if (!SummaryTable_Search(name, table, 0, &position)) continue;
        const std::vector<int32_t>* index = SummaryTable_SortedIndex(table);
        if (!index || position >= index->size()) continue;
        // The search answers a place in the sorted order, which the index turns into a row number.
        const NameTableItem* row = SummaryTable_Row(table, (*index)[position]);
        if (!row) continue;
        hits += row->hits;
        wait += NameTableItem_Figures(row).bufferTime;
    }
    return hits != 0 ? wait / hits : 0;
}

}  // namespace

void CloseDaySummary(AnalysisContext* context, uint32_t time) {
    if (!context) return;
    AnalysisContext::DayAdvanced& last = context->dayAdvanced;
    const std::string_view format = ActivityFormat(context);
    TemplateTables& record = context->templateTables;
    // A date-only format gives every time of a UTC day the same text: a
    // record of the day last moved to, with the same format and texts,
    // would find that text in the record and leave it as it is.
    if (time != 0 && time / 86400 == last.day && last.texts == context->reportStrings.get() &&
        format == last.format && std::memcmp(record.dayText, last.text, kDayTextSize) == 0)
        return;
    // Zeroed in full, because the comparison below covers all kDayTextSize bytes and not just
    // those before the terminator.
    char text[kDayTextSize] = {};
    DayText(context, format.data(), time, text);
    TemplateTables_AdvanceDay(&record, text, time);
    // Forgotten first, so that each early return below leaves no day to skip by.
    last.day = -1;
    if (time == 0) {
        // The end of a run: the next may bring other report texts.
        TheEngine().State<DayTextMemo>() = {};
        return;
    }
    // The day is remembered only if the record now holds exactly this text and the format has
    // nothing finer than a day. With an hour in it, two records of one day would need different
    // texts.
    if (std::memcmp(text, record.dayText, kDayTextSize) != 0 || !DateOnlyFormat(format.data())) return;
    // Whole UTC days since 1970: 1709856000 and 1709942399 both give 19790.
    last.day = time / 86400;
    last.texts = context->reportStrings.get();
    last.format = format;
    // A copy of what the record holds, so a later change to the record's text makes the shortcut
    // fail and the day is advanced again.
    std::memcpy(last.text, record.dayText, kDayTextSize);
}

// Answers 0 for a token that is not in the list, leaving value alone, and 1 once a value is
// written.
int SummaryByDayToken(AnalysisContext* context, int reportKind, const char* token, char* value, size_t size,
                      int* markerFlag) {
    if (!context || !token || !value) return 0;
    // A name's position here is its case number in the switch below, so the two must change
    // together.
    static const char* const kTokens[] = {
        "SummaryByDayAvgUsersOnWeekdays",     "SummaryByDayAvgStreamsOnWeekdays",
        "SummaryByDayAvgUsersOnWeekends",     "SummaryByDayAvgStreamsOnWeekends",
        "SummaryByDayMostActiveDayOfWeek",    "SummaryByDayLeastActiveDayOfWeek",
        "SummaryByDayMostActiveDayEver",      "SummaryByDayMostActiveDayEverStreams",
        "SummaryByDayLeastActiveDayEver",     "SummaryByDayLeastActiveDayEverStreams",
    };
    int which = -1;
    for (int i = 0; i < 10; ++i)
        if (qv::text::EqualsNoCase(token, kTokens[i])) which = i;
    if (which < 0) return 0;
    // These two log kinds get the removal marker instead of a figure; the flag set to 1 tells the
    // caller that the value is a marker and not text to print.
    if (reportKind == kReferrerLogReport || reportKind == kAgentLogReport) {
        Put(value, size, kRemove);
        if (markerFlag) *markerFlag = 1;
        return 1;
    }
    const TemplateTables& day = context->templateTables;
    switch (which) {
        // Whole-number division drops the fraction: 7 visits on 2 weekdays print 3. No weekdays
        // print 0.
        case 0: PutCount(value, size, day.weekdayCount ? day.weekdayVisits / day.weekdayCount : 0); break;
        case 1: PutCount(value, size, day.weekdayCount ? day.weekdayHits / day.weekdayCount : 0); break;
        case 2: {
            // Averages are per weekend, not per weekend day: 5 days make (5 + 1) / 2 = 3 weekends,
            // so 90 visits print 30.
            uint32_t w = Weekends(day.weekendCount);
            PutCount(value, size, w ? day.weekendVisits / w : 0);
            break;
        }
        case 3: {
            uint32_t w = Weekends(day.weekendCount);
            PutCount(value, size, w ? day.weekendHits / w : 0);
            break;
        }
        case 4:
        case 5: {
            const NameTableItem* row = ActiveWeekday(context, which == 4);
            Put(value, size, row && row->name ? row->name : "");
            break;
        }
        case 6: Put(value, size, day.label1); break;
        case 7: PutCount(value, size, day.maxValue1); break;
        case 8: Put(value, size, day.label2); break;
        case 9:
            // All bits set stands for no least value, and would otherwise print as 4294967295.
            if (day.minValue1 == 0xFFFFFFFFu)
                Put(value, size, "n/a");
            else
                PutCount(value, size, day.minValue1);
            break;
    }
    return 1;
}

double AverageWorkHoursWait(const AnalysisContext* context, const SummaryTable* table) {
    // The list of hours belongs to the report strings, so a context without them answers 0.
    if (!context || !context->reportStrings) return 0;
    return AverageWait(table, context->reportStrings->workHours);
}

double AverageAfterHoursWait(const AnalysisContext* context, const SummaryTable* table) {
    if (!context || !context->reportStrings) return 0;
    return AverageWait(table, context->reportStrings->afterHours);
}

ZAN_NAMESPACE_END
