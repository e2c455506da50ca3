/*
 * Exercises graph drawing with rows held in memory and reads back what comes out. Two helpers
 * carry the tests: one parses a description and stops at the composed chart, so points, labels and
 * legends can be compared directly; the other goes on to the saved image, which is then opened and
 * checked for format, size and colours. The graph settings, the GIF support override and the
 * summary error text outlive a single call, so the fixture resets them around each test. The
 * context's graph counter runs on within a test, which makes image names depend on the order of
 * the draws.
 */
#include "webreport/GraphDrawing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "webanalysis/AnalysisContext.h"
#include "foundation/EngineTestFixture.h"
#include "logsource/SummaryError.h"
#include "platform/chart/Chart.h"

ZAN_NAMESPACE_BEGIN
namespace {

using qv::chart::ImageFormat;

// One table row. The tests fill it by position, so the order name, hits, users, bytes, slot hits
// is part of its use. A slot list shorter than the context's slot count is allowed, since the
// missing slots read as 0.
struct FakeRow {
    std::string name;
    double hits = 0;
    double users = 0;
    double bytes = 0;
    std::vector<double> slotHits;
};

// Rows given directly: the graph reads nothing else of a table.
class FakeRows final : public GraphRows {
public:
    // Open to the tests, which rename rows or zero their hits between two compositions; the
    // methods below read it on each call, so such a change shows in the next graph.
    std::vector<FakeRow> rows;
    uint32_t Count() const override { return static_cast<uint32_t>(rows.size()); }
    // The bound check keeps the rule of GraphRows that a missing row reads as 0. Drawing does ask
    // past the end: the range 1-10 of a 4-row table reaches row 4 and beyond.
    double Hits(uint32_t r) const override { return r < rows.size() ? rows[r].hits : 0; }
    double Users(uint32_t r) const override { return r < rows.size() ? rows[r].users : 0; }
    double Bytes(uint32_t r) const override { return r < rows.size() ? rows[r].bytes : 0; }
    // The row is checked before the slot, because the slot check itself looks into rows[r].
    double SlotHits(uint32_t r, uint32_t k) const override {
        return r < rows.size() && k < rows[r].slotHits.size() ? rows[r].slotHits[k] : 0;
    }
    // Users over time are not modelled, so a timeline of users would plot zeros with these rows.
    double SlotUsers(uint32_t, uint32_t) const override { return 0; }
    // Must stay false while SlotBytes answers a constant 0, so that the two tell the same story:
    // this is not the bandwidth table.
    bool HasSlotBytes() const override { return false; }
    double SlotBytes(uint32_t, uint32_t) const override { return 0; }
    std::string Name(uint32_t r) const override { return r < rows.size() ? rows[r].name : ""; }
};

// Rows in falling order of hits: row i gets hits + count - i, so MakeRows(5) gives 15, 14, 13, 12,
// 11. Even with hits 0 the rows are not empty (5 down to 1 for five rows). The last of the four
// slots is 0 in each row, which lets the tests see a trailing empty slot being dropped. A count of
// 0 gives an empty table.
FakeRows MakeRows(int count, double hits = 10) {
    FakeRows rows;
    for (int i = 0; i < count; ++i)
        rows.rows.push_back({"row" + std::to_string(i), hits + count - i, 2.0 + i, 2048.0 * (i + 1), {5, 3, 1, 0}});
    return rows;
}

// Parses a copy because ParseGraphSpec takes a writable buffer. A failed parse is reported with
// the text but does not stop the test, as a fatal assertion cannot be used in a function that
// returns a value.
GraphSpec Spec(const char* text) {
    GraphSpec spec;
    std::string copy = text;
    EXPECT_EQ(1, ParseGraphSpec(copy.data(), &spec, 0)) << text;
    return spec;
}

// Gives each test an engine, a context whose report output is out/rep.htm in the test folder, and
// default graph settings.
class GraphDrawingTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        // The host texts for the two failures are replaced by known ones, so the failure tests can
        // compare the whole message, path included.
        qvtest::WriteFile(stringFile(),
                          "5596=Cannot draw the graph into %s.\n5597=Cannot convert the graph image %s.\n");
        ASSERT_NE(0xFFFF, Register());
        context = AnalysisContext_New();
        // Images are moved beside the report, so its folder has to exist before a graph can
        // succeed.
        std::filesystem::create_directories(dir / "out");
        // The image names are built from this path: its stem gives rep00, rep01 and so on in the
        // same folder.
        context->tempPaths[2] = dir / "out/rep.htm";
        // Four slots, matching the four slot hits that MakeRows gives each row.
        context->slotCount = 4;
        context->slotLength = 3600;
        // The settings belong to the engine and not to the context, so a value left by an earlier
        // test would change the format or the answer here.
        TheGraphSettings() = GraphSettings{};
        ClearSummaryError();
    }
    void TearDown() override {
        // Without a value the override is gone, so a test that switched GIF writing off does not
        // turn later images into JPEG.
        qv::chart::SetGifSupportForTesting(std::nullopt);
        TheGraphSettings() = GraphSettings{};
    }

    // Draws rows with a description and answers the image name.
    std::string Draw(const char* specText, const GraphRows* rows, const char* token = "TopBrowsersGraph") {
        // Parsed anew for each call, since drawing changes the description.
        GraphSpec spec = Spec(specText);
        // A start value that no image name equals: it tells an answer left alone (text output)
        // from one that was emptied (failure).
        std::string name = "unchanged";
        DrawGraphRows(context.get(), &spec, rows, 0, token, &name);
        return name;
    }

    // Stops before saving, so no file is written. The optional out receives the description as
    // composition left it, which is how the tests see a cut row range, a dropped total or a
    // changed type.
    GraphLayout Compose(const char* specText, const GraphRows* rows, const char* token = "TopBrowsersGraph",
                        GraphSpec* out = nullptr) {
        GraphSpec spec = Spec(specText);
        GraphLayout layout = ComposeGraph(context.get(), &spec, rows, 0, token);
        // Copied after ComposeGraph, not before, because the changed description is what the
        // caller wants.
        if (out) *out = spec;
        return layout;
    }

    std::unique_ptr<AnalysisContext> context;
};

// The image is named after the output path and the counter, drawn at the
// standard size as a GIF, and answered by its file name (or whole path).
TEST_F(GraphDrawingTest, ImageIsNamedAfterTheOutputAndTheCounter) {
    FakeRows rows = MakeRows(5);
    // A start other than 0 shows that the number comes from the counter: 2 gives rep02, and the
    // counter then stands at 3, which names the second image below.
    context->graphCounter = 2;
    EXPECT_EQ("rep02.gif", Draw("ZBAR, {Browsers}, 3D, Items {Browser}, Hits {Hits}, 0-9]", &rows));
    EXPECT_EQ(3, context->graphCounter);
    auto image = qv::chart::InspectImage(dir / "out/rep02.gif");
    ASSERT_TRUE(image);
    EXPECT_EQ(ImageFormat::Gif, image->format);
    EXPECT_EQ(480, image->width);
    EXPECT_EQ(300, image->height);
    // Five rows give five bars with their own colours, so finding colours 0 and 4 shows that the
    // first and the last bar were drawn.
    EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(0), 0));
    EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(4), 0));
    EXPECT_FALSE(std::filesystem::exists(dir / "reports/Web Analysis/TempGraphFiles/rep02.draw.png"))
        << "no intermediate file stays behind";

    TheGraphSettings().fullPath = 1;
    EXPECT_EQ(dir / "out/rep03.gif", Draw("BAR, {B}, 2D, Items {x}, Hits {y}, 0-9]", &rows));
    EXPECT_EQ("", LastSummaryError());
}

TEST_F(GraphDrawingTest, EachGraphTypeSettingGivesItsImageFormat) {
    FakeRows rows = MakeRows(3);
    struct Case {
        int32_t graphType;
        bool gif;
        const char* name;
        ImageFormat format;
    };
    // The counter runs on through the loop, so the names go from rep00 to rep03 in this order;
    // moving or adding an entry changes the expected names after it.
    const Case cases[] = {
        {kGraphImageGif, true, "rep00.gif", ImageFormat::Gif},
        {kGraphImageGif, false, "rep01.jpg", ImageFormat::Jpeg},  // no GIF writer: JPEG
        {kGraphImageJpeg, true, "rep02.jpg", ImageFormat::Jpeg},
        {kGraphImageDocument, true, "rep03.png", ImageFormat::Png},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TheGraphSettings().graphType = c.graphType;
        qv::chart::SetGifSupportForTesting(c.gif);
        ASSERT_EQ(c.name, Draw("PIE, {B}, 3D, Items {x}, Hits {y}, 0-9]", &rows));
        auto image = qv::chart::InspectImage(dir / ("out/" + std::string(c.name)));
        ASSERT_TRUE(image);
        // Read from the image itself, because a right extension would not prove that the content
        // has that format.
        EXPECT_EQ(c.format, image->format);
        EXPECT_EQ(480, image->width);
    }
}

TEST_F(GraphDrawingTest, TextOutputDrawsNothingAndAnswersNothing) {
    FakeRows rows = MakeRows(3);
    TheGraphSettings().graphType = kGraphImageNone;
    context->reportKind = kTextReportKind;
    EXPECT_EQ("unchanged", Draw("BAR, {B}, 3D, Items {x}, Hits {y}, 0-9]", &rows));
    // The counter goes up per graph drawn, so text output must not use up a number.
    EXPECT_EQ(0, context->graphCounter);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

TEST_F(GraphDrawingTest, SettingsFollowTheOutputExtension) {
    // The INI asks for JPEG, so a result of 2 or 3 below can only come from the extension of the
    // output.
    WriteModuleIni("[Report]\nGraph Type=1\n");
    struct Case {
        const char* output;
        int32_t graphType;
        int32_t fullPath;
        uint16_t kind;
    };
    // The extension is matched without regard to case (rep.DOC) and overrides the INI type, and
    // these outputs also switch to the whole path. In the last entry the dot belongs to the
    // folder, so /r.doc/rep has no extension and keeps the INI's type 1.
    const Case cases[] = {
        {"/r/rep.htm", 1, 0, 0}, {"/r/rep.DOC", 2, 1, 1}, {"/r/rep.xls", 2, 1, 1}, {"/r/rep.txt", 3, 1, 3},
        {"/r.doc/rep", 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // The kind is written through the pointer, so it is set back here to keep one case from
        // leaking into the next.
        context->reportKind = 0;
        LoadGraphSettings(&context->reportKind, c.output);
        EXPECT_EQ(c.graphType, TheGraphSettings().graphType);
        EXPECT_EQ(c.fullPath, TheGraphSettings().fullPath);
        EXPECT_EQ(c.kind, context->reportKind);
    }
}

TEST_F(GraphDrawingTest, JpegQualityBelow25SavesWith25) {
    qv::chart::Chart chart;
    // Three points of one series need three values.
    chart.points = 3;
    chart.series = 1;
    chart.values = {1, 2, 3};
    std::string tmp = dir / "tmp/";
    std::filesystem::create_directories(tmp);
    // Starts from the same chart each time and saves it as PNG, which loses nothing, so two
    // results can differ only through the JPEG quality. The source has to be saved again for each
    // call, since a successful conversion leaves neither the PNG nor the temporary JPEG behind.
    auto convert = [&](int quality, const std::string& image) {
        EXPECT_EQ(0, qv::chart::SaveChart(chart, tmp + "c.draw.png", ImageFormat::Png, 100));
        EXPECT_EQ(1, ConvertGraphImage(tmp + "c.draw.png", tmp + "c.jpg", image, kGraphImageJpeg, quality));
        EXPECT_FALSE(std::filesystem::exists(tmp + "c.draw.png"));
        EXPECT_FALSE(std::filesystem::exists(tmp + "c.jpg"));
        return qvtest::ReadFile(image);
    };
    std::string at10 = convert(10, dir / "q10.jpg");
    // Equal bytes show that 10 was raised to 25; the different result for 50 shows that the
    // quality has an effect at all, without which this comparison would prove nothing.
    EXPECT_EQ(convert(25, dir / "q25.jpg"), at10);
    EXPECT_NE(convert(50, dir / "q50.jpg"), at10);
    // A source that does not exist is answered with 0, against 1 for success.
    EXPECT_EQ(0, ConvertGraphImage(dir / "none.png", tmp + "c.jpg", dir / "x.jpg", kGraphImageJpeg, 80));
}

// A graph shows at most 50 rows; a range beyond the table is cut to its
// rows unless option bit 0 keeps it; one row and a total draw one point.
TEST_F(GraphDrawingTest, RowRangesAndTheTotalEntry) {
    struct Case {
        const char* spec;
        int tableRows;
        int points;
        int lastRow;
        bool total;
    };
    // The table's row count limits how many rows are shown, not the index of the last one: 1-10 of
    // 4 rows becomes rows 1 to 4, which is 4 points. With option bit 0 it stays 1 to 10, so 10
    // points. The limit of 50 applies before the total is added, so 0-99 with a total ends at row
    // 49 and has 51 points.
    const Case cases[] = {
        {"BAR, {T}, 3D, Items {x}, Hits {y}, 0-99]", 200, 50, 49, false},
        {"BAR, {T}, 3D, Items {x}, Hits {y}, 1-10]", 4, 4, 4, false},
        {"BAR, {T}, 3D, Items {x}, Hits {y}, 1-10,1]", 4, 10, 10, false},
        {"BAR, {T}, 3D, Items {x}, Hits {y}, 3-3:Total]", 10, 1, 3, false},
        {"BAR, {T}, 3D, Items {x}, Hits {y}, 0-49:Total]", 60, 51, 49, true},  // 50 rows and the total
        {"BAR, {T}, 3D, Items {x}, Hits {y}, 0-99:Total]", 200, 51, 49, true},
        {"BAR, {T}, 3D, Items {x}, Hits {y}, 0-4:Total]", 10, 6, 4, true},
        {"BAR, {T}, 3D, Items {x}, Hits {y}, 0-9]", 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec + std::string(" of ") + std::to_string(c.tableRows));
        FakeRows rows = MakeRows(c.tableRows);
        GraphSpec spec;
        GraphLayout layout = Compose(c.spec, &rows, "TopBrowsersGraph", &spec);
        EXPECT_EQ(c.points, layout.chart.points);
        // Without a timeline there is one series, hence one value per point.
        EXPECT_EQ(static_cast<size_t>(c.points), layout.chart.values.size());
        EXPECT_EQ(c.lastRow, spec.lastRow);
        EXPECT_EQ(c.total, spec.total != 0);
        EXPECT_EQ(static_cast<size_t>(c.points), layout.chart.pointLabels.size());
        EXPECT_EQ(c.points, layout.entries);
        EXPECT_LE(layout.chart.legends.size(), kMaxDrawnLegends);
        if (c.total) {
            // The total comes first and pushes the rows back by one entry.
            EXPECT_EQ("Total", layout.chart.pointLabels[0]);
            // With 51 entries the legend is left out as a whole, while 0-4 with a total has 6 and
            // gets one, in which the total takes number 1 and row 0 number 2.
            if (static_cast<size_t>(c.points) > kMaxDrawnLegends) {
                EXPECT_TRUE(layout.chart.legends.empty()) << "more entries than a legend shows: none";
            } else {
                ASSERT_EQ(static_cast<size_t>(c.points), layout.chart.legends.size());
                EXPECT_EQ("1. Total", layout.chart.legends[0]);
                EXPECT_EQ("2. row0", layout.chart.legends[1]);
            }
            // The total covers the whole table and not just the rows shown: for 0-4 of 10 rows the
            // hits run from 20 to 11, so it is 155, although the five bars beside it add up to 90.
            double sum = 0;
            for (const auto& row : rows.rows) sum += row.hits;
            EXPECT_EQ(sum, layout.chart.values[0]);
        }
    }
    // Row 4 of a 4-row table does not exist: it plots 0.
    FakeRows four = MakeRows(4);
    GraphLayout layout = Compose("BAR, {T}, 3D, Items {x}, Hits {y}, 1-10]", &four);
    EXPECT_EQ(0.0, layout.chart.values.back());
    // Point 0 is the first row of the range, not row 0 of the table.
    EXPECT_EQ("row1", layout.chart.pointLabels[0]);
    EXPECT_EQ("5.", layout.chart.pointLabels.back()) << "a row without a name keeps its number";
}

// Bars stand over their rows' display names (the legend's texts without
// their numbers); a legend shows every entry or none.
TEST_F(GraphDrawingTest, BarsAreLabelledWithTheRowsNamesAndLegendsAreWhole) {
    FakeRows hours = MakeRows(24);
    GraphLayout layout = Compose("BAR, {Busiest hours}, 3D, Items {x}, Hits {y}, 0-23]", &hours, "TopHoursGraph");
    ASSERT_EQ(24u, layout.chart.pointLabels.size());
    EXPECT_EQ("row0", layout.chart.pointLabels[0]);
    EXPECT_EQ("row23", layout.chart.pointLabels[23]);
    // This case and the next enclose the legend limit: 15 entries are listed, 24 are not. The
    // labels under the bars do not depend on it.
    EXPECT_TRUE(layout.chart.legends.empty()) << "24 entries are more than a legend shows: none is drawn";

    layout = Compose("BAR, {T}, 3D, Items {x}, Hits {y}, 0-14]", &hours, "TopHoursGraph");
    EXPECT_EQ(15u, layout.chart.legends.size()) << "15 entries are all drawn";
    EXPECT_EQ("15. row14", layout.chart.legends.back());

    FakeRows pages;
    pages.rows.push_back({"/docs/guide/index.html", 9, 0, 0, {1}});
    pages.rows.push_back({"", 5, 0, 0, {1}});
    layout = Compose("BAR, {T}, 3D, Items {x}, Hits {y}, 0-1:Total]", &pages, "TopDocumentsGraph");
    // Document names are shortened to their last path part. The nameless row 1 becomes "2.",
    // although it is the third label, because its number counts rows and leaves the total out.
    EXPECT_EQ((std::vector<std::string>{"Total", "index.html", "2."}), layout.chart.pointLabels);
    layout = Compose("PIE, {T}, 3D, Items {x}, Hits {y}, 0-1]", &pages, "TopDocumentsGraph");
    EXPECT_TRUE(layout.chart.pointLabels.empty()) << "a pie has no point labels";
}

TEST_F(GraphDrawingTest, FiftyRowsWithTotalDrawAllFiftyOneEntries) {
    FakeRows rows = MakeRows(60);
    EXPECT_EQ("rep00.gif", Draw("BAR, {T}, 3D, Items {x}, Hits {y}, 0-49:Total]", &rows));
    EXPECT_EQ("rep01.gif", Draw("LINE, {T}, 3D, Timeline {x}, Hits {y}, 0-49:Total]", &rows));
    GraphLayout layout = Compose("LINE, {T}, 3D, Timeline {x}, Hits {y}, 0-49:Total]", &rows);
    // Over time each row becomes a series, so here the 50 rows and the total are counted as
    // series, and entries follows them instead of the points.
    EXPECT_EQ(51, layout.chart.series);
    EXPECT_EQ(51, layout.entries);
}

TEST_F(GraphDrawingTest, PercentPieOfSomeRowsEndsWithTheRest) {
    FakeRows rows = MakeRows(20);
    double total = 0;
    for (const auto& row : rows.rows) total += row.hits;
    // The range 1-5 names five rows, but the fifth slice is given up for the rest of the table, so
    // only rows 1 to 4 appear under their own names.
    GraphLayout layout = Compose("PIE, {T}, 3D, Items {x}, Percent {y}, 1-5]", &rows);
    ASSERT_EQ(5, layout.chart.points);
    EXPECT_TRUE(layout.chart.pointLabels.empty()) << "a pie has no point labels";
    EXPECT_EQ("Other", layout.chart.legends.back());
    // Legends of a pie begin with a space where those of a bar have their number.
    EXPECT_EQ(" row1", layout.chart.legends[0]);
    double shown = rows.rows[1].hits + rows.rows[2].hits + rows.rows[3].hits + rows.rows[4].hits;
    // The rest is all that is not shown, row 0 before the range included. The 20 rows have 410
    // hits and rows 1 to 4 have 29 + 28 + 27 + 26 = 110, which leaves 300 * 100 / 410, about 73.2
    // percent.
    EXPECT_DOUBLE_EQ((total - shown) * 100 / total, layout.chart.values.back());
    EXPECT_DOUBLE_EQ(rows.rows[1].hits * 100 / total, layout.chart.values[0]);
    // Up to the table's last row there is no rest.
    layout = Compose("PIE, {T}, 3D, Items {x}, Percent {y}, 15-19]", &rows);
    // The range ends with the table, so the last slice keeps its own row.
    EXPECT_EQ(" row19", layout.chart.legends.back());
}

TEST_F(GraphDrawingTest, PercentsOfATableWithoutHitsPlotZero) {
    FakeRows rows = MakeRows(5, 0);
    // MakeRows(5, 0) still gives 5 down to 1 hits, so the zeros have to be set by hand, and the
    // slots are emptied for the timeline description.
    for (auto& row : rows.rows) {
        row.hits = 0;
        row.slotHits.clear();
    }
    for (const char* spec : {"PIE, {T}, 3D, Items {x}, Percent {y}, 0-2]", "BAR, {T}, 3D, Items {x}, Percent {y}, 0-9]",
                             "LINE, {T}, 3D, Timeline {x}, Percent {y}, 0-9]"}) {
        SCOPED_TRACE(spec);
        GraphLayout layout = Compose(spec, &rows);
        // With no hits in any slot the timeline must still keep values; the loop below would pass
        // without checking anything if the chart were empty.
        ASSERT_FALSE(layout.chart.values.empty());
        // A share of a total of 0 would be NaN if it were simply divided, and NaN fails this
        // comparison.
        for (double v : layout.chart.values) EXPECT_EQ(0.0, v);
    }
    EXPECT_EQ("rep00.gif", Draw("PIE, {T}, 3D, Items {x}, Percent {y}, 0-2]", &rows));
}

TEST_F(GraphDrawingTest, TimelineChoiceOfEachType) {
    FakeRows rows = MakeRows(3);
    GraphSpec spec;
    GraphLayout layout = Compose("PIE, {T}, 3D, Timeline {x}, Hits {y}, 0-2]", &rows, "TopBrowsersGraph", &spec);
    EXPECT_EQ(0, spec.timeline) << "a pie is drawn without the timeline";
    EXPECT_EQ(3, layout.chart.points);
    // Back to one series with a point for each row, as if Items had been asked for.
    EXPECT_EQ(1, layout.chart.series);

    layout = Compose("STACKEDBAR, {T}, 3D, Timeline {}, Hits {y}, 0-2]", &rows, "TopBrowsersGraph", &spec);
    EXPECT_EQ(1, spec.timeline);
    // Rows and slots change places compared with the pie: three rows are three series, and the
    // points are time slots.
    EXPECT_EQ(3, layout.chart.series);
    EXPECT_EQ(3, layout.chart.points) << "slot 3 holds no hits and is dropped";
    EXPECT_EQ(qv::chart::Stacking::Stacked, layout.chart.style.stacking);
    EXPECT_NE('\0', spec.xAxisTitle[0]) << "the analysed range names the axis";

    // Supplied values asked as a BAR over time become stacked bars.
    double values[] = {1, 2, 3, 4, 0, 0, 0, 0};
    char a[] = "alpha", b[] = "beta";
    // The description holds pointers to these texts and to the value matrix, so they have to live
    // until the composition is done.
    char* legends[] = {a, b};
    spec = Spec("BAR, {T}, 3D, Timeline {x}, Value {y}, 0-1]");
    spec.suppliedData = 1;
    // The matrix is laid out slot by slot, with both series side by side: slot 0 holds 1 and 2,
    // slot 1 holds 3 and 4, slots 2 and 3 are zero. Read series by series, the first one would
    // fill all four slots and nothing could be dropped.
    spec.valueMatrix = values;
    spec.seriesCount = 2;
    spec.legendTexts = legends;
    spec.legendCount = 2;
    // Supplied data comes without rows, hence the null pointer.
    layout = ComposeGraph(context.get(), &spec, nullptr, 0, "RoiGraph");
    EXPECT_EQ(GRAPH_TYPE_STACKEDBAR, spec.graphType);
    EXPECT_EQ(2, layout.chart.points) << "trailing empty slots are dropped";
    EXPECT_EQ((std::vector<std::string>{"alpha", "beta"}), layout.chart.legends);
}

// A stacked level graph of supplied values: each point a row, named under
// its bar, and each series a level, named in the legend; a money axis takes
// the supplied texts as its labels instead of notes under the plot.
TEST_F(GraphDrawingTest, SuppliedLevelsNameTheSeriesAndMoneyTextsLabelTheAxis) {
    // Two rows of three levels each.
    double values[] = {1, 2, 3, 4, 5, 6};
    // Plain char arrays, because the description takes pointers to writable text.
    char bronze[] = "Bronze", silver[] = "Silver", gold[] = "Gold";
    char* levels[] = {bronze, silver, gold};
    char first[] = "Partner banner", second[] = "Spring mail";
    char* rowNames[] = {first, second};
    char m0[] = "$0.00", m1[] = "$5.00", m2[] = "$10.00";
    char* money[] = {m0, m1, m2};
    GraphSpec spec = Spec("STACKEDBAR, {T}, 3D, Items {x}, Value {y}, 0-1]");
    spec.suppliedData = 1;
    // Makes the two range rows the points and the three levels the series, so the matrix reads row
    // by row: 1, 2, 3 for the first bar and 4, 5, 6 for the second.
    spec.grouped = 1;
    spec.valueMatrix = values;
    spec.seriesCount = 3;
    spec.legendTexts = levels;
    spec.legendCount = 3;
    spec.pointLabels = rowNames;
    spec.pointLabelCount = 2;
    spec.extraTexts = money;
    spec.extraTextCount = 3;
    // Two divisions of the axis need three labels: with a maximum of 10 they stand at 0, 5 and 10,
    // which is what the three money texts say.
    spec.extraTextSettings[0] = 2;
    spec.axisMaximum = 10;
    GraphLayout layout = ComposeGraph(context.get(), &spec, nullptr, 0, "");
    EXPECT_EQ(2, layout.chart.points);
    EXPECT_EQ(3, layout.chart.series);
    EXPECT_EQ(qv::chart::Stacking::Stacked, layout.chart.style.stacking);
    EXPECT_EQ((std::vector<std::string>{"Bronze", "Silver", "Gold"}), layout.chart.legends);
    EXPECT_EQ((std::vector<std::string>{"Partner banner", "Spring mail"}), layout.chart.pointLabels);
    ASSERT_TRUE(layout.chart.valueAxis.has_value());
    EXPECT_EQ(0.0, layout.chart.valueAxis->low);
    EXPECT_EQ(10.0, layout.chart.valueAxis->high);
    EXPECT_EQ((std::vector<std::string>{"$0.00", "$5.00", "$10.00"}), layout.chart.valueAxis->labels);
    EXPECT_TRUE(layout.chart.extraTexts.empty()) << "the money texts are no notes";

    // One row still names its three levels.
    spec.lastRow = 0;
    spec.pointLabelCount = 1;
    layout = ComposeGraph(context.get(), &spec, nullptr, 0, "");
    EXPECT_EQ(1, layout.chart.points);
    EXPECT_EQ(3u, layout.chart.legends.size());

    // Without divisions the texts stay notes under the plot.
    spec.extraTextSettings[0] = 0;
    layout = ComposeGraph(context.get(), &spec, nullptr, 0, "");
    EXPECT_FALSE(layout.chart.valueAxis.has_value());
    EXPECT_EQ(3u, layout.chart.extraTexts.size());

    // Drawn, the axis labels are on the image and the legend shows the
    // level colours.
    spec = Spec("STACKEDBAR, {T}, 2D, Items {x}, Value {y}, 0-1]");
    spec.suppliedData = 1;
    spec.grouped = 1;
    spec.valueMatrix = values;
    spec.seriesCount = 3;
    spec.legendTexts = levels;
    spec.legendCount = 3;
    spec.pointLabels = rowNames;
    spec.pointLabelCount = 2;
    spec.extraTexts = money;
    spec.extraTextCount = 3;
    spec.extraTextSettings[0] = 2;
    spec.axisMaximum = 10;
    std::string name;
    DrawGraphRows(context.get(), &spec, nullptr, 0, "", &name);
    ASSERT_FALSE(name.empty()) << LastSummaryError();
    auto image = qv::chart::InspectImage(dir / ("out/" + name));
    ASSERT_TRUE(image);
    // The levels are the series, so each should show its own colour, whether in the bars or in the
    // legend.
    for (size_t level = 0; level < 3; ++level) EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(level), 0));
}

TEST_F(GraphDrawingTest, ScreenWidthChoosesTheSize) {
    struct Case {
        int screen;
        int width;
        int height;
    };
    // A wider screen gets a smaller graph. Widths of 700 and 300 give the same size, so that is
    // the largest one, and below it the screen width no longer matters.
    const Case cases[] = {{1024, 480, 300}, {1600, 360, 250}, {700, 541, 375}, {1152, 411, 273}, {300, 541, 375}};
    FakeRows rows = MakeRows(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        // Written before each draw: the different sizes show that the width is read again for each
        // graph and not kept from the first.
        WriteModuleIni("[Report]\nScreen Width=" + std::to_string(c.screen) + "\n");
        std::string name = Draw("AREA, {T}, 3D, Items {x}, Hits {y}, 0-9]", &rows);
        // The counter gives each case its own file, so the size read is that of the image just
        // drawn.
        auto image = qv::chart::InspectImage(dir / ("out/" + name));
        ASSERT_TRUE(image);
        EXPECT_EQ(c.width, image->width);
        EXPECT_EQ(c.height, image->height);
    }
    int width = 0, height = 0;
    // The second argument is a percentage of the standard size: 50 halves 480 by 300 to 240 by
    // 150.
    GraphPixelSize(1024, 50, &width, &height);
    EXPECT_EQ(240, width);
    EXPECT_EQ(150, height);
}

// Legends keep their whole text (the chart fits them to the room its image
// gives them); a row whose name is the empty text is named as in the table.
TEST_F(GraphDrawingTest, LegendsKeepTheirWholeTextAndNameTheUnnamedRow) {
    FakeRows rows;
    rows.rows.push_back({std::string(25, 'a'), 5, 0, 0, {1, 1}});
    rows.rows.push_back({std::string(25, 'A'), 4, 0, 0, {1, 1}});
    rows.rows.push_back({"12345678901234567890", 3, 0, 0, {1, 1}});
    GraphLayout layout = Compose("LINE, {T}, 3D, Timeline {x}, Hits {y}, 0-2]", &rows, "TopReferersGraph");
    ASSERT_EQ(3u, layout.chart.legends.size());
    // Series of a timeline are listed by name alone, without the number that bars get.
    EXPECT_EQ(std::string(25, 'a'), layout.chart.legends[0]);
    EXPECT_EQ(std::string(25, 'A'), layout.chart.legends[1]);
    EXPECT_EQ("12345678901234567890", layout.chart.legends[2]);

    FakeRows types;
    types.rows.push_back({"FeedBurner/1.0 (http://www.FeedBurner.com)", 5, 0, 0, {1, 1}});
    types.rows.push_back({"", 4, 0, 0, {1, 1}});
    layout = Compose("PIE, {Types}, 2D, Items {}, Hits {}, 0-1]", &types, "TopBrowsersGraph");
    ASSERT_EQ(2u, layout.chart.legends.size());
    EXPECT_EQ(" FeedBurner/1.0 (http://www.FeedBurner.com)", layout.chart.legends[0]);
    // In a pie the empty name becomes "(none)", whereas a bar would fall back to its number.
    EXPECT_EQ(" (none)", layout.chart.legends[1]);

    layout = Compose("LINE, {T}, 3D, Timeline {x}, Hits {y}, 0-2]", &rows, "TopCompaniesGraph");
    EXPECT_EQ(std::string(25, 'a'), layout.chart.legends[0]);
    EXPECT_EQ(std::string(25, 'A'), layout.chart.legends[1]);
    // Companies: the name up to its record separator, numbered from the base.
    rows.rows[0].name = "Example Corp\x1e" "example.com";
    // The name ends at the separator, so the domain after it is cut from legend and label alike.
    // Its text is written as two literals because the hex escape would otherwise take in the first
    // letter of the domain.
    layout = Compose("BAR, {T}, 3D, Items {x}, Hits {y}, 0-1]", &rows, "TopCompaniesGraph");
    EXPECT_EQ("1. Example Corp", layout.chart.legends[0]);
    EXPECT_EQ("Example Corp", layout.chart.pointLabels[0]);
}

// The pies of the standard report ask for their rows in percent with a
// Total: the total (a number of hits) would be one slice beside shares that
// add up to 100, and the disc would be nearly all "1. Total".
TEST_F(GraphDrawingTest, PieDrawsItsRowsNeverTheTotal) {
    FakeRows rows = MakeRows(12);
    GraphSpec spec;
    GraphLayout layout =
        Compose("PIE, {Types}, 2D, Items {}, Percent {Share}, 0-9:Total]", &rows, "TopExtensionsGraph", &spec);
    // The flag is cleared in the description itself, so later steps do not count an entry for the
    // total.
    EXPECT_EQ(0, spec.total);
    ASSERT_EQ(10, layout.chart.points);
    double sum = 0;
    for (double v : layout.chart.values) sum += v;
    // The 12 rows have 198 hits. Rows 0 to 8 hold 162 of them, and the other 36, about 18.2
    // percent, go to the tenth slice together with row 9's own share.
    EXPECT_NEAR(100.0, sum, 1e-9) << "rows 0 to 8 and the rest of the table share the disc";
    ASSERT_EQ(10u, layout.chart.legends.size());
    EXPECT_EQ(" row0", layout.chart.legends[0]);
    EXPECT_EQ("Other", layout.chart.legends.back());
    for (const std::string& legend : layout.chart.legends) EXPECT_EQ(std::string::npos, legend.find("Total"));

    // Hits too: the slices are the rows' hits.
    layout = Compose("PIE, {Types}, 3D, Items {}, Hits {Hits}, 0-2:Total]", &rows, "TopExtensionsGraph");
    // Without percent no slice stands for the rest: row 2 keeps its 20 hits although the table
    // goes on.
    EXPECT_EQ((std::vector<double>{rows.rows[0].hits, rows.rows[1].hits, rows.rows[2].hits}), layout.chart.values);

    // A bar keeps its Total entry.
    layout = Compose("BAR, {Types}, 2D, Items {}, Percent {Share}, 0-9:Total]", &rows, "TopExtensionsGraph", &spec);
    EXPECT_EQ(1, spec.total);
    // Ten rows and the total, while the pie with the same range had ten entries.
    EXPECT_EQ(11, layout.chart.points);
}

TEST_F(GraphDrawingTest, SingleRowLegends) {
    FakeRows rows = MakeRows(1);
    // One row of a pie is a whole disc: its legend says whose it is.
    GraphLayout pie = Compose("PIE, {T}, 3D, Items {x}, Percent {y}, 0-9:Total]", &rows);
    EXPECT_EQ(1, pie.chart.points);
    // The range 0-9 is cut to the one row there is. It holds all the hits, 11 * 100 / 11, and as
    // it ends the table no slice for the rest is added.
    EXPECT_EQ(std::vector<double>{100.0}, pie.chart.values);
    EXPECT_TRUE(pie.drawLegend);
    EXPECT_EQ(std::vector<std::string>{" row0"}, pie.chart.legends);
    // A row without a name is named as the table names it.
    rows.rows[0].name.clear();
    pie = Compose("PIE, {T}, 3D, Items {x}, Hits {y}, 0-0]", &rows);
    EXPECT_TRUE(pie.drawLegend);
    EXPECT_EQ(std::vector<std::string>{" (none)"}, pie.chart.legends);
    // Made anew to bring back the name cleared above.
    rows = MakeRows(1);
    GraphLayout bar = Compose("BAR, {T}, 3D, Items {x}, Hits {y}, 0-0]", &rows);
    EXPECT_TRUE(bar.drawLegend);
    EXPECT_EQ(std::vector<std::string>{"1. row0"}, bar.chart.legends);
}

TEST_F(GraphDrawingTest, LegendRulesOfTokenWords) {
    FakeRows rows;
    rows.rows.push_back({"/docs/guide/index.html", 5, 0, 0, {}});
    rows.rows.push_back({"/search?q=graphs", 4, 0, 0, {}});
    rows.rows.push_back({"/missing.html\thttp://example.com/", 3, 0, 0, {}});
    struct Case {
        const char* token;
        const char* first;
        const char* second;
        const char* third;
    };
    // The token word picks the rule. Documents keep the last path part, with a closing slash if
    // there is one; queries keep what follows the question mark, or the whole name if there is
    // none; 404 errors stop at the tab before the referring page; referers stay whole. The first
    // two also lose their numbers.
    const Case cases[] = {
        {"TopDocumentsGraph", "index.html", "search?q=graphs", "example.com/"},
        {"TopQueriesGraph", "/docs/guide/index.html", "q=graphs", "/missing.html\thttp://example.com/"},
        {"Top404ErrorsGraph", "1. /docs/guide/index.html", "2. /search?q=graphs", "3. /missing.html"},
        {"TopReferersGraph", "1. /docs/guide/index.html", "2. /search?q=graphs", "3. /missing.html\thttp://example.com/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        GraphLayout layout = Compose("BAR, {T}, 3D, Items {x}, Hits {y}, 0-2]", &rows, c.token);
        ASSERT_EQ(3u, layout.chart.legends.size());
        EXPECT_EQ(c.first, layout.chart.legends[0]);
        EXPECT_EQ(c.second, layout.chart.legends[1]);
        EXPECT_EQ(c.third, layout.chart.legends[2]);
    }
}

TEST_F(GraphDrawingTest, ValueKindsAndAxisTitles) {
    FakeRows rows = MakeRows(2);
    struct Case {
        const char* spec;
        double first;
        const char* valueTitle;
    };
    // Empty braces take the title of the value kind, and a given text such as Dollars replaces it.
    // Bytes are plotted in K with 1023 added before the division, and the fraction is kept: 3071 /
    // 1024 is just under 3. A table has nothing to plot for Visits and Value, so they give 0.
    const Case cases[] = {
        {"BAR, {T}, 3D, Items {x}, Hits {}, 0-1]", 12, "Total Hits"},
        {"BAR, {T}, 3D, Items {x}, Users {}, 0-1]", 2, "User Sessions"},
        {"BAR, {T}, 3D, Items {x}, Bytes {}, 0-1]", (2048.0 + 1023) / 1024, "Total K Bytes"},
        {"BAR, {T}, 3D, Items {x}, Visits {}, 0-1]", 0, "Number of Users"},
        {"BAR, {T}, 3D, Items {x}, Value {Dollars}, 0-1]", 0, "Dollars"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        GraphLayout layout = Compose(c.spec, &rows);
        EXPECT_DOUBLE_EQ(c.first, layout.chart.values[0]);
        EXPECT_EQ(c.valueTitle, layout.chart.valueAxisTitle);
        EXPECT_EQ("x", layout.chart.categoryAxisTitle);
    }
    EXPECT_EQ("Top Items", Compose("BAR, {T}, 3D, Items {}, Hits {}, 0-1]", &rows).chart.categoryAxisTitle);
}

// Every graph type, over time slots and by rows, is drawn and shows the
// colours of its first and last entry.
TEST_F(GraphDrawingTest, EveryTypeDraws) {
    FakeRows rows = MakeRows(4);
    // Counts through the type numbers, so the types have to stay without gaps between these two
    // ends; each is turned back into its keyword to go through the parser like a template's text.
    for (int type = GRAPH_TYPE_STACKEDBAR; type <= GRAPH_TYPE_SIDECLUSTERBAR; ++type) {
        for (const char* axis : {"Items", "Timeline"}) {
            std::string spec = std::string(GraphTypeKeyword(type)) + ", {Title}, 3D, " + axis + " {x}, Hits {y}, 0-3]";
            SCOPED_TRACE(spec);
            std::string name = Draw(spec.c_str(), &rows);
            ASSERT_FALSE(name.empty());
            auto image = qv::chart::InspectImage(dir / ("out/" + name));
            ASSERT_TRUE(image);
            EXPECT_EQ(ImageFormat::Gif, image->format);
            EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(0), 0));
            // Four rows use colours 0 to 3 either way: as points without the timeline, as series
            // with it.
            EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(3), 0));
        }
    }
}

// A graph that cannot be saved answers nothing, so the report links no
// missing picture, and leaves the reason with its path.
TEST_F(GraphDrawingTest, FailedSaveAnswersNothingAndKeepsTheReason) {
    // The path ends with a separator, as the names below are appended to it directly.
    std::string reports = TheEngine().ReportsFolder();
    std::filesystem::create_directories(reports);
    // A plain file of that name keeps the folder from being created, so the drawing itself fails,
    // before any move.
    qvtest::WriteFile(reports + "TempGraphFiles", "a file where the folder belongs");
    FakeRows rows = MakeRows(3);
    EXPECT_EQ("", Draw("BAR, {T}, 3D, Items {x}, Hits {y}, 0-2]", &rows));
    // The message names the file in the temporary folder, already in the final format, since the
    // graph is drawn there directly.
    std::string drawn = reports + "TempGraphFiles/rep00.gif";
    EXPECT_EQ("Cannot draw the graph into " + drawn + ".", LastSummaryError());
    EXPECT_FALSE(std::filesystem::exists(dir / "out/rep00.gif"));
}

TEST_F(GraphDrawingTest, FailedConversionAnswersNothing) {
    FakeRows rows = MakeRows(3);
    // This folder is not created, so the graph can be drawn but not moved beside the report. The
    // error therefore names the target image and not the temporary file, unlike in the test above.
    context->tempPaths[2] = dir / "missing/rep.htm";
    EXPECT_EQ("", Draw("BAR, {T}, 3D, Items {x}, Hits {y}, 0-2]", &rows));
    EXPECT_EQ("Cannot convert the graph image " + (dir / "missing/rep00.gif") + ".", LastSummaryError());
}

}  // namespace
ZAN_NAMESPACE_END
