/*
 * Turns a time into the number of the calendar month it falls in, using a table of local month
 * starts held in the engine's state. SetMonthTable has to fill the table first; both slot
 * functions then search it through SlotIn, which answers 0 unless the table has the length they
 * ask for. GetMonthSlotName works without the table.
 */
#include "analysis/MonthSlots.h"

#include <time.h>

#include <array>

#include "analysis/ReportStrings.h"
#include "foundation/Engine.h"
#include "foundation/TimeFunctions.h"
#include "zanthor/Y2K.h"

#if !ZAN_FLAVOR_STREAM
#include "analysis/AnalysisContextBase.h"
#endif

ZAN_NAMESPACE_BEGIN

namespace {

struct MonthTable {
    std::array<uint32_t, kMonthTableEntries> starts{};
    int count = 0;  // entries in use: 13, 25 or 0
};

MonthTable& TheMonthTable() { return TheEngine().State<MonthTable>(); }

// The slot of time over a table of months + 1 entries.
uint32_t SlotIn(uint32_t time, int months) {
    const MonthTable& table = TheMonthTable();
    if (table.count != months + 1) return 0;
    if (time < table.starts[0]) return 0;
    // A time equal to a month's start fails the test for the month before and so belongs to the
    // later one.
    for (int i = 0; i < months; ++i)
        if (time < table.starts[static_cast<size_t>(i) + 1]) return static_cast<uint32_t>(i);
    return static_cast<uint32_t>(months - 1);
}

}  // namespace

void SetMonthTable(uint32_t firstMonthStart, int months) {
    MonthTable& table = TheMonthTable();
    // Emptied first, so that either early return leaves no month slots; the count is set again
    // only once all starts are written.
    table.count = 0;
    if (months != 12 && months != 24) return;
    struct tm first {};
    if (!LocalTimeOf(&firstMonthStart, &first)) return;
    for (int i = 0; i <= months; ++i) {
        // Each month's start is converted on its own, so that its
        // daylight-saving flag is its own.
        struct tm fields {};
        // With a first month of November 2023 (tm_mon 10, tm_year 123), i = 2 gives 12 / 12 = 1
        // year more and month 12 % 12 = 0: January 2024.
        fields.tm_year = first.tm_year + (first.tm_mon + i) / 12;
        fields.tm_mon = (first.tm_mon + i) % 12;
        fields.tm_mday = 1;
        fields.tm_isdst = -1;
        table.starts[static_cast<size_t>(i)] = Y2K_mktime(&fields);
    }
    table.count = months + 1;
}

void ClearMonthTable() {
    MonthTable& table = TheMonthTable();
    table.count = 0;
}

int MonthTableEntries(uint32_t* entries, int size) {
    MonthTable& table = TheMonthTable();
    for (int i = 0; i < table.count && i < size; ++i) entries[i] = table.starts[static_cast<size_t>(i)];
    // This is the full count even when size cut the copy short, so it can exceed the entries
    // written.
    return table.count;
}

uint32_t MonthSlotOfTime(uint32_t time) { return SlotIn(time, 12); }
uint32_t MonthSlotOfTime24(uint32_t time) { return SlotIn(time, 24); }

void GetMonthSlotName(uint32_t slot, const AnalysisContextBase* context, std::string* text) {
    if (!text) return;
    text->clear();
    if (slot >= 24) return;
    size_t month = slot % 12;
#if !ZAN_FLAVOR_STREAM
    if (context && context->reportStrings && !context->reportStrings->longMonths[month].empty()) {
        *text = context->reportStrings->longMonths[month];
        return;
    }
#else
    (void)context;
#endif
    *text = DefaultLongMonthName(month);
}

ZAN_NAMESPACE_END
