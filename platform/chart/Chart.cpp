// The drawing plug-in (ChartPlugin.h): the charts drawn with libgd.
#include "platform/chart/Chart.h"

#include <gd.h>
#include <gdfonts.h>
#include <gdfontmb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>

#include "platform/chart/ChartPlugin.h"
#include "platform/chart/GifWriter.h"
#include "platform/chart/GlyphText.h"
#include "platform/fs/Path.h"

namespace qv::chart {

namespace {

// In use until SetFontPath names another font, and again after SetFontPath is given an empty path.
constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A static inside the function is built at first use, whatever the order in which other statics
// start. Change the font between charts, not during one: a Painter decides once, when it is made,
// whether the font can be used.
std::string& FontSetting() {
    static std::string font = kDefaultFont;
    return font;
}

// While on, drawing takes the quicker ways of this code: GlyphText for texts, FillPolygonRows, the
// mask of DrawPieSide and drawing without blending. Off leaves these to libgd's own calls.
// FillRect does not look at it.
bool& ShortcutsOn() {
    static bool on = true;
    return on;
}

// Empty means that GifSupported finds out for itself. A value takes the place of that answer, and
// false also makes WriteImage refuse a GIF.
std::optional<bool>& GifOverride() {
    static std::optional<bool> value;
    return value;
}

// The palette repeats after 16 colours: index 17 gets the colour of index 1.
uint32_t PaletteColour(size_t i) { return kChartPalette[i % 16]; }

// A gdImage owns further memory, such as its pixel rows, so it must go back through gdImageDestroy
// and not through delete.
struct ImageDeleter {
    void operator()(gdImage* im) const {
        if (im) gdImageDestroy(im);
    }
};
using Image = std::unique_ptr<gdImage, ImageDeleter>;

// A factor below 1 scales each channel towards black, one above 1 moves it that share of the way
// to white. A channel of 100 becomes 60 with 0.6, and 100 + 155 * 0.35 = 154 with 1.35.
int Shade(gdImagePtr im, uint32_t rgb, double factor) {
    auto channel = [&](int shift) {
        double c = static_cast<double>((rgb >> shift) & 0xff);
        c = factor >= 1.0 ? c + (255.0 - c) * (factor - 1.0) : c * factor;
        return std::clamp(static_cast<int>(c), 0, 255);
    };
    return gdImageColorResolve(im, channel(16), channel(8), channel(0));
}

// Text through FreeType, or the built-in font when the TrueType font cannot
// be used. A text is drawn in colour c as libgd's colour -c: without
// anti-aliasing, except in black (0, which libgd takes as a colour of its
// own and anti-aliases), the colour of every text of a chart; its few greys
// still leave an image within a GIF palette.
//
// Laying a text out through FreeType (every glyph loaded and hinted) is the
// dear part of a text; charts measure the same few texts (numbers, labels,
// the cuts Fit tries) again and again, so each text's extent is laid out
// once per thread and kept.
class Painter {
public:
    // Lays out a short sample to see whether the font works. If not, every text of this Painter is
    // measured and drawn with the built-in font, so that the two always agree. The answer comes
    // from the extent cache, so a later Painter on the same thread seldom pays for it again.
    explicit Painter(gdImagePtr im) : im_(im) { trueType_ = Extent("Ag", 9.0, false).ok; }

    struct Box {
        int width = 0;
        int height = 0;
    };

    // The box a text takes up when drawn with the same size and direction. Callers use it to
    // centre and right-align, so it must follow the same choices of font as Draw.
    Box Measure(const std::string& text, double points, bool vertical = false) const {
        if (text.empty()) return {};
        if (!trueType_) {
            gdFontPtr font = BuiltIn(points);
            // The built-in fonts have one width for all characters and draw byte by byte, so a
            // UTF-8 character of two bytes counts as two.
            Box box{static_cast<int>(text.size()) * font->w, font->h};
            if (vertical) std::swap(box.width, box.height);
            return box;
        }
        const TextExtent& e = Extent(text, points, vertical);
        // A text that cannot be laid out takes no room, and Draw leaves it out as well.
        if (!e.ok) return {};
        // Lines of one size get one height, whatever their letters.
        int line = LineHeight(points);
        // Upright text swaps the roles: the line height becomes the width, and the extent along y
        // is the length of the text.
        return vertical ? Box{line, e.maxY - e.minY} : Box{e.maxX - e.minX, line};
    }

    // Points become pixels at 96 dots per inch, plus a quarter for the space between lines: 8
    // points are 10.67 pixels, times 1.25 gives 13; 11 points give 18.
    int LineHeight(double points) const {
        if (!trueType_) return BuiltIn(points)->h;
        return static_cast<int>(std::lround(points * 96.0 / 72.0 * 1.25));
    }

    // Draws text with its box's top-left corner at (x, y); vertical text
    // reads upwards.
    void Draw(int x, int y, const std::string& text, double points, int colour, bool vertical = false) const {
        if (text.empty()) return;
        if (!trueType_) {
            gdFontPtr font = BuiltIn(points);
            auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(text.c_str()));
            // gdImageStringUp begins at the lower end and goes up, so the start moves down by the
            // text's length: 5 characters 6 pixels wide start 30 pixels below y.
            if (vertical)
                gdImageStringUp(im_, font, x, y + static_cast<int>(text.size()) * font->w, bytes, colour);
            else
                gdImageString(im_, font, x, y, bytes, colour);
            return;
        }
        const TextExtent& e = Extent(text, points, vertical);
        if (!e.ok) return;
        int brect[8];
        double angle = vertical ? M_PI / 2 : 0.0;
        char* fontPath = const_cast<char*>(FontSetting().c_str());
        char* chars = const_cast<char*>(text.c_str());
        // The distance from the top of the box to the baseline depends on the size alone (10
        // pixels at 8 points), so texts side by side share a baseline whether or not they hold
        // tall letters.
        int ascent = static_cast<int>(std::lround(points * 96.0 / 72.0 * 0.95));
        // The extent was taken with the origin at (0, 0). Subtracting minX puts the leftmost edge
        // of the text at x. Upright text runs to negative y from its origin: with minY = -40 the
        // origin goes to y + 40, and the upper end comes to y.
        int baseX = vertical ? x + ascent : x - e.minX;
        int baseY = vertical ? y - e.minY : y + ascent;
        // GlyphTextDraw may decline by returning false, and libgd then draws the text at the same
        // place with the same negated colour.
        if (!ShortcutsOn() || !GlyphTextDraw(im_, FontSetting(), text, points, angle, baseX, baseY, -colour))
            gdImageStringFT(im_, brect, -colour, fontPath, points, angle, baseX, baseY, chars);
    }

    // The longest start of text (whole UTF-8 characters) within width
    // pixels. A longer start is never narrower, so the cut is searched by
    // halves among the character boundaries.
    std::string Fit(const std::string& text, double points, int width) const {
        if (Measure(text, points).width <= width) return text;
        std::vector<size_t> ends;  // the lengths of the starts that end on a whole character
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so no cut may fall before one.
        // The full length is missing from the list because the test above has ruled it out.
        for (size_t i = 1; i < text.size(); ++i)
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
        // With "abcdef" and room for three letters, ends is 1 to 5. Length 3 fits (low = 3),
        // length 5 does not (high = 4), length 4 does not (high = 3), and ends[2] = 3 gives "abc".
        size_t low = 0, high = ends.size();  // ends[low - 1] fits (or none), ends[high] and beyond do not
        while (low < high) {
            size_t mid = (low + high) / 2;
            if (Measure(text.substr(0, ends[mid]), points).width <= width)
                low = mid + 1;
            else
                high = mid;
        }
        // When not even the first character fits the result is empty, which Measure and Draw take
        // as nothing to do.
        return low == 0 ? std::string() : text.substr(0, ends[low - 1]);
    }

private:
    // Edges relative to the origin of the text on its baseline, so minX and minY may be negative.
    // ok is false for a text that could not be laid out.
    struct TextExtent {
        bool ok = false;
        int minX = 0, maxX = 0, minY = 0, maxY = 0;
    };

    // The extent of text from this thread's cache, laid out first if it is not there. The
    // reference holds only until the next call on the same thread, which may empty the cache; take
    // what is needed from it before measuring another text.
    static const TextExtent& Extent(const std::string& text, double points, bool vertical) {
        struct Cache {
            std::string font;
            bool shortcuts = true;
            std::unordered_map<std::string, TextExtent> extents;
        };
        // Initial-exec: this library is loaded at run time, and a block of
        // the general model (reached through __tls_get_addr) is misread by
        // the leak checker of clang 14 under glibc 2.36, which then stops.
        thread_local Cache cache __attribute__((tls_model("initial-exec")));
        // The key names neither the font nor the switch, so a change of either makes every kept
        // extent stale.
        if (cache.font != FontSetting() || cache.shortcuts != ShortcutsOn()) {
            cache.extents.clear();
            cache.font = FontSetting();
            cache.shortcuts = ShortcutsOn();
        }
        std::string key;
        key.reserve(text.size() + 16);
        // The size in 64ths of a point, a letter for the direction, then the text: "10" at 8
        // points, level, is "512h10". The letter ends the number, so a text that begins with
        // digits cannot be mistaken for part of the size.
        key.append(std::to_string(std::lround(points * 64))).push_back(vertical ? 'v' : 'h');
        key += text;
        auto found = cache.extents.find(key);
        if (found != cache.extents.end()) return found->second;
        // A full cache is emptied as a whole. This bounds the memory, and the texts still needed
        // are laid out again as they come.
        if (cache.extents.size() >= 8192) cache.extents.clear();
        TextExtent e;
        int brect[8];
        const double angle = vertical ? M_PI / 2 : 0.0;
        // Without an image gdImageStringFT only measures. It returns null on success and an error
        // text otherwise, hence the comparison with nullptr.
        if ((ShortcutsOn() && GlyphTextExtent(cache.font, text, points, angle, 0, 0, brect)) ||
            gdImageStringFT(nullptr, brect, 0, const_cast<char*>(cache.font.c_str()), points, angle, 0, 0,
                            const_cast<char*>(text.c_str())) == nullptr) {
            e.ok = true;
            // brect holds the four corners of the box. Which of them is leftmost or topmost
            // changes with the angle, so all four are compared.
            e.minX = std::min({brect[0], brect[2], brect[4], brect[6]});
            e.maxX = std::max({brect[0], brect[2], brect[4], brect[6]});
            e.minY = std::min({brect[1], brect[3], brect[5], brect[7]});
            e.maxY = std::max({brect[1], brect[3], brect[5], brect[7]});
        }
        // A failure is kept too, so a text that cannot be laid out is not tried again at every
        // measurement.
        return cache.extents.emplace(std::move(key), e).first->second;
    }

    // The border lies at the title's size, so titles stay bold without a TrueType font and the
    // 8-point texts use the small one.
    static gdFontPtr BuiltIn(double points) { return points >= 11 ? gdFontGetMediumBold() : gdFontGetSmall(); }

    gdImagePtr im_;
    bool trueType_ = false;
};

constexpr double kTitlePoints = 11.0;
constexpr double kTextPoints = 8.0;

// The label of a value on an axis with the given step, which must be above zero. Steps of 1 or
// more print no decimals. Below that the decimals come from the step's power of ten: 0.02 gives
// 1.7, rounded up to 2, so 0.06 prints as "0.06". Zero is "0" at every step.
std::string NumberText(double value, double step) {
    char text[64];
    if (std::fabs(step) >= 1.0 || value == 0.0)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.*f", std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 1, 6),
                      value);
    return text;
}

// A round step for an axis: a fifth of the range, raised to the next of 1, 2, 2.5, 5 or 10 times a
// power of ten. A range of 180 gives 36, which is 3.6 times 10, and so a step of 50. Rounding up
// keeps the range within five steps.
double NiceStep(double range) {
    // Written as a negation so that NaN ends here too, before the logarithm.
    if (!(range > 0)) return 1.0;
    double raw = range / 5.0;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    double fraction = raw / power;
    double nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 2.5 ? 2.5 : fraction <= 5 ? 5 : 10;
    return nice * power;
}

// Values are stored point by point, with all series of a point together: with 3 series, series 1
// of point 2 is at 2 * 3 + 1 = 7. A value that is absent, infinite or NaN counts as 0, so the axis
// range and the pixel positions stay finite.
double Value(const Chart& chart, int point, int series) {
    size_t index = static_cast<size_t>(point) * static_cast<size_t>(chart.series) + static_cast<size_t>(series);
    if (index >= chart.values.size()) return 0.0;
    double v = chart.values[index];
    return std::isfinite(v) ? v : 0.0;
}

// gdImageFilledRectangle, set pixel by pixel; a true-colour image and an
// opaque colour (every colour of a chart) take whole rows at once, with the
// same pixels: an opaque colour blends to itself.
void FillRect(gdImagePtr im, int x0, int y0, int x1, int y1, int colour) {
    if (!gdImageTrueColor(im) || gdTrueColorGetAlpha(colour) != gdAlphaOpaque) {
        gdImageFilledRectangle(im, x0, y0, x1, y1, colour);
        return;
    }
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    // The rows are written directly, without libgd's own bounds checks, so the rectangle is cut to
    // the image first. One that lies wholly outside ends up with its edges crossed and draws
    // nothing.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, gdImageSX(im) - 1);
    y1 = std::min(y1, gdImageSY(im) - 1);
    if (x0 > x1 || y0 > y1) return;
    // The first row pixel by pixel, the others copied from it.
    const size_t bytes = static_cast<size_t>(x1 - x0 + 1) * sizeof(int);
    // x1 belongs to the rectangle, hence the 1 added to the end of the range.
    std::fill(im->tpixels[y0] + x0, im->tpixels[y0] + x1 + 1, colour);
    for (int y = y0 + 1; y <= y1; ++y) std::memcpy(im->tpixels[y] + x0, im->tpixels[y0] + x0, bytes);
}

// Turns libgd's alpha blending off while drawing in opaque colours (every
// colour of a chart): an opaque colour blends to itself, so the pixels are
// the same, and libgd sets each one without blending it first.
class OpaqueDrawing {
public:
    explicit OpaqueDrawing(gdImagePtr im) : im_(im), blending_(im->alphaBlendingFlag) {
        // With the shortcuts off the flag is left alone, and the destructor sets the value it
        // already has.
        if (ShortcutsOn()) gdImageAlphaBlending(im_, 0);
    }
    ~OpaqueDrawing() { gdImageAlphaBlending(im_, blending_); }
    // A copy would set the flag back a second time, perhaps while another object still needs it
    // off.
    OpaqueDrawing(const OpaqueDrawing&) = delete;
    OpaqueDrawing& operator=(const OpaqueDrawing&) = delete;

private:
    gdImagePtr im_;
    int blending_;
};

// gdImageFilledPolygon's pixels in an opaque colour on a true-colour image
// drawn one pixel thick, written straight into the rows: each row's
// crossings with the edges found as libgd finds them (a vertex counted once,
// the same rounding), the spans between pairs of them filled within the
// clipping rectangle. false (nothing drawn) where libgd must draw: another
// kind of image or colour, thick lines, or a polygon all in one row.
bool FillPolygonRows(gdImagePtr im, const gdPoint* p, int n, int colour) {
    if (n < 2 || !gdImageTrueColor(im) || im->thick != 1 || colour < 0 ||
        gdTrueColorGetAlpha(colour) != gdAlphaOpaque)
        return false;
    int miny = p[0].y, maxy = p[0].y;
    for (int i = 1; i < n; ++i) {
        miny = std::min(miny, p[i].y);
        maxy = std::max(maxy, p[i].y);
    }
    if (miny == maxy) return false;
    // Kept from before the clipping: the rule for the bottom row below is meant for the polygon's
    // real bottom, not for the row where the clipping rectangle ends.
    const int lowest = maxy;
    miny = std::max(miny, im->cy1);
    maxy = std::min(maxy, im->cy2);
    // An edge adds at most one crossing to a row, so n places are enough.
    std::vector<int> crossings(static_cast<size_t>(n));
    for (int y = miny; y <= maxy; ++y) {
        size_t count = 0;
        for (int i = 0; i < n; ++i) {
            // Edge i runs from the vertex before it; for i = 0 that is the last one, which closes
            // the polygon.
            const gdPoint& a = p[i == 0 ? n - 1 : i - 1];
            const gdPoint& b = p[i];
            // A level edge has no single crossing, and its height would be the divisor below. The
            // edges that meet its ends supply the crossings.
            if (a.y == b.y) continue;
            const gdPoint& top = a.y < b.y ? a : b;
            const gdPoint& bottom = a.y < b.y ? b : a;
            // The upper end counts and the lower does not, so where one edge ends and the next
            // goes on down, the row gets one crossing. Only the lowest row takes lower ends, as no
            // edge goes on from there. An edge from (10, 0) to (20, 4) crosses row 2 at 5 + 0.5 +
            // 10, cut to 15.
            if (y >= top.y && y < bottom.y)
                crossings[count++] = static_cast<int>(static_cast<float>((y - top.y) * (bottom.x - top.x)) /
                                                          static_cast<float>(bottom.y - top.y) +
                                                      0.5 + top.x);
            else if (y == lowest && y == bottom.y)
                crossings[count++] = bottom.x;
        }
        // Once sorted, the crossings pair up: the inside lies between the first and second, the
        // third and fourth, and so on.
        std::sort(crossings.begin(), crossings.begin() + static_cast<std::ptrdiff_t>(count));
        int* row = im->tpixels[y];
        for (size_t i = 0; i + 1 < count; i += 2) {
            const int from = std::max(crossings[i], im->cx1);
            const int to = std::min(crossings[i + 1], im->cx2);
            // Both ends of a span are filled, and a span wholly outside the clipping rectangle has
            // from > to.
            if (from <= to) std::fill(row + from, row + to + 1, colour);
        }
    }
    return true;
}

// FillPolygonRows has drawn nothing when it returns false, so libgd starts on untouched pixels.
void FilledPolygon(gdImagePtr im, gdPoint* points, int n, int colour) {
    if (!ShortcutsOn() || !FillPolygonRows(im, points, n, colour)) gdImageFilledPolygon(im, points, n, colour);
}

// Fills a polygon and then outlines it. The outline comes second because the fill reaches the
// border pixels and would cover it.
void PolygonFilled(gdImagePtr im, std::initializer_list<gdPoint> points, int fill, int edge) {
    OpaqueDrawing opaque(im);
    std::vector<gdPoint> p(points);
    FilledPolygon(im, p.data(), static_cast<int>(p.size()), fill);
    gdImagePolygon(im, p.data(), static_cast<int>(p.size()), edge);
}

// A bar with its front face from (x0, y0) to (x1, y1) and, with depth, a top
// and a right side going back by depth pixels.
void Bar3D(gdImagePtr im, int x0, int y0, int x1, int y1, int depth, uint32_t rgb) {
    // The side faces are built on y0 being the top and x1 the right edge. A bar for a negative
    // value arrives with its ends the other way round.
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    int edge = Shade(im, rgb, 0.6);
    // The top is lighter than the front and the right side darker, as if lit from above. All faces
    // share one darker edge colour.
    if (depth > 0) {
        PolygonFilled(im, {{x0, y0}, {x0 + depth, y0 - depth}, {x1 + depth, y0 - depth}, {x1, y0}},
                      Shade(im, rgb, 1.35), edge);
        PolygonFilled(im, {{x1, y0}, {x1 + depth, y0 - depth}, {x1 + depth, y1 - depth}, {x1, y1}},
                      Shade(im, rgb, 0.75), edge);
    }
    // The front is drawn after the side faces and lies over the edges it shares with them. Its
    // corners are included, so a value of 0 still shows as a bar one pixel high.
    FillRect(im, x0, y0, x1, y1, Shade(im, rgb, 1.0));
    gdImageRectangle(im, x0, y0, x1, y1, edge);
}

struct Rect {
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Draws one chart by cutting a free area down step by step: title from the top, extra texts from
// the bottom, legend from the right, and the pie or the axes in what is left. It keeps only a
// reference to the chart and a pointer to the image, so both must outlive it, and the chart's
// width and height must be those of the image.
class Drawer {
public:
    Drawer(const Chart& chart, gdImagePtr im) : c_(chart), im_(im), text_(im) {}

    void Draw() {
        int white = gdImageColorResolve(im_, 255, 255, 255);
        black_ = gdImageColorResolve(im_, 0, 0, 0);
        grey_ = gdImageColorResolve(im_, 0xc8, 0xc8, 0xc8);
        FillRect(im_, 0, 0, c_.width - 1, c_.height - 1, white);
        Rect area{6, 4, c_.width - 6, c_.height - 4};
        if (!c_.title.empty()) {
            // Cut first and measured afterwards, so that the title is centred by the width it is
            // drawn with.
            std::string title = text_.Fit(c_.title, kTitlePoints, area.Width());
            auto box = text_.Measure(title, kTitlePoints);
            text_.Draw(area.left + (area.Width() - box.width) / 2, area.top, title, kTitlePoints, black_);
            area.top += text_.LineHeight(kTitlePoints) + 4;
        }
        // Placed from the bottom up in reverse order, so they read from top to bottom. In a chart
        // 400 high with lines of 13, the last of two texts goes to 383 and the first to 370.
        for (auto it = c_.extraTexts.rbegin(); it != c_.extraTexts.rend(); ++it) {
            area.bottom -= text_.LineHeight(kTextPoints);
            text_.Draw(area.left, area.bottom, text_.Fit(*it, kTextPoints, area.Width()), kTextPoints, black_);
        }
        area = DrawLegend(area);
        // Too little room for a plot: the image keeps the title, texts and legend drawn so far,
        // and that is no failure.
        if (area.Width() < 20 || area.Height() < 20) return;
        if (c_.style.shape == Shape::Pie)
            DrawPie(area);
        else
            DrawAxesAndData(area);
    }

private:
    // The caller's value axis when it can be drawn: two labels or more over
    // a range that goes up.
    const ValueAxis* GivenAxis() const {
        if (!c_.valueAxis) return nullptr;
        const ValueAxis& axis = *c_.valueAxis;
        // DrawAxesAndData divides the range by the number of labels less one and places values by
        // dividing by high - low, so both must be above zero.
        if (axis.labels.size() < 2 || !std::isfinite(axis.low) || !std::isfinite(axis.high) || !(axis.high > axis.low))
            return nullptr;
        return &axis;
    }

    // With a single series each point gets a colour of its own, unless the chart asks for colours
    // by series. A pie colours its slices, which are points. Lines and areas do not ask here: they
    // take the series colour.
    bool ColourByPoint() const {
        return (c_.series <= 1 && !c_.coloursBySeries) || c_.style.shape == Shape::Pie;
    }
    uint32_t Colour(int point, int series) const {
        return PaletteColour(static_cast<size_t>(ColourByPoint() ? point : series));
    }

    // Draws the legend at the right edge and returns the area left of it. Row i has palette colour
    // i, so the entries must be in the order of the points or the series, whichever ColourByPoint
    // selects.
    Rect DrawLegend(Rect area) {
        if (c_.legends.empty()) return area;
        int line = text_.LineHeight(kTextPoints) + 3;
        // The swatch follows the line height: lines of 13 give rows of 16 and a swatch of 11.
        int swatch = std::max(8, line - 5);
        int widest = 0;
        for (const auto& legend : c_.legends) widest = std::max(widest, text_.Measure(legend, kTextPoints).width);
        // A pie needs no more than a square: its legend may take up to three
        // fifths of the width (other charts keep two fifths for their axes).
        int room = area.Width() * 2 / 5;
        // In an area 400 wide and 300 high a pie's legend may take min(240, 400 - 150) = 240
        // pixels, where other charts allow 160.
        if (c_.style.shape == Shape::Pie)
            room = std::max(room, std::min(area.Width() * 3 / 5, area.Width() - area.Height() / 2));
        // The text below gets width - swatch - 12, two pixels more than the widest entry, so
        // entries are cut only when room is the smaller.
        int width = std::min(widest + swatch + 14, room);
        // Every entry or none: a legend cut short would leave colours
        // unexplained.
        int rows = static_cast<int>(c_.legends.size());
        // The 8 pixels are padding, 4 above and 4 below. With rows of 16 in an area 100 high, 5
        // entries fit and 6 leave the legend out. A single entry always passes.
        if (rows > std::max(1, (area.Height() - 8) / line)) return area;
        int top = area.top + std::max(0, (area.Height() - rows * line - 8) / 2);
        Rect box{area.right - width, top, area.right, top + rows * line + 8};
        gdImageRectangle(im_, box.left, box.top, box.right - 1, box.bottom, grey_);
        for (int i = 0; i < rows; ++i) {
            int y = box.top + 4 + i * line;
            FillRect(im_, box.left + 4, y + 1, box.left + 4 + swatch, y + 1 + swatch,
                                   Shade(im_, PaletteColour(static_cast<size_t>(i)), 1.0));
            gdImageRectangle(im_, box.left + 4, y + 1, box.left + 4 + swatch, y + 1 + swatch, black_);
            std::string legend = text_.Fit(c_.legends[static_cast<size_t>(i)], kTextPoints, width - swatch - 12);
            text_.Draw(box.left + swatch + 8, y, legend, kTextPoints, black_);
        }
        area.right = box.left - 6;
        return area;
    }

    void DrawPie(Rect area) {
        // A slice is the sum of a point over all series. A negative sum counts as 0, since a slice
        // cannot have a negative angle.
        std::vector<double> slices(static_cast<size_t>(std::max(c_.points, 0)), 0.0);
        double total = 0;
        for (int p = 0; p < c_.points; ++p) {
            for (int s = 0; s < std::max(c_.series, 1); ++s) slices[static_cast<size_t>(p)] += Value(c_, p, s);
            slices[static_cast<size_t>(p)] = std::max(slices[static_cast<size_t>(p)], 0.0);
            total += slices[static_cast<size_t>(p)];
        }
        int depth = c_.style.threeD ? std::max(4, area.Height() / 10) : 0;
        // Seen at a slant, the pie is half as high as wide, so its width may be twice the height
        // left beside the depth. An area of 300 by 200 gives depth 20, width min(296, 360) = 296
        // and height 148.
        int width = std::min(area.Width() - 4, c_.style.threeD ? (area.Height() - depth) * 2 : area.Height());
        int height = c_.style.threeD ? width / 2 : width;
        int cx = area.left + area.Width() / 2;
        // The side hangs below the disc, so the centre moves up by half the depth to keep the
        // whole figure in the middle.
        int cy = area.top + (area.Height() - depth) / 2;
        if (width < 8) return;
        // With nothing to share out, only an outline is drawn; the angles below divide by total.
        if (total <= 0) {
            gdImageArc(im_, cx, cy, width, height, 0, 360, black_);
            return;
        }
        // The slices at height y into target, slice p in colour(p).
        auto drawSlices = [&](gdImagePtr target, int y, auto colour, bool edges) {
            OpaqueDrawing opaque(target);
            // libgd measures angles clockwise from three o'clock, so -90 starts the first slice at
            // the top.
            double start = -90.0;
            for (int p = 0; p < c_.points; ++p) {
                double sweep = slices[static_cast<size_t>(p)] * 360.0 / total;
                // Both ends are rounded from the running sum, not from the single slice, so each
                // slice begins exactly where the one before it ended. Seven equal slices go from
                // -90 to -39 to 13 and on to 270, without a gap.
                int a0 = static_cast<int>(std::lround(start));
                int a1 = static_cast<int>(std::lround(start + sweep));
                start += sweep;
                // A slice too thin for a whole degree is left out. start has already moved on, so
                // the slices after it keep their places.
                if (a1 <= a0) continue;
                uint32_t rgb = Colour(p, 0);
                // The rounded angles decide: a slice of 359.9 degrees also counts as the whole
                // disc, and the sliver beside it is left out above.
                if (a1 - a0 >= 360) {
                    // The whole disc: no edge from the centre to the rim.
                    gdImageFilledEllipse(target, cx, y, width, height, colour(p));
                    if (edges) gdImageEllipse(target, cx, y, width, height, Shade(target, rgb, 0.6));
                    continue;
                }
                gdImageFilledArc(target, cx, y, width, height, a0, a1, colour(p), gdPie);
                if (edges)
                    gdImageFilledArc(target, cx, y, width, height, a0, a1, Shade(target, rgb, 0.6), gdEdged | gdNoFill);
            }
        };
        // The side has the slice's colour, darkened to tell it from the top. As a function of the
        // slice number it also serves DrawPieSide for colouring its mask.
        auto side = [&](int p) { return Shade(im_, Colour(p, 0), 0.7); };
        auto top = [&](int p) { return Shade(im_, Colour(p, 0), 1.0); };
        // When the shortcut is off or cannot be taken, the layers are drawn one by one, lowest
        // first, so that each higher one covers the one below. The top follows in either case and
        // hides the layers behind it.
        if (depth > 0 && (!ShortcutsOn() || !DrawPieSide(cx, cy, width, height, depth, drawSlices, side)))
            for (int d = depth; d > 0; --d) drawSlices(im_, cy + d, side, false);
        drawSlices(im_, cy, top, true);
    }

    // The side of a 3-D pie: the slices drawn again a pixel lower for each
    // pixel of depth, from the lowest up, each layer over the one below.
    // Every layer is the same pixels moved down, so the slices are drawn
    // once, into a mask of slice numbers, and the layers laid from it: the
    // pixels of drawing each layer, at a fraction of the cost. false: not
    // drawn (no memory for the mask).
    template <typename DrawSlices, typename Colour>
    bool DrawPieSide(int cx, int cy, int pieWidth, int pieHeight, int depth, DrawSlices drawSlices, Colour colour) {
        // The loop below writes to tpixels, which only a true-colour image has.
        if (!gdImageTrueColor(im_)) return false;
        const int width = gdImageSX(im_), height = gdImageSY(im_);
        // The mask reaches above and below the image, so that no layer
        // misses rows the image shows.
        const int margin = depth + 1;
        Image mask(gdImageCreateTrueColor(width, height + 2 * margin));
        if (!mask) return false;
        // A new true-colour image is all 0, so 0 must mean no slice and slice p is written as p +
        // 1. Edges are left out, as their colours would be read as slice numbers.
        drawSlices(mask.get(), cy + margin, [](int p) { return p + 1; }, false);
        std::vector<int> colours(static_cast<size_t>(std::max(c_.points, 0)) + 1, 0);
        // Worked out once for each slice; place 0 belongs to the empty mask and is never copied to
        // the image.
        for (int p = 0; p < c_.points; ++p) colours[static_cast<size_t>(p) + 1] = colour(p);
        // What shows of the layers at a pixel is the highest layer that
        // covers it: the mask d rows up, for the least depth d.
        const int left = std::max({im_->cx1, 0, cx - pieWidth / 2 - 2});
        const int right = std::min({im_->cx2, width - 1, cx + pieWidth / 2 + 2});
        const int firstRow = std::max(0, cy + margin - pieHeight / 2 - 2);
        const int lastRow = std::min(height + 2 * margin - 1, cy + margin + pieHeight / 2 + 2);
        // Image row y looks at mask rows y - 1 + margin up to y - depth + margin. The limits are
        // the first and last image rows for which one of these lies between firstRow and lastRow,
        // cut to the clipping rectangle.
        for (int y = std::max(im_->cy1, firstRow - margin + 1); y <= std::min(im_->cy2, lastRow - margin + depth); ++y) {
            int* to = im_->tpixels[y];
            for (int x = left; x <= right; ++x) {
                // d = 1 is the layer just below the top disc. The first slice found going down
                // hides all deeper ones, so the search ends there.
                for (int d = 1; d <= depth; ++d) {
                    const int row = y - d + margin;
                    // row falls as d grows: above the pie no later d can meet it, while below the
                    // pie a later one still may.
                    if (row < firstRow) break;
                    if (row > lastRow) continue;
                    const int slice = mask->tpixels[row][x];
                    if (slice > 0 && static_cast<size_t>(slice) < colours.size()) {
                        to[x] = colours[static_cast<size_t>(slice)];
                        break;
                    }
                }
            }
        }
        return true;
    }

    // Works in an order that matters: the value range gives the tick labels, their widths give the
    // plot rectangle, and only then can positions be computed and anything be drawn. The series
    // are drawn last, over walls and grid.
    void DrawAxesAndData(Rect area) {
        const bool sideways = c_.style.sideways && c_.style.shape == Shape::Bar;
        const bool stacked = c_.style.shape == Shape::Bar && c_.style.stacking == Stacking::Stacked;
        // In depth rows each series has a layer of its own, one behind the other. Lines and areas
        // always use them, bars only when the style asks for it.
        const bool depthRows = c_.style.shape != Shape::Bar || c_.style.stacking == Stacking::Depth;
        const int series = std::max(c_.series, 1);
        // At least 1, since the width of a slot is divided by it.
        const int points = std::max(c_.points, 1);

        // Both start at 0, so an axis worked out here always includes zero, where bars and areas
        // begin.
        double low = 0, high = 0;
        for (int p = 0; p < c_.points; ++p) {
            double positive = 0, negative = 0;
            for (int s = 0; s < series; ++s) {
                double v = Value(c_, p, s);
                // Positive and negative values pile up apart from each other: 3, -2 and 4 reach up
                // to 7 and down to -2.
                if (stacked) (v >= 0 ? positive : negative) += v;
                else {
                    high = std::max(high, v);
                    low = std::min(low, v);
                }
            }
            high = std::max(high, positive);
            low = std::min(low, negative);
        }
        // When every value is 0 the range would be empty, and the positions would divide by zero.
        if (high <= low) high = low + 1;
        double step = NiceStep(high - low);
        // Widened to whole steps: 0 to 37 has step 10 and becomes 0 to 40. The 1e-9 keeps a bound
        // that already is a multiple, but came out a hair beyond it in floating point, from
        // gaining a step.
        high = std::ceil(high / step - 1e-9) * step;
        low = std::floor(low / step + 1e-9) * step;
        // The caller's axis, when it is one: its labels stand at its steps.
        const ValueAxis* given = GivenAxis();
        if (given) {
            low = given->low;
            high = given->high;
            step = (high - low) / static_cast<double>(given->labels.size() - 1);
        }
        // Added 0.5 rounds to the nearest number of steps, so a quotient of 3.9999 still counts as
        // 4 and gives 5 ticks.
        const int ticks = given ? static_cast<int>(given->labels.size())
                                : static_cast<int>(std::floor((high - low) / step + 0.5)) + 1;
        auto tickValue = [&](int i) { return low + step * i; };
        auto tickLabel = [&](int i) {
            return given ? given->labels[static_cast<size_t>(i)] : NumberText(tickValue(i), step);
        };

        // Room for the axis titles, the value labels and the point labels.
        int line = text_.LineHeight(kTextPoints);
        // Measured before the plot is placed, because its left edge depends on the widest label.
        int valueLabelWidth = 0;
        for (int i = 0; i < ticks; ++i)
            valueLabelWidth = std::max(valueLabelWidth, text_.Measure(tickLabel(i), kTextPoints).width);
        int categoryLabelLength = 0;
        for (const auto& label : c_.pointLabels)
            categoryLabelLength = std::max(categoryLabelLength, text_.Measure(label, kTextPoints).width);
        // Sideways bars have their categories on the left and their values at the bottom, so the
        // two titles change places.
        const std::string& leftTitle = sideways ? c_.categoryAxisTitle : c_.valueAxisTitle;
        const std::string& bottomTitle = sideways ? c_.valueAxisTitle : c_.categoryAxisTitle;
        Rect plot = area;
        if (!leftTitle.empty()) plot.left += line + 4;
        if (!bottomTitle.empty()) plot.bottom -= line + 4;

        int depthCount = depthRows ? series : 1;
        // The more points share the width, the flatter the chart: 20 points on 400 pixels give 400
        // / 66 = 6. Many depth rows divide this further, and the result stays between 3 and 12
        // pixels.
        int depth = c_.style.threeD ? std::clamp(area.Width() / (points * 3 + 6) / std::max(1, depthCount / 2), 3, 12) : 0;
        if (!c_.style.threeD && depthRows && c_.style.shape != Shape::Bar) depth = 0;
        // How far the back wall is moved right and up from the front, over all rows.
        int back = depth * depthCount;

        bool verticalLabels = false;
        if (sideways) {
            // Long category names take at most a third of the width; what is longer is cut when
            // the labels are drawn.
            plot.left += std::min(categoryLabelLength, area.Width() / 3) + 6;
            plot.bottom -= line + 4;
        } else {
            plot.left += valueLabelWidth + 6;
            int slot = (plot.Width() - back) / points;
            // One label wider than its slot, less a gap of 4, turns them all upright, so that the
            // labels of a chart look alike.
            verticalLabels = categoryLabelLength > slot - 4;
            plot.bottom -= (verticalLabels ? std::min(categoryLabelLength, area.Height() / 3) : line) + 6;
        }
        // The back wall reaches beyond the front by this much at the top and on the right, so the
        // front plane gives up the room.
        plot.top += back + 2;
        plot.right -= back + 2;
        // Tested before anything of the axes is drawn, so a chart this small shows no
        // half-finished frame.
        if (plot.Width() < 10 || plot.Height() < 10) return;

        if (!leftTitle.empty()) {
            // The title runs upwards, so the height of the plot is the room it has to fit into.
            std::string title = text_.Fit(leftTitle, kTextPoints, plot.Height() + back);
            auto box = text_.Measure(title, kTextPoints, true);
            text_.Draw(area.left, plot.top - back + (plot.Height() + back - box.height) / 2, title, kTextPoints,
                       black_, true);
        }
        if (!bottomTitle.empty()) {
            std::string title = text_.Fit(bottomTitle, kTextPoints, plot.Width() + back);
            auto box = text_.Measure(title, kTextPoints);
            text_.Draw(plot.left + (plot.Width() + back - box.width) / 2, area.bottom - line, title, kTextPoints,
                       black_);
        }

        // Value and category positions in pixels.
        auto valuePos = [&](double v) {
            // f is the share of the axis below v, from 0 at low to 1 at high. It grows to the
            // right for sideways bars and upwards otherwise, where y falls.
            double f = (v - low) / (high - low);
            return sideways ? plot.left + static_cast<int>(std::lround(f * plot.Width()))
                            : plot.bottom - static_cast<int>(std::lround(f * plot.Height()));
        };
        // Kept as a fraction so that slotStart rounds each position by itself: 3 points on 100
        // pixels start at 0, 33 and 67, and the last slot ends at 100. Adding up rounded widths
        // would drift.
        double slot = (sideways ? plot.Height() : plot.Width()) / static_cast<double>(points);
        auto slotStart = [&](int p) {
            return sideways ? plot.top + static_cast<int>(std::lround(p * slot))
                            : plot.left + static_cast<int>(std::lround(p * slot));
        };

        // Back wall, grid lines and value labels.
        int wall = Shade(im_, 0xe8ecf2, 1.0);
        if (sideways) {
            FillRect(im_, plot.left + back, plot.top - back, plot.right + back, plot.bottom - back, wall);
        } else {
            FillRect(im_, plot.left + back, plot.top - back, plot.right + back, plot.bottom - back, wall);
        }
        if (back > 0) {
            // The left side wall and, after it, the floor: they join the front plane to the back
            // wall and exist only when there is depth.
            PolygonFilled(im_, {{plot.left, plot.top}, {plot.left + back, plot.top - back},
                                {plot.left + back, plot.bottom - back}, {plot.left, plot.bottom}},
                          Shade(im_, 0xd5dbe4, 1.0), grey_);
            PolygonFilled(im_, {{plot.left, plot.bottom}, {plot.left + back, plot.bottom - back},
                                {plot.right + back, plot.bottom - back}, {plot.right, plot.bottom}},
                          Shade(im_, 0xd5dbe4, 1.0), grey_);
        }
        // Each tick has a line across the back wall and a slanted one that leads from it to the
        // front axis, where the label stands. Without depth the slanted one shrinks to a point.
        for (int i = 0; i < ticks; ++i) {
            int pos = valuePos(tickValue(i));
            std::string label = tickLabel(i);
            auto box = text_.Measure(label, kTextPoints);
            if (sideways) {
                gdImageLine(im_, pos + back, plot.top - back, pos + back, plot.bottom - back, grey_);
                gdImageLine(im_, pos, plot.bottom, pos + back, plot.bottom - back, grey_);
                text_.Draw(pos - box.width / 2, plot.bottom + 3, label, kTextPoints, black_);
            } else {
                gdImageLine(im_, plot.left + back, pos - back, plot.right + back, pos - back, grey_);
                gdImageLine(im_, plot.left, pos, plot.left + back, pos - back, grey_);
                text_.Draw(plot.left - box.width - 4, pos - line / 2, label, kTextPoints, black_);
            }
        }
        // The axis lines follow the grid, so that its grey does not cross them.
        gdImageLine(im_, plot.left, plot.top, plot.left, plot.bottom, black_);
        gdImageLine(im_, plot.left, plot.bottom, plot.right, plot.bottom, black_);

        // Point labels.
        for (int p = 0; p < c_.points && p < static_cast<int>(c_.pointLabels.size()); ++p) {
            const std::string& label = c_.pointLabels[static_cast<size_t>(p)];
            // Asking for the start of the next slot gives this one's end, also for the last point,
            // where it is the end of the plot.
            int start = slotStart(p), end = slotStart(p + 1);
            if (sideways) {
                std::string text = text_.Fit(label, kTextPoints, plot.left - area.left - 6);
                auto box = text_.Measure(text, kTextPoints);
                // Where slots are lower than a line, labels are thinned out: lines of 13 and slots
                // of 5 give 13 / 5 = 2, so every second point is named.
                if (line <= end - start + 2 || p % std::max(1, line / std::max(1, end - start)) == 0)
                    text_.Draw(plot.left - box.width - 4, (start + end) / 2 - line / 2, text, kTextPoints, black_);
            } else if (verticalLabels) {
                std::string text = text_.Fit(label, kTextPoints, area.Height() / 3);
                auto box = text_.Measure(text, kTextPoints, true);
                // Upright labels need a line's height across, so narrow slots name fewer points:
                // (13 + 1) / 5 = 2 names every second one.
                int every = std::max(1, (line + 1) / std::max(1, end - start));
                if (p % every == 0)
                    text_.Draw((start + end) / 2 - box.width / 2, plot.bottom + 4, text, kTextPoints, black_, true);
            } else {
                auto box = text_.Measure(label, kTextPoints);
                text_.Draw((start + end) / 2 - box.width / 2, plot.bottom + 4, label, kTextPoints, black_);
            }
        }

        if (c_.style.shape == Shape::Bar)
            DrawBars(plot, sideways, depth, depthCount, slot, valuePos, slotStart);
        else
            DrawSeriesLines(plot, depth, slot, valuePos, slotStart, low);
    }

    template <typename ValuePos, typename SlotStart>
    void DrawBars(const Rect& plot, bool sideways, int depth, int depthCount, double slot, ValuePos valuePos,
                  SlotStart slotStart) {
        const int series = std::max(c_.series, 1);
        const Stacking stacking = c_.style.stacking;
        // Several series without a stacking of their own are set side by side too; otherwise they
        // would be drawn over each other.
        const bool sideBySide = stacking == Stacking::Clustered || (stacking == Stacking::None && series > 1);
        double barShare = sideBySide ? 0.8 : 0.6;
        // Two series in a slot of 50 get 50 * 0.8 / 2 = 20 pixels each, which leaves 5 on either
        // side. In very narrow slots a bar keeps at least one pixel.
        int barWidth = std::max(1, static_cast<int>(slot * barShare / (sideBySide ? series : 1)));
        int base = valuePos(0.0);
        // Rows further back are drawn first; within a row, points from the
        // far end so that each bar's 3-D side is covered by its neighbour.
        for (int row = depthCount - 1; row >= 0; --row) {
            // Each row goes back by one depth, to the right and up; the front row stays in place.
            int shift = row * depth;
            for (int p = c_.points - 1; p >= 0; --p) {
                int start = slotStart(p) + static_cast<int>((slot - (sideBySide ? barWidth * series : barWidth)) / 2);
                double positive = 0, negative = 0;
                for (int s = 0; s < series; ++s) {
                    // In depth rows a row holds one series, and the others are drawn in their own
                    // turn of the outer loop.
                    if (stacking == Stacking::Depth && s != row) continue;
                    double v = Value(c_, p, s);
                    double v0 = 0, v1 = v;
                    if (stacking == Stacking::Stacked) {
                        // pile refers to the running sum on the value's side of zero, and the bar
                        // spans the sum before and after: 3, 4 and -2 give bars from 0 to 3, 3 to
                        // 7 and 0 to -2.
                        double& pile = v >= 0 ? positive : negative;
                        v0 = pile;
                        pile += v;
                        v1 = pile;
                    }
                    int offset = sideBySide ? s * barWidth : 0;
                    // a runs along the categories and b along the values. The last pixel belongs
                    // to the bar, so 1 is taken off to keep neighbours from overlapping.
                    int a0 = start + offset, a1 = start + offset + barWidth - 1;
                    int b0 = stacking == Stacking::Stacked ? valuePos(v0) : base, b1 = valuePos(v1);
                    uint32_t rgb = Colour(p, s);
                    // For sideways bars the values lie along x, so the pairs change places. The
                    // shift still goes right and up, as the walls do.
                    if (sideways)
                        Bar3D(im_, b0 + shift, a0 - shift, b1 + shift, a1 - shift, depth, rgb);
                    else
                        Bar3D(im_, a0 + shift, b1 - shift, a1 + shift, b0 - shift, depth, rgb);
                }
            }
        }
        (void)plot;
    }

    template <typename ValuePos, typename SlotStart>
    void DrawSeriesLines(const Rect& plot, int depth, double slot, ValuePos valuePos, SlotStart slotStart, double low) {
        const int series = std::max(c_.series, 1);
        const bool area = c_.style.shape == Shape::Area;
        // Areas stand on zero, or on the bottom of the axis when a caller's axis starts above it.
        int base = valuePos(std::max(0.0, low));
        // From the last series, furthest back, to the first, so that nearer ones cover those
        // behind.
        for (int s = series - 1; s >= 0; --s) {
            int shift = s * depth;
            uint32_t rgb = PaletteColour(static_cast<size_t>(s));
            int fill = Shade(im_, rgb, 1.0), edge = Shade(im_, rgb, 0.6), top = Shade(im_, rgb, 1.35);
            std::vector<gdPoint> points;
            // A point stands in the middle of its slot, above its label, and moves right and up
            // with the row of its series.
            for (int p = 0; p < c_.points; ++p)
                points.push_back({static_cast<int>(slotStart(p) + slot / 2) + shift, valuePos(Value(c_, p, s)) - shift});
            if (points.empty()) continue;
            if (area) {
                // The line is closed along the base, first below its last point and then below its
                // first, so the outline goes round without crossing itself.
                std::vector<gdPoint> shape = points;
                shape.push_back({points.back().x, base - shift});
                shape.push_back({points.front().x, base - shift});
                // The strips that give the upper edge its depth come before the front face, which
                // then covers what lies behind it.
                if (depth > 0)
                    for (size_t i = 0; i + 1 < points.size(); ++i)
                        PolygonFilled(im_, {points[i], points[i + 1], {points[i + 1].x + depth, points[i + 1].y - depth},
                                            {points[i].x + depth, points[i].y - depth}},
                                      top, edge);
                FilledPolygon(im_, shape.data(), static_cast<int>(shape.size()), fill);
                gdImagePolygon(im_, shape.data(), static_cast<int>(shape.size()), edge);
            } else if (depth > 0) {
                // With depth a line becomes a ribbon, one four-sided piece between each pair of
                // points.
                for (size_t i = 0; i + 1 < points.size(); ++i)
                    PolygonFilled(im_, {points[i], points[i + 1], {points[i + 1].x + depth, points[i + 1].y - depth},
                                        {points[i].x + depth, points[i].y - depth}},
                                  fill, edge);
                // A single point has no pair to span, so a short slanted line marks where the
                // ribbon would be.
                if (points.size() == 1)
                    gdImageLine(im_, points[0].x, points[0].y, points[0].x + depth, points[0].y - depth, fill);
            } else {
                gdImageSetThickness(im_, 2);
                for (size_t i = 0; i + 1 < points.size(); ++i)
                    gdImageLine(im_, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, fill);
                // Thickness belongs to the image, not to the call: left at 2 it would thicken
                // later outlines and make FillPolygonRows give way to libgd.
                gdImageSetThickness(im_, 1);
                for (const auto& point : points)
                    FillRect(im_, point.x - 2, point.y - 2, point.x + 2, point.y + 2, fill);
            }
        }
        (void)plot;
    }

    const Chart& c_;
    gdImagePtr im_;
    Painter text_;
    int black_ = 0;
    int grey_ = 0;
};

// A true-colour image as palette indexes with its exact colours, or
// nullopt when it has more than 256 of them. Charts have few.
struct PaletteImage {
    std::vector<uint32_t> colours;  // 0xRRGGBB
    std::vector<uint8_t> pixels;    // row by row
};

std::optional<PaletteImage> ExactPalette(gdImagePtr im) {
    const int width = gdImageSX(im), height = gdImageSY(im);
    PaletteImage palette;
    palette.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::unordered_map<int, uint8_t> index;
    // A chart's pixels come in long runs of one colour: a run is found by
    // comparing whole pixels with its first, filled with its index at once,
    // and the map asked only where the colour changes.
    int lastRgb = -1;
    uint8_t lastColour = 0;
    uint8_t* to = palette.pixels.data();
    for (int y = 0; y < height; ++y) {
        const int* from = im->tpixels[y];
        int x = 0;
        while (x < width) {
            const int pixel = from[x];
            int end = x + 1;
            // Two pixels at a time, then the last one alone.
            uint64_t pair;
            // The pixel twice in 64 bits, to compare two at once; both halves are equal, so the
            // byte order does not matter. memcpy reads the pair whatever its alignment. In a run
            // of four, end goes from 1 to 3 by a pair and to 4 by the single test.
            const uint32_t one = static_cast<uint32_t>(pixel);
            const uint64_t both = uint64_t{one} << 32 | one;
            while (end + 1 < width && (std::memcpy(&pair, from + end, sizeof pair), pair == both)) end += 2;
            if (end < width && from[end] == pixel) ++end;
            // The alpha bits are dropped, so rgb is never negative and the first run cannot match
            // the starting value -1.
            const int rgb = pixel & 0xffffff;
            if (rgb != lastRgb) {
                auto it = index.find(rgb);
                if (it == index.end()) {
                    // The 257th colour ends the attempt, and WriteImage then has libgd choose a
                    // palette.
                    if (index.size() >= 256) return std::nullopt;
                    // The colour's index is its place in colours, so the size is taken before the
                    // colour is appended; at most 255, it fits a byte.
                    it = index.emplace(rgb, static_cast<uint8_t>(palette.colours.size())).first;
                    palette.colours.push_back(static_cast<uint32_t>(rgb));
                }
                lastRgb = rgb;
                lastColour = it->second;
            }
            std::memset(to, lastColour, static_cast<size_t>(end - x));
            to += end - x;
            x = end;
        }
    }
    return palette;
}

// Encodes the whole image in memory and hands it to WriteFileAtomic in one piece, so a failed
// encoding never touches the file at path. quality matters to JPEG alone and png to PNG alone. The
// image must be true-colour, as ExactPalette reads its rows directly.
bool WriteImage(gdImagePtr im, const std::string& path, ImageFormat format, int quality,
                PngCompression png = PngCompression::Small) {
    int size = 0;
    void* bytes = nullptr;
    switch (format) {
    case ImageFormat::Gif: {
        if (!GifSupported()) return false;
        if (auto exact = ExactPalette(im)) {
            // The encoder takes one pointer per row. They point into exact's pixels, so exact must
            // live until EncodeGif returns.
            std::vector<const uint8_t*> rows(static_cast<size_t>(gdImageSY(im)));
            for (size_t y = 0; y < rows.size(); ++y)
                rows[y] = exact->pixels.data() + y * static_cast<size_t>(gdImageSX(im));
            std::string gif = EncodeGif(gdImageSX(im), gdImageSY(im), exact->colours, rows.data());
            return !gif.empty() && qv::fs::WriteFileAtomic(path, gif);
        }
        // More colours than a palette holds (an image read back): libgd
        // picks 256 of them.
        Image palette(gdImageCreatePaletteFromTrueColor(im, 0, 256));
        if (!palette) return false;
        bytes = gdImageGifPtr(palette.get(), &size);
        break;
    }
    case ImageFormat::Jpeg:
        bytes = gdImageJpegPtr(im, &size, std::clamp(quality, 1, 100));
        break;
    case ImageFormat::Png:
        // Level 1 is zlib's quickest; gdImagePngPtr leaves the level to the library's default.
        bytes = png == PngCompression::Fast ? gdImagePngPtrEx(im, &size, 1) : gdImagePngPtr(im, &size);
        break;
    }
    // A null buffer or an empty size means that the encoding failed. A buffer that exists must
    // still be given back.
    if (!bytes || size <= 0) {
        if (bytes) gdFree(bytes);
        return false;
    }
    bool ok = qv::fs::WriteFileAtomic(path, std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)));
    // The buffer comes from libgd and goes back through gdFree, whether or not the file was
    // written.
    gdFree(bytes);
    return ok;
}

// Goes by the signature at the start of the bytes, not by the file's name. The length is tested
// first, so a short file is simply of no known kind.
std::optional<ImageFormat> FormatOfBytes(const std::string& bytes) {
    if (bytes.size() >= 6 && (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0))
        return ImageFormat::Gif;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) return ImageFormat::Jpeg;
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return ImageFormat::Png;
    return std::nullopt;
}

// Null when the file cannot be read, is of no known kind or cannot be decoded. format may be null.
// It is set before the decoding, so it tells something only when an image is returned.
Image ReadImage(const std::string& path, ImageFormat* format) {
    std::string bytes;
    if (!qv::fs::ReadFile(path, &bytes)) return nullptr;
    auto kind = FormatOfBytes(bytes);
    if (!kind) return nullptr;
    if (format) *format = *kind;
    int size = static_cast<int>(std::min<size_t>(bytes.size(), 0x7fffffff));
    void* data = bytes.data();
    switch (*kind) {
    case ImageFormat::Gif: return Image(gdImageCreateFromGifPtr(size, data));
    case ImageFormat::Jpeg: return Image(gdImageCreateFromJpegPtr(size, data));
    case ImageFormat::Png: return Image(gdImageCreateFromPngPtr(size, data));
    }
    return nullptr;
}

}  // namespace

// Returns 0 when the file is written and -1 otherwise. Sizes outside 40 to 8000 are drawn at the
// nearest limit and not refused.
int SaveChart(const Chart& chart, const std::string& path, ImageFormat format, int quality, PngCompression png) {
    int width = std::clamp(chart.width, 40, 8000);
    int height = std::clamp(chart.height, 40, 8000);
    // Drawer takes its measures from the chart, so the limited size has to be in the chart it is
    // given; the caller's stays unchanged.
    Chart sized = chart;
    sized.width = width;
    sized.height = height;
    Image im(gdImageCreateTrueColor(width, height));
    if (!im) return -1;
    Drawer(sized, im.get()).Draw();
    return WriteImage(im.get(), path, format, quality, png) ? 0 : -1;
}

int ConvertImage(const std::string& source, const std::string& target, ImageFormat format, int quality) {
    Image im = ReadImage(source, nullptr);
    if (!im) return -1;
    // A GIF or an indexed PNG comes back with a palette, while WriteImage needs true-colour rows.
    if (!gdImageTrueColor(im.get()) && !gdImagePaletteToTrueColor(im.get())) return -1;
    return WriteImage(im.get(), target, format, quality) ? 0 : -1;
}

// Sets up libgd's font cache and lays out a sample. -1 means that one of the two failed. SaveChart
// does not ask for this result: its Painter tests the font again and can use the built-in one.
int StartCharting() {
    if (gdFontCacheSetup() != 0) return -1;
    int brect[8];
    char* err = gdImageStringFT(nullptr, brect, 0, const_cast<char*>(FontSetting().c_str()), 9.0, 0.0, 0, 0,
                                const_cast<char*>("Ag"));
    return err ? -1 : 0;
}

// The extents Painter keeps are plain numbers without a hold on a font, so they may stay.
void StopCharting() {
    GlyphTextReset();
    gdFontCacheShutdown();
}

bool GifSupported() {
    // The value set for testing goes before what the library can do.
    if (GifOverride()) return *GifOverride();
#if QV_GD_ARCHIVE
    return true;  // the GIF writer is linked in from the archive (gdImageGifPtr above)
#else
    return gdSupportsFileType("x.gif", 1) != 0;
#endif
}

void SetGifSupportForTesting(std::optional<bool> supported) { GifOverride() = supported; }

// The next text measured on each thread finds the switch changed and drops its kept extents, so
// results of the two ways never mix.
void SetShortcutsForTesting(bool on) { ShortcutsOn() = on; }

// The path is not tested here: the next Painter tries the font and falls back to the built-in one
// if it cannot be used.
void SetFontPath(const std::string& path) { FontSetting() = path.empty() ? kDefaultFont : path; }
const std::string& FontPath() { return FontSetting(); }

// Reads an image back as plain 0xRRGGBB pixels, row by row from the top, with its size, its format
// and a sorted list of its colours. Nothing is returned for a file that ReadImage cannot take.
std::optional<ImageSummary> InspectImage(const std::string& path) {
    ImageSummary summary;
    Image im = ReadImage(path, &summary.format);
    if (!im) return std::nullopt;
    summary.width = gdImageSX(im.get());
    summary.height = gdImageSY(im.get());
    std::set<uint32_t> seen;
    summary.pixels.reserve(static_cast<size_t>(summary.width) * static_cast<size_t>(summary.height));
    for (int y = 0; y < summary.height; ++y)
        for (int x = 0; x < summary.width; ++x) {
            // For a palette image c is an index, for a true-colour one the colour itself;
            // gdImageRed and its like handle both.
            int c = gdImageGetPixel(im.get(), x, y);
            auto rgb = static_cast<uint32_t>(gdImageRed(im.get(), c) << 16 | gdImageGreen(im.get(), c) << 8 |
                                             gdImageBlue(im.get(), c));
            summary.pixels.push_back(rgb);
            // The list stops at 4096 colours, the first ones met, so a photograph does not swell
            // it; pixels is always complete.
            if (seen.size() < 4096) seen.insert(rgb);
        }
    summary.colours.assign(seen.begin(), seen.end());
    return summary;
}

}  // namespace qv::chart

// The entry point a host looks up by name after loading the library: C linkage keeps the name
// plain, and the visibility exports it. The table is static, so the pointer holds as long as the
// library stays loaded. Its entries are given by position and must keep the order of
// ChartPluginApi's fields.
extern "C" __attribute__((visibility("default"))) const qv::chart::ChartPluginApi* qv_chart_plugin_api() {
    using namespace qv::chart;
    static const ChartPluginApi api{kChartPluginVersion, &SaveChart,     &ConvertImage,   &GifSupported,
                                    &SetGifSupportForTesting, &SetFontPath, &StartCharting, &StopCharting,
                                    &InspectImage, &SetShortcutsForTesting};
    return &api;
}
