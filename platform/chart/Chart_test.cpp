#include "platform/chart/Chart.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

using qv::chart::Chart;
using qv::chart::ImageFormat;
using qv::chart::Shape;
using qv::chart::Stacking;
using qvtest::TempDir;

namespace {

Chart SampleChart(Shape shape, Stacking stacking, bool sideways, bool threeD, int series) {
    Chart chart;
    chart.width = 360;
    chart.height = 240;
    chart.style = {shape, stacking, sideways, threeD};
    chart.title = "Top Browsers";
    chart.valueAxisTitle = "Hits";
    chart.categoryAxisTitle = "Browser";
    chart.points = 4;
    chart.series = series;
    for (int p = 0; p < chart.points; ++p) {
        chart.pointLabels.push_back(std::to_string(p + 1) + ".");
        for (int s = 0; s < series; ++s) chart.values.push_back(10.0 * (p + 1) + 3 * s);
    }
    int legends = series > 1 ? series : chart.points;
    for (int i = 0; i < legends; ++i) chart.legends.push_back("Entry " + std::to_string(i + 1));
    return chart;
}

// The pixels of a chart saved as a PNG in `dir`, drawn with the drawing
// shortcuts on or off (empty when the image cannot be read back).
std::vector<uint32_t> PixelsDrawn(const TempDir& dir, const Chart& chart, bool shortcuts) {
    qv::chart::SetShortcutsForTesting(shortcuts);
    std::string path = dir / "drawn.png";
    EXPECT_EQ(0, qv::chart::SaveChart(chart, path, ImageFormat::Png, 100));
    qv::chart::SetShortcutsForTesting(true);
    auto image = qv::chart::InspectImage(path);
    return image ? image->pixels : std::vector<uint32_t>{};
}

}  // namespace

// Every shape, flat and in 3-D, is drawn at the asked size and shows the
// colour of its first and last legend entry.
TEST(Chart, EveryShapeDrawsItsEntriesInTheirColours) {
    struct Case {
        const char* name;
        Shape shape;
        Stacking stacking;
        bool sideways;
        int series;
    };
    const Case cases[] = {
        {"bar", Shape::Bar, Stacking::None, false, 1},
        {"stacked", Shape::Bar, Stacking::Stacked, false, 3},
        {"clustered", Shape::Bar, Stacking::Clustered, false, 3},
        {"rows behind", Shape::Bar, Stacking::Depth, false, 3},
        {"sideways", Shape::Bar, Stacking::None, true, 1},
        {"sideways stacked", Shape::Bar, Stacking::Stacked, true, 3},
        {"sideways clustered", Shape::Bar, Stacking::Clustered, true, 2},
        {"pie", Shape::Pie, Stacking::None, false, 1},
        {"area", Shape::Area, Stacking::None, false, 2},
        {"line", Shape::Line, Stacking::None, false, 2},
    };
    TempDir dir;
    for (const auto& c : cases) {
        for (bool threeD : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (threeD ? " 3D" : " 2D"));
            Chart chart = SampleChart(c.shape, c.stacking, c.sideways, threeD, c.series);
            std::string path = dir / "chart.png";
            ASSERT_EQ(0, qv::chart::SaveChart(chart, path, ImageFormat::Png, 100));
            auto image = qv::chart::InspectImage(path);
            ASSERT_TRUE(image);
            EXPECT_EQ(ImageFormat::Png, image->format);
            EXPECT_EQ(360, image->width);
            EXPECT_EQ(240, image->height);
            EXPECT_TRUE(image->HasColourNear(0xffffff));
            EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(0), 2));
            EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(chart.legends.size() - 1), 2));
        }
    }
}

TEST(Chart, WritesEachFormatWithItsSignature) {
    TempDir dir;
    Chart chart = SampleChart(Shape::Bar, Stacking::None, false, true, 1);
    for (auto format : {ImageFormat::Gif, ImageFormat::Jpeg, ImageFormat::Png}) {
        SCOPED_TRACE(static_cast<int>(format));
        std::string path = dir / "chart.img";
        ASSERT_EQ(0, qv::chart::SaveChart(chart, path, format, 75));
        auto image = qv::chart::InspectImage(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(format, image->format);
        EXPECT_EQ(360, image->width);
        // A GIF keeps the exact colours; a JPEG comes near them.
        EXPECT_TRUE(image->HasColourNear(qv::chart::SeriesColour(3), format == ImageFormat::Jpeg ? 40 : 0));
    }
}

TEST(Chart, JpegQualityChangesTheFile) {
    TempDir dir;
    Chart chart = SampleChart(Shape::Pie, Stacking::None, false, true, 1);
    ASSERT_EQ(0, qv::chart::SaveChart(chart, dir / "low.jpg", ImageFormat::Jpeg, 10));
    ASSERT_EQ(0, qv::chart::SaveChart(chart, dir / "high.jpg", ImageFormat::Jpeg, 95));
    EXPECT_LT(qvtest::ReadFile(dir / "low.jpg").size(), qvtest::ReadFile(dir / "high.jpg").size());
}

TEST(Chart, WithoutTheTrueTypeFontTextsUseTheBuiltInFont) {
    TempDir dir;
    qv::chart::SetFontPath(dir / "missing.ttf");
    Chart chart = SampleChart(Shape::Bar, Stacking::None, true, false, 1);
    int result = qv::chart::SaveChart(chart, dir / "plain.png", ImageFormat::Png, 100);
    qv::chart::SetFontPath("");
    ASSERT_EQ(0, result);
    auto image = qv::chart::InspectImage(dir / "plain.png");
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->HasColourNear(0x000000, 0)) << "the texts are drawn in black";
}

TEST(Chart, EmptyOrDegenerateChartsStillSave) {
    TempDir dir;
    Chart none;
    none.style.shape = Shape::Pie;
    EXPECT_EQ(0, qv::chart::SaveChart(none, dir / "a.png", ImageFormat::Png, 100));
    Chart zeros = SampleChart(Shape::Line, Stacking::None, false, true, 1);
    std::fill(zeros.values.begin(), zeros.values.end(), 0.0);
    zeros.width = 1;  // drawn at the smallest size
    EXPECT_EQ(0, qv::chart::SaveChart(zeros, dir / "b.png", ImageFormat::Png, 100));
    EXPECT_EQ(40, qv::chart::InspectImage(dir / "b.png")->width);
}

TEST(Chart, FailedWritesAnswerMinusOneAndConversionChangesTheFormat) {
    TempDir dir;
    Chart chart = SampleChart(Shape::Area, Stacking::None, false, true, 2);
    EXPECT_EQ(-1, qv::chart::SaveChart(chart, dir / "missing/folder/x.png", ImageFormat::Png, 100));
    ASSERT_EQ(0, qv::chart::SaveChart(chart, dir / "x.png", ImageFormat::Png, 100));
    ASSERT_EQ(0, qv::chart::ConvertImage(dir / "x.png", dir / "x.gif", ImageFormat::Gif, 100));
    EXPECT_EQ(ImageFormat::Gif, qv::chart::InspectImage(dir / "x.gif")->format);
    EXPECT_EQ(-1, qv::chart::ConvertImage(dir / "none.png", dir / "y.gif", ImageFormat::Gif, 100));
    qvtest::WriteFile(dir / "text.png", "not an image");
    EXPECT_EQ(-1, qv::chart::ConvertImage(dir / "text.png", dir / "y.gif", ImageFormat::Gif, 100));
    EXPECT_FALSE(qv::chart::InspectImage(dir / "text.png"));
}

// A drawing compressed for speed holds the same pixels: what is converted
// from it is the same file, byte for byte, as from the usual PNG.
TEST(Chart, AFastPngConvertsToTheSameImages) {
    TempDir dir;
    Chart chart = SampleChart(Shape::Bar, Stacking::Clustered, false, true, 3);
    ASSERT_EQ(0, qv::chart::SaveChart(chart, dir / "small.png", ImageFormat::Png, 100));
    ASSERT_EQ(0, qv::chart::SaveChart(chart, dir / "fast.png", ImageFormat::Png, 100, qv::chart::PngCompression::Fast));
    EXPECT_EQ(ImageFormat::Png, qv::chart::InspectImage(dir / "fast.png")->format);
    EXPECT_NE(qvtest::ReadFile(dir / "small.png"), qvtest::ReadFile(dir / "fast.png"));
    for (auto [format, extension] : {std::pair{ImageFormat::Gif, ".gif"}, std::pair{ImageFormat::Jpeg, ".jpg"},
                                     std::pair{ImageFormat::Png, ".png"}}) {
        SCOPED_TRACE(extension);
        std::string fromSmall = dir / (std::string("from-small") + extension);
        std::string fromFast = dir / (std::string("from-fast") + extension);
        ASSERT_EQ(0, qv::chart::ConvertImage(dir / "small.png", fromSmall, format, 75));
        ASSERT_EQ(0, qv::chart::ConvertImage(dir / "fast.png", fromFast, format, 75));
        EXPECT_EQ(qvtest::ReadFile(fromSmall), qvtest::ReadFile(fromFast));
    }
}

// A GIF written straight from the drawing holds its exact pixels: those of
// the same chart as a PNG, for every shape and with texts that are cut to
// fit (long point labels, standing and sideways, a long title and legends).
TEST(Chart, AGifHoldsThePixelsOfTheTrueColourDrawing) {
    TempDir dir;
    struct Case {
        const char* name;
        Shape shape;
        Stacking stacking;
        bool sideways;
        int series;
    };
    const Case cases[] = {
        {"bar", Shape::Bar, Stacking::None, false, 1},   {"rows behind", Shape::Bar, Stacking::Depth, false, 3},
        {"sideways", Shape::Bar, Stacking::None, true, 1}, {"pie", Shape::Pie, Stacking::None, false, 1},
        {"area", Shape::Area, Stacking::None, false, 2}, {"line", Shape::Line, Stacking::None, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart = SampleChart(c.shape, c.stacking, c.sideways, true, c.series);
        chart.title = "A title far too long to stand on one line of a chart this narrow, so it is cut short";
        chart.pointLabels[1] = "/a/very/long/page/name/that/cannot/stand/under/its/bar/index.html";
        chart.pointLabels[2] = "Caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e \xc3\xa0 la carte, a name in UTF-8";
        chart.legends[0] = "A legend longer than the legend box is wide, cut at a whole character \xc3\xa9";
        ASSERT_EQ(0, qv::chart::SaveChart(chart, dir / "x.png", ImageFormat::Png, 100));
        ASSERT_EQ(0, qv::chart::SaveChart(chart, dir / "x.gif", ImageFormat::Gif, 100));
        auto png = qv::chart::InspectImage(dir / "x.png");
        auto gif = qv::chart::InspectImage(dir / "x.gif");
        ASSERT_TRUE(png && gif);
        EXPECT_EQ(ImageFormat::Gif, gif->format);
        ASSERT_EQ(png->pixels.size(), gif->pixels.size());
        size_t differ = 0;
        for (size_t i = 0; i < png->pixels.size(); ++i) differ += png->pixels[i] != gif->pixels[i];
        EXPECT_EQ(0u, differ);
    }
}

// A legend that cannot show all its entries in the chart's height is not
// drawn at all: the image is the one drawn without legends.
TEST(Chart, ALegendShowsEveryEntryOrNone) {
    TempDir dir;
    Chart chart = SampleChart(Shape::Bar, Stacking::None, false, true, 1);
    chart.height = 120;
    chart.legends.clear();
    ASSERT_EQ(0, qv::chart::SaveChart(chart, dir / "none.gif", ImageFormat::Gif, 100));
    for (int i = 0; i < 24; ++i) chart.legends.push_back("Hour " + std::to_string(i));
    ASSERT_EQ(0, qv::chart::SaveChart(chart, dir / "many.gif", ImageFormat::Gif, 100));
    EXPECT_EQ(qv::chart::InspectImage(dir / "none.gif")->pixels, qv::chart::InspectImage(dir / "many.gif")->pixels);
    chart.legends.resize(2);
    ASSERT_EQ(0, qv::chart::SaveChart(chart, dir / "two.gif", ImageFormat::Gif, 100));
    EXPECT_NE(qv::chart::InspectImage(dir / "none.gif")->pixels, qv::chart::InspectImage(dir / "two.gif")->pixels);
}

// Texts drawn from the glyphs kept between texts hold the pixels libgd's
// own text drawing gives: titles and labels of both sizes, kerned pairs,
// standing and sideways texts, texts cut at the image's edge, and texts
// left to libgd (entities, UTF-8); drawn again from a warm cache as well.
TEST(Chart, KeptGlyphsDrawTheTextsLibgdDraws) {
    TempDir dir;
    struct Case {
        const char* name;
        Shape shape;
        bool sideways;
        int width, height;
    };
    const Case cases[] = {
        {"bars with standing labels", Shape::Bar, false, 360, 240},
        {"sideways bars", Shape::Bar, true, 360, 240},
        {"pie", Shape::Pie, false, 300, 200},
        {"line, cut at the edges", Shape::Line, false, 70, 60},
    };
    auto pixels = [&](const Chart& chart, bool kept) { return PixelsDrawn(dir, chart, kept); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart = SampleChart(c.shape, Stacking::None, c.sideways, true, 1);
        chart.width = c.width;
        chart.height = c.height;
        chart.title = "AVATAR To WAVY Type: 1,234.5% (fig.) Tj";
        chart.valueAxisTitle = "Kilobytes / day";
        chart.pointLabels = {"/index.html", "Yvonne's `page` {x}|~", "T&amp;C &#233; caf\xc3\xa9", "LAVA"};
        chart.legends = {"VA Fo Te", "r.y", "AWAY", "&lt;none&gt;"};
        chart.extraTexts = {"Totals: 12,345,678 hits; 99.9% kept"};
        auto libgd = pixels(chart, false);
        ASSERT_FALSE(libgd.empty());
        EXPECT_EQ(libgd, pixels(chart, true)) << "cold";
        EXPECT_EQ(libgd, pixels(chart, true)) << "warm";
    }
}

// The side of a 3-D pie laid from one drawing of its slices holds the
// pixels of the slices drawn again for each pixel of depth: a whole disc,
// slices of every size (an empty one among them), more slices than colours,
// a pie cut by its image's edges.
TEST(Chart, APiesSideHoldsThePixelsOfItsLayers) {
    TempDir dir;
    auto pixels = [&](const Chart& chart, bool shortcuts) { return PixelsDrawn(dir, chart, shortcuts); };
    struct Case {
        int points, width, height;
    };
    for (const Case& c : {Case{1, 360, 240}, Case{2, 360, 240}, Case{7, 480, 300}, Case{20, 640, 480}, Case{5, 50, 44}}) {
        SCOPED_TRACE(std::to_string(c.points) + " slices, " + std::to_string(c.width) + "x" + std::to_string(c.height));
        Chart chart = SampleChart(Shape::Pie, Stacking::None, false, true, 1);
        chart.width = c.width;
        chart.height = c.height;
        chart.points = c.points;
        chart.values.clear();
        chart.legends.clear();
        for (int p = 0; p < c.points; ++p) chart.values.push_back(p == 1 ? 0.0 : 1.0 + (p * 37) % 11);
        auto layers = pixels(chart, false);
        ASSERT_FALSE(layers.empty());
        EXPECT_TRUE(layers == pixels(chart, true));
    }
}

TEST(Chart, GifSupportCanBeTurnedOffForTests) {
    EXPECT_TRUE(qv::chart::GifSupported());
    qv::chart::SetGifSupportForTesting(false);
    EXPECT_FALSE(qv::chart::GifSupported());
    TempDir dir;
    EXPECT_EQ(-1, qv::chart::SaveChart(Chart{}, dir / "x.gif", ImageFormat::Gif, 100));
    qv::chart::SetGifSupportForTesting(std::nullopt);
    EXPECT_TRUE(qv::chart::GifSupported());
}

// A value axis the caller lays out (money texts at their own steps) takes
// the place of the chart's plain numbers; one that cannot be drawn (a single
// label, a range that does not go up) leaves the chart's own axis.
TEST(Chart, AGivenValueAxisReplacesThePlainNumbers) {
    TempDir dir;
    auto pixels = [&](const Chart& chart) {
        std::string path = dir / "axis.png";
        EXPECT_EQ(0, qv::chart::SaveChart(chart, path, ImageFormat::Png, 100));
        auto image = qv::chart::InspectImage(path);
        return image ? image->pixels : std::vector<uint32_t>{};
    };
    Chart plain = SampleChart(Shape::Bar, Stacking::Stacked, false, false, 3);
    const auto own = pixels(plain);
    ASSERT_FALSE(own.empty());
    Chart money = plain;
    money.valueAxis = qv::chart::ValueAxis{0, 60, {"$0.00", "$20.00", "$40.00", "$60.00"}};
    EXPECT_NE(own, pixels(money)) << "the money labels are drawn";
    Chart negative = plain;
    negative.valueAxis = qv::chart::ValueAxis{-20, 60, {"-$20.00", "$0.00", "$20.00", "$40.00", "$60.00"}};
    EXPECT_NE(own, pixels(negative));
    for (const qv::chart::ValueAxis& unusable :
         {qv::chart::ValueAxis{0, 60, {"$0.00"}}, qv::chart::ValueAxis{60, 60, {"a", "b"}}}) {
        Chart chart = plain;
        chart.valueAxis = unusable;
        EXPECT_EQ(own, pixels(chart));
    }
}

// The faces written row by row hold the pixels libgd fills: 3-D bars
// upright and sideways, piled and in rows, areas and lines going up and
// down steeply and gently, negative values, many thin points.
TEST(Chart, FacesFilledRowByRowHoldLibgdsPixels) {
    TempDir dir;
    auto pixels = [&](const Chart& chart, bool shortcuts) { return PixelsDrawn(dir, chart, shortcuts); };
    struct Case {
        Shape shape;
        Stacking stacking;
        bool sideways;
        int series, points, width, height;
    };
    const Case cases[] = {
        {Shape::Bar, Stacking::None, false, 1, 4, 360, 240},     {Shape::Bar, Stacking::Stacked, false, 3, 9, 480, 300},
        {Shape::Bar, Stacking::Clustered, true, 2, 7, 480, 300}, {Shape::Bar, Stacking::Depth, false, 3, 5, 640, 400},
        {Shape::Area, Stacking::None, false, 3, 12, 480, 300},   {Shape::Line, Stacking::None, false, 2, 31, 480, 300},
        {Shape::Area, Stacking::None, false, 1, 60, 200, 120},   {Shape::Bar, Stacking::None, true, 1, 40, 300, 500},
    };
    for (const Case& c : cases) {
        Chart chart = SampleChart(c.shape, c.stacking, c.sideways, true, c.series);
        chart.width = c.width;
        chart.height = c.height;
        chart.points = c.points;
        chart.values.clear();
        chart.pointLabels.clear();
        for (int p = 0; p < c.points; ++p)
            for (int s = 0; s < c.series; ++s)
                chart.values.push_back(((p * 7919 + s * 104729) % 97) - (p % 5 == 3 ? 60.0 : 0.0));
        SCOPED_TRACE(std::to_string(static_cast<int>(c.shape)) + " shape, " + std::to_string(c.points) + " points");
        auto libgd = pixels(chart, false);
        ASSERT_FALSE(libgd.empty());
        EXPECT_TRUE(libgd == pixels(chart, true));
    }
}
