// The web engine's run texts; the streaming-media engine has reports of its own.
#include "webanalysis/RunTexts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "analysis/StoredNames.h"
#include "analysis/TimeSlots.h"
#include "foundation/StringHelpers.h"
#include "foundation/ValueFormat.h"

ZAN_NAMESPACE_BEGIN

namespace {

enum class DayToken {
    kAvgUsersOnWeekdays,
    kAvgHitsOnWeekdays,
    kAvgUsersOnWeekends,
    kAvgHitsOnWeekends,
    kMostActiveDayOfWeek,
    kLeastActiveDayOfWeek,
    kMostActiveDayEver,
    kMostActiveDayEverHits,
    kLeastActiveDayEver,
    kLeastActiveDayEverHits,
};

struct DayTokenName {
    const char* name;
    DayToken token;
};

// SummaryByDayToken looks tokens up here, so a new token needs an entry in this table as well as
// an enumerator and a case in its switch.
constexpr DayTokenName kDayTokens[] = {
    {"SummaryByDayAvgUsersOnWeekdays", DayToken::kAvgUsersOnWeekdays},
    {"SummaryByDayAvgHitsOnWeekdays", DayToken::kAvgHitsOnWeekdays},
    {"SummaryByDayAvgUsersOnWeekends", DayToken::kAvgUsersOnWeekends},
    {"SummaryByDayAvgHitsOnWeekends", DayToken::kAvgHitsOnWeekends},
    {"SummaryByDayMostActiveDayOfWeek", DayToken::kMostActiveDayOfWeek},
    {"SummaryByDayLeastActiveDayOfWeek", DayToken::kLeastActiveDayOfWeek},
    {"SummaryByDayMostActiveDayEver", DayToken::kMostActiveDayEver},
    {"SummaryByDayMostActiveDayEverHits", DayToken::kMostActiveDayEverHits},
    {"SummaryByDayLeastActiveDayEver", DayToken::kLeastActiveDayEver},
    {"SummaryByDayLeastActiveDayEverHits", DayToken::kLeastActiveDayEverHits},
};

// A text that is too long is cut to size - 1 characters and still ends with a NUL; size 0 writes
// nothing. The "%s" matters: used as the format itself, kRemoveMarker would come out as
// "%Remove%".
void Write(char* out, size_t size, const char* text) {
    if (size) std::snprintf(out, size, "%s", text);
}

// A double holds each 32-bit count exactly, so nothing is lost on the way to the formatter.
void WriteNumber(char* out, size_t size, double value) { FormatThousands(out, size, value); }

// The name of the row with the most (or fewest) hits, the first of equals.
const char* ExtremeRowName(const SummaryTable* table, bool most) {
    if (!table) return "";
    const NameTableItem* found = nullptr;
    for (uint32_t i = 0; i < table->count && i < table->items.size(); ++i) {
        const NameTableItem* row = table->items[i];
        // Empty places, rows without a name and rows marked free take no part.
        if (!row || !row->name || row->isFree) continue;
        // The strict comparisons keep the earlier row on a tie. With Mon 40, Sat 10, Tue 40 and
        // Sun 10, the most is Mon and the fewest is Sat.
        if (!found || (most ? row->hits > found->hits : row->hits < found->hits)) found = row;
    }
    return found ? found->name : "";
}

// Gives null when the tables are not allocated or the number lies beyond them; ExtremeRowName
// turns that into an empty text.
const SummaryTable* TableOf(const AnalysisContext* context, uint16_t number) {
    const TemplateTables& block = context->templateTables;
    return block.tables && number < block.tableCount ? &block.tables[number] : nullptr;
}

// Takes the smaller of the row count and the stored items, so that the loops of the size
// statistics cannot index past the vector.
uint32_t RowsOf(const SummaryTable* table) {
    if (!table) return 0;
    return static_cast<uint32_t>(std::min<size_t>(table->count, table->items.size()));
}

// The terminating NUL is counted: "Mon" takes 4 bytes and an empty name 1, while a null name takes
// 0.
uint32_t NameBytes(const char* name) { return name ? static_cast<uint32_t>(std::strlen(name)) + 1 : 0; }

}  // namespace

int SummaryByDayToken(const AnalysisContext* context, const char* token, char* out, size_t size, int* remove) {
    if (!context || !token || !out) return 0;
    const DayTokenName* match = nullptr;
    for (const DayTokenName& entry : kDayTokens)
        if (AsciiCompareNoCase(token, entry.name) == 0) match = &entry;
    // An unknown token leaves before the log format is looked at, so out stays untouched for
    // formats 7 and 8 too.
    if (!match) return 0;
    if (context->runLogFormat == 7 || context->runLogFormat == 8) {
        Write(out, size, kRemoveMarker);
        // This is the only place that writes *remove, so a caller has to set it to 0 beforehand to
        // read it after other answers.
        if (remove) *remove = 1;
        return 1;
    }
    const TemplateTables& t = context->templateTables;
    // Turns weekend days into weekends, rounding up: 2 days make 1 weekend, 3 and 4 make 2. With
    // 3000 hits over 3 days the average is therefore 1500, not 1000.
    uint32_t weekends = t.weekendCount <= 1 ? t.weekendCount : (t.weekendCount + 1) / 2;
    // Whole-number division drops the fraction, so 10 hits over 4 days give 2. A count of 0 gives
    // 0 instead of dividing by zero.
    auto average = [](uint32_t total, uint32_t count) { return count ? total / count : 0u; };
    switch (match->token) {
        case DayToken::kAvgUsersOnWeekdays: WriteNumber(out, size, average(t.weekdayVisits, t.weekdayCount)); break;
        case DayToken::kAvgHitsOnWeekdays: WriteNumber(out, size, average(t.weekdayHits, t.weekdayCount)); break;
        case DayToken::kAvgUsersOnWeekends: WriteNumber(out, size, average(t.weekendVisits, weekends)); break;
        case DayToken::kAvgHitsOnWeekends: WriteNumber(out, size, average(t.weekendHits, weekends)); break;
        case DayToken::kMostActiveDayOfWeek: Write(out, size, ExtremeRowName(TableOf(context, TopWeekdays), true)); break;
        case DayToken::kLeastActiveDayOfWeek:
            Write(out, size, ExtremeRowName(TableOf(context, TopWeekdays), false));
            break;
        case DayToken::kMostActiveDayEver: Write(out, size, t.label1); break;
        case DayToken::kMostActiveDayEverHits: WriteNumber(out, size, t.maxValue1); break;
        case DayToken::kLeastActiveDayEver: Write(out, size, t.label2); break;
        case DayToken::kLeastActiveDayEverHits:
            // The largest 32-bit value stands for a minimum that no day has set yet. The maximum
            // has no such mark and shows 0 in that state.
            if (t.minValue1 == 0xFFFFFFFFu)
                Write(out, size, "N/A");
            else
                WriteNumber(out, size, t.minValue1);
            break;
    }
    return 1;
}

// The context must already hold the current vocabulary, while the caller passes the one the rows
// were stored with. If the renaming fails, the function returns before the creation time and the
// day labels are touched, so those keep their old texts.
int TranslateStoredNames(AnalysisContext* context, const ReportStrings& previous) {
    if (!context || !context->reportStrings) return 0;
    const ReportStrings& current = *context->reportStrings;
    TemplateTables& block = context->templateTables;
    // The table numbers are given by position, so their order has to match the members of
    // StoredNameTables.
    const StoredNameTables tables{TopVisitors, TopWeekdays, TopServerErrors, TopClientErrors, TopFormErrors, TopSuffixes};
    if (!RenameStoredRows(&block, previous, current, tables)) return 0;
    FormatReportCreationTime(context);
    TranslateDayLabels(&block, previous, current);
    return 1;
}

// For the two names "/a.html" and "/bb.html" this gives 8 + 9 = 17. Places without a row add
// nothing.
uint32_t Table_NameBytes(const SummaryTable* table) {
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < RowsOf(table); ++i)
        if (const NameTableItem* row = table->items[i]) bytes += NameBytes(row->name);
    return bytes;
}

uint32_t Table_SubEntryCount(const SummaryTable* table) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < RowsOf(table); ++i)
        if (const NameTableItem* row = table->items[i]) count += row->subCount;
    return count;
}

// Two choices are made for a row: its subKind tells how to read the details and sum their names,
// then the table number decides whether that sum counts.
uint32_t Table_SubEntryBytes(const SummaryTable* table, uint32_t tableNumber) {
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < RowsOf(table); ++i) {
        const NameTableItem* row = table->items[i];
        if (!row) continue;
        // Tested before subKind, so a bandwidth row costs a flat 256 bytes whether or not it has
        // sub-entries.
        if (tableNumber == TopBandwidth) {
            bytes += 256;
            continue;
        }
        uint32_t names = 0;
        // subEntries has no element type of its own; subKind is what tells which cast is right. A
        // new kind needs its own case, or its rows are skipped by the default.
        switch (row->subKind) {
            case SubEntryKind::PathSteps:
                for (uint32_t k = 0; k < row->subCount; ++k)
                    names += NameBytes(static_cast<SubEntry**>(row->subEntries)[k]->name);
                break;
            case SubEntryKind::SearchDetails:
                for (uint32_t k = 0; k < row->subCount; ++k)
                    names += NameBytes(static_cast<SearchDetail**>(row->subEntries)[k]->name);
                break;
            case SubEntryKind::QueryValues:
                for (uint32_t k = 0; k < row->subCount; ++k)
                    names += NameBytes(static_cast<QueryValueEntry**>(row->subEntries)[k]->name);
                break;
            // The continue acts on the row loop, not on the switch, so the table test below is
            // skipped as well.
            default: continue;
        }
        switch (tableNumber) {
            case TopPaths:
            case TopReversePaths:
            case TopSearchKeywords:
            case TopSearchKeyPhrases:
            case TopSearchEngines:
            case TopSearchEnginesKeyPhraseDetail:
            // Two sub-entries named "a" and "bc" add 2 + 3 bytes for the names and 4 * 2 for the
            // entries, 13 in all. The 4 is fixed and does not follow the pointer size of the
            // build.
            case TopQueries: bytes += names + 4 * row->subCount; break;
            default: break;
        }
    }
    return bytes;
}

uint32_t Table_RowBytes(const SummaryTable* table) {
    uint32_t rows = RowsOf(table);
    // The 96 bytes are charged for each counted place, even one without a row; slot counters are
    // added only where a row exists.
    uint32_t bytes = 96 * rows;
    for (uint32_t i = 0; i < rows; ++i)
        if (const NameTableItem* row = table->items[i])
            bytes += SlotCounter_MemorySize(&row->hitSlots) + SlotCounter_MemorySize(&row->visitSlots);
    return bytes;
}

// The result is the start of the whole array, not the requested row, so the caller still has to
// index it with row.
NameTableItem* const* SummaryTable_CheckedItems(const SummaryTable* table, uint16_t row) {
    if (!table || table->count == 0 || row >= table->count || table->items.empty()) return nullptr;
    return table->items.data();
}

ZAN_NAMESPACE_END
