/*
 * Turns one report word into text: the word is parsed into keyword codes, and the code picks a
 * branch that works out the answer or hands the buffer to another renderer. Layout markers are
 * tried first because they need no analysis, then the report texts and totals, then the table
 * sections and whole families. The branches share one TokenCall, whose Answer starts out empty, so
 * a branch that returns without writing gives the empty text. Most detail functions answer the
 * words special to their table and pass the rest to the general cell renderer through
 * TableSection.
 */
#include "webreport/TokenDispatch.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "webanalysis/AnalysisContext.h"
#include "analysis/MonthSlots.h"
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/RunTexts.h"
#include "webanalysis/SummaryTableValues.h"
#include "analysis/TableAccessors.h"
#include "webanalysis/TableAccumulators.h"
#include "analysis/TimeSlots.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/StringHelpers.h"
#include "foundation/TimeFunctions.h"
#include "foundation/ValueFormat.h"
#include "webreport/ReportLabels.h"
#include "report/ReportStyle.h"
#include "report/ReportTokenList.h"
#include "report/TokenKeywords.h"
#include "report/TokenRenderers.h"
#include "report/UserTables.h"
#include "webreport/VisitHistogram.h"
#include "webreport/AdTokens.h"
#include "webreport/CommerceTokens.h"
#include "webreport/PathCells.h"
#include "webreport/TableSection.h"
#include "webreport/VisitorTrackingTokens.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Also stands in for many visitor and technical totals when the log format is one that
// TokenCall::referrerOrAgentLog names.
constexpr const char* kRemove = "%%Remove%%";
constexpr const char* kBookMarkColumn = "%%BookMarkColumn%%";
constexpr const char* kRemoveColumn = "%%RemoveColumn%%";
// Passed to the table sums as their row limit, so that the starting row alone decides what is
// added.
constexpr uint32_t kAllRows = UINT32_MAX;
// The length of the per-slot arrays in the totals. It must agree with the 32 in SlotSum, which
// trusts its slot count and does no check of its own.
constexpr uint16_t kSlotArraySize = 32;
// The TopBandwidth table is report table 37: stored results with no more
// tables than that have none.
constexpr uint32_t kBandwidthTables = 37;
// Room for a row or entry name read for an answer.
constexpr size_t kNameSize = 1024;
// The UserSessionStats row of the visit seconds.
constexpr uint32_t kSessionSecondsRow = 3;

// The answer of one call, written into the caller's buffer: always cut to
// its room and terminated.
class Answer {
public:
    // Writes the empty text at once, so an early return anywhere later still leaves a terminated
    // answer.
    Answer(char* buffer, size_t size) : buffer_(buffer), size_(size) { Put(""); }

    void Put(std::string_view text) {
        // Without a buffer or without room there is no place even for the terminator, so the text
        // is dropped.
        if (!buffer_ || size_ == 0) return;
        // One byte is kept for the terminator: "3,000" in a buffer of 4 becomes "3,0".
        size_t n = std::min(text.size(), size_ - 1);
        // memmove allows the text to overlap the answer buffer, which memcpy would not.
        std::memmove(buffer_, text.data(), n);
        buffer_[n] = '\0';
    }
    // Takes a double because byte counts come as doubles; callers with 64-bit counts convert them
    // first.
    void Thousands(double value) {
        char text[64];
        FormatThousands(text, sizeof text, value);
        Put(text);
    }
    void Percent(uint64_t part, uint64_t total) {
        char text[32];
        FormatPercent64(text, sizeof text, part, total);
        Put(text);
    }
    // "0" for a zero part, else the percentage.
    void PercentOrZero(uint64_t part, uint64_t total) {
        // A plain "0" without a percent sign, unlike the Percent words, which leave the zero to
        // the formatter.
        if (part == 0)
            Put("0");
        else
            Percent(part, total);
    }
    // Hours are not wrapped into days: 90,061 seconds give "25:01:01".
    void Duration(uint64_t seconds) {
        char text[48];
        std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64, seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
        Put(text);
    }
    // Plain digits with a minus sign where needed and no thousands separators, so a row count of
    // -1 comes out as "-1".
    void Number(int64_t value) { Put(std::to_string(value)); }

    char* buffer() const { return buffer_; }
    size_t size() const { return size_; }

private:
    char* buffer_;
    size_t size_;
};

// One token call, with what every family reads.
struct TokenCall {
    // Built once in DispatchReportToken and passed on unchanged. The run is not null by then.
    ReportRun* run;
    AnalysisContext* context;  // null when the run has none
    const char* token;
    // A row, a time slot or, for the ColumnCount_ words, the number of columns: the meaning
    // depends on the word.
    int32_t index;
    // The second number of a call. It may be a sub-entry, a statistics row, the first row of a
    // bottom total, or, when nonzero, a sign to take the rest of a table from the index on.
    int32_t count;
    // May be null; RowFromParameters checks for that before searching it.
    const char* parameters;
    // A reference to the dispatcher's local Answer, so a TokenCall must not outlive that call.
    Answer& answer;

    // This and the methods below read the context without a check. They may be used only once the
    // dispatcher has found it present.
    const TemplateTables& totals() const { return context->templateTables; }
    // A run may have more slots than the totals' arrays; the cut to 32 keeps the loops and index
    // checks inside them.
    uint16_t slots() const { return std::min(context->slotCount, kSlotArraySize); }
    // For these two formats many totals answer the remove marker instead of a number.
    bool referrerOrAgentLog() const { return context->runLogFormat == 7 || context->runLogFormat == 8; }
    // Null when the run has no tables or fewer than this number asks for. Callers pass the null on
    // to the table functions rather than testing it themselves.
    SummaryTable* table(uint32_t number) const {
        const TemplateTables& t = context->templateTables;
        return t.tables && number < t.tableCount ? &t.tables[number] : nullptr;
    }
};

// The sum is 64 bits wide because 32 slots of 32-bit counts can exceed 32 bits. The array's length
// is part of the parameter type, so a shorter array does not compile.
uint64_t SlotSum(const uint32_t (&values)[32], uint16_t slots) {
    uint64_t sum = 0;
    for (uint16_t s = 0; s < slots; ++s) sum += values[s];
    return sum;
}

// Hits less failed hits over the run's slots: 100 with 8 failed give 92. If the failed count is
// the larger, the answer is 0, since the unsigned difference would wrap to a huge number.
uint64_t SuccessfulHits(const TokenCall& call) {
    uint64_t hits = SlotSum(call.totals().hitsBySlot, call.slots());
    uint64_t failed = SlotSum(call.totals().failedHitsBySlot, call.slots());
    return hits > failed ? hits - failed : 0;
}

uint32_t RowsOf(const SummaryTable* table) { return SummaryTable_RowCount(table); }

// The row of the enclosing section and the second number: the number after
// the parameter text's last ':' and the index when there is one, else the
// index and the count.
struct RowAndEntry {
    // Kept at 64 bits so that a large or negative number from the parameter text reaches the range
    // checks unchanged.
    int64_t row;
    int64_t entry;
};
RowAndEntry RowFromParameters(const TokenCall& call) {
    const char* colon = call.parameters ? std::strrchr(call.parameters, ':') : nullptr;
    // No colon means the call itself names both numbers: the index is the row and the count the
    // entry.
    if (!colon) return {call.index, call.count};
    // "TopCountries:3" asked at index 2 gives row 3, entry 2, and the count plays no part. Text
    // after the colon that is not a number reads as row 0.
    return {std::strtoll(colon + 1, nullptr, 10), call.index};
}

// The label of a time slot: the month name in the calendar-month modes,
// else the slot's time range; empty past the slot count.
std::string SlotLabel(const AnalysisContext* context, int64_t slot) {
    std::string label;
    // The bound is the run's full slot count, not the count cut to 32, as no per-slot array is
    // read here.
    if (slot < 0 || slot >= context->slotCount) return label;
    // The month mode is asked of the process-wide setting, not of this run's context.
    if (RealtimeMonthMode() != MonthMode::kNone) {
        GetMonthSlotName(static_cast<uint32_t>(slot), context, &label);
        return label;
    }
    // Starts empty, so a slot for which no text is written gives an empty label.
    char text[kNameSize] = "";
    SlotRangeLabel(context, static_cast<uint32_t>(slot), text, sizeof text);
    return text;
}

// Builds the name under which an hour is looked up in the TopHours table: 9 gives "09:00-09:59".
// The lookup goes by this text, so the format must match the row names exactly.
std::string HourRowName(uint16_t hour) {
    char name[32];
    std::snprintf(name, sizeof name, "%02u:00-%02u:59", static_cast<unsigned>(hour), static_cast<unsigned>(hour));
    return name;
}

// The common way into the general cell renderer, which writes straight into the answer's buffer.
// The table may be null, and extra stays 0 except for the bottom totals, where it carries the
// first row.
void TableSection(const TokenCall& call, const char* sectionWord, uint32_t tableNumber, uint16_t extra = 0) {
    TableSection_Render(call.run, call.answer.buffer(), call.answer.size(), call.token, sectionWord,
                       call.table(tableNumber), static_cast<uint16_t>(tableNumber), extra, call.index,
                       call.parameters);
}

// --- Detail families ------------------------------------------------------

void BandwidthDetail(const TokenCall& call) {
    // Applies to the whole family, including the words below that read the slot totals and not the
    // table.
    if (call.totals().tableCount <= kBandwidthTables) return;
    // A started kilobyte counts whole: 1 byte and 1,024 bytes both give 1, 1,025 give 2, and 0
    // stays 0, because 1023 / 1024 is cut down.
    auto kilobytes = [](double bytes) { return static_cast<double>(static_cast<uint64_t>((bytes + 1023) / 1024)); };
    switch (DetailWordCode(DetailFamily::kTopBandwidth, call.token)) {
        case kTokTopBandwidthBandwidth:
            // A slot outside the run leaves the answer empty, while a slot with no bytes answers
            // "0".
            if (call.index >= 0 && call.index < call.slots())
                call.answer.Thousands(kilobytes(call.totals().bytesBySlot[call.index]));
            return;
        case kTokTopBandwidthTotalNonCachedBytes: {
            double sum = 0;
            // Rounds before adding, as the single cells do: two slots of 1 byte make 2 kilobytes,
            // not 1.
            for (double bytes : call.totals().bytesBySlot) sum += kilobytes(bytes);
            call.answer.Thousands(sum);
            return;
        }
        case kTokTopBandwidthInterval: call.answer.Put(SlotLabel(call.context, call.index)); return;
        // Words without a special meaning for this table are ordinary columns.
        default: TableSection(call, "TopBandwidth", TopBandwidth);
    }
}

// Answers the work-hour and after-hour sums of the TopHours table. Which hours belong to which
// group comes from the run's report strings, not from this code.
void HoursDetail(const TokenCall& call) {
    const SummaryTable* hours = call.table(TopHours);
    // Adds the users of the listed hours by row name, so the order of the rows in the table does
    // not matter.
    auto usersOf = [&](const std::vector<uint16_t>& list) {
        uint64_t sum = 0;
        for (uint16_t hour : list) sum += SummaryTable_UsersByName(hours, HourRowName(hour).c_str());
        return sum;
    };
    const ReportStrings* strings = call.context->reportStrings.get();
    // An empty list for runs without report strings. It is static so that the references below
    // have a lasting object to refer to.
    static constexpr std::vector<uint16_t> kNone;
    const std::vector<uint16_t>& work = strings ? strings->workHours : kNone;
    const std::vector<uint16_t>& after = strings ? strings->afterHours : kNone;
    // The whole for both percentages is the hits of the entire table, whether or not an hour
    // belongs to either list: 300 work-hour hits of 400 give 75%.
    uint64_t allHits = SummaryTable_SumHits(hours, kAllRows, 0);
    switch (DetailWordCode(DetailFamily::kTopHours, call.token)) {
        case kTokTopHoursWorkHoursHits: call.answer.Thousands(SumWorkHoursHits(call.context, hours)); return;
        case kTokTopHoursAfterHoursHits: call.answer.Thousands(SumAfterHoursHits(call.context, hours)); return;
        case kTokTopHoursWorkHoursUsers: call.answer.Thousands(static_cast<double>(usersOf(work))); return;
        case kTokTopHoursAfterHoursUsers: call.answer.Thousands(static_cast<double>(usersOf(after))); return;
        case kTokTopHoursWorkHoursAsPercent:
            call.answer.PercentOrZero(SumWorkHoursHits(call.context, hours), allHits);
            return;
        case kTokTopHoursAfterHoursAsPercent:
            call.answer.PercentOrZero(SumAfterHoursHits(call.context, hours), allHits);
            return;
        default: TableSection(call, "TopHours", TopHours);
    }
}

// Sums Monday to Friday or the weekend from the TopWeekdays table. Words that are neither go to
// the general renderer before anything is added up.
void WeekdaysDetail(const TokenCall& call) {
    const SummaryTable* weekdays = call.table(TopWeekdays);
    int32_t code = DetailWordCode(DetailFamily::kTopWeekdays, call.token);
    bool weekday = code == kTokTopWeekdaysWeekdayHits || code == kTokTopWeekdaysWeekdayUsers ||
                   code == kTokTopWeekdaysWeekdayAsPercent;
    bool weekend = code == kTokTopWeekdaysWeekendHits || code == kTokTopWeekdaysWeekendUsers ||
                   code == kTokTopWeekdaysWeekendAsPercent;
    if (!weekday && !weekend) {
        TableSection(call, "TopWeekdays", TopWeekdays);
        return;
    }
    const ReportStrings* strings = call.context->reportStrings.get();
    uint64_t hits = 0, users = 0;
    auto add = [&](size_t day) {
        // Without report strings there are no day names to look up; both sums stay 0 and the
        // answer is "0".
        if (!strings) return;
        // Rows are found by the short day name in the run's strings, so those must be the same
        // texts that name the rows.
        hits += SummaryTable_HitsByName(weekdays, strings->shortWeekdays[day].c_str());
        users += SummaryTable_UsersByName(weekdays, strings->shortWeekdays[day].c_str());
    };
    // Day 0 is Sunday, so days 1 to 5 are the working week and the two ends of the list, 0 and 6,
    // the weekend.
    if (weekday)
        for (size_t day = 1; day <= 5; ++day) add(day);
    else {
        add(0);
        add(6);
    }
    if (code == kTokTopWeekdaysWeekdayHits || code == kTokTopWeekdaysWeekendHits)
        call.answer.Thousands(static_cast<double>(hits));
    else if (code == kTokTopWeekdaysWeekdayUsers || code == kTokTopWeekdaysWeekendUsers)
        call.answer.Thousands(static_cast<double>(users));
    else
        call.answer.PercentOrZero(hits, SummaryTable_SumHits(weekdays, kAllRows, 0));
}

// A nonzero count changes the meaning of the index from one row to all rows from there on. The
// report uses this for a closing line such as "> 19".
void VisitsByDurationDetail(const TokenCall& call) {
    const SummaryTable* table = call.table(TopVisitsByDuration);
    int32_t code = DetailWordCode(DetailFamily::kTopVisitsByDuration, call.token);
    // A negative code means the word is not special to this family. In the closing line it gets
    // the "> index" label; otherwise it is an ordinary column.
    if (code < 0) {
        if (call.count != 0) {
            call.answer.Put("> " + std::to_string(call.index));
            return;
        }
        TableSection(call, "TopVisitsByDuration", TopVisitsByDuration);
        return;
    }
    // Two measures share one path: hits for these two codes, users for the rest of the family.
    bool hits = code == kTokTopVisitsByDurationHits || code == kTokTopVisitsByDurationHitsAsPercent;
    uint64_t value = 0;
    if (call.count != 0) {
        // A negative index starts the sum at the first row; unconverted it would become a huge row
        // number.
        uint32_t from = call.index < 0 ? 0 : static_cast<uint32_t>(call.index);
        value = hits ? SummaryTable_SumHits(table, kAllRows, from) : SummaryTable_SumUsers(table, kAllRows, from);
    } else {
        // The sign is tested before the conversion to unsigned. A row that does not exist stays
        // empty instead of showing 0.
        if (call.index < 0 || static_cast<uint32_t>(call.index) >= RowsOf(table)) return;
        uint32_t row = static_cast<uint32_t>(call.index);
        value = hits ? SummaryTable_Hits(table, false, row) : SummaryTable_Users(table, false, row);
    }
    if (code == kTokTopVisitsByDurationHits || code == kTokTopVisitsByDurationUsers) {
        call.answer.Thousands(static_cast<double>(value));
        return;
    }
    // The whole is taken in the same measure as the value. With users 50, 30, 15 and 5, the rows
    // from index 2 on have 20 of 100, or 20%.
    uint64_t all = hits ? SummaryTable_SumHits(table, kAllRows, 0) : SummaryTable_SumUsers(table, kAllRows, 0);
    call.answer.PercentOrZero(value, all);
}

// In this table the users column holds the visits, so both special words read users. As with the
// durations, a nonzero count sums from the index to the end.
void ViewsPerVisitDetail(const TokenCall& call) {
    const SummaryTable* table = call.table(TopViewsPerVisit);
    int32_t code = DetailWordCode(DetailFamily::kTopViewsPerVisit, call.token);
    if (code < 0) {
        TableSection(call, "TopViewsPerVisit", TopViewsPerVisit);
        return;
    }
    uint64_t visits = 0;
    if (call.count != 0) {
        // Rows of 40, 20, 10 and 5 visits asked from index 2 on give 15.
        visits = SummaryTable_SumUsers(table, kAllRows, call.index < 0 ? 0 : static_cast<uint32_t>(call.index));
    } else {
        // A single row must exist; otherwise the answer stays empty.
        if (call.index < 0 || static_cast<uint32_t>(call.index) >= RowsOf(table)) return;
        visits = SummaryTable_Users(table, false, static_cast<uint32_t>(call.index));
    }
    // The other word of the family is the share of the visits in the whole table.
    if (code == kTokTopViewsPerVisitVisits)
        call.answer.Thousands(static_cast<double>(visits));
    else
        call.answer.PercentOrZero(visits, SummaryTable_SumUsers(table, kAllRows, 0));
}

// Here a table row is a kind of statistic and a time slot is a column. Row 0 holds the visits and
// row 3 their seconds. The cell words take the slot from the index and the row from the count; the
// totals and averages take the row from the index.
void SessionStatsDetail(const TokenCall& call) {
    const SummaryTable* table = call.table(UserSessionStats);
    int32_t code = DetailWordCode(DetailFamily::kUserSessionStats, call.token);
    uint16_t slots = call.slots();
    auto slotValue = [&](int64_t row, int64_t slot) -> uint64_t {
        // Answers 0 for a negative number or a slot past the array, so the sums and averages need
        // no checks of their own.
        if (row < 0 || slot < 0 || slot >= kSlotArraySize) return 0;
        return SummaryTable_SlotHits(table, false, static_cast<uint32_t>(row), static_cast<uint32_t>(slot));
    };
    auto rowTotal = [&](int64_t row) {
        uint64_t sum = 0;
        for (uint16_t s = 0; s < slots; ++s) sum += slotValue(row, s);
        return sum;
    };
    // The visit seconds of each slot over its visits, added up.
    auto averageVisitSum = [&] {
        uint64_t sum = 0;
        for (uint16_t s = 0; s < slots; ++s) {
            uint64_t visits = slotValue(0, s);
            // A slot without visits is skipped, which also avoids dividing by zero. 600 seconds
            // over 4 visits and 100 over 1 add up to 150 + 100 = 250.
            if (visits) sum += slotValue(kSessionSecondsRow, s) / visits;
        }
        return sum;
    };
    // No time at all shows as "0" rather than "00:00:00".
    auto durationOrZero = [&](uint64_t seconds) {
        if (seconds == 0)
            call.answer.Put("0");
        else
            call.answer.Duration(seconds);
    };
    switch (code) {
        case kTokUserSessionStatsVisits:
        case kTokUserSessionStatsFTVisitors:
        case kTokUserSessionStatsUniqueVisitors:
            call.answer.Thousands(static_cast<double>(slotValue(call.count, call.index)));
            return;
        case kTokUserSessionStatsVisitMinutes:
            // Seconds are cut down to whole minutes: 119 give 1.
            call.answer.Thousands(static_cast<double>(slotValue(call.count, call.index) / 60));
            return;
        case kTokUserSessionStatsTotals: {
            uint64_t total = rowTotal(call.index);
            // The division comes after the sum, so part minutes are not lost slot by slot: two
            // slots of 90 seconds give 3 minutes, not 2. The other rows are plain counts and stay
            // as they are.
            if (call.index == static_cast<int32_t>(kSessionSecondsRow)) total /= 60;
            call.answer.Thousands(static_cast<double>(total));
            return;
        }
        case kTokUserSessionStatsAverages: {
            uint64_t total = rowTotal(call.index);
            // The average is over the run's slots, empty ones included. Without slots the total,
            // then 0, is left alone.
            if (slots != 0) total /= slots;
            // Two slots of 90 seconds average 90 seconds, which shows as 1 minute.
            if (call.index == static_cast<int32_t>(kSessionSecondsRow)) total /= 60;
            call.answer.Thousands(static_cast<double>(total));
            return;
        }
        case kTokUserSessionStatsAvgVisit: {
            uint64_t visits = slotValue(0, call.index);
            // Average length of one slot's visits: 600 seconds over 4 visits give "00:02:30".
            // Without visits the answer is "0".
            durationOrZero(visits ? slotValue(kSessionSecondsRow, call.index) / visits : 0);
            return;
        }
        case kTokUserSessionStatsAvgTotals:
            // A run without slots gets an empty total here, whereas the average below answers "0".
            if (call.context->slotCount == 0) return;
            durationOrZero(averageVisitSum());
            return;
        case kTokUserSessionStatsAvgAverages:
            // Averages the slot averages, so each slot weighs the same however many visits it had:
            // 150 and 100 over two slots give 125 seconds.
            durationOrZero(slots ? averageVisitSum() / slots : 0);
            return;
        case kTokUserSessionStatsInterval: call.answer.Put(SlotLabel(call.context, call.index)); return;
        default: TableSection(call, "UserSessionStats", UserSessionStats);
    }
}

// --- Search-engine, keyword and query details ------------------------------

void SearchDetail(const TokenCall& call, int32_t code) {
    RowAndEntry at = RowFromParameters(call);
    // The five codes of one family, then where and how its numbers are stored. A new family needs
    // just one more entry in the list below.
    struct Family {
        int32_t asPercent, hits, users, engineName, keywordName;
        uint32_t table;
        bool engineRows;  // rows are engines, details keywords or key phrases
    };
    static constexpr Family kFamilies[] = {
        {kTokTopSearchEnginesKeyPhraseDetailAsPercent, kTokTopSearchEnginesKeyPhraseDetailHits,
         kTokTopSearchEnginesKeyPhraseDetailUsers, kTokTopSearchEnginesKeyPhraseDetailEngineName,
         kTokTopSearchEnginesKeyPhraseDetailKeyPhraseName, TopSearchEnginesKeyPhraseDetail, true},
        {kTokTopSearchEnginesKeywordDetailAsPercent, kTokTopSearchEnginesKeywordDetailHits,
         kTokTopSearchEnginesKeywordDetailUsers, kTokTopSearchEnginesKeywordDetailEngineName,
         kTokTopSearchEnginesKeywordDetailKeywordName, TopSearchEngines, true},
        {kTokTopSearchKeyPhrasesEngineDetailAsPercent, kTokTopSearchKeyPhrasesEngineDetailHits,
         kTokTopSearchKeyPhrasesEngineDetailUsers, kTokTopSearchKeyPhrasesEngineDetailEngineName,
         kTokTopSearchKeyPhrasesEngineDetailKeyPhraseName, TopSearchKeyPhrases, false},
        {kTokTopSearchKeywordsEngineDetailAsPercent, kTokTopSearchKeywordsEngineDetailHits,
         kTokTopSearchKeywordsEngineDetailUsers, kTokTopSearchKeywordsEngineDetailEngineName,
         kTokTopSearchKeywordsEngineDetailKeywordName, TopSearchKeywords, false},
    };
    for (const Family& family : kFamilies) {
        // The codes differ between families, so at most one entry matches. A code that is in none
        // of them leaves the answer empty.
        if (code != family.asPercent && code != family.hits && code != family.users && code != family.engineName &&
            code != family.keywordName)
            continue;
        SummaryTable* table = call.table(family.table);
        char name[kNameSize] = "";
        if (code == family.engineName || code == family.keywordName) {
            // True when the name asked for is that of the row and not of the entry. With engines
            // as rows, the engine name gives true == true; with keywords as rows, the keyword name
            // gives false == false.
            bool rowName = (code == family.engineName) == family.engineRows;
            if (rowName && family.engineRows)
                SearchEngineDetail_EngineName(table, at.row, at.entry, name, sizeof name);
            else if (rowName)
                SearchKeywordDetail_KeywordName(table, at.row, at.entry, name, sizeof name);
            else if (family.engineRows)
                SearchEngineDetail_KeywordName(table, at.row, at.entry, name, sizeof name);
            else
                SearchKeywordDetail_EngineName(table, at.row, at.entry, name, sizeof name);
            // The name was set empty beforehand, so a row or entry for which nothing is written
            // gives an empty answer.
            call.answer.Put(name);
            return;
        }
        // A pointer, so that an entry that does not exist (null, empty answer) can be told from
        // one that counted 0.
        const uint32_t* value = nullptr;
        if (code == family.users)
            value = family.engineRows ? SearchEngineDetail_Users(table, at.row, at.entry)
                                      : SearchKeywordDetail_Users(table, at.row, at.entry);
        else
            value = family.engineRows ? SearchEngineDetail_Hits(table, at.row, at.entry)
                                      : SearchKeywordDetail_Hits(table, at.row, at.entry);
        if (!value) return;
        // The share is of the hits of the whole table, not of the enclosing row: 5 hits of 200
        // give 2.5%.
        if (code == family.asPercent)
            call.answer.Percent(*value, SummaryTable_SumHits(table, kAllRows, 0));
        else
            call.answer.Thousands(*value);
        return;
    }
}

// Rows are queries and entries are values of their parameter. Both numbers come from
// RowFromParameters, so inside a section the index walks the values.
void QueryDetail(const TokenCall& call, int32_t code) {
    RowAndEntry at = RowFromParameters(call);
    SummaryTable* table = call.table(TopQueries);
    // Tested at 64 bits before the narrowing below, so a large number cannot wrap round to an
    // existing row.
    if (at.row < 0 || at.row >= RowsOf(table)) return;
    uint32_t row = static_cast<uint32_t>(at.row);
    char name[kNameSize] = "";
    switch (code) {
        case kTokTopQueriesDesc:
            // The query is named beside its first value only; later lines get a blank cell.
            if (at.entry != 0) {
                call.answer.Put("&nbsp");
                return;
            }
            SummaryTable_RowName(table, false, row, name, sizeof name);
            call.answer.Put(name);
            return;
        case kTokTopQueriesParameterName: {
            SummaryTable_RowName(table, false, row, name, sizeof name);
            // The parameter is what follows the first '?' of the row name: "/find?q" gives "q". A
            // name without '?' has none and answers empty.
            const char* question = std::strchr(name, '?');
            call.answer.Put(question ? question + 1 : "");
            return;
        }
        case kTokTopQueriesTitle:
            SummaryTable_RowName(table, false, row, name, sizeof name);
            call.answer.Put(QueryTableTitle(call.context, name));
            return;
        case kTokTopQueriesParameterValueName2:
            // Nothing is written for a value that does not exist, and the name stays empty.
            QueryDetail_ValueName(table, row, at.entry, name, sizeof name);
            call.answer.Put(name);
            return;
        case kTokTopQueriesParameterValueHits2:
        case kTokTopQueriesParameterValueUsers2:
        case kTokTopQueriesParameterValueAsPercent2: {
            // The percentage starts from the hits, so just the users word reads the other counter.
            const uint32_t* value = code == kTokTopQueriesParameterValueUsers2
                                        ? QueryDetail_ValueUsers(table, row, at.entry)
                                        : QueryDetail_ValueHits(table, row, at.entry);
            // Null stands for a value that does not exist, which is different from a count of 0.
            if (!value) return;
            // As in SearchDetail, the whole is the hits of the entire table.
            if (code == kTokTopQueriesParameterValueAsPercent2)
                call.answer.Percent(*value, SummaryTable_SumHits(table, kAllRows, 0));
            else
                call.answer.Thousands(*value);
            return;
        }
    }
}

// --- Report texts and totals ----------------------------------------------

// The per-day averages: value over the days of the analysis, "0" without
// days; the day count goes into the run's totals.
void PerDay(const TokenCall& call, uint64_t value) {
    // The current time is handed in along with the range's two ends, so the day count may depend
    // on when the report is made.
    uint32_t days = RangeDayCount(call.context->rangeStart, call.context->rangeEnd,
                                     static_cast<uint32_t>(std::time(nullptr)));
    call.context->templateTables.dayCount = days;
    // Guards the division below, which drops the remainder: 1,000 over 7 days give 142.
    if (days == 0)
        call.answer.Put("0");
    else
        call.answer.Thousands(static_cast<double>(value / days));
}

// The name of the TopHours row with the most (fewest) hits, the first of
// equals in row order.
void ExtremeHour(const TokenCall& call, bool most) {
    const SummaryTable* hours = call.table(TopHours);
    uint32_t rows = RowsOf(hours);
    // Without rows there is no hour to name, and the code below would read row 0.
    if (rows == 0) return;
    uint32_t best = 0;
    for (uint32_t row = 1; row < rows; ++row) {
        uint32_t hits = SummaryTable_Hits(hours, false, row);
        uint32_t bestHits = SummaryTable_Hits(hours, false, best);
        // The comparison is strict in both directions, so a later row with the same hits does not
        // replace an earlier one: 5, 9, 9 names the second row as busiest.
        if (most ? hits > bestHits : hits < bestHits) best = row;
    }
    char name[kNameSize] = "";
    SummaryTable_RowName(hours, false, best, name, sizeof name);
    call.answer.Put(name);
}

// The hits of one time slot, added over the rows of a table from the first on. A slot outside the
// array answers 0, which callers show as "0" or add to another table's count.
uint64_t IntervalHits(const TokenCall& call, uint32_t tableNumber) {
    if (call.index < 0 || call.index >= kSlotArraySize) return 0;
    return SummaryTable_SlotHitsOfRows(call.table(tableNumber), static_cast<uint32_t>(call.index), 0);
}

// Adds one measure over the report tables the run has. The measure also gets the table's number,
// because the size of sub-entries is asked by number.
template <typename Measure>
uint64_t AllTables(const TokenCall& call, Measure measure) {
    uint64_t sum = 0;
    // A number for which the run has no table adds nothing, so the measure is not called with
    // null.
    for (uint32_t number = 0; number < kReportTableCount; ++number)
        if (const SummaryTable* table = call.table(number)) sum += measure(table, number);
    return sum;
}

// Answers the words of the report texts and totals; false for a word that
// is none of them.
bool TextOrTotal(const TokenCall& call, int32_t code) {
    // A case that writes nothing still returns true. The answer then stays empty, and the word is
    // not tried as a table section.
    const TemplateTables& t = call.totals();
    uint16_t slots = call.slots();
    // For the referrer and agent log formats most visitor and technical totals below give way to
    // the remove marker; the two totals that follow are worked out regardless.
    bool removed = call.referrerOrAgentLog();
    Answer& answer = call.answer;
    auto thousands = [&](uint64_t value) { answer.Thousands(static_cast<double>(value)); };
    // Counts failed hits too. SuccessfulHits takes them off, and the percentages of failed and
    // cached hits use this larger number as their whole.
    uint64_t hits = SlotSum(t.hitsBySlot, slots);
    uint64_t visits = SlotSum(t.visitsBySlot, slots);
    switch (code) {
        case kTokTitleLogDescription: answer.Put(call.context->description); return true;
        case kTokHeaderWebDomain: answer.Put(call.context->homePageSite); return true;
        case kTokHeaderGeneratedOn: answer.Put(call.context->creationTimeText); return true;
        case kTokHeaderReportRange: answer.Put(removed ? kRemove : call.context->rangeText); return true;
        case kTokHeaderHomePagePath: answer.Put(removed ? kRemove : call.context->homePagePath); return true;
        case kTokHeaderCountry: answer.Put(LookupCountryName(call.context, call.context->homeCountry)); return true;
        case kTokReportHeader: answer.Put(call.context->title); return true;
        case kTokReportProcessTime: {
            uint32_t now = static_cast<uint32_t>(std::time(nullptr));
            // A creation time later than the clock gives 0, not the wrapped difference of two
            // unsigned numbers.
            answer.Duration(now > call.context->creationTime ? now - call.context->creationTime : 0);
            return true;
        }
        case kTokQuorvaneINIFile: answer.Put(ModuleIniPath()); return true;
        case kTokMSWordProgressWindow:
            // The run keeps the callback untyped, hence the cast. Without one the answer stays
            // empty.
            if (auto status = reinterpret_cast<ZAN_StatusFn>(call.run->statusCallback)) {
                status(0, answer.buffer(), 1);
                // The callback receives the buffer but not its size; the end is set again once it
                // returns.
                if (answer.size()) answer.buffer()[answer.size() - 1] = '\0';
            }
            return true;

        // The header total leaves failed hits out, while the technical total below includes them:
        // 100 hits with 8 failed show 92 and 100.
        case kTokHeaderTotalHits: thousands(SuccessfulHits(call)); return true;
        case kTokTechnicalStatsTotalHits: removed ? answer.Put(kRemove) : thousands(hits); return true;
        case kTokTechnicalStatsSuccessfulHits: removed ? answer.Put(kRemove) : thousands(SuccessfulHits(call)); return true;
        case kTokTechnicalStatsFailedHits:
            removed ? answer.Put(kRemove) : thousands(SlotSum(t.failedHitsBySlot, slots));
            return true;
        case kTokTechnicalStatsFailedHitsAsPercent:
            removed ? answer.Put(kRemove) : answer.Percent(SlotSum(t.failedHitsBySlot, slots), hits);
            return true;
        case kTokTechnicalStatsCachedHits:
            removed ? answer.Put(kRemove) : thousands(SlotSum(t.cachedHitsBySlot, slots));
            return true;
        case kTokTechnicalStatsCachedHitsAsPercent:
            removed ? answer.Put(kRemove) : answer.Percent(SlotSum(t.cachedHitsBySlot, slots), hits);
            return true;
        case kTokHeaderIntervalHits:
            // A slot past the run's end gets an empty cell; a slot inside it with no hits gets
            // "0".
            if (call.index >= 0 && call.index < slots) {
                uint32_t all = t.hitsBySlot[call.index], failed = t.failedHitsBySlot[call.index];
                // The same floor at 0 as in SuccessfulHits, here for a single slot.
                thousands(all > failed ? all - failed : 0);
            }
            return true;
        case kTokHeaderIntervalUsers:
            if (call.index >= 0 && call.index < slots) thousands(t.visitsBySlot[call.index]);
            return true;
        case kTokHeaderTotalUsers: removed ? answer.Put(kRemove) : thousands(visits); return true;
        case kTokHeaderUSAUsersPercent:
            // The three origin shares divide their own slot sums by the visits, not by the hits.
            removed ? answer.Put(kRemove) : answer.Percent(SlotSum(t.domesticHitsBySlot, slots), visits);
            return true;
        case kTokHeaderInternationalUsersPercent:
            removed ? answer.Put(kRemove) : answer.Percent(SlotSum(t.foreignHitsBySlot, slots), visits);
            return true;
        case kTokHeaderOriginUnknownUsersPercent:
            removed ? answer.Put(kRemove) : answer.Percent(SlotSum(t.numericHitsBySlot, slots), visits);
            return true;
        case kTokHeaderHomePageHits: {
            uint64_t home = SlotSum(t.homePageHitsBySlot, slots);
            // A home page without hits answers "N/A" instead of "0".
            home ? thousands(home) : answer.Put("N/A");
            return true;
        }
        case kTokHeaderTotalDocumentImpressions: thousands(t.pageViews); return true;
        case kTokHeaderPageTotalFormImpressions:
            // Form submissions less the failed ones, with 0 when the failed count is the larger.
            thousands(t.formSubmissions > t.failedFormSubmissions ? t.formSubmissions - t.failedFormSubmissions : 0);
            return true;
        case kTokHeaderTotalPageImpressions: {
            uint64_t forms = t.formSubmissions > t.failedFormSubmissions ? t.formSubmissions - t.failedFormSubmissions : 0;
            // Page views plus successful submissions: 120 views, 10 submissions and 3 failed give
            // 127.
            thousands(t.pageViews + forms);
            return true;
        }
        case kTokFormsSubmittedSuccess: thousands(t.formSubmissions); return true;
        case kTokFormsSubmittedFailed: thousands(t.failedFormSubmissions); return true;
        case kTokFormsSubmittedFailedAsPercent: answer.Percent(t.failedFormSubmissions, t.formSubmissions); return true;
        case kTokHeaderAverageHitsPerDay: PerDay(call, SuccessfulHits(call)); return true;
        // Widening the first number makes the whole sum 64 bits, so it cannot wrap at 32.
        case kTokHeaderAveragePageImprPerDay: PerDay(call, uint64_t{t.pageViews} + t.formSubmissions); return true;
        case kTokHeaderAverageUsersPerDay:
            if (removed)
                answer.Put(kRemove);
            else
                PerDay(call, visits);
            return true;
        case kTokHeaderAverageUsersTime:
            if (removed)
                answer.Put(kRemove);
            else if (t.timedVisits == 0 || t.visitSeconds == 0)
                answer.Put("N/A");
            else
                answer.Duration(t.visitSeconds / t.timedVisits);
            return true;
        case kTokHeaderUniqueUserCount: thousands(VisitorCount(&t)); return true;
        case kTokHeaderOneTimeUserCount: thousands(OneTimeVisitorCount(&t)); return true;
        case kTokHeaderMultiTimeUserCount: thousands(MultiTimeVisitorCount(&t)); return true;
        case kTokGeneralStatsHeaderSearchEnginesHits:
            thousands(SummaryTable_SumHits(call.table(TopSearchEngines), kAllRows, 0));
            return true;
        case kTokGeneralStatsSearchKeywordsHits:
            thousands(SummaryTable_SumHits(call.table(TopSearchKeywords), kAllRows, 0));
            return true;
        case kTokGeneralStatsSearchKeyPhrasesHits:
            thousands(SummaryTable_SumHits(call.table(TopSearchKeyPhrases), kAllRows, 0));
            return true;
        case kTokWebClientError_400: thousands(t.status400Count); return true;
        case kTokWebClientError_401: thousands(t.status401Count); return true;
        case kTokWebClientError_402: thousands(t.status402Count); return true;
        case kTokWebClientError_403: thousands(t.status403Count); return true;
        case kTokWebClientError_404: thousands(t.status404Count); return true;
        case kTokWebServerError_500: thousands(t.status500Count); return true;
        case kTokWebServerError_501: thousands(t.status501Count); return true;
        case kTokWebServerError_502: thousands(t.status502Count); return true;
        case kTokWebServerError_503: thousands(t.status503Count); return true;
        case kTokTopDocumentsIntervalHits: thousands(IntervalHits(call, TopDocuments)); return true;
        case kTokTopFormsIntervalHits: thousands(IntervalHits(call, TopForms)); return true;
        case kTokTopPagesIntervalHits:
            // Pages are documents and forms together, so their slot counts are added from the two
            // tables.
            thousands(IntervalHits(call, TopDocuments) + IntervalHits(call, TopForms));
            return true;
        case kTokSummaryByHourMostActiveHour: ExtremeHour(call, true); return true;
        case kTokSummaryByHourLeastActiveHour: ExtremeHour(call, false); return true;
        case kTokSummaryByDay: {
            int remove = 0;
            SummaryByDayToken(call.context, call.token, answer.buffer(), answer.size(), &remove);
            return true;
        }
        case kTokNum:
            // Gives the count as plain digits; a word the row counter does not know shows "-1".
            answer.Number(TableSection_RowCount(call.run, call.context, call.token, call.index, call.count));
            return true;
        case kTokTopTotalsDebugElemCount:
            // The visitor table is held apart from the numbered report tables, so its rows are
            // added separately.
            thousands(AllTables(call, [](const SummaryTable* table, uint32_t) { return RowsOf(table); }) +
                      RowsOf(t.visitorTable));
            return true;
        case kTokTopTotalsDebugElemNameSize:
            // The return type is spelled out because the two results may differ in type. A table
            // without rows counts 0, and its name bytes are not asked for.
            thousands(AllTables(call, [](const SummaryTable* table, uint32_t) -> uint64_t {
                return RowsOf(table) ? Table_NameBytes(table) : 0;
            }));
            return true;
        case kTokTopTotalsDebugElemSize:
            thousands(AllTables(call, [](const SummaryTable* table, uint32_t) { return Table_RowBytes(table); }));
            return true;
        case kTokTopTotalsDebugElemSubElemCount:
            thousands(AllTables(call, [](const SummaryTable* table, uint32_t) { return Table_SubEntryCount(table); }));
            return true;
        case kTokTopTotalsDebugElemSubElemSize:
            thousands(AllTables(call, [](const SummaryTable* table, uint32_t number) {
                return Table_SubEntryBytes(table, number);
            }));
            return true;
    }
    // Tells the dispatcher to try the table sections and renderer families next.
    return false;
}

// --- Routing to the renderers ---------------------------------------------

// The table sections whose section word is the word itself and whose table
// is the table of that name, or of the name without "AgentLog" or
// "RefererLog".
bool NamedSection(const TokenCall& call, int32_t code) {
    // The listed codes need nothing beyond the table of their own name. A section with special
    // words or a borrowed table is handled in Routed instead.
    switch (code) {
        case kTokAgentLogTopBrowsers: case kTokAgentLogTopExplorer: case kTokAgentLogTopNetscape:
        case kTokAgentLogTopPlatforms: case kTokAgentLogTopSpiders: case kTokRefererLogTopReferers:
        case kTokRefererLogTopReferingSites: case kTokTopBrowsers: case kTokTopExplorer: case kTokTopNetscape:
        case kTokTopPlatforms: case kTokTopSpiders: case kTokTopReferers: case kTokTopReferingSites:
        case kTokNewVsReturningUsers: case kTokTop404Errors: case kTokTopAdClicks: case kTokTopAdViews:
        case kTokTopCities: case kTokTopClientErrors: case kTokTopCompanies: case kTokTopContentGroups:
        case kTokTopCountries: case kTokTopDirectory: case kTokTopDocuments: case kTokTopDownloads:
        case kTokTopEntryPage: case kTokTopEntryRequest: case kTokTopExit: case kTokTopExtensions:
        case kTokTopFormErrors: case kTokTopForms: case kTokTopGeoRegions: case kTokTopQueries:
        case kTokTopSearchEngines: case kTokTopSearchKeyPhrases: case kTokTopSearchKeywords:
        case kTokTopServerErrors: case kTokTopSinglePage: case kTokTopStates: case kTokTopSuffixes:
        case kTokTopUploads: case kTokTopVisitors: case kTokTopSearchEnginesKeyPhraseDetail: break;
        default: return false;
    }
    // The full word goes to the renderer as the section word, because the token begins with it.
    // Only the copy below is shortened, to find the table.
    const char* word = MainKeywordWord(code);
    std::string_view name = word;
    // "AgentLogTopBrowsers" becomes "TopBrowsers" and reads the same table as the plain word.
    for (std::string_view prefix : {std::string_view("AgentLog"), std::string_view("RefererLog")})
        if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    int number = ReportTableByName(name);
    // If no table has that name the answer stays empty, but the word still counts as handled.
    if (number >= 0) TableSection(call, word, static_cast<uint32_t>(number));
    return true;
}

// Whether a row of the table has a name: a row without one shows nothing.
bool HoldsNamedRow(const SummaryTable* table) {
    uint32_t rows = SummaryTable_RowCount(table);
    // Stops at the first row with a name. Rows can be null or nameless after their visits are
    // closed, so the row count alone would not do.
    for (uint32_t row = 0; row < rows; ++row) {
        const NameTableItem* item = table->items[row];
        if (item && item->name && item->name[0]) return true;
    }
    return false;
}

// The other sections and the renderers of whole families; false for a word
// that none of them takes.
bool Routed(const TokenCall& call, int32_t code) {
    if (NamedSection(call, code)) return true;
    // Cut to 16 bits, the width the cell renderer takes. Just the bottom totals below pass it on,
    // as the row where they begin.
    uint16_t extra = static_cast<uint16_t>(call.count);
    Answer& answer = call.answer;
    switch (code) {
        // The server statistics have no table of their own and go with the bandwidth table.
        case kTokServerStats: TableSection(call, "ServerStats", TopBandwidth); return true;
        // The documents table again; the section word is what makes the renderer count its rows
        // from the end.
        case kTokTopBottom: TableSection(call, "TopBottom", TopDocuments); return true;
        case kTokTopBottomEntryPage: TableSection(call, "TopBottomEntryPage", TopEntryPage); return true;
        // These totals run from the call's count to the end of the table, so the count goes along
        // as extra: with rows of 6, 3 and 1 users, a count of 1 gives 4.
        case kTokTopBottomEntryPageTotalAsPercent:
        case kTokTopBottomEntryPageTotalUsers: TableSection(call, "TopBottomEntryPage", TopEntryPage, extra); return true;
        case kTokTopBottomEntryRequest: TableSection(call, "TopBottomEntryRequest", TopEntryRequest); return true;
        case kTokTopBottomEntryRequestTotalAsPercent:
        case kTokTopBottomEntryRequestTotalUsers:
            TableSection(call, "TopBottomEntryRequest", TopEntryRequest, extra);
            return true;
        case kTokTopSearchEnginesKeywordDetail:
            TableSection(call, "TopSearchEnginesKeywordDetail", TopSearchEngines);
            return true;
        case kTokTopSearchKeyPhrasesEngineDetail:
            TableSection(call, "TopSearchKeyPhrasesEngineDetail", TopSearchKeyPhrases);
            return true;
        case kTokTopSearchKeywordsEngineDetail:
            TableSection(call, "TopSearchKeywordsEngineDetail", TopSearchKeywords);
            return true;
        // The storage figures of the paths table are ordinary cells. Its other words need a row
        // and an entry and go to the path renderer further down.
        case kTokTopPathsDebugElemCount: case kTokTopPathsDebugElemNameSize: case kTokTopPathsDebugElemSize:
        case kTokTopPathsDebugTableName: TableSection(call, "TopPaths", TopPaths); return true;
        case kTokTopUserSessions:
            // The visitor sessions show the visitor table, which has no
            // descriptor of its own (table number 0 is the weekdays'): the
            // section goes when no row of it names a visitor (the visits of
            // a finished run are closed and their rows freed).
            if (ColumnWordCode(call.token + std::strlen("TopUserSessions")) == kColEndSection) {
                answer.Put(HoldsNamedRow(call.totals().visitorTable) ? "%%Keep%%" : kRemove);
                return true;
            }
            // Calls the renderer directly, since TableSection can pass on just the numbered
            // tables.
            TableSection_Render(call.run, answer.buffer(), answer.size(), call.token, "TopUserSessions",
                               call.totals().visitorTable, 0, 0, call.index, call.parameters);
            return true;
        case kTokTopBandwidth: BandwidthDetail(call); return true;
        case kTokTopHours: HoursDetail(call); return true;
        case kTokTopWeekdays: WeekdaysDetail(call); return true;
        case kTokTopVisitsByDuration: VisitsByDurationDetail(call); return true;
        case kTokTopViewsPerVisit: ViewsPerVisitDetail(call); return true;
        case kTokUserSessionStats: SessionStatsDetail(call); return true;
        case kTokTopPaths: case kTokTopPathsMainEntry: case kTokTopPathsPercentOfTotal: case kTokTopPathsSubEntry:
        case kTokTopPathsUsers: {
            // Inside a section the row comes from the parameter text and the index is the step
            // within the path.
            RowAndEntry at = RowFromParameters(call);
            PathsTokenRenderer(call.run, answer.buffer(), answer.size(), call.token, code,
                             static_cast<int32_t>(at.row), static_cast<int32_t>(at.entry));
            return true;
        }
        case kTokTopReversePaths: case kTokTopReversePathsMainEntry: case kTokTopReversePathsPercentOfTotal:
        case kTokTopReversePathsSubEntry: case kTokTopReversePathsUsers: {
            RowAndEntry at = RowFromParameters(call);
            ReversePathsTokenRenderer(call.run, answer.buffer(), answer.size(), call.token, code,
                                    static_cast<int32_t>(at.row), static_cast<int32_t>(at.entry));
            return true;
        }
        case kTokTopAds: AdsTokenRenderer(call.run, call.token, answer.buffer(), answer.size(), call.index); return true;
        case kTokTopAuthUsers:
            // The user tables have renderers of their own, which get the same kind of arguments as
            // the general one.
            UserTable_RenderAuthUsers(call.run, answer.buffer(), answer.size(), call.token, "TopAuthUsers",
                                 call.table(TopAuthUsers), TopAuthUsers, 0, call.index, call.parameters);
            return true;
        // Reads the same table as the VisitorTracking word below, through a different renderer.
        case kTokTopUsers:
            UserTable_RenderUsers(call.run, answer.buffer(), answer.size(), call.token, "TopUsers",
                             call.table(VisitorTracking), VisitorTracking, 0, call.index, call.parameters);
            return true;
        case kTokVisitorTracking:
            VisitorTrackingTokenRenderer(call.run, answer.buffer(), answer.size(), call.token, "VisitorTracking",
                                       call.table(VisitorTracking), VisitorTracking, 0, call.index, call.parameters);
            return true;
        case kTokStyle_: answer.Put(StyleToken_Render(call.run, call.token, call.index)); return true;
        // Here the index is not a row but the number of columns to start from.
        case kTokColumnCount_: answer.Number(ColumnCountToken_Render(call.run, call.token, call.index)); return true;
        case kTokEndColumn_: answer.Put(EndColumnToken_Render(call.run, call.token)); return true;
    }
    // A range test, so it depends on the codes of the four search families being numbered in one
    // unbroken run. The sections' own words were dealt with in the switch above.
    if (code >= kTokTopSearchEnginesKeyPhraseDetailAsPercent && code <= kTokTopSearchKeywordsEngineDetailUsers) {
        SearchDetail(call, code);
        return true;
    }
    // Depends in the same way on the order of the query codes; a new query word must be numbered
    // between these two.
    if (code >= kTokTopQueriesDesc && code <= kTokTopQueriesTitle) {
        QueryDetail(call, code);
        return true;
    }
    // The dispatcher ignores this result: a word that nothing takes keeps its empty answer.
    return false;
}

// The markers that need no analysis: "%%BookMarkColumn%%" where a column
// begins, "%%RemoveColumn%%" where the page style drops one.
bool LayoutMarker(const TokenCall& call, int32_t code) {
    // True means the word was a marker, even when the text it gave is empty. No case here reads
    // the context, which may still be null.
    switch (code) {
        case kTokBeginColumn_:
        case kTokBeginLongDescription:
        case kTokBeginShortDescription: call.answer.Put(kBookMarkColumn); return true;
        case kTokEndLongDescription:
        case kTokEndShortDescription: {
            bool longOn = RunReportStyle(*call.run).LongDescription != 0;
            // The two description columns exclude each other: with long descriptions on, the short
            // column is dropped, and the other way round.
            bool remove = code == kTokEndLongDescription ? !longOn : longOn;
            // The empty text leaves the column in place.
            call.answer.Put(remove ? kRemoveColumn : "");
            return true;
        }
    }
    return false;
}

}  // namespace

// The entry point for a report word. The answer is empty for a null run or token, for a word that
// does not parse, and for a word that needs an analysis the run does not have.
void DispatchReportToken(ReportRun* run, const char* token, char* buffer, size_t size, int32_t index, int32_t count,
                         const char* parameters) {
    // Comes before the checks, so that even a refused call leaves an empty text in the buffer.
    Answer answer(buffer, size);
    if (!run || !token) return;
    ReportTokenList list;
    int32_t expected = ParseReportToken(&list, token, index, parameters, count);
    // Fewer entries than the parser asked for means the word was not fully understood. A negative
    // number turns into a huge one in the cast and is refused here too.
    if (list.Empty() || list.Size() < static_cast<size_t>(expected)) return;
    // The values follow the order of TokenCall's fields and must be changed together with them.
    TokenCall call{run, run->analysis, token, index, count, parameters, answer};
    // These two families are known by their first entry and take the whole list. The other words
    // are decided by one code.
    if (list.FrontCode() == kTokQuery2D || list.FrontCode() == kTokRoi) {
        if (!call.context) return;
        // Words about the family's structure are answered here and need no rendering; null means
        // the word is not one of them.
        if (const char* structure = families::FamilyStructureAnswer(call.context, token)) {
            answer.Put(structure);
            return;
        }
        if (list.FrontCode() == kTokQuery2D)
            RenderQuery2DToken(list, buffer, size, run);
        else
            RenderRoiToken(list, buffer, size, run);
        if (buffer && size) buffer[size - 1] = '\0';
        return;
    }
    // The last expected entry is the most exact keyword found, so it chooses the branch.
    int32_t code = list.At(static_cast<size_t>(expected - 1)).code;
    // The order matters: markers work without an analysis, and everything after this line reads
    // the context unchecked.
    if (LayoutMarker(call, code) || !call.context) return;
    // Texts and totals come first; the sections are tried only when no such word matched.
    if (!TextOrTotal(call, code)) Routed(call, code);
    // Several renderers wrote to the raw buffer and not through Answer. Ending it here keeps the
    // result terminated, and a shorter text is not changed by it.
    if (buffer && size) buffer[size - 1] = '\0';
}

ZAN_NAMESPACE_END
