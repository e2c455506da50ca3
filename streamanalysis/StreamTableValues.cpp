/*
 * Turns the rows of a summary table into the single values a report prints. Getters that take a
 * place go through StreamRowAt, which applies the row limit and the reversed order; those that
 * take a name go through StreamRowByName, and the column totals through SumRows. Many getters
 * first check the table number and answer 0 for a table outside their list, before any row is
 * read. The table is never changed: results go to the return value, the caller's buffer, the
 * caller's naFlag or the GraphSpec.
 */
#include "streamanalysis/StreamTableValues.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"
#include "report/GraphSpec.h"
#include "report/ReportText.h"

ZAN_NAMESPACE_BEGIN

namespace {

using T = StreamTable;

// Room for a row name read for a media-type label.
constexpr size_t kMediaNameSize = 260;

struct MediaType {
    const char* extension;
    const char* label;
};
// The order matters, as the first match wins: the name "r" gives the RA label and "as" the ASF
// one.
constexpr MediaType kMediaTypes[] = {
    {"RA", "RA (Real Audio)"},
    {"RM", "RM (Real Media)"},
    {"ASF", "ASF (Advanced Streaming Format)"},
    {"ASX", "ASX (ASF Stream Redirector)"},
};

bool OneOf(uint32_t tableNo, std::initializer_list<uint32_t> numbers) {
    return std::find(numbers.begin(), numbers.end(), tableNo) != numbers.end();
}

// subEntries is untyped memory whose content depends on subKind, so the kind must be checked
// before the cast. The callers read up to 32 doubles from the result.
const double* SlotDoubles(const NameTableItem* row) {
    if (!row || row->subKind != SubEntryKind::SlotBytes || !row->subEntries) return nullptr;
    return static_cast<const double*>(row->subEntries);
}

// The one place that ties a table number to its column figure; StreamColumnValue and
// StreamColumnTotal both use it. The figure of a row is 32 bits wide, also where it is the sum of
// three packet counts. A table added here must also be added to the list in StreamColumnTotal if
// its column is to have a total.
uint32_t ColumnFigure(const NameTableItem* row, uint32_t tableNo) {
    if (!row) return 0;
    const RowMediaFigures& f = NameTableItem_Figures(row);
    switch (tableNo) {
        case T::TopWeekdays:
        case T::TopHours:
        case T::TopServerPackets: return f.packetsSent + f.packetsReceived + f.packetsResent;
        case T::TopWaitHours:
        case T::TopWaitStream: return f.bufferTime;
        case T::TopPlayRewindForward: return f.stat3Count;
        case T::TopTotalClients: return f.maxTotalClients;
        case T::TopReturnCodes: return f.returnCode;
        default: return 0;
    }
}

// The media figures of row n (zeros when there is none).
const RowMediaFigures& FiguresAt(const SummaryTable* table, int reversed, uint32_t n) {
    const NameTableItem* row = StreamRowAt(table, reversed, n);
    // The result is a reference, so both branches must name objects that outlive the call. If
    // NameTableItem_Figures came to return by value, this would refer to a temporary that is
    // already gone.
    return row ? NameTableItem_Figures(row) : kNoMediaFigures;
}

// Sum is the caller's choice and should be wider than the figure: two rows of 3,000,000,000 fit in
// 64 bits as 6,000,000,000 but not in 32. Empty places in the item array are skipped.
template <typename Sum, typename Figure>
Sum SumRows(const SummaryTable* table, Figure figure) {
    Sum sum = 0;
    for (uint32_t i = 0; i < StreamRowCount(table); ++i)
        if (const NameTableItem* row = table->items[i]) sum += figure(row);
    return sum;
}

}  // namespace

uint32_t StreamRowCount(const SummaryTable* table) {
    if (!table) return 0;
    // The two numbers may differ: a table cut at its first row without hits can have a count of 5
    // and still hold 6 items. Taking the smaller one hides the cut rows and keeps each index
    // inside the array.
    return static_cast<uint32_t>(std::min<size_t>(table->count, table->items.size()));
}

const NameTableItem* StreamRowAt(const SummaryTable* table, int reversed, uint32_t n) {
    // Keeps the low 16 bits only, so -1 passed as n becomes 65535, which is past the end of a
    // table of ordinary size, and 65538 becomes 2.
    uint32_t place = static_cast<uint16_t>(n);
    uint32_t rows = StreamRowCount(table);
    if (place >= rows) return nullptr;
    // With 5 rows, reversed place 0 reads item 4 and place 4 reads item 0. The check above keeps
    // the subtraction from going below 0.
    return table->items[reversed ? rows - place - 1 : place];
}

// A missing row and a row without a name both give the empty text; a caller that must tell them
// apart has to ask StreamRowAt.
void ReportList_GetItemText(const SummaryTable* table, int reversed, uint32_t n, char* out, size_t size) {
    if (!out || size == 0) return;
    const NameTableItem* row = StreamRowAt(table, reversed, n);
    QVUI_BufCopy(out, row && row->name ? row->name : "", size);
}

void LookupMediaTypeLabel(const SummaryTable* table, int reversed, uint32_t n, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    // Needed because the empty text is a beginning of every extension: without this check a
    // missing row would get the RA label.
    if (!StreamRowAt(table, reversed, n)) return;
    char name[kMediaNameSize];
    ReportList_GetItemText(table, reversed, n, name, sizeof name);
    const char* text = name;
    // The extension is the text searched and the name is the prefix, not the other way round. So
    // "ASFX" matches nothing and keeps its name.
    for (const MediaType& type : kMediaTypes)
        if (qv::text::StartsWithNoCase(type.extension, name)) {
            text = type.label;
            break;
        }
    QVUI_BufCopy(out, text, size);
}

uint32_t SlotHits(const SummaryTable* table, int reversed, uint32_t n, uint32_t slot) {
    const NameTableItem* row = StreamRowAt(table, reversed, n);
    return row ? row->hitSlots.Get(slot) : 0;
}

uint32_t SlotUsers(const SummaryTable* table, int reversed, uint32_t n, uint32_t slot) {
    const NameTableItem* row = StreamRowAt(table, reversed, n);
    return row ? row->visitSlots.Get(slot) : 0;
}

uint32_t SlotAverage(const SummaryTable* table, int reversed, uint32_t n, uint32_t slot) {
    const NameTableItem* row = StreamRowAt(table, reversed, n);
    // The slot is checked before NameTableItem_BufferSlot is asked for it. A wait of 17 seconds
    // over 5 hits gives 3.
    if (!row || slot >= 32) return 0;
    uint32_t hits = row->hitSlots.Get(slot);
    return hits ? NameTableItem_BufferSlot(row, slot) / hits : 0;
}

uint32_t StreamColumnValue(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n) {
    return ColumnFigure(StreamRowAt(table, reversed, n), tableNo);
}

// The table list also limits StreamAverage: the weekday and hour tables have a column figure, but
// their hits read as 0 here, so they get no average.
uint32_t StreamRowHits(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n) {
    if (!OneOf(tableNo, {T::TopWaitHours, T::TopWaitStream, T::TopPlayRewindForward, T::TopServerPackets})) return 0;
    const NameTableItem* row = StreamRowAt(table, reversed, n);
    return row ? row->hits : 0;
}

// Unlike SlotAverage this keeps the fraction: a wait of 14 over 4 hits gives 3.5. The flag is only
// read here; StreamCpuUsage is the function that raises it, so a caller that passes both the same
// flag gets 0 here after a row without CPU samples.
double StreamAverage(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n, const int* naFlag) {
    if (naFlag && *naFlag) return 0;
    uint32_t hits = StreamRowHits(table, tableNo, reversed, n);
    if (hits == 0) return 0;
    return static_cast<double>(StreamColumnValue(table, tableNo, reversed, n)) / hits;
}

uint64_t StreamRowBytes(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n) {
    if (!OneOf(tableNo, {T::TopWeekdays, T::TopHours})) return 0;
    return FiguresAt(table, reversed, n).bytes64;
}

uint32_t StreamLength(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n) {
    if (tableNo != T::TopPlayRewindForward) return 0;
    return FiguresAt(table, reversed, n).clipLength;
}

uint32_t StreamViewAverage(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n) {
    if (tableNo != T::TopPlayRewindForward) return 0;
    const RowMediaFigures& f = FiguresAt(table, reversed, n);
    // Whole seconds: 61 seconds in 2 views give 30.
    return f.views ? f.viewedSeconds / f.views : 0;
}

// Built on the rounded-down average, so 61 seconds in 2 views of a 60 second clip give 30 x 100 /
// 60 = 50, not 50.8. The result is not capped and passes 100 when the average is longer than the
// clip.
double StreamViewPercent(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n) {
    uint32_t length = StreamLength(table, tableNo, reversed, n);
    if (length == 0) return 0;
    return static_cast<double>(StreamViewAverage(table, tableNo, reversed, n)) * 100.0 / length;
}

// The flag is raised only for an existing row without samples; a wrong table or a missing row
// answers 0 and leaves it alone. It is never cleared here, so the caller must set it to 0 before a
// new reading.
double StreamCpuUsage(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n, int* naFlag) {
    if (!OneOf(tableNo, {T::TopPlayRewindForward, T::TopServerPackets})) return 0;
    const NameTableItem* row = StreamRowAt(table, reversed, n);
    if (!row) return 0;
    const RowMediaFigures& f = NameTableItem_Figures(row);
    if (f.cpuCount == 0) {
        if (naFlag) *naFlag = 1;
        return 0;
    }
    return static_cast<double>(f.cpuSum) / f.cpuCount;
}

double StreamMaxUsage(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n) {
    if (!OneOf(tableNo, {T::TopPlayRewindForward, T::TopServerPackets})) return 0;
    return FiguresAt(table, reversed, n).cpuMax;
}

// There is no flag for missing samples, so a 0 may mean a quality of 0 or no samples at all.
double StreamQuality(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n) {
    if (!OneOf(tableNo, {T::TopWeekdays, T::TopHours, T::TopPlayRewindForward})) return 0;
    const RowMediaFigures& f = FiguresAt(table, reversed, n);
    return f.qualityCount ? static_cast<double>(f.qualitySum) / f.qualityCount : 0;
}

// Always counts from the start of the table, while RowSlotDoubleSum can also count from the end;
// with reversed set, the same n means different rows in the two.
double RowSlotDouble(const SummaryTable* table, uint32_t n, uint32_t slot) {
    const double* values = SlotDoubles(StreamRowAt(table, 0, n));
    return values && slot < 32 ? values[slot] : 0;
}

double RowSlotDoubleSum(const SummaryTable* table, int reversed, uint32_t n) {
    const double* values = SlotDoubles(StreamRowAt(table, reversed, n));
    double sum = 0;
    if (values)
        for (int slot = 0; slot < 32; ++slot) sum += values[slot];
    return sum;
}

// The return code table has a column figure but is left out here, as a sum of codes says nothing.
// Each row's figure is widened to 64 bits when it is added.
uint64_t StreamColumnTotal(const SummaryTable* table, uint32_t tableNo) {
    if (!OneOf(tableNo, {T::TopWeekdays, T::TopHours, T::TopServerPackets, T::TopWaitHours, T::TopWaitStream,
                         T::TopPlayRewindForward, T::TopTotalClients}))
        return 0;
    return SumRows<uint64_t>(table, [tableNo](const NameTableItem* row) { return ColumnFigure(row, tableNo); });
}

// The list has the server packets table in addition to those StreamQuality answers for, so that
// table can have a sample total while its quality reads as 0.
uint64_t StreamQualityCountTotal(const SummaryTable* table, uint32_t tableNo) {
    if (!OneOf(tableNo, {T::TopWeekdays, T::TopHours, T::TopPlayRewindForward, T::TopServerPackets})) return 0;
    return SumRows<uint64_t>(table, [](const NameTableItem* row) { return NameTableItem_Figures(row).qualityCount; });
}

uint64_t StreamCpuSampleTotal(const SummaryTable* table, uint32_t tableNo) {
    if (!OneOf(tableNo, {T::TopWeekdays, T::TopHours, T::TopPlayRewindForward, T::TopServerPackets})) return 0;
    return SumRows<uint64_t>(table, [](const NameTableItem* row) { return NameTableItem_Figures(row).cpuCount; });
}

// Searches from the top on each call, so each getter by name costs a pass over the rows. If two
// rows share a name, the one that was sorted higher answers.
const NameTableItem* StreamRowByName(const SummaryTable* table, const char* name) {
    if (!name) return nullptr;
    for (uint32_t i = 0; i < StreamRowCount(table); ++i) {
        const NameTableItem* row = table->items[i];
        if (row && row->name && qv::text::EqualsNoCase(row->name, name)) return row;
    }
    return nullptr;
}

// Defines a getter for a counter held in the row itself. The field is pasted in as a member name,
// so a wrong one fails to compile.
#define ZAN_BY_NAME(Function, Type, field)                                 \
    Type Function(const SummaryTable* table, const char* name) {           \
        const NameTableItem* row = StreamRowByName(table, name);           \
        return row ? static_cast<Type>(row->field) : Type{0};              \
    }
// The same for a field of the row's media figures, which are reached through NameTableItem_Figures
// instead of the row.
#define ZAN_FIGURE_BY_NAME(Function, Type, field)                                  \
    Type Function(const SummaryTable* table, const char* name) {                   \
        const NameTableItem* row = StreamRowByName(table, name);                   \
        return row ? static_cast<Type>(NameTableItem_Figures(row).field) : Type{0}; \
    }
// The names and types must match the declarations in the header: another return type does not
// compile, and another name leaves the declared function without a body.
ZAN_BY_NAME(SummaryTable_HitsByName, uint32_t, hits)
ZAN_BY_NAME(SummaryTable_UsersByName, uint32_t, visits)
ZAN_FIGURE_BY_NAME(SummaryTable_PacketsSentByName, uint32_t, packetsSent)
ZAN_FIGURE_BY_NAME(SummaryTable_PacketsReceivedByName, uint32_t, packetsReceived)
ZAN_FIGURE_BY_NAME(SummaryTable_PacketsResentByName, uint32_t, packetsResent)
ZAN_FIGURE_BY_NAME(SummaryTable_BytesByName, uint64_t, bytes64)
ZAN_FIGURE_BY_NAME(SummaryTable_WaitByName, uint32_t, bufferTime)
ZAN_FIGURE_BY_NAME(SummaryTable_QualitySumByName, uint32_t, qualitySum)
ZAN_FIGURE_BY_NAME(SummaryTable_QualityCountByName, uint32_t, qualityCount)
#undef ZAN_BY_NAME
#undef ZAN_FIGURE_BY_NAME

void CutAtLastValuedRow(GraphSpec* spec, const SummaryTable* table, const char* sectionName) {
    if (!spec || !sectionName) return;
    // Stays null for a section that has no sample count to cut by, and the function then returns
    // before the graph is touched.
    uint32_t (*figure)(const NameTableItem*) = nullptr;
    if (qv::text::StartsWithNoCase(sectionName, "TopStreamQuality"))
        figure = [](const NameTableItem* row) { return NameTableItem_Figures(row).qualityCount; };
    else if (qv::text::StartsWithNoCase(sectionName, "TopCPUUsage") ||
             qv::text::StartsWithNoCase(sectionName, "TopServerCPUUsage"))
        figure = [](const NameTableItem* row) { return NameTableItem_Figures(row).cpuCount; };
    if (!figure) return;
    // The graph's rows are 16-bit numbers where 0xFFFF stands for none.
    int32_t last = static_cast<int16_t>(spec->lastRow);
    // The old value has been read just before, because this line overwrites it. If the loop finds
    // nothing, the graph keeps its first row only; that is also the result for an old value of
    // 0xFFFF, which reads as -1.
    spec->lastRow = spec->firstRow;
    uint32_t rows = StreamRowCount(table);
    // Counts from row 0, not from firstRow, and stops at the first gap even if later rows have
    // samples. With an old last row of 9 and samples in rows 0 to 2 and 5, the loop ends at row 3
    // and lastRow becomes 2.
    for (int32_t i = 0; i < last && static_cast<uint32_t>(i) < rows; ++i) {
        const NameTableItem* row = table->items[static_cast<size_t>(i)];
        if (!row || figure(row) == 0) break;
        spec->lastRow = static_cast<uint16_t>(i);
    }
}

ZAN_NAMESPACE_END
