/*
 * Turns the Roi tokens of a report into text, or into a graph whose image name is the text.
 * RenderRoiToken drops the family record and sends the rest one of three ways: graph tokens to
 * RenderRoiGraph, a referrer row's name to the snapshot lookup, and the others to the analysis's
 * EvalToken. For a graph the analysis fills a RoiGraphData, whose labels and axis are adjusted
 * here before its arrays are lent to the drawer. The two Family functions tell a template how many
 * rows a section has and whether a section or chapter stays.
 */
#include "webreport/CommerceTokens.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "commerce/ROIAnalysisRun.h"
#include "commerce/ROITokens.h"
#include "customanalysis/QueryAnalysis.h"
#include "platform/text/Ascii.h"
#include "report/GraphSpec.h"
#include "report/TokenKeywords.h"
#include "webreport/GraphDrawing.h"

ZAN_NAMESPACE_BEGIN

// The commerce analysis numbers its words as the report's keyword table does.
constexpr bool SameCode(int32_t keyword, int32_t word) { return keyword == word; }
// CommerceWords passes the report's codes on unchanged, so a renumbering on either side would make
// the analysis read the wrong words. This stops the build instead.
static_assert(SameCode(kTokRoi, kRoiWord) && SameCode(kTokRoi_AdCampaignResults, kRoiAdCampaignResults) &&
              SameCode(kTokRoi_Graph, kRoiGraph) && SameCode(kTokRoi_Levels, kRoiLevels) &&
              SameCode(kTokRoi_Name, kRoiName) && SameCode(kTokRoi_ReferrerResults, kRoiReferrerResults) &&
              SameCode(kTokRoi_Row_N, kRoiRow_N) && SameCode(kTokRoi_Total, kRoiTotal) &&
              SameCode(kTokRoi_VisitsPercent, kRoiVisitsPercent));

namespace families {

namespace {

// A text that is too long is cut to size - 1 characters and still terminated. With no buffer or a
// size of 0 nothing is written.
void Put(char* buffer, size_t size, const std::string& text) {
    if (buffer && size) std::snprintf(buffer, size, "%s", text.c_str());
}

// The name of row n of the run's TopReferingSites snapshot; empty when
// there is none.
std::string ReferrerName(const AnalysisContext* context, long n) {
    if (!context || !context->templateTables.tables || n < 0) return {};
    const SummaryTable& table = context->templateTables.tables[TopReferingSites];
    if (!table.hasSnapshot || static_cast<size_t>(n) >= table.snapshot.size()) return {};
    const NameTableItem* item = table.snapshot[static_cast<size_t>(n)];
    return item && item->name ? std::string(item->name) : std::string();
}

// Keeps the order of the list, since the analysis reads the words by level. Callers first drop the
// records in front of the results table.
qvROITokenList CommerceWords(const ReportTokenList& list) {
    qvROITokenList words;
    for (size_t i = 0; i < list.Size(); ++i) {
        const ReportTokenRecord& record = list.At(i);
        words.push_back({record.code, record.number, record.text});
    }
    return words;
}

bool StartsWithDigit(const std::string& text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

// The texts as the graph description points at them; they live in texts.
std::vector<char*> TextPointers(std::vector<std::string>& texts) {
    // The pointers hold only while the strings stay unchanged, so they are taken after the labels
    // have received their final texts.
    std::vector<char*> pointers;
    pointers.reserve(texts.size());
    for (std::string& text : texts) pointers.push_back(text.data());
    return pointers;
}

}  // namespace

void RoiReferrerLabels(const AnalysisContext* context, std::vector<std::string>* labels) {
    if (!labels) return;
    for (std::string& label : *labels) {
        // A label without digits reads as 0 and would get the name of row 0, which is why
        // RenderRoiGraph looks for a digit in the first label before it calls this.
        const long n = std::strtol(label.c_str(), nullptr, 10);
        label = ReferrerName(context, n).substr(0, 127);
    }
}

void ScaleStackedAxis(RoiGraphData* graph) {
    if (graph->ExtraTexts.empty() || graph->SeriesCount < 2) return;
    const size_t series = static_cast<size_t>(graph->SeriesCount);
    RoiGraphData stacks;
    // Values lie point by point, one per series. With two series, the values 3, -1, 4, 2 give the
    // stacks 3 and -1, then 6 and 0. An incomplete last point is left out.
    for (size_t point = 0; point + series <= graph->Values.size(); point += series) {
        double up = 0, down = 0;
        for (size_t s = 0; s < series; ++s) (graph->Values[point + s] >= 0 ? up : down) += graph->Values[point + s];
        stacks.Values.push_back(up);
        stacks.Values.push_back(down);
    }
    ScaleRoiAxis(&stacks);
    // If the scaling yields no axis texts, the graph keeps its old axis whole, so texts, divisions
    // and limits still belong together.
    if (stacks.ExtraTexts.empty()) return;
    graph->ExtraTexts = std::move(stacks.ExtraTexts);
    graph->Divisions = stacks.Divisions;
    graph->AxisMaximum = stacks.AxisMaximum;
    graph->AxisMinimum = stacks.AxisMinimum;
}

void RenderRoiGraph(AnalysisContext* context, qvROIAnalysisSet* commerce, ReportTokenList& list, char* buffer,
                    size_t size) {
    if (!commerce || list.Size() < 2 || !list.At(0).text[0]) return;
    std::string text = list.At(0).text;
    if (text[0] == '[') text.erase(0, 1);
    GraphSpec spec;
    if (ParseGraphSpec(text.data(), &spec, context ? context->runLogFormat : 1) != 1) return;
    // Read while the graph record is still in front. After the pop the results table is record 0,
    // where the analysis expects its first word.
    const int32_t results = list.At(1).code;
    list.PopFront();

    try {
        RoiGraphData graph;
        graph.Timeline = spec.timeline;
        qvROITokenList words = CommerceWords(list);
        commerce->EvalGraphToken(&graph, words);
        if (results == kTokRoi_ReferrerResults) {
            if (!graph.LegendTexts.empty() && StartsWithDigit(graph.LegendTexts[0]))
                RoiReferrerLabels(context, &graph.LegendTexts);
            if (!graph.PointLabels.empty() && StartsWithDigit(graph.PointLabels[0]))
                RoiReferrerLabels(context, &graph.PointLabels);
        }
        if (graph.Values.empty()) return;
        if (graph.Grouped) ScaleStackedAxis(&graph);

        // The drawer reads whole points (or slots) of every series: the
        // values are copied into an array of at least that many, the points
        // and slots beyond the values reading 0.
        const size_t series = static_cast<size_t>(std::max(graph.SeriesCount, 1));
        const size_t slots = context ? static_cast<size_t>(context->slotCount) : 0;
        size_t room = std::max(graph.Values.size(), series * static_cast<size_t>(kMaxGraphEntries));
        // Slots can outnumber the graph entries: with 2 series and 24 slots the array gets at
        // least 48 values.
        room = std::max(room, series * slots);
        std::vector<double> values(room, 0.0);
        std::copy(graph.Values.begin(), graph.Values.end(), values.begin());
        std::vector<char*> legends = TextPointers(graph.LegendTexts);
        std::vector<char*> labels = TextPointers(graph.PointLabels);
        std::vector<char*> extras = TextPointers(graph.ExtraTexts);

        spec.suppliedData = 1;
        spec.grouped = graph.Grouped;
        // From here on spec points into local vectors and into the texts of graph. They must stay
        // alive and unchanged until DrawGraphRows returns.
        spec.valueMatrix = values.data();
        spec.seriesCount = graph.SeriesCount;
        spec.legendTexts = legends.data();
        spec.legendCount = static_cast<int32_t>(legends.size());
        spec.pointLabels = labels.data();
        spec.pointLabelCount = static_cast<int32_t>(labels.size());
        spec.extraTexts = extras.data();
        spec.extraTextCount = static_cast<int32_t>(extras.size());
        spec.extraTextSettings[0] = graph.Divisions;
        // These settings are whole numbers, so 12.5 becomes 12 here, while axisMaximum below keeps
        // the fraction.
        spec.extraTextSettings[1] = static_cast<int32_t>(graph.AxisMaximum);
        spec.extraTextSettings[2] = static_cast<int32_t>(graph.AxisMinimum);
        spec.axisMaximum = graph.AxisMaximum;
        spec.axisMinimum = graph.AxisMinimum;
        const size_t count = graph.Values.size();
        // The last row counts series on a timeline and points otherwise. Six values in two series
        // give 1 with a timeline and 6 / 2 - 1 = 2 without; with a series count of 0 each value is
        // a row, giving 5.
        long last = 0;
        if (graph.SeriesCount != 0 && graph.Timeline)
            last = graph.SeriesCount - 1;
        else if (graph.SeriesCount != 0)
            last = static_cast<long>(count / series) - 1;
        else
            last = static_cast<long>(count) - 1;
        spec.firstRow = 0;
        // Clamped before the narrowing cast: fewer values than series would give -1, which would
        // otherwise wrap to a huge row number.
        spec.lastRow = static_cast<uint16_t>(std::clamp<long>(last, 0, kMaxGraphRows - 1));
        spec.total = 0;

        std::string name;
        DrawGraphRows(context, &spec, nullptr, 0, "", &name);
        Put(buffer, size, name);
    } catch (const std::bad_alloc&) {
        if (buffer && size) buffer[0] = '\0';
    }
}

void RenderRoiToken(ReportTokenList& list, char* buffer, size_t size, ReportRun* run) {
    AnalysisContext* context = run ? run->analysis : nullptr;
    qvROIAnalysisSet* commerce = ROIAnalysisOf(context);
    // The family word is dropped before the analysis is looked at. Without a run or an analysis
    // the buffer stays as the caller left it.
    if (!list.PopFront() || !commerce) return;
    if (list.FrontCode() == kTokRoi_Graph) {
        RenderRoiGraph(context, commerce, list, buffer, size);
        return;
    }
    if (list.Size() >= 4 && list.At(0).code == kTokRoi_ReferrerResults && list.At(1).code == kTokRoi_Total &&
        list.At(2).code == kTokRoi_Row_N && list.At(3).code == kTokRoi_Name) {
        const int32_t r = list.At(2).number;
        qvROIReferrerResults& referrers = commerce->ReferrerResults();
        // The token's number is a place in the sorted order and not a row: if Order() begins 2, 0,
        // 1, then number 0 names the referrer of Rows[2]. That referrer is itself a row number of
        // the snapshot.
        if (r >= 0 && static_cast<size_t>(r) < referrers.Rows.size())
            Put(buffer, size, ReferrerName(context, referrers.Rows[referrers.Order()[r]].Referrer));
        return;
    }
    try {
        qvROITokenList words = CommerceWords(list);
        commerce->EvalToken(buffer, size, words);
    } catch (const std::bad_alloc&) {
        if (buffer && size) buffer[0] = '\0';
    }
}

// 0 and -1 differ: 0 is a section of this family with nothing to show, -1 a word of some other
// kind. Only the beginning of the word is compared, so the whole token of a section end can be
// passed too.
long FamilySectionRows(const AnalysisContext* context, const char* sectionWord) {
    if (!sectionWord) return -1;
    const std::string_view word(sectionWord);
    const qvROIAnalysisSet* commerce = ROIAnalysisOf(context);
    if (qv::text::StartsWithNoCase(word, "RoiCampaign"))
        return commerce ? static_cast<long>(commerce->AdCampaignResults().Rows.size()) : 0;
    if (qv::text::StartsWithNoCase(word, "RoiReferrer"))
        return commerce ? static_cast<long>(commerce->ReferrerResults().Rows.size()) : 0;
    return -1;
}

const char* FamilyStructureAnswer(const AnalysisContext* context, const char* token) {
    if (!token) return nullptr;
    const std::string_view word(token);
    const bool section = qv::text::EndsWithNoCase(word, "EndSection");
    if (!section && !qv::text::EndsWithNoCase(word, "EndChapter")) return nullptr;
    bool has = false;
    if (qv::text::StartsWithNoCase(word, "Query2D")) {
        const QueryAnalysis* analysis = QueryAnalysisOf(context);
        has = analysis && analysis->pairs && !analysis->pairs->empty();
        // A section of one table ("Query2DTable2EndSection") goes without it.
        constexpr std::string_view kTable = "Query2DTable";
        if (has && qv::text::StartsWithNoCase(word, kTable) && word.size() > kTable.size() &&
            word[kTable.size()] >= '0' && word[kTable.size()] <= '9')
            has = analysis->pairs->count(std::atoi(token + kTable.size())) != 0;
    } else if (qv::text::StartsWithNoCase(word, "Roi")) {
        const long rows = FamilySectionRows(context, token);
        // Other Roi words give -1 rows, which is not 0, so they stay whenever there is an
        // analysis. Only an empty campaign or referrer table removes its section.
        has = ROIAnalysisOf(context) != nullptr && rows != 0;
    } else {
        return nullptr;
    }
    if (section) return has ? "%%Keep%%" : "%%Remove%%";
    // The empty text means that the chapter was recognised and stays, so a caller must tell it
    // from the null given for other tokens.
    return has ? "" : "%%RemoveChapter%%";
}

}  // namespace families

ZAN_NAMESPACE_END
