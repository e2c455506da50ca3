#include "webreport/GraphDrawing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "webanalysis/AnalysisContext.h"
#include "analysis/MonthSlots.h"
#include "analysis/ReportStrings.h"
#include "webanalysis/TableAccumulators.h"
#include "analysis/TimeSlots.h"
#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/FileUtilities.h"
#include "foundation/HostTexts.h"
#include "logsource/SummaryError.h"
#include "remotelogs/TransferProgress.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "webreport/ReportLabels.h"
#include "webreport/VisitHistogram.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The legend of a row whose name is the empty text.
constexpr const char* kUnnamedRowLegend = "(none)";


using qv::chart::Chart;
using qv::chart::Shape;
using qv::chart::Stacking;

// A token word that is missing begins with nothing.
bool StartsWith(const char* text, std::string_view prefix) { return text && qv::text::StartsWith(text, prefix); }

bool StartsWithAny(const char* text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return StartsWith(text, p); });
}

// The legend texts of the vocabulary, or their English defaults.
std::string Legend(const AnalysisContext* context, LegendPosition position) {
    static const char* const kDefaults[kLegendCount] = {
        "Total", "Unknown", "International", "Domestic", "User Sessions", "Percent of Total Hits",
        "Total Hits", "Total K Bytes", "Top Items", ""};
    if (context && context->reportStrings) return context->reportStrings->legends[position];
    return kDefaults[position];
}

// The part of a name after the last "\", "/" or ":" that is not its last
// character; the whole name when there is none.
std::string FilePart(const std::string& name) {
    if (name.size() < 2) return name;
    size_t cut = name.find_last_of("\\/:", name.size() - 2);
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The part after the first "?", or the whole name.
std::string QueryPart(const std::string& name) {
    size_t mark = name.find('?');
    return mark == std::string::npos ? name : name.substr(mark + 1);
}

std::string NumberedPrefix(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%d. ", number);
    return text;
}

std::string SlotLabel(const AnalysisContext* context, uint32_t slot) {
    char text[128];
    SlotStartLabel(context, slot, text, sizeof text);
    return text;
}

std::string RangeLabel(const AnalysisContext* context) {
    char text[256];
    AnalysisRangeLabel(context, text, sizeof text);
    return text;
}

std::string VisitLabel(uint32_t n) {
    char text[64];
    VisitCountLabel(text, sizeof text, n);
    return text;
}

std::string CountryName(const AnalysisContext* context, const std::string& code) {
    return std::string(LookupCountryName(context, code));
}

std::string StateName(const AnalysisContext* context, const std::string& code) {
    return std::string(LookupStateName(context, code));
}

std::string SuppliedText(char** texts, int32_t count, int index) {
    if (!texts || index < 0 || index >= count || !texts[index]) return {};
    return texts[index];
}

}  // namespace

GraphLayout ComposeGraph(AnalysisContext* context, GraphSpec* spec, const GraphRows* rows, int numberingBase,
                         const char* tokenWord) {
    GraphLayout layout;
    Chart& chart = layout.chart;
    const bool supplied = spec->suppliedData != 0 || rows == nullptr;

    GraphPixelSize(ModuleInt("Report", "Screen Width", kDefaultScreenWidth), spec->size, &chart.width, &chart.height);
    chart.title = spec->title;

    // Timeline choice.
    if (spec->timeline) {
        if (supplied) {
            if (spec->graphType == GRAPH_TYPE_BAR || spec->graphType == GRAPH_TYPE_PIE)
                spec->graphType = GRAPH_TYPE_STACKEDBAR;
            else if (spec->graphType == GRAPH_TYPE_SIDEBAR)
                spec->graphType = GRAPH_TYPE_SIDESTACKEDBAR;
        } else if (spec->graphType == GRAPH_TYPE_PIE || spec->graphType == GRAPH_TYPE_BAR ||
                   spec->graphType == GRAPH_TYPE_SIDEBAR) {
            spec->timeline = 0;
        }
    }
    const bool pie = spec->graphType == GRAPH_TYPE_PIE;
    // A pie shares its disc among the rows it draws: the total of all rows
    // as one more slice would crowd them into a sliver (and beside rows
    // given in percent, a number of hits is no share at all). Supplied
    // values are drawn as the caller laid them out.
    if (pie && !supplied) spec->total = 0;

    // Row range: at most 50 rows, and with a Total entry 51 entries (the
    // tables below are sized for them).
    int first = spec->firstRow;
    int last = spec->lastRow;
    uint32_t rowCount = rows ? rows->Count() : 0;
    if (!supplied && !(spec->options & 1) && last - first + 1 > static_cast<int>(rowCount))
        last = first + static_cast<int>(rowCount) - 1;
    if (last - first + 1 > kMaxGraphRows) last = first + kMaxGraphRows - 1;
    spec->lastRow = static_cast<uint16_t>(std::max(last, 0));
    int rowsDrawn = std::max(0, last - first + 1);
    int n = rowsDrawn + (spec->total ? 1 : 0);
    if (n == 2 && spec->total) {
        spec->total = 0;
        n = 1;
    }
    const int totalEntries = spec->total ? 1 : 0;
    auto entryOf = [&](int row) { return row - first + totalEntries; };

    const bool companies = StartsWith(tokenWord, "TopCompanies");

    double totalHits = 0;
    if (rows)
        for (uint32_t r = 0; r < rowCount; ++r) totalHits += rows->Hits(r);
    std::string categoryTitle;
    // Whether the last entry of a PIE of percents is the rest of the table.
    bool restPoint = false;

    if (!spec->timeline) {
        categoryTitle = spec->xAxisTitle[0] ? spec->xAxisTitle : Legend(context, kLegendTopItems);
        std::vector<std::string> pointLabels;
        if (spec->total) pointLabels.push_back(Legend(context, kLegendTotal));
        for (int r = first; r <= last; ++r) {
            char text[24];
            std::snprintf(text, sizeof text, "%d.", companies ? r - numberingBase : r + 1 - numberingBase);
            pointLabels.push_back(text);
        }
        if (supplied && spec->pointLabels && spec->pointLabelCount > 0) {
            chart.pointLabels.clear();
            for (int i = 0; i < spec->pointLabelCount; ++i)
                chart.pointLabels.push_back(SuppliedText(spec->pointLabels, spec->pointLabelCount, i));
        } else if (!pie) {
            chart.pointLabels = pointLabels;
        }

        chart.points = n;
        if (supplied) {
            chart.series = std::max(spec->seriesCount, 1);
            if (spec->valueMatrix)
                chart.values.assign(spec->valueMatrix,
                                    spec->valueMatrix + static_cast<size_t>(n) * static_cast<size_t>(chart.series));
        } else {
            chart.series = 1;
            std::vector<double> values(static_cast<size_t>(n), 0.0);
            if (spec->total) values[0] = totalHits;
            for (int r = first; r <= last; ++r) {
                uint32_t row = static_cast<uint32_t>(r);
                double v = 0;
                switch (spec->valueKind) {
                case GRAPH_VALUE_HITS: v = rows->Hits(row); break;
                case GRAPH_VALUE_USERS: v = rows->Users(row); break;
                case GRAPH_VALUE_BYTES: v = (rows->Bytes(row) + 1023) / 1024; break;
                case GRAPH_VALUE_VISITS: v = VisitHistogram_Bin(row); break;
                // A table without hits plots 0 rather than dividing by 0.
                case GRAPH_VALUE_PERCENT: v = totalHits > 0 ? rows->Hits(row) * 100 / totalHits : 0; break;
                default: v = 0; break;  // tables hold no plain values
                }
                values[static_cast<size_t>(entryOf(r))] = v;
            }
            if (pie && spec->valueKind == GRAPH_VALUE_PERCENT && rowsDrawn > 0 &&
                last < static_cast<int>(rowCount) - 1) {
                double shown = 0;
                for (int r = first; r < last; ++r) shown += rows->Hits(static_cast<uint32_t>(r));
                double rest = totalHits - shown;
                values[static_cast<size_t>(entryOf(last))] = totalHits > 0 && rest > 0 ? rest * 100 / totalHits : 0;
                restPoint = true;
            }
            chart.values = std::move(values);
        }
    } else {
        if (!spec->xAxisTitle[0]) {
            std::string range = RangeLabel(context);
            std::snprintf(spec->xAxisTitle, sizeof spec->xAxisTitle, "%s", range.c_str());
        }
        categoryTitle = spec->xAxisTitle;
        int slots = context ? context->slotCount : 0;
        if (supplied) {
            int series = std::max(spec->seriesCount, 1);
            auto slotEmpty = [&](int k) {
                if (!spec->valueMatrix) return true;
                for (int s = 0; s < series; ++s)
                    if (spec->valueMatrix[static_cast<size_t>(k) * series + s] != 0.0) return false;
                return true;
            };
            while (slots > 1 && slotEmpty(slots - 1)) --slots;
        } else {
            auto slotValue = [&](uint32_t row, uint32_t k) -> double {
                switch (spec->valueKind) {
                case GRAPH_VALUE_HITS:
                case GRAPH_VALUE_PERCENT: return rows->SlotHits(row, k);
                case GRAPH_VALUE_USERS: return rows->SlotUsers(row, k);
                case GRAPH_VALUE_BYTES: return rows->HasSlotBytes() ? rows->SlotBytes(row, k) : 0;
                default: return 0;
                }
            };
            for (int k = slots - 1; k >= 2; --k) {
                bool hasData = false;
                for (int r = first; r <= last && !hasData; ++r) hasData = slotValue(static_cast<uint32_t>(r), k) > 0;
                if (hasData) break;
                slots = k;
            }
        }
        slots = std::max(slots, 0);
        if (!pie) {
            const bool months = RealtimeMonthMode() != MonthMode::kNone;
            for (int k = 0; k < slots; ++k) {
                std::string label;
                if (months)
                    GetMonthSlotName(static_cast<uint32_t>(k), context, &label);
                else
                    label = SlotLabel(context, static_cast<uint32_t>(k));
                chart.pointLabels.push_back(label.empty() ? " " : label);
            }
        }
        chart.points = slots;
        if (supplied) {
            chart.series = std::max(spec->seriesCount, 1);
            if (spec->valueMatrix)
                chart.values.assign(spec->valueMatrix,
                                    spec->valueMatrix + static_cast<size_t>(slots) * static_cast<size_t>(chart.series));
        } else {
            chart.series = n;
            chart.values.assign(static_cast<size_t>(slots) * static_cast<size_t>(n), 0.0);
            for (int k = 0; k < slots; ++k) {
                double* slot = chart.values.data() + static_cast<size_t>(k) * n;
                uint32_t kk = static_cast<uint32_t>(k);
                double slotHits = 0;
                for (int r = first; r <= last; ++r) slotHits += rows->SlotHits(static_cast<uint32_t>(r), kk);
                for (int r = first; r <= last; ++r) {
                    uint32_t row = static_cast<uint32_t>(r);
                    double v = 0;
                    switch (spec->valueKind) {
                    case GRAPH_VALUE_HITS: v = rows->SlotHits(row, kk); break;
                    case GRAPH_VALUE_USERS: v = rows->SlotUsers(row, kk); break;
                    case GRAPH_VALUE_PERCENT: v = slotHits > 0 ? rows->SlotHits(row, kk) * 100 / slotHits : 0; break;
                    case GRAPH_VALUE_BYTES:
                        v = rows->HasSlotBytes() ? (rows->SlotBytes(row, kk) + 1023) / 1024
                            : k == 0            ? (rows->Bytes(row) + 1023) / 1024
                                                : 0;
                        break;
                    default: v = 0; break;  // visits and plain values have no time slots
                    }
                    slot[entryOf(r)] = v;
                    if (spec->total) slot[0] += v;
                }
            }
        }
        chart.coloursBySeries = true;
    }

    // Legends: one per entry, the Total first. Supplied values with several
    // series to a point (a stacked level graph) name their series instead:
    // the points are named under their bars.
    std::vector<std::string> legends;
    const bool legendsBySeries = supplied && !spec->timeline && chart.series > 1;
    if (legendsBySeries)
        for (int s = 0; s < chart.series; ++s)
            legends.push_back(SuppliedText(spec->legendTexts, spec->legendCount, s));
    if (spec->total && !legendsBySeries)
        legends.push_back((spec->timeline ? "" : "1. ") + Legend(context, kLegendTotal));
    for (int r = first; r <= last && !legendsBySeries; ++r) {
        uint32_t row = static_cast<uint32_t>(r);
        int index = r - first;
        std::string name = rows ? rows->Name(row) : std::string();
        std::string legend;
        if (spec->timeline) {
            if (supplied)
                legend = SuppliedText(spec->legendTexts, spec->legendCount, index);
            else if (StartsWithAny(tokenWord, {"TopCountries", "TopVisitors"}))
                legend = CountryName(context, name);
            else if (StartsWith(tokenWord, "TopStates"))
                legend = StateName(context, name);
            else if (StartsWithAny(tokenWord, {"TopDocuments", "TopBottom", "TopEntryPage", "TopEntryRequest", "TopExit",
                                               "TopSinglePage", "TopDownloads", "TopDirectory", "TopForms"}))
                legend = FilePart(name);
            else if (StartsWith(tokenWord, "TopQueries"))
                legend = QueryPart(name);
            else
                legend = name.substr(0, 296);
        } else {
            // The row's display name, shown after its number in the legend
            // (some kinds stand without one) and under its bar.
            std::string shown;
            bool numbered = true;
            if (supplied)
                shown = SuppliedText(spec->legendTexts, spec->legendCount, index);
            else if (StartsWithAny(tokenWord, {"TopCountries", "TopVisitors"}))
                shown = CountryName(context, name);
            else if (StartsWith(tokenWord, "TopStates"))
                shown = StateName(context, name);
            else if (StartsWithAny(tokenWord, {"TopDocuments", "TopBottom", "TopEntryPage", "TopEntryRequest", "TopExit",
                                               "TopSinglePage", "TopDatabases", "TopDownloads", "TopDirectory"}))
                shown = FilePart(name), numbered = false;
            else if (StartsWith(tokenWord, "VisitorTracking"))
                shown = VisitLabel(row), numbered = false;
            else if (StartsWith(tokenWord, "Top404Errors"))
                shown = name.substr(0, name.find('\t'));
            else if (StartsWith(tokenWord, "TopQueries"))
                shown = QueryPart(name), numbered = false;
            else if (restPoint && r == last)
                shown = "Other", numbered = false;
            else if (StartsWith(tokenWord, "TopCompaniesGraph"))
                shown = name.substr(0, name.find('\x1e'));
            else
                shown = name;
            // A slice whose row name is the empty text (the file type of
            // addresses without an extension) is named as the report's table
            // names it; a bar keeps its number.
            if (pie && !supplied && shown.find_first_not_of(' ') == std::string::npos) shown = kUnnamedRowLegend;
            legend = numbered ? (pie ? " " : NumberedPrefix(entryOf(r) + 1)) + shown : shown;
            // Bars stand over their rows' names (the chart cuts them to fit);
            // a row without one keeps its number.
            if (!supplied && !pie && shown.find_first_not_of(' ') != std::string::npos &&
                static_cast<size_t>(entryOf(r)) < chart.pointLabels.size())
                chart.pointLabels[static_cast<size_t>(entryOf(r))] = shown.substr(0, 309);
        }
        if (legend.size() > 309) legend.resize(309);
        legends.push_back(legend);
    }
    // Each legend keeps its whole text: the chart fits it to the room the
    // image gives its legend.
    for (auto& legend : legends)
        if (legend.empty()) legend = " ";
    layout.entries = static_cast<int>(legends.size());
    // One entry is drawn with its legend when there is something to read:
    // the one slice of a pie says whose it is, though its legend begins
    // with a blank.
    auto readable = [](const std::string& legend) { return legend.find_first_not_of(' ') != std::string::npos; };
    layout.drawLegend = legendsBySeries ? std::any_of(legends.begin(), legends.end(), readable)
                        : n > 1 || (n == 1 && !legends.empty() && (pie ? readable(legends[0]) : legends[0] > "!"));
    if (layout.drawLegend) {
        size_t count = supplied ? static_cast<size_t>(std::max(spec->legendCount, 0)) : legends.size();
        count = std::min(count, legends.size());
        // A legend shows every entry or none: one cut short would leave some
        // colours unexplained.
        if (count <= kMaxDrawnLegends)
            chart.legends.assign(legends.begin(), legends.begin() + static_cast<long>(count));
    }

    // Axis titles.
    std::string valueTitle = spec->yAxisTitle;
    if (valueTitle.empty()) {
        switch (spec->valueKind) {
        case GRAPH_VALUE_HITS: valueTitle = Legend(context, kLegendHits); break;
        case GRAPH_VALUE_PERCENT: valueTitle = Legend(context, kLegendPercent); break;
        case GRAPH_VALUE_USERS: valueTitle = Legend(context, kLegendUserSessions); break;
        case GRAPH_VALUE_BYTES: valueTitle = Legend(context, kLegendBytes); break;
        case GRAPH_VALUE_VISITS: valueTitle = "Number of Users"; break;
        default: valueTitle = Legend(context, kLegendValue); break;
        }
    }
    // The chart puts each title on its axis itself: the value axis runs
    // across for the sideways types.
    chart.valueAxisTitle = valueTitle;
    chart.categoryAxisTitle = categoryTitle;

    // A money graph's extra texts are the labels of its value axis; other
    // extra texts are notes under the plot.
    if (supplied && spec->extraTexts && spec->extraTextCount > 0) {
        std::vector<std::string> extras;
        for (int i = 0; i < spec->extraTextCount; ++i)
            extras.push_back(SuppliedText(spec->extraTexts, spec->extraTextCount, i));
        if (spec->extraTextSettings[0] > 0 && extras.size() >= 2 && spec->axisMaximum > spec->axisMinimum)
            chart.valueAxis = qv::chart::ValueAxis{spec->axisMinimum, spec->axisMaximum, std::move(extras)};
        else
            chart.extraTexts = std::move(extras);
    }

    chart.style = GraphChartStyle(spec->graphType, spec->timeline || spec->grouped, spec->graph3D != 0);
    return layout;
}

void DrawGraphRows(AnalysisContext* context, GraphSpec* spec, const GraphRows* rows, int numberingBase,
                   const char* tokenWord, std::string* outName) {
    const GraphSettings settings = TheGraphSettings();
    if (context && context->reportKind == kTextReportKind && settings.graphType == kGraphImageNone) return;
    outName->clear();
    int quality = ModuleInt("defaults", "JPEGImageQuality", 100);
    GraphPaths paths = context ? GraphFilePaths(context->tempPaths[2], &context->graphCounter, settings.graphType)
                               : GraphFilePaths(std::string(), nullptr, settings.graphType);
    std::string answer = settings.fullPath == 1 ? paths.image : GraphFileNameOf(paths.image);

    GraphLayout layout = ComposeGraph(context, spec, rows, numberingBase, tokenWord);
    // No image: the token answers nothing, so the report links no missing
    // picture, and the reason stays for the host.
    if (!SaveGraphImage(layout.chart, paths, quality, settings.debug != 0)) return;
    *outName = answer;
}

void DrawGraph(AnalysisContext* context, GraphSpec* spec, const SummaryTable* table, int numberingBase,
               uint32_t tableNumber, bool reversed, const char* tokenWord, std::string* outName) {
    std::unique_ptr<GraphRows> rows;
    if (table && !spec->suppliedData) rows = TableGraphRows(table, tableNumber, reversed);
    DrawGraphRows(context, spec, rows.get(), numberingBase, tokenWord, outName);
}

ZAN_NAMESPACE_END
