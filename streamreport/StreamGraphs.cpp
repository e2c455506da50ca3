/*
 * Turns a template's graph cell into an image file and the name under which the report links it.
 * ExpandGraphCell checks the cell, has its description parsed, lets ComposeStreamGraph build the
 * chart, and only then chooses the file and saves the picture. ComposeStreamGraph settles the row
 * range first, since the sizes of the values, labels and legends follow from it. It then fills the
 * chart either by time slot, with one series per row, or by item, with one point per row. Row
 * figures are read through GraphTable, which takes care of the reversed order and of the tables
 * that keep their figures differently.
 */
#include "streamreport/StreamGraphs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/CountryNames.h"
#include "analysis/MonthSlots.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStrings.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TimeSlots.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/HostTexts.h"
#include "foundation/TimeFunctions.h"
#include "logsource/SummaryError.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"
#include "remotelogs/TransferProgress.h"
#include "report/GraphFiles.h"
#include "streamanalysis/StreamReportPage.h"
#include "streamanalysis/StreamTableValues.h"
#include "zanthor/ContentList.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN

namespace {

using T = StreamTable;
using qv::text::StartsWithNoCase;

// The host's text that names a section's graph while it is drawn.
constexpr uint16_t kDrawingGraphText = 5599;
// Room of one label or legend text, with its zero.
constexpr size_t kTextRoom = 310;
// A row name is shown up to this many characters.
constexpr size_t kShownNameLength = 297;
// The report strings' words of the axis titles and the Total point.
constexpr size_t kWordTotal = 77;
constexpr size_t kWordUsers = 81;
constexpr size_t kWordPercent = 82;
constexpr size_t kWordHits = 83;
constexpr size_t kWordBytes = 84;
constexpr size_t kWordItems = 85;
constexpr size_t kWordMilliseconds = 87;
constexpr size_t kWordCommands = 88;
constexpr size_t kWordConnections = 89;
constexpr size_t kWordPackets = 90;
constexpr size_t kWordStraightPercent = 91;
constexpr size_t kWordQuality = 92;
constexpr size_t kWordBlank = 93;

// The listed names are prefixes, compared without regard to case, so a section with a longer name
// that begins with one of them matches too.
bool OneOf(const char* section, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes)
        if (StartsWithNoCase(section, prefix)) return true;
    return false;
}

std::string Word(const AnalysisContext* context, size_t word) {
    if (!context || !context->reportStrings) return {};
    ReportTextRef ref = ReportTextAt(*context->reportStrings, word);
    return ref.text ? *ref.text : std::string();
}

// The default room is kTextRoom less one for the zero, so 309 characters remain.
std::string Cut(std::string text, size_t room = kTextRoom - 1) {
    if (text.size() > room) text.resize(room);
    return text;
}

// The part of a name after its last "\", "/" or ":" that is not its last
// character (a folder's row keeps its own name); the whole name when there
// is none.
std::string FilePart(const std::string& name) {
    // Guards the subtraction below, which would wrap for a name shorter than two characters.
    // Leaving the last character out of the search turns "/clips/a.rm" into "a.rm" and "/clips/"
    // into "clips/" rather than into nothing.
    if (name.size() < 2) return name;
    size_t cut = name.find_last_of("\\/:", name.size() - 2);
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The sections whose legends show only the file part of their rows' names.
bool ShowsFilePart(const char* section, bool timeline) {
    // Timelines and item graphs have separate lists, and several sections stand in only one of
    // them, so a section that should show file parts in both kinds of graph has to be added twice.
    if (timeline)
        return OneOf(section, {"TopDocuments", "TopBottom", "TopEntry", "TopExit", "TopSinglePage", "TopDownloads",
                               "TopWaitStream", "TopWaitTime", "TopPlayRewindForward", "TopServerCPUUsage",
                               "BottomViewPercent", "TopTotalClients", "TopDirectory", "TopForms",
                               "TopPagesWithStreams"});
    return OneOf(section, {"TopDocuments", "TopBottom", "TopEntry", "TopPagesWithStreams", "TopExit",
                           "TopSinglePage", "TopDatabases", "TopDownloads", "TopWaitStream", "TopCPUUsage",
                           "TopPacketStream", "TopViewPercent", "TopTotalClients", "TopDirectory"});
}

// What a row is called in a legend.
std::string DisplayName(const AnalysisContext* context, const char* section, bool timeline, const std::string& name) {
    // The first rule that matches wins. Country and state sections look the row's name up instead
    // of showing it; only a name that reaches the last line is cut to kShownNameLength here.
    if (OneOf(section, {"TopCountries", "TopVisitors"})) return std::string(LookupCountryName(context, name));
    if (OneOf(section, {"TopStates"})) return std::string(LookupStateName(context, name));
    if (ShowsFilePart(section, timeline)) return FilePart(name);
    // Shows the name up to its first tab. Without a tab find answers npos, and substr then keeps
    // the whole name.
    if (!timeline && OneOf(section, {"Top404Errors"})) return name.substr(0, name.find('\t'));
    return name.substr(0, kShownNameLength);
}

// The start of a time slot of the analysis.
uint32_t SlotStart(const AnalysisContext* context, uint32_t slot) {
    if (context->calendarSlots == 1) {
        // Days of the month of the range's start.
        time_t t = context->rangeStart;
        std::tm parts{};
        gmtime_r(&t, &parts);
        // Steps back from the range's start to midnight of the first of its month, in UTC. For a
        // start on the 15th at 10:30:05 that is 14 days and 37805 seconds. Slot 0 is then the
        // first of the month, even if the range begins later.
        uint32_t monthStart = context->rangeStart - static_cast<uint32_t>(parts.tm_mday - 1) * kDaySeconds -
                              static_cast<uint32_t>(parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec);
        return monthStart + slot * kDaySeconds;
    }
    // Slot 0 is shown as beginning where the range begins, which need not be startTime. Later
    // slots count from startTime: with a slotLength of 3600, slot 3 begins 10800 seconds after it.
    return slot == 0 ? context->rangeStart : slot * context->slotLength + context->startTime;
}

// Formats a time with the report's own date words when it has strings, else with none. A time that
// cannot be split into its parts gives an empty text.
std::string FormatTime(const AnalysisContext* context, uint32_t time, const char* format) {
    char text[128] = "";
    std::tm parts{};
    if (!GmTimeOf(&time, &parts)) return {};
    if (context->reportStrings) {
        DateTimeVocabulary words = DateTimeVocabularyOf(*context->reportStrings);
        FormatDateTime(text, sizeof text, format, &parts, &words);
    } else {
        FormatDateTime(text, sizeof text, format, &parts, nullptr);
    }
    return text;
}

// The label of a time slot in the interval scale's own format.
std::string SlotLabel(const AnalysisContext* context, uint32_t slot) {
    // A slot past the analysis has no label; ComposeStreamGraph puts a blank in place of an empty
    // one.
    if (slot >= context->slotCount) return {};
    const IntervalScale* scale = IntervalScaleAt(context->reportStrings.get(), context->slotKind);
    return FormatTime(context, SlotStart(context, slot), scale ? scale->labelFormat.c_str() : "%D %T");
}

// "first - last (scale)": the analysed range and the interval scale's name.
std::string AnalysisPeriod(const AnalysisContext* context) {
    // Without a scale the default format is used and the brackets at the end stay empty.
    const IntervalScale* scale = IntervalScaleAt(context->reportStrings.get(), context->slotKind);
    const char* format = scale ? scale->rangeFormat.c_str() : "%D %T";
    return FormatTime(context, context->rangeStart, format) + " - " + FormatTime(context, context->rangeEnd, format) +
           " (" + (scale ? scale->name : std::string()) + ")";
}

// Decides whether a timeline's labels come from GetMonthSlotName or from SlotLabel. Any one of the
// conditions is enough, the real-time month mode included.
bool SlotsAreMonths(const AnalysisContext* context) {
    return context->calendarSlots == 2 || context->slotKind == kKind12Months || context->slotKind == kKind24Months ||
           RealtimeMonthMode() != MonthMode::kNone;
}

double Kilobytes(double bytes) { return (bytes + 1023) / 1024; }

// The rows of the graph's table as the graph reads them.
struct GraphTable {
    // Borrowed pointers: the table and the section name must outlive this view. The row readers
    // below go through StreamRowAt and answer 0 or an empty name when it finds no row.
    const SummaryTable* table;
    uint32_t number;
    int reversed;
    const char* section;

    uint32_t Hits(uint32_t n) const {
        const NameTableItem* row = StreamRowAt(table, reversed, n);
        return row ? row->hits : 0;
    }
    std::string Name(uint32_t n) const {
        const NameTableItem* row = StreamRowAt(table, reversed, n);
        return row && row->name ? std::string(row->name) : std::string();
    }
    double Bytes(uint32_t n) const {
        const NameTableItem* row = StreamRowAt(table, reversed, n);
        return row ? row->bytes : 0;
    }
    uint32_t Users(uint32_t n) const {
        const NameTableItem* row = StreamRowAt(table, reversed, n);
        return row ? row->visits : 0;
    }
    // Row n of the bandwidth table counted from the start, as its bytes by
    // slot are kept.
    uint32_t Plain(uint32_t n) const {
        // RowSlotDouble takes no reversed flag, so the index is turned round here: in a reversed
        // table of 10 rows, row 0 becomes 9. A row past the end is passed on unchanged, which
        // keeps the subtraction from wrapping.
        uint32_t count = StreamRowCount(table);
        return reversed && n < count ? count - n - 1 : n;
    }

    // The value of row n in a time slot, by series kind.
    double SlotValue(uint8_t kind, uint32_t n, uint32_t slot) const {
        switch (kind) {
        case kSeriesUsers: return SlotUsers(table, reversed, n, slot);
        case kSeriesBytes:
            // Only the bandwidth table is read slot by slot. For other tables the row's whole byte
            // count is placed in slot 0 and the later slots get 0.
            if (number == T::TopBandwidth) return Kilobytes(RowSlotDouble(table, Plain(n), slot));
            return slot == 0 ? Kilobytes(Bytes(n)) : 0;
        case kSeriesAverage: return SlotAverage(table, reversed, n, slot);
        default: return SlotHits(table, reversed, n, slot);  // hits, counts and qualities by slot
        }
    }

    // The value of row n in an item graph, by series kind; total is the
    // hits of every row.
    double ItemValue(uint8_t kind, uint32_t n, double total) const {
        switch (kind) {
        case kSeriesPercent:
            // Several sections share these two tables, so the table number alone does not say
            // which figure is meant; the section's name decides. A section that matches neither
            // name falls through to the share of hits.
            if (number == T::TopPlayRewindForward || number == T::TopServerPackets) {
                if (OneOf(section, {"TopViewPercent"})) return StreamViewPercent(table, number, reversed, n);
                if (OneOf(section, {"TopCPUUsage", "TopServerCPUUsage"}))
                    return StreamCpuUsage(table, number, reversed, n, nullptr);
            }
            // A table without hits plots 0 rather than dividing by 0.
            return total > 0 ? Hits(n) * 100.0 / total : 0;
        case kSeriesUsers: return Users(n);
        case kSeriesBytes:
            // The bandwidth table's total is the sum of its slots; other tables have it in the
            // row's bytes.
            return Kilobytes(number == T::TopBandwidth ? RowSlotDoubleSum(table, reversed, n) : Bytes(n));
        case kSeriesCount:
            if (OneOf(section, {"TopStreamQuality"})) return StreamQuality(table, number, reversed, n);
            if (OneOf(section, {"TopPacketStream"})) return StreamColumnValue(table, T::TopHours, reversed, n);
            return StreamColumnValue(table, number, reversed, n);
        case kSeriesAverage: return StreamAverage(table, number, reversed, n, nullptr);
        // The conversion to double is exact up to 2 to the 53rd bytes; beyond that the lowest
        // digits may be rounded.
        case kSeriesLongLongCount: return Kilobytes(static_cast<double>(StreamRowBytes(table, number, reversed, n)));
        case kSeriesQuality: return StreamQuality(table, number, reversed, n);
        default: return Hits(n);
        }
    }
};

// The value axis's title when the description names none.
std::string ValueTitle(const AnalysisContext* context, uint8_t kind, uint32_t table, const char* section) {
    const bool mediaTable = table == T::TopPlayRewindForward || table == T::TopServerPackets;
    const bool hourTable = table == T::TopWeekdays || table == T::TopHours;
    const bool waitTable = table == T::TopWaitHours || table == T::TopWaitStream;
    // The title for hits, and for any kind the switch does not name.
    size_t word = kWordHits;
    switch (kind) {
    case kSeriesPercent: word = mediaTable ? kWordStraightPercent : kWordPercent; break;
    case kSeriesUsers: word = kWordUsers; break;
    case kSeriesBytes: word = kWordBytes; break;
    case kSeriesCount:
        // The order matters: the hour, wait and client tables must be tested before !mediaTable,
        // which is true for them as well and would give them a blank title. Within the media
        // tables the section's name chooses, with commands as the fallback.
        word = hourTable                        ? kWordPackets
               : waitTable                      ? kWordMilliseconds
               : table == T::TopTotalClients    ? kWordConnections
               : !mediaTable                    ? kWordBlank
               : OneOf(section, {"TopStreamQuality"})                  ? kWordStraightPercent
               : OneOf(section, {"TopPacketStream", "TopServerPackets"}) ? kWordPackets
                                                                       : kWordCommands;
        break;
    case kSeriesAverage:
        word = table == T::TopConnectionSpeeds     ? kWordBlank
               : table == T::TopPlayRewindForward  ? (OneOf(section, {"TopWaitTime"}) ? kWordMilliseconds : kWordCommands)
               : table == T::TopTotalClients       ? kWordConnections
               : waitTable                         ? kWordMilliseconds
                                                   : kWordBlank;
        break;
    case kSeriesLongLongCount: word = hourTable ? kWordBytes : kWordBlank; break;
    case kSeriesQuality: word = hourTable ? kWordQuality : kWordBlank; break;
    default: break;
    }
    return Word(context, word);
}

std::string Numbered(int number, const std::string& text) {
    // Holds the longest int, 11 characters with its sign, plus the dot, the blank and the zero.
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%d. ", number);
    return prefix + text;
}

}  // namespace

// Parses the description first, then lets the run's content list override part of it. The answer
// is the parser's in either case, so a section that is not in the list keeps its parsed settings.
int GraphTypeKind(const ReportRun* run, const char* sectionName, char* text, GraphSpec* spec, int reportKind) {
    int parsed = ParseStreamGraphSpec(text, spec, reportKind);
    if (!parsed || !run || !run->streamContentList || !sectionName) return parsed;
    const std::string element = std::string(sectionName) + "BeginSection";
    for (uint16_t i = 0; i < run->contentCount; ++i) {
        const StreamContentListEntry& entry = run->streamContentList[i];
        // The name may fill its field without a closing zero, so the length is bounded by the
        // field's size.
        const std::string_view name(entry.ElementName, strnlen(entry.ElementName, sizeof entry.ElementName));
        // Equal lengths and a matching beginning together mean equality without regard to case. A
        // bare prefix test would let a longer element name match.
        if (name.size() != element.size() || !StartsWithNoCase(name, element)) continue;
        // The first entry with the name wins. It replaces the graph type, the 3D setting and the
        // last row; the rest of the description stays as parsed.
        spec->graphType = static_cast<uint8_t>(entry.GraphType);
        spec->graph3D = entry.Graph3D;
        spec->lastRow = entry.RowLimit;
        break;
    }
    return parsed;
}

// Builds the chart in layout and answers false when there is nothing to draw. The description is
// changed on the way: lastRow and total become what is really drawn, and a timeline without an
// axis title receives one. The layout is reset first, so a false answer does not leave an earlier
// graph in it.
bool ComposeStreamGraph(const AnalysisContext* context, GraphSpec* spec, const SummaryTable* table,
                        uint32_t tableNumber, int reversed, uint32_t firstRow, const char* section, int screenWidth,
                        StreamGraphLayout* layout) {
    *layout = StreamGraphLayout();
    if (!context || !spec || !section) return false;
    qv::chart::Chart& chart = layout->chart;
    const GraphTable rows{table, tableNumber, reversed, section};
    const uint32_t rowCount = StreamRowCount(table);

    // Row range: at most 50 rows; the table may end it earlier.
    int first = spec->firstRow;
    // Kept as int so that the differences below can go negative instead of wrapping.
    int last = spec->lastRow;
    // Limits how many rows are drawn. From row 0 with last at 99, a table of 8 rows ends at 7; a
    // larger table ends at kMaxGraphRows - 1.
    if (last - first + 1 > static_cast<int>(rowCount)) last = first + static_cast<int>(rowCount) - 1;
    if (last - first + 1 > kMaxGraphRows) last = first + kMaxGraphRows - 1;
    // For an empty table last is first - 1, so -1 from row 0, which would become 65535 in 16 bits;
    // it is stored as 0 instead. The local last keeps its -1, so the test below still finds no
    // rows.
    spec->lastRow = static_cast<uint16_t>(std::max(last, 0));
    CutAtLastValuedRow(spec, table, section);
    // CutAtLastValuedRow works on spec->lastRow. Taking the smaller value means the range can only
    // shrink here.
    last = std::min<int>(last, spec->lastRow);
    if (last < first) return false;
    const int rowsDrawn = last - first + 1;
    // A total over a single row would repeat that row, so it is dropped, and the description is
    // told so.
    bool total = spec->total != 0 && rowsDrawn > 1;
    spec->total = total ? 1 : 0;
    const int points = rowsDrawn + (total ? 1 : 0);
    // The Total, when there is one, takes position 0 and moves each row up by one; the indexes
    // below add this offset.
    const int totalPoints = total ? 1 : 0;
    layout->firstRow = first;
    layout->lastRow = last;
    layout->points = points;
    layout->total = total;

    GraphPixelSize(screenWidth, spec->size, &chart.width, &chart.height);
    chart.title = spec->title;
    const bool pie = spec->graphType == GRAPH_TYPE_PIE;
    const bool timeline = spec->timeline != 0;
    const uint8_t kind = spec->valueKind;
    const std::string totalWord = Word(context, kWordTotal);

    std::string categoryTitle;
    if (timeline) {
        // Written into the description, cut to its field, so the caller sees the title that the
        // chart uses.
        if (!spec->xAxisTitle[0])
            std::snprintf(spec->xAxisTitle, sizeof spec->xAxisTitle, "%s", AnalysisPeriod(context).c_str());
        categoryTitle = spec->xAxisTitle;
        int slots = static_cast<int>(std::min<uint32_t>(context->slotCount, kMaxTimeSlots));
        // Trailing slots without a value in any row go, down to two.
        while (slots > 2) {
            bool valued = false;
            for (int r = first; r <= last && !valued; ++r)
                valued = rows.SlotValue(kind, static_cast<uint32_t>(r), static_cast<uint32_t>(slots - 1)) != 0;
            if (valued) break;
            --slots;
        }
        layout->slots = slots;
        // A pie has no category axis, so it gets no point labels; its rows are told apart by the
        // legends.
        if (!pie) {
            const bool months = SlotsAreMonths(context);
            for (int k = 0; k < slots; ++k) {
                std::string label;
                if (months)
                    GetMonthSlotName(static_cast<uint32_t>(k), context, &label);
                else
                    label = SlotLabel(context, static_cast<uint32_t>(k));
                chart.pointLabels.push_back(label.empty() ? " " : Cut(label));
            }
        }
        // In a timeline the chart's points are the slots, while the local points counts the
        // series: the rows and perhaps the Total. The values lie slot by slot. With three rows and
        // a Total there are 4 per slot, so the second row in slot 2 is at 2 * 4 + 2 = 10.
        chart.points = slots;
        chart.series = points;
        chart.values.assign(static_cast<size_t>(slots) * static_cast<size_t>(points), 0.0);
        for (int k = 0; k < slots; ++k) {
            double* slot = chart.values.data() + static_cast<size_t>(k) * static_cast<size_t>(points);
            const uint32_t kk = static_cast<uint32_t>(k);
            // The base of a timeline's percentages is the slot's hits over the drawn rows only: 6
            // and 2 hits in a slot give 75 and 25. A slot without hits plots 0 rather than
            // dividing by 0.
            double slotHits = 0;
            if (kind == kSeriesPercent)
                for (int r = first; r <= last; ++r) slotHits += SlotHits(table, reversed, static_cast<uint32_t>(r), kk);
            for (int r = first; r <= last; ++r) {
                const uint32_t row = static_cast<uint32_t>(r);
                double v = kind == kSeriesPercent
                               ? (slotHits > 0 ? SlotHits(table, reversed, row, kk) * 100.0 / slotHits : 0)
                               : rows.SlotValue(kind, row, kk);
                slot[r - first + totalPoints] = v;
                // The assign above set the values to 0, so the Total can be summed up in place
                // while the rows are filled in.
                if (total) slot[0] += v;
            }
        }
        chart.coloursBySeries = true;
    } else {
        categoryTitle = spec->xAxisTitle[0] ? std::string(spec->xAxisTitle) : Word(context, kWordItems);
        if (!pie) {
            if (total) chart.pointLabels.push_back(Cut(totalWord));
            for (int r = first; r <= last; ++r) {
                char label[24];
                // Counted from the firstRow argument, not from the description's first row: with
                // firstRow 2, row 4 is labelled "3.".
                std::snprintf(label, sizeof label, "%d.", r - static_cast<int>(firstRow) + 1);
                chart.pointLabels.push_back(label);
            }
        }
        // Summed over the whole table, not only the drawn rows, so the percentages of an item
        // graph need not add up to 100: a drawn row with 6 of 8 hits shows 75 even if the other 2
        // belong to a row left out.
        double allHits = 0;
        for (uint32_t r = 0; r < rowCount; ++r) allHits += rows.Hits(r);
        chart.points = points;
        chart.series = 1;
        chart.values.assign(static_cast<size_t>(points), 0.0);
        if (total) chart.values[0] = allHits;
        for (int r = first; r <= last; ++r)
            chart.values[static_cast<size_t>(r - first + totalPoints)] = rows.ItemValue(kind, static_cast<uint32_t>(r), allHits);
    }

    // Legends: one per point, the Total first.
    std::vector<std::string> legends;
    legends.reserve(static_cast<size_t>(points));
    if (total) legends.push_back(timeline ? totalWord : "1. " + totalWord);
    for (int r = first; r <= last; ++r) {
        std::string shown = DisplayName(context, section, timeline, rows.Name(static_cast<uint32_t>(r)));
        const int point = r - first + totalPoints + 1;
        // A timeline shows the bare name, a pie puts a blank before it, and other graphs number
        // it. The number counts the Total, so after "1. Total" the first row is 2.
        legends.push_back(timeline ? shown : pie ? " " + shown : Numbered(point, shown));
    }
    const bool companies = OneOf(section, {"TopCompanies"});
    for (std::string& legend : legends) {
        legend = Cut(legend);
        // Company names are spared the cut to the drawn width; the limit on characters above still
        // applies to them.
        if (!companies) legend = CutLegendToWidth(legend);
        if (legend.empty()) legend = " ";
    }
    // A lone point gets a legend only if its text sorts after "!". A blank sorts before it, so a
    // lone legend that is empty or begins with a blank is left out.
    if (points >= 2 || (points == 1 && legends[0] > "!")) {
        // Only the legends are limited here; points beyond kMaxDrawnLegends are still drawn,
        // without one.
        size_t shown = std::min(legends.size(), kMaxDrawnLegends);
        chart.legends.assign(legends.begin(), legends.begin() + static_cast<long>(shown));
    }

    // Axis titles: the chart lays the value axis across for sideways bars.
    chart.valueAxisTitle =
        spec->yAxisTitle[0] ? std::string(spec->yAxisTitle) : ValueTitle(context, kind, tableNumber, section);
    chart.categoryAxisTitle = categoryTitle;
    chart.style = GraphChartStyle(spec->graphType, timeline, spec->graph3D != 0);
    return true;
}

// Writes the picture's file name into value, or leaves it empty. A cell that should have a picture
// but cannot get one also raises the marker flag; text output and the setting for no images leave
// the value empty without raising it. The picture is saved before its name is written.
void ExpandGraphCell(ReportRun* run, AnalysisContext* context, char* value, uint32_t size, const char* cell,
                     const char* section, SummaryTable* table, uint32_t tableNumber, int reversed,
                     uint32_t firstRow, int* markerFlag, void* statusCallback) {
    if (!value || size == 0) return;
    value[0] = '\0';
    auto nothing = [&] {
        value[0] = '\0';
        if (markerFlag) *markerFlag = 1;
    };
    // A report without an output path has nowhere to put its pictures.
    if (!context || !cell || !section || context->tempPaths[2].empty()) return nothing();
    // Must run before the settings are read. It is also handed the address of outputKind, so the
    // kind is tested only afterwards.
    LoadGraphSettings(&context->outputKind, context->tempPaths[2]);
    const GraphSettings settings = TheGraphSettings();
    // Text output has no pictures.
    if (context->outputKind == kOutputText || settings.graphType == kGraphImageNone) return;
    // Reading cell[5] is valid once the five letters matched: at worst it is the closing zero.
    if (!StartsWithNoCase(cell, "Graph") || cell[5] != '[') return nothing();
    if (firstRow >= StreamRowCount(table)) return nothing();

    // A copy of the text after "Graph[", because GraphTypeKind takes a text it may write to and
    // the cell is const.
    std::string description(cell + 6);
    GraphSpec spec;
    if (!GraphTypeKind(run, section, description.data(), &spec, context->reportKind)) return nothing();
    const int screenWidth = GetPrivateProfileInt("Report", "Screen Width", kDefaultScreenWidth, ModuleIniPath().c_str());
    StreamGraphLayout layout;
    if (!ComposeStreamGraph(context, &spec, table, tableNumber, reversed, firstRow, section, screenWidth, &layout))
        return nothing();

    // Asked for only after the chart was composed: the page's graph counter is handed over by
    // address, and a cell without a graph should not use it.
    const GraphPaths paths = GraphFilePaths(context->tempPaths[2], &TheReportPage().graphCounter, settings.graphType);
    // The report links either the full path or the bare file name, as the settings say; the image
    // is saved to the same place in both cases.
    const std::string name = settings.fullPath == 1 ? paths.image : GraphFileNameOf(paths.image);
    auto status = reinterpret_cast<ZAN_StatusFn>(statusCallback);
    // The file and the drawing text are announced for HTML output only.
    if (status && context->outputKind == kOutputHtml) {
        status(1, paths.image.c_str(), 0);
        std::string text = FormatHostText(LoadResourceString(kDrawingGraphText), {section, GraphFileNameOf(paths.image)});
        status(0, text.c_str(), 0);
    }

    const int quality = GetPrivateProfileInt("defaults", "JPEGImageQuality", 100, ModuleIniPath().c_str());
    // The chart is drawn once, in its image's format (a document's PNG
    // compressed for speed).
    const bool saved = SaveGraphImage(layout.chart, paths, quality, settings.debug != 0, qv::chart::PngCompression::Fast);
    // Sent for any output kind and before the result is looked at, so the drawing text does not
    // stay with the host when the save fails.
    if (status) status(0, "", 0);
    // No image: the value is nothing, so the report links no missing picture.
    if (!saved) return nothing();
    // A name longer than the buffer is cut to size - 1 characters, which leaves room for the zero.
    size_t n = std::min<size_t>(name.size(), size - 1);
    std::memcpy(value, name.data(), n);
    value[n] = '\0';
}

ZAN_NAMESPACE_END
