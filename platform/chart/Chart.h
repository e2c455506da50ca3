// The charting library of the reports: one chart (bars plain, stacked,
// clustered, one row behind another or sideways; pie; area; line; each flat
// or with a 3-D offset) with its title, axis titles, point labels, legends
// and a few extra texts, drawn with libgd and written as a GIF, a JPEG of a
// given quality or a PNG image.
//
// Texts are drawn with a TrueType font through FreeType (DejaVu Sans by
// default); when the font cannot be used they fall back to libgd's built-in
// font, so a chart is always drawn.
//
// A chart is plain data: fill the fields, then SaveChart. Nothing here keeps
// state between charts except the font choice and the GIF switch for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::chart {

enum class Shape : uint8_t { Bar, Pie, Area, Line };

// How the series of a point stand together (bars only; areas and lines
// always draw their series one behind another with the 3-D offset).
enum class Stacking : uint8_t {
    None,       // one series: one bar per point; several: side by side
    Stacked,    // the series of a point piled up into one bar
    Clustered,  // the series of a point side by side
    Depth,      // each series a row of bars behind the one before
};

struct Style {
    Shape shape = Shape::Bar;
    Stacking stacking = Stacking::None;
    bool sideways = false;  // bars: categories down the side, values across
    bool threeD = true;
};

// A value axis laid out by the caller (money graphs): it runs from low to
// high, one label per step at equal distances, labels[0] at low and the last
// at high. Without one the chart picks its own steps and labels them with
// plain numbers.
struct ValueAxis {
    double low = 0;
    double high = 0;
    std::vector<std::string> labels;  // at least two, else the chart's own axis is drawn
};

enum class ImageFormat : uint8_t { Gif, Jpeg, Png };
// How hard a PNG is compressed: Small (zlib's default level) for an image
// that is kept; Fast (level 1: the same pixels in a larger file, several
// times faster) for a drawing that is read back and converted at once.
enum class PngCompression : uint8_t { Small, Fast };

struct Chart {
    int width = 480;  // pixels, at least 40 x 40 are drawn
    int height = 300;
    Style style;
    std::string title;
    std::string valueAxisTitle;
    std::string categoryAxisTitle;
    std::vector<std::string> pointLabels;  // one per point; fewer leave points unlabelled
    int points = 0;
    int series = 0;
    std::vector<double> values;            // points x series, the series of a point side by side
    std::vector<std::string> legends;      // with one series one per point, else one per series
    bool coloursBySeries = false;          // one series still coloured (and its legend) as a series
    std::vector<std::string> extraTexts;   // notes under the plot
    std::optional<ValueAxis> valueAxis;    // the value axis's range and labels, when the caller lays them out
};

// The colour (0xRRGGBB) of legend entry i: of point i in a one-series chart
// (unless coloursBySeries) or a pie, of series i otherwise. Sixteen colours, then they repeat.
uint32_t SeriesColour(size_t i);

// Draws the chart and writes it to path (through a temporary file and a
// rename). quality is the JPEG quality (1 to 100; ignored for the other
// formats); png how a PNG is compressed. Answers 0 when written, -1 when the
// chart could not be drawn or the file not written (the old file is then
// unchanged).
int SaveChart(const Chart& chart, const std::string& path, ImageFormat format, int quality,
              PngCompression png = PngCompression::Small);

// Each image is drawn once, in true colour, and written in its own format: a
// GIF straight from the drawing's exact colours (charts have few), a JPEG
// or PNG by libgd.
//
// Reads an image (GIF, JPEG or PNG) and writes it again in another format,
// as SaveChart writes. Answers 0 or -1 (source unreadable, target not written).
int ConvertImage(const std::string& source, const std::string& target, ImageFormat format, int quality);

// Whether GIF images can be written (libgd's build says so; tests can turn
// it off with SetGifSupportForTesting(false), and back with nullopt).
bool GifSupported();
void SetGifSupportForTesting(std::optional<bool> supported);

// Charts take shortcuts that give the pixels libgd's own drawing gives:
// texts drawn from glyphs rendered once and kept (libgd renders every glyph
// of every text again), the side of a 3-D pie laid from one drawing of its
// slices (not drawn again for each pixel of depth). Tests turn them off to
// draw through libgd alone and compare.
void SetShortcutsForTesting(bool on);

// The TrueType font the texts use; a path that cannot be read makes every
// text fall back to the built-in font. Empty restores the default.
void SetFontPath(const std::string& path);
const std::string& FontPath();

// Sets up and frees the font cache that texts share between charts. Start
// answers 0, or -1 when the TrueType font cannot be loaded (charts then use
// the built-in font). Charts are drawn without a start as well.
int StartCharting();
void StopCharting();

// What an image file holds, for checks: its format by its signature, its
// size and whether some pixel lies near a colour (each channel within 24).
struct ImageSummary {
    ImageFormat format = ImageFormat::Png;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> colours;  // the distinct colours (0xRRGGBB), at most 4096 listed
    std::vector<uint32_t> pixels;   // every pixel's colour (0xRRGGBB), row by row
    bool HasColourNear(uint32_t rgb, int tolerance = 24) const;
};
std::optional<ImageSummary> InspectImage(const std::string& path);

}  // namespace qv::chart
