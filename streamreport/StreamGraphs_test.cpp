/*
 * Checks the graphs of the stream report at three depths: a description parsed on its own, a
 * description laid out into a chart that is not drawn, and a whole graph cell that leaves an image
 * file. The layout tests go through Compose, which passes the spec from GraphTypeKind on to
 * ComposeStreamGraph and compares numbers and texts. The cell tests go through Ask and look at the
 * answer, the marker flag, the image and the last report error. The steps of a test share its
 * tables, run and context, and the image number runs on from cell to cell, so their order matters.
 */
#include "streamreport/StreamGraphs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/StreamReportTables.h"
#include "foundation/Engine.h"
#include "logsource/SummaryError.h"
#include "platform/chart/Chart.h"
#include "report/GraphFiles.h"
#include "streamanalysis/StreamReportPage.h"
#include "streamreport/StreamTokenTestFixture.h"
#include "tests/support/TempDir.h"
#include "zanthor/ContentList.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_graphs_test {

using qv::chart::ImageFormat;
using T = StreamTable;

// Holds one open run over a new profile, with four slots of an hour and an output path in the
// test's own folder. SetUp builds this for every test, so a test may change the context, the run
// and the INI files as it needs.
class StreamGraphsTest : public EngineTestFixture, public StreamTokenRun {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        // FailedGraphsAnswerNothingAndKeepTheReason compares 5596 and 5597 word for word, with the
        // image path in place of %s, so a change of wording here has to be made there too.
        qvtest::WriteFile(stringFile(),
                          "5596=Cannot draw the graph into %s.\n5597=Cannot convert the graph image %s.\n"
                          "5598=Writing section %s...\n5599=Section %s: graph %s\n");
        ASSERT_NE(Register(), kFailure16);
        profile = AnalysisProfile_New();
        ASSERT_TRUE(profile);
        Open(profile);
        // Pictures go beside the report and take its stem, so rep.htm gives rep00.jpg, rep01.jpg
        // and so on. The folder has to exist, because a missing one makes the conversion fail.
        std::filesystem::create_directories(dir / "out");
        context->tempPaths[2] = dir / "out/rep.htm";
        context->slotCount = 4;
        context->slotLength = 3600;
        // The end is the last second inside the range, not the first one after it: four slots of
        // 3600 seconds from 1700000000 end at 1700014399.
        context->rangeStart = context->startTime = 1700000000;
        context->rangeEnd = context->rangeStart + 4 * 3600 - 1;
        WriteModuleIni("[Report]\nGraph Type=1\n");
        // The cell test expects the last error to be empty after its good graphs, so nothing may
        // be left over from before.
        ClearSummaryError();
    }
    // The run was opened on the profile, so it is closed before the profile is freed.
    void TearDown() override {
        Close();
        AnalysisProfile_Free(profile);
        qv::chart::SetGifSupportForTesting(std::nullopt);
    }

    // Rows named row0, row1, ... with falling hits.
    void Rows(uint32_t table, int count, uint32_t hits = 100) {
        // Row i gets hits + count - i, so 80 rows on the default 100 fall from 180 for row0 to 101
        // for row79, without ties.
        for (int i = 0; i < count; ++i)
            Row(table, ("row" + std::to_string(i)).c_str(), hits + static_cast<uint32_t>(count - i));
    }

    // Parses the text after "Graph[" and lays it out with the rows read forward from row 0. A
    // description that does not parse is reported with EXPECT, because ASSERT cannot be used in a
    // function that returns a value.
    StreamGraphLayout Compose(const char* description, uint32_t table, const char* section, int screen = 1024,
                              GraphSpec* out = nullptr) {
        // GraphTypeKind cuts its text up in place, so it gets a writable copy and not the caller's
        // literal.
        std::string text = description;
        GraphSpec spec;
        EXPECT_EQ(1, GraphTypeKind(&run, section, text.data(), &spec, kReportKindDefault)) << description;
        StreamGraphLayout layout;
        ComposeStreamGraph(context, &spec, this->table(table), table, 0, 0, section, screen, &layout);
        // Copied after the layout, so the caller sees the spec as ComposeStreamGraph changed it.
        if (out) *out = spec;
        return layout;
    }

    AnalysisProfile* profile = nullptr;
};

TEST_F(StreamGraphsTest, RowRangesAreCutToFiftyRowsAndTheTotalPoint) {
    Rows(T::TopDocuments, 80);
    Rows(T::TopCompanies, 1);
    struct Case {
        const char* description;
        uint32_t table;
        int points;
        bool total;
    };
    // The limit counts rows, and Total comes on top of it: 0-79 asks for 80 rows, gets 50, and has
    // 51 points with Total. Both ends of a range count, so 10-14 is 5 rows. TopCompanies holds one
    // row, so 0-9 is cut to that row and loses its Total just as 3-3 does.
    const Case cases[] = {
        {"BARS,{Docs},3D,Items{},Hits{},0-79]", T::TopDocuments, 50, false},
        {"BARS,{Docs},3D,Items{},Hits{},0-79:Total]", T::TopDocuments, 51, true},
        {"ZBARS,{Docs},3D,Timeline{},Hits{},0-79:Total]", T::TopDocuments, 51, true},
        {"BARS,{Docs},3D,Items{},Hits{},10-14]", T::TopDocuments, 5, false},
        // A single row drops the Total point.
        {"BARS,{Docs},3D,Items{},Hits{},3-3:Total]", T::TopDocuments, 1, false},
        {"BARS,{Docs},3D,Items{},Hits{},0-9:Total]", T::TopCompanies, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        StreamGraphLayout layout = Compose(c.description, c.table, c.table == T::TopCompanies ? "TopCompanies" : "TopDocuments");
        EXPECT_EQ(c.points, layout.points);
        EXPECT_EQ(c.total, layout.total);
        const auto& chart = layout.chart;
        // An entry is a series in the timeline case and a point in the item cases. With 51 entries
        // the timeline holds 51 values for each slot, while the item graph holds 51 values in all
        // and one label for each.
        if (chart.coloursBySeries) {
            EXPECT_EQ(c.points, chart.series);
            EXPECT_EQ(static_cast<size_t>(chart.points * chart.series), chart.values.size());
        } else {
            EXPECT_EQ(c.points, chart.points);
            EXPECT_EQ(static_cast<size_t>(c.points), chart.values.size());
            EXPECT_EQ(static_cast<size_t>(c.points), chart.pointLabels.size());
        }
        EXPECT_LE(chart.legends.size(), kMaxDrawnLegends);
    }
    // The Total point is the hits of every row, and the first legend.
    StreamGraphLayout layout = Compose("BARS,{Docs},3D,Items{},Hits{},0-1:Total]", T::TopDocuments, "TopDocuments");
    // Only two rows are drawn, yet Total sums all 80, from 180 down to 101, which is 11240. Whole
    // numbers of this size are exact in a double, so EXPECT_EQ is enough.
    double all = 0;
    for (int i = 0; i < 80; ++i) all += 100 + 80 - i;
    EXPECT_EQ(all, layout.chart.values[0]);
    EXPECT_EQ(180.0, layout.chart.values[1]);
    EXPECT_EQ("Total", layout.chart.pointLabels[0]);
    // With Total drawn the two numberings differ by one: the point label counts rows, so row0 is
    // 1, while the legend counts entries, so Total is 1 and row0 is 2.
    EXPECT_EQ("1.", layout.chart.pointLabels[1]);
    EXPECT_EQ("1. Total", layout.chart.legends[0]);
    EXPECT_EQ("2. row0", layout.chart.legends[1]);
}

// Percent of a table without hits plots 0; item values follow the series
// kind.
TEST_F(StreamGraphsTest, ItemValuesBySeriesKind) {
    // The pointers lead to the rows in the table, so the values set through them below show in the
    // later layouts. While both rows have 0 hits, the percent would divide by zero and has to come
    // out as 0.
    NameTableItem* a = Row(T::TopDocuments, "/a.rm", 0);
    NameTableItem* b = Row(T::TopDocuments, "/b.rm", 0);
    StreamGraphLayout zero = Compose("BARS,{P},3D,Items{},Percent{},0-1]", T::TopDocuments, "TopDocuments");
    EXPECT_EQ((std::vector<double>{0, 0}), zero.chart.values);

    a->hits = 3;
    b->hits = 1;
    a->visits = 7;
    a->bytes = 2048;
    b->bytes = 1;
    struct Case {
        const char* kind;
        std::vector<double> values;
    };
    // Percent is the share of the 4 hits of both rows. Bytes are plotted in units of 1024, with
    // 1023 added first and the fraction kept: 2048 gives 3071 / 1024, just under 3, and 1 gives
    // exactly 1. Division by 1024 is exact in a double, so the vectors can be compared directly.
    const Case cases[] = {
        {"Hits", {3, 1}},
        {"Percent", {75, 25}},
        {"Users", {7, 0}},
        {"Bytes", {(2048 + 1023) / 1024.0, (1 + 1023) / 1024.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string description = std::string("BARS,{P},3D,Items{},") + c.kind + "{},0-1]";
        EXPECT_EQ(c.values, Compose(description.c_str(), T::TopDocuments, "TopDocuments").chart.values);
    }
}

// Trailing slots without a value in any row of the range are left out,
// down to two slots; a slot's percent of a slot without hits is 0.
TEST_F(StreamGraphsTest, TimelinesDropTrailingEmptySlots) {
    // Of the six slots only 0 and 2 get hits. Slots 3 to 5 are dropped, while the empty slot 1
    // stays because a used slot follows it.
    context->slotCount = 6;
    NameTableItem* a = Row(T::TopDocuments, "/a", 5);
    NameTableItem* b = Row(T::TopDocuments, "/b", 5);
    a->hitSlots.Set(0, 2);
    b->hitSlots.Set(2, 3);
    StreamGraphLayout layout = Compose("ZBARS,{T},3D,Timeline{},Hits{},0-1:Total]", T::TopDocuments, "TopDocuments");
    EXPECT_EQ(3, layout.slots);
    EXPECT_EQ(3, layout.chart.points);
    EXPECT_EQ(3u, layout.chart.pointLabels.size());
    // Slot by slot: the total, then the rows.
    EXPECT_EQ((std::vector<double>{2, 2, 0, 0, 0, 0, 3, 0, 3}), layout.chart.values);
    EXPECT_EQ("Total", layout.chart.legends[0]);
    EXPECT_EQ("a", layout.chart.legends[1]);

    // The percent is taken within each slot: slot 0 has only the 2 hits of a, giving 100 and 0,
    // and slot 2 only the 3 hits of b, giving 0 and 100. Without Total there are two values per
    // slot.
    StreamGraphLayout percent = Compose("LINES,{T},2D,Timeline{},%{},0-1]", T::TopDocuments, "TopDocuments");
    EXPECT_EQ((std::vector<double>{100, 0, 0, 0, 0, 100}), percent.chart.values);

    // Now no slot has a hit at all, and the cut has to stop at two slots.
    a->hitSlots.Set(0, 0);
    b->hitSlots.Set(2, 0);
    EXPECT_EQ(2, Compose("ZBARS,{T},3D,Timeline{},Hits{},0-1]", T::TopDocuments, "TopDocuments").slots);
}

TEST_F(StreamGraphsTest, ImageSizeFollowsTheScreenWidthAndTheSizePercent) {
    Rows(T::TopDocuments, 3);
    auto size = [&](int screen, const char* description = "BARS,{D},3D,Items{},Hits{},0-2]") {
        StreamGraphLayout layout = Compose(description, T::TopDocuments, "TopDocuments", screen);
        return std::make_pair(layout.chart.width, layout.chart.height);
    };
    EXPECT_EQ(std::make_pair(480, 300), size(1024));
    // A size of 50 percent halves both sides of the 480 by 300 picture.
    EXPECT_EQ(std::make_pair(240, 150), size(1024, "BARS=50,{D},3D,Items{},Hits{},0-2]"));
    // 900 is kept and sized as the uncommon widths are; 600 is taken as 640.
    EXPECT_EQ(size(640), size(900));
    EXPECT_EQ(size(640), size(600));
    EXPECT_NE(size(640), size(1024));
    // A screen wider than 1280, here 2000, gets the picture size of 1280.
    EXPECT_EQ(size(1280), size(2000));
}

TEST_F(StreamGraphsTest, LegendsShowDisplayNamesCutToTheirWidth) {
    // Far longer than a legend's room: the expected text is 300 characters, "2. " and 297 of the
    // name, so the number takes its share of the room.
    const std::string longName(1300, 'x');
    Row(T::TopCompanies, "A Very Long Company Name Incorporated Worldwide", 5);
    Row(T::TopCompanies, longName.c_str(), 4);
    Row(T::TopDocuments, "/media/clips/ABCDEFGHIJKLMNOPQRSTUVWXYZ.rm", 5);
    Row(T::TopDocuments, "/media/videos/", 4);
    Row(T::TopCountries, "fr", 5);
    // The row is stored under the code "fr", and the legend has to show the name listed for that
    // code.
    context->reportStrings->countries.push_back({"France", "fr"});

    StreamGraphLayout companies = Compose("BARS,{C},3D,Items{},Hits{},0-1]", T::TopCompanies, "TopCompanies");
    EXPECT_EQ("1. A Very Long Company Name Incorporated Worldwide", companies.chart.legends[0]);
    EXPECT_EQ("2. " + longName.substr(0, 297), companies.chart.legends[1]) << "a name keeps to its room";

    StreamGraphLayout documents = Compose("PIES,{D},3D,Items{},Hits{},0-1]", T::TopDocuments, "TopDocuments");
    // The blank and thirteen capitals pass the width of 38.
    EXPECT_EQ(" ABCDEFGHIJKLM", documents.chart.legends[0]);
    // The last part of a path is shown, and a folder keeps its closing slash, so this path does
    // not end up as an empty text.
    EXPECT_EQ(" videos/", documents.chart.legends[1]);
    EXPECT_TRUE(documents.chart.pointLabels.empty()) << "pies have no point labels";

    StreamGraphLayout countries = Compose("BARS,{C},3D,Items{},Hits{},0-0]", T::TopCountries, "TopCountries");
    ASSERT_EQ(1u, countries.chart.legends.size());
    EXPECT_EQ("1. France", countries.chart.legends[0]);
}

// The value axis takes the description's label, else a word of the report
// strings by series kind and table; item graphs name their category axis
// "Top Items" unless the description names it.
TEST_F(StreamGraphsTest, AxisTitlesTakeTheReportStringsWords) {
    const ReportStrings& words = *context->reportStrings;
    auto legend = [&](LegendPosition p) { return words.legends[p]; };
    struct Case {
        const char* kind;
        uint32_t table;
        const char* section;
        std::string title;
    };
    // The word depends on the section as well as on the table: TopPlayRewindForward appears under
    // four section names, and its Count is a percent for TopStreamQuality but commands under its
    // own name. Where a kind has no word for the table, the blank legend is expected.
    const Case cases[] = {
        {"Hits", T::TopDocuments, "TopDocuments", legend(kLegendHits)},
        {"Percent", T::TopDocuments, "TopDocuments", legend(kLegendPercent)},
        {"Percent", T::TopPlayRewindForward, "TopViewPercent", legend(kLegendStraightPercent)},
        {"Users", T::TopDocuments, "TopDocuments", legend(kLegendUserSessions)},
        {"Bytes", T::TopDocuments, "TopDocuments", legend(kLegendBytes)},
        {"Count", T::TopHours, "TopHours", legend(kLegendPackets)},
        {"Count", T::TopWaitStream, "TopWaitStream", legend(kLegendMilliseconds)},
        {"Count", T::TopPlayRewindForward, "TopStreamQuality", legend(kLegendStraightPercent)},
        {"Count", T::TopServerPackets, "TopServerPackets", legend(kLegendPackets)},
        {"Count", T::TopPlayRewindForward, "TopPlayRewindForward", legend(kLegendCommands)},
        {"Count", T::TopTotalClients, "TopTotalClients", legend(kLegendConnections)},
        {"Count", T::TopDocuments, "TopDocuments", legend(kLegendBlank)},
        {"Average", T::TopPlayRewindForward, "TopWaitTime", legend(kLegendMilliseconds)},
        {"Average", T::TopPlayRewindForward, "TopPlayRewindForward", legend(kLegendCommands)},
        {"Average", T::TopConnectionSpeeds, "TopConnectionSpeeds", legend(kLegendBlank)},
        {"LONGLONGCount", T::TopHours, "TopHours", legend(kLegendBytes)},
        {"Quality", T::TopWeekdays, "TopWeekdays", legend(kLegendQuality)},
        {"Quality", T::TopDocuments, "TopDocuments", legend(kLegendBlank)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.section);
        // Several cases use the same table, but the range 0-0 draws its first row alone, so rows
        // added by earlier cases do not matter.
        Row(c.table, "row", 1);
        std::string description = std::string("BARS,{T},3D,Items{},") + c.kind + "{},0-0]";
        StreamGraphLayout layout = Compose(description.c_str(), c.table, c.section);
        EXPECT_EQ(c.title, layout.chart.valueAxisTitle);
        EXPECT_EQ(legend(kLegendTopItems), layout.chart.categoryAxisTitle);
    }
    Row(T::TopDocuments, "row", 1);
    StreamGraphLayout named = Compose("SIDEBARS,{T},3D,Items{Clip},Hits{Plays},0-0]", T::TopDocuments, "TopDocuments");
    EXPECT_EQ("Plays", named.chart.valueAxisTitle);
    EXPECT_EQ("Clip", named.chart.categoryAxisTitle);
    // The chart lays the value axis across for sideways bars.
    EXPECT_TRUE(named.chart.style.sideways);
    // Timeline{} leaves the x label empty; the layout writes the period into the spec, and the
    // chart has to carry the same text.
    GraphSpec spec;
    StreamGraphLayout timeline = Compose("SIDESTACKEDBARS,{T},3D,Timeline{},Hits{},0-0]", T::TopDocuments,
                                         "TopDocuments", 1024, &spec);
    EXPECT_TRUE(timeline.chart.style.sideways);
    EXPECT_EQ(qv::chart::Stacking::Stacked, timeline.chart.style.stacking);
    EXPECT_EQ(std::string(spec.xAxisTitle), timeline.chart.categoryAxisTitle);
    EXPECT_NE(std::string::npos, timeline.chart.categoryAxisTitle.find(" - ")) << "the analysed period";
}

// The host's content list overrides the graph type, the 3-D flag and the
// last row of a section's graph.
TEST_F(StreamGraphsTest, ContentListEntryOverridesTheDescription) {
    // The first entry stays zeroed, so the section's entry is found only by searching past it.
    std::vector<StreamContentListEntry> entries(2);
    std::snprintf(entries[1].ElementName, sizeof entries[1].ElementName, "topdocumentsbeginsection");
    entries[1].GraphType = GRAPH_TYPE_PIE;
    entries[1].Graph3D = 0;
    entries[1].RowLimit = 4;
    run.streamContentList = entries.data();
    run.contentCount = 2;
    std::string text = "BARS,{D},3D,Items{},Hits{},0-9]";
    GraphSpec spec;
    ASSERT_EQ(1, GraphTypeKind(&run, "TopDocuments", text.data(), &spec, kReportKindDefault));
    EXPECT_EQ(GRAPH_TYPE_PIE, spec.graphType);
    EXPECT_EQ(0, spec.graph3D);
    EXPECT_EQ(4, spec.lastRow);
    // The first call cut the text up, so it is written anew. The list has no entry for
    // TopCountries, so the bar type of the description stands.
    text = "BARS,{D},3D,Items{},Hits{},0-9]";
    ASSERT_EQ(1, GraphTypeKind(&run, "TopCountries", text.data(), &spec, kReportKindDefault));
    EXPECT_EQ(GRAPH_TYPE_BAR, spec.graphType);
    // The run points into the local vector, which is gone before TearDown closes the run.
    run.streamContentList = nullptr;
    run.contentCount = 0;
}

// The graph cell through the report's token families: the image beside the
// report, its name (or path), and nothing where there is no graph.
TEST_F(StreamGraphsTest, GraphCellsWriteTheirImageBesideTheReport) {
    Rows(T::TopDocuments, 5);
    struct Case {
        const char* output;
        const char* ini;
        const char* name;
        ImageFormat format;
    };
    const bool gif = qv::chart::GifSupported();
    // Graph Type 1 gives JPEG; 0 gives GIF where the chart code supports it and JPEG elsewhere,
    // but PNG for the .doc report. The numbers run on through the cases, so adding, dropping or
    // moving one shifts the names here and the rep03 to rep05 below.
    const Case cases[] = {
        {"rep.htm", "[Report]\nGraph Type=1\n", "rep00.jpg", ImageFormat::Jpeg},
        {"rep.htm", "[Report]\nGraph Type=0\n", gif ? "rep01.gif" : "rep01.jpg", gif ? ImageFormat::Gif : ImageFormat::Jpeg},
        {"rep.doc", "[Report]\nGraph Type=0\n", "rep02.png", ImageFormat::Png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context->tempPaths[2] = dir / (std::string("out/") + c.output);
        WriteModuleIni(c.ini);
        TokenAnswer a = Ask("TopDocumentsGraph[BARS,{Documents},3D,Items{},Hits{},0-4]");
        std::string path = dir / (std::string("out/") + c.name);
        // A document report names its pictures by their whole path.
        EXPECT_EQ(c.format == ImageFormat::Png ? path : std::string(c.name), a.value);
        EXPECT_EQ(0, a.flag);
        auto image = qv::chart::InspectImage(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(c.format, image->format);
        // The INI names no screen width, and the picture has the size that a 1024 screen gives.
        EXPECT_EQ(480, image->width);
        EXPECT_EQ(300, image->height);
        // Five rows take the colours 0 to 4, so finding the first and the last shows that the bars
        // were really drawn.
        EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(0)));
        EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(4)));
    }
    // The last case was a document report, so both the output kind and the path go back to HTML.
    context->outputKind = kOutputHtml;
    context->tempPaths[2] = dir / "out/rep.htm";
    WriteModuleIni("[Report]\nGraph Type=1\n");
    qvtest::WriteFile(baseIni(), "[Report]\nFull Path=1\n");
    EXPECT_EQ(dir / "out/rep03.jpg", Ask("TopDocumentsGraph[BARS,{D},2D,Items{},Hits{},0-1]").value);
    qvtest::WriteFile(baseIni(), "[Report]\nFull Path=0\n");
    EXPECT_EQ("rep04.jpg", Ask("TopDocumentsGraph[BARS,{D},2D,Items{},Hits{},0-1]").value);
    EXPECT_EQ("", LastSummaryError());
    // is_empty throws for a path that does not exist, so this also shows that the drawings went
    // through this folder.
    EXPECT_TRUE(std::filesystem::is_empty(TheEngine().ReportsFolder() + "TempGraphFiles"))
        << "no drawing stays behind";

    const char* nothing[] = {
        "TopDocumentsNoeditGraph[BARS,{D},3D,Items{},Hits{},0-4]",
        "TopDocumentsGraph",
        "TopDocumentsGraph[NOTATYPE,{D},3D,Items{},Hits{},0-4]",
        "TopCountriesGraph[BARS,{D},3D,Items{},Hits{},0-4]",  // no rows
    };
    for (const char* token : nothing) {
        SCOPED_TRACE(token);
        TokenAnswer a = Ask(token);
        EXPECT_EQ("", a.value);
        EXPECT_EQ(1, a.flag);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out/rep05.jpg"));
    // A report without an output path has nowhere to put its pictures.
    context->tempPaths[2].clear();
    EXPECT_EQ(1, Ask("TopDocumentsGraph[BARS,{D},3D,Items{},Hits{},0-4]").flag);

    // Text output draws nothing, and the line stays.
    context->tempPaths[2] = dir / "out/rep.txt";
    TokenAnswer text = Ask("TopDocumentsGraph[BARS,{D},3D,Items{},Hits{},0-4]");
    EXPECT_EQ("", text.value);
    EXPECT_EQ(0, text.flag);
    EXPECT_EQ(kOutputText, context->outputKind);
    // Only rep00 to rep04 took a number; the refused cells and the text output left the counter
    // alone.
    EXPECT_EQ(5, TheReportPage().graphCounter);
}

// A graph that cannot be drawn or converted answers nothing, so the report
// links no missing picture, and the reason stays with its path.
TEST_F(StreamGraphsTest, FailedGraphsAnswerNothingAndKeepTheReason) {
    Rows(T::TopDocuments, 3);
    std::string reports = TheEngine().ReportsFolder();
    std::filesystem::create_directories(reports);
    // A graph is drawn into TempGraphFiles and then converted to its place beside the report, so
    // each step can be broken alone. Nothing can be created below a plain file, which breaks the
    // drawing.
    qvtest::WriteFile(reports + "TempGraphFiles", "a file where the folder belongs");
    TokenAnswer drawn = Ask("TopDocumentsGraph[BARS,{D},3D,Items{},Hits{},0-2]");
    EXPECT_EQ("", drawn.value);
    EXPECT_EQ(1, drawn.flag);
    EXPECT_EQ("Cannot draw the graph into " + reports + "TempGraphFiles/rep00.jpg.", LastSummaryError());
    std::filesystem::remove(reports + "TempGraphFiles");

    // The drawing works again with that file removed, and the report folder, which is not created,
    // breaks the conversion.
    context->tempPaths[2] = dir / "missing/rep.htm";
    TokenAnswer converted = Ask("TopDocumentsGraph[BARS,{D},3D,Items{},Hits{},0-2]");
    EXPECT_EQ("", converted.value);
    EXPECT_EQ(1, converted.flag);
    // The failed drawing used up rep00, so this image is rep01, and the text names its final path,
    // not the temporary one.
    EXPECT_EQ("Cannot convert the graph image " + (dir / "missing/rep01.jpg") + ".", LastSummaryError());
}

}  // namespace stream_graphs_test
}  // namespace
ZAN_NAMESPACE_END
