/*
 * Measures and draws short texts with FreeType for libgd images, keeping what FreeType worked out
 * for later calls. Measuring and drawing start alike: the text is checked, the cache lock taken,
 * the font opened, the size for the points and angle looked up, and the text laid out at 300 dpi
 * without rotation. Measuring then turns and scales the box, while drawing turns and scales each
 * pen position and puts down glyph bitmaps rendered at 96 dpi. Both share one open font, whose
 * sizes and glyphs go when another path is opened or the cache is reset. A false result leaves the
 * caller's box or image untouched.
 */
#include "platform/chart/GlyphText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qv::chart {

namespace {

// The resolution texts are laid out at, and the one their pixels are
// rendered at (the screen's).
constexpr int kLayoutDpi = 300;
constexpr int kPixelDpi = 96;
constexpr int kChars = 128;  // ASCII: glyphs are kept by character code

// A glyph's hinted metrics at the layout resolution.
struct Metrics {
    // In 1/64 pixel at kLayoutDpi and not rotated: FreeType applies a face's transform to the
    // outline, not to these metrics.
    FT_Pos advance = 0;
    FT_Pos bearingX = 0, bearingY = 0, height = 0;
};

// A rendered glyph: each pixel's coverage scaled to libgd's alpha range
// (0 none, gdAlphaMax whole).
struct Bitmap {
    // left and top lead from the pen to the top-left pixel; top counts upwards, so drawing
    // subtracts it.
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> cover;  // rows x width
};

// One font size at one angle: its two FreeType sizes and the glyphs met so far.
struct Sized {
    // True only when all the FreeType calls in Font::Size succeeded; Size hands out no other
    // entry.
    bool ok = false;
    // Both sizes belong to the face and are freed with it, so Sized has no destructor for them.
    FT_Size layout = nullptr;
    FT_Size pixels = nullptr;
    FT_Matrix matrix{};
    double cosA = 1.0, sinA = 0.0;
    enum State : uint8_t { kUnknown, kReady, kFailed };
    State metricsState[kChars] = {};
    State bitmapState[2][kChars] = {};  // [1]: hinted and rendered for one bit
    Metrics metrics[kChars];
    Bitmap bitmaps[2][kChars];
};

// Holds one face with its sizes and glyphs. Callers must hold CacheMutex, because loading a glyph
// changes the face's active size and transform. Pointers it returns are good only until Close,
// which Open also runs when it changes fonts.
class Font {
public:
    ~Font() { Close(); }

    // Opens path unless it is open; false when it cannot be used.
    bool Open(const std::string& path) {
        if (face_ && path == path_) return true;
        if (failed_ && path == path_) return false;
        // Close clears path_ and failed_, so both are set after it.
        Close();
        path_ = path;
        failed_ = true;
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return false;
        }
        if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
            face_ = nullptr;
            return false;
        }
        // The character map libgd picks for Unicode texts: the first of these.
        FT_CharMap chosen = nullptr;
        for (int i = 0; i < face_->num_charmaps && !chosen; ++i) {
            FT_Encoding e = face_->charmaps[i]->encoding;
            if (e == FT_ENCODING_MS_SYMBOL || e == FT_ENCODING_UNICODE || e == FT_ENCODING_ADOBE_CUSTOM ||
                e == FT_ENCODING_ADOBE_STANDARD)
                chosen = face_->charmaps[i];
        }
        // A symbol map moves the characters; such fonts are left to libgd.
        if (!chosen || chosen->encoding == FT_ENCODING_MS_SYMBOL ||
            FT_Select_Charmap(face_, chosen->encoding) != 0)
            return false;
        // A character the font lacks gets index 0, the font's missing glyph. It is still laid out
        // and drawn, but Kerning skips it.
        for (int c = 0; c < kChars; ++c) index_[c] = FT_Get_Char_Index(face_, static_cast<FT_ULong>(c));
        kerning_ = !FT_IS_FIXED_WIDTH(face_) && FT_HAS_KERNING(face_);
        failed_ = false;
        return true;
    }

    // Sizes and glyphs are dropped first, then the face, then the library that made it. The
    // pointers are reset to null, so a second call, or one with nothing open, does nothing harmful
    // to them.
    void Close() {
        sized_.clear();  // the sizes go with the face
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
        face_ = nullptr;
        library_ = nullptr;
        failed_ = false;
        path_.clear();
    }

    // The size for points at angle, made on first use; null when FreeType
    // refuses it.
    Sized* Size(double points, double angle) {
        // The key is the exact pair of doubles, and entries stay until Close, so each slightly
        // different angle adds another Sized.
        auto key = std::make_pair(points, angle);
        auto found = sized_.find(key);
        if (found == sized_.end()) {
            auto sized = std::make_unique<Sized>();
            // FreeType takes sizes in 1/64 point: 10.5 becomes 672, and any finer fraction is cut
            // off. FT_Set_Char_Size works on the active size, which is why each new size is
            // activated before it is set.
            const auto size = static_cast<FT_F26Dot6>(points * 64);
            // A size that fails stays failed; what was made goes with the face.
            sized->ok = FT_New_Size(face_, &sized->layout) == 0 && FT_Activate_Size(sized->layout) == 0 &&
                        FT_Set_Char_Size(face_, 0, size, kLayoutDpi, kLayoutDpi) == 0 &&
                        FT_New_Size(face_, &sized->pixels) == 0 && FT_Activate_Size(sized->pixels) == 0 &&
                        FT_Set_Char_Size(face_, 0, size, kPixelDpi, kPixelDpi) == 0;
            sized->cosA = std::cos(angle);
            sized->sinA = std::sin(angle);
            // The angle is in radians and the matrix in 16.16 fixed point. A quarter turn gives xx
            // = 0 and yx = 65536, hence xy = -65536, which turns counter-clockwise with y pointing
            // up.
            sized->matrix.xx = static_cast<FT_Fixed>(sized->cosA * (1 << 16));
            sized->matrix.yx = static_cast<FT_Fixed>(sized->sinA * (1 << 16));
            sized->matrix.xy = -sized->matrix.yx;
            sized->matrix.yy = sized->matrix.xx;
            found = sized_.emplace(key, std::move(sized)).first;
        }
        return found->second->ok ? found->second.get() : nullptr;
    }

    // Loads a glyph's metrics on first use and answers from the cache afterwards. The character
    // indexes arrays of kChars entries, so it must be below 128; Handled sees to that.
    const Metrics* GlyphMetrics(Sized& s, unsigned char c) {
        if (s.metricsState[c] == Sized::kUnknown) {
            // Marked failed before the attempt, so the early return leaves it that way and later
            // calls do not load the glyph again.
            s.metricsState[c] = Sized::kFailed;
            // GlyphBitmap sets the same transform and active size on the shared face, so neither
            // can be assumed from an earlier call.
            FT_Set_Transform(face_, &s.matrix, nullptr);
            FT_Activate_Size(s.layout);
            if (FT_Load_Glyph(face_, index_[c], FT_LOAD_DEFAULT) != 0) return nullptr;
            const FT_Glyph_Metrics& m = face_->glyph->metrics;
            s.metrics[c].advance = m.horiAdvance;
            s.metrics[c].bearingX = m.horiBearingX;
            s.metrics[c].bearingY = m.horiBearingY;
            s.metrics[c].height = m.height;
            s.metricsState[c] = Sized::kReady;
        }
        return s.metricsState[c] == Sized::kReady ? &s.metrics[c] : nullptr;
    }

    // Renders a glyph on first use. The mono flag picks one of two separate sets of states and
    // bitmaps, since the load flags differ.
    const Bitmap* GlyphBitmap(Sized& s, unsigned char c, bool mono) {
        Sized::State& state = s.bitmapState[mono][c];
        if (state == Sized::kUnknown) {
            state = Sized::kFailed;
            FT_Set_Transform(face_, &s.matrix, nullptr);
            FT_Activate_Size(s.pixels);
            if (FT_Load_Glyph(face_, index_[c], mono ? FT_LOAD_DEFAULT | FT_LOAD_MONOCHROME : FT_LOAD_DEFAULT) != 0)
                return nullptr;
            FT_Glyph image = nullptr;
            if (FT_Get_Glyph(face_->glyph, &image) != 0) return nullptr;
            // Outlines are rendered in grey levels even for mono; GlyphTextDraw makes the cut to
            // drawn or not. On success the call frees the old glyph and replaces image; on failure
            // image is still the old one and must be freed here.
            if (image->format != FT_GLYPH_FORMAT_BITMAP &&
                FT_Glyph_To_Bitmap(&image, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
                FT_Done_Glyph(image);
                return nullptr;
            }
            const FT_BitmapGlyph glyph = reinterpret_cast<FT_BitmapGlyph>(image);
            const FT_Bitmap& bitmap = glyph->bitmap;
            Bitmap& b = s.bitmaps[mono][c];
            b.left = glyph->left;
            b.top = glyph->top;
            b.width = static_cast<int>(bitmap.width);
            b.rows = static_cast<int>(bitmap.rows);
            b.cover.assign(static_cast<size_t>(b.width) * static_cast<size_t>(b.rows), 0);
            // Other pixel modes fail the glyph. The num_grays test also keeps the division below
            // from dividing by zero.
            bool known = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ||
                         (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays > 1);
            for (int row = 0; row < b.rows && known; ++row) {
                // Rows are pitch bytes apart, which can be more than the pixels need, while cover
                // is packed without gaps.
                const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
                uint8_t* cover = b.cover.data() + static_cast<size_t>(row) * static_cast<size_t>(b.width);
                // With 256 grey levels, 128 becomes 128 * 127 / 255 = 63. One-bit rows keep the
                // leftmost pixel in the highest bit: column 10 is byte 1, bit 5.
                for (int col = 0; col < b.width; ++col)
                    cover[col] = static_cast<uint8_t>(bitmap.pixel_mode == FT_PIXEL_MODE_GRAY
                                                          ? line[col] * gdAlphaMax / (bitmap.num_grays - 1)
                                                      : (line[col >> 3] & (1 << (~col & 7))) != 0 ? gdAlphaMax
                                                                                                   : 0);
            }
            FT_Done_Glyph(image);
            if (!known) return nullptr;
            state = Sized::kReady;
        }
        return state == Sized::kReady ? &s.bitmaps[mono][c] : nullptr;
    }

    // The kerning between two glyphs at the layout resolution, as libgd
    // adds it to the first one's advance.
    FT_Pos Kerning(Sized& s, unsigned char left, unsigned char right) {
        if (!kerning_ || index_[left] == 0 || index_[right] == 0) return 0;
        // FreeType scales kerning to the active size, and GlyphBitmap may have left the 96 dpi one
        // active. A failed look-up counts as no kerning and does not fail the text.
        FT_Activate_Size(s.layout);
        FT_Vector delta{0, 0};
        if (FT_Get_Kerning(face_, index_[left], index_[right], FT_KERNING_DEFAULT, &delta) != 0) return 0;
        return delta.x;
    }

private:
    std::string path_;
    bool failed_ = false;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    FT_UInt index_[kChars] = {};
    bool kerning_ = false;
    std::map<std::pair<double, double>, std::unique_ptr<Sized>> sized_;
};

// Guards the one shared Font. It is held for a whole measuring or drawing call, because the Sized
// and Bitmap pointers in use point into the cache.
std::mutex& CacheMutex() {
    static std::mutex mutex;
    return mutex;
}

Font& TheFont() {
    static Font font;
    return font;
}

// Accepts printable ASCII only. Bytes from 0x80 up fail one of the two comparisons whether char is
// signed or not. '&' is refused because libgd reads character entities such as &amp; in texts.
// Refusing empty text means Layout has a first glyph to start its box from.
bool Handled(const std::string& text) {
    for (char ch : text)
        if (ch < 0x20 || ch > 0x7e || ch == '&') return false;
    return !text.empty();
}

struct Laid {
    std::vector<FT_Pos> pens;  // each glyph's pen position at the layout resolution
    // Relative to the text's origin, with y growing downwards and no rotation yet.
    FT_Vector min{0, 0}, max{0, 0};
};

// The pen positions and the box of a text, or false when a glyph fails.
bool Layout(Font& font, Sized& s, const std::string& text, Laid* laid) {
    const size_t n = text.size();
    std::vector<FT_Pos> advances(n);
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        const Metrics* m = font.GlyphMetrics(s, c);
        if (!m) return false;
        advances[i] = m->advance;
        // Kerning goes to the glyph before: with advances 1280 and 1216 and a kerning of -64, the
        // first advance becomes 1216 and the second pen stands there.
        if (i > 0) advances[i - 1] += font.Kerning(s, static_cast<unsigned char>(text[i - 1]), c);
    }
    laid->pens.resize(n);
    FT_Pos pen = 0;
    for (size_t i = 0; i < n; ++i) {
        // The first loop returned unless every glyph was ready, so this pointer cannot be null.
        const Metrics& m = *font.GlyphMetrics(s, static_cast<unsigned char>(text[i]));
        // FreeType's bearing counts upwards, hence the sign: bearingY 1280 and height 1600 give y
        // from -1280 to 320. To the right the box reaches the advance, not the edge of the ink.
        FT_Vector gmin{pen + m.bearingX, -m.bearingY};
        FT_Vector gmax{pen + advances[i], gmin.y + m.height};
        if (i == 0) {
            laid->min = gmin;
            laid->max = gmax;
        } else {
            laid->min.x = std::min(laid->min.x, gmin.x);
            laid->min.y = std::min(laid->min.y, gmin.y);
            laid->max.x = std::max(laid->max.x, gmax.x);
            laid->max.y = std::max(laid->max.y, gmax.y);
        }
        laid->pens[i] = pen;
        pen += advances[i];
    }
    return true;
}

}  // namespace

bool GlyphTextExtent(const std::string& fontPath, const std::string& text, double points, double angle, int x, int y,
                     int brect[8]) {
    if (!Handled(text)) return false;
    std::lock_guard<std::mutex> lock(CacheMutex());
    Font& font = TheFont();
    if (!font.Open(fontPath)) return false;
    Sized* s = font.Size(points, angle);
    Laid laid;
    if (!s || !Layout(font, *s, text, &laid)) return false;
    // Rotated, scaled to pixels and cut to whole pixels the way libgd does.
    const double scaleX = static_cast<double>(kPixelDpi) / (64 * kLayoutDpi);
    // Layout units are 1/64 pixel at 300 dpi, so the factor is 96 / 19200 = 0.005.
    const double scaleY = static_cast<double>(kPixelDpi) / (64 * kLayoutDpi);
    const double c = s->cosA, si = s->sinA;
    // Corners go lower left, lower right, upper right, upper left as x, y pairs. At angle 0 with y
    // = 100, max.y = 320 gives 101.6, cut to 101, and min.y = -1280 gives 93.6, cut to 93.
    brect[0] = static_cast<int>(x + (laid.min.x * c + laid.max.y * si) * scaleX);
    brect[1] = static_cast<int>(y - (laid.min.x * si - laid.max.y * c) * scaleY);
    brect[2] = static_cast<int>(x + (laid.max.x * c + laid.max.y * si) * scaleX);
    brect[3] = static_cast<int>(y - (laid.max.x * si - laid.max.y * c) * scaleY);
    brect[4] = static_cast<int>(x + (laid.max.x * c + laid.min.y * si) * scaleX);
    brect[5] = static_cast<int>(y - (laid.max.x * si - laid.min.y * c) * scaleY);
    brect[6] = static_cast<int>(x + (laid.min.x * c + laid.min.y * si) * scaleX);
    brect[7] = static_cast<int>(y - (laid.min.x * si - laid.min.y * c) * scaleY);
    return true;
}

// Draws into truecolor images only, since it writes tpixels. x, y is the start of the baseline.
bool GlyphTextDraw(gdImagePtr im, const std::string& fontPath, const std::string& text, double points, double angle,
                   int x, int y, int fg) {
    if (!im || !gdImageTrueColor(im) || !Handled(text)) return false;
    std::lock_guard<std::mutex> lock(CacheMutex());
    Font& font = TheFont();
    if (!font.Open(fontPath)) return false;
    Sized* s = font.Size(points, angle);
    Laid laid;
    if (!s || !Layout(font, *s, text, &laid)) return false;
    // A negative fg asks for text without smoothing, in the colour -fg.
    const bool mono = fg < 0;
    // All bitmaps are fetched before the first pixel is written, so a failing glyph cannot leave
    // half a text behind.
    std::vector<const Bitmap*> glyphs(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(glyphs[i] = font.GlyphBitmap(*s, static_cast<unsigned char>(text[i]), mono))) return false;
    const double c = s->cosA, si = s->sinA;
    const FT_Pos penY = 0;
    const int rgb = fg & 0xFFFFFF;
    const int opacity = gdAlphaMax - gdTrueColorGetAlpha(fg);
    for (size_t i = 0; i < text.size(); ++i) {
        const Bitmap& b = *glyphs[i];
        // At angle 0, a pen of 1920 is 1920 * 96 / 19200 = 9.6 pixels; with x = 20 and b.left = 1
        // the sum 30.6 is cut to column 30.
        const FT_Pos penX = laid.pens[i];
        // The glyph's top-left pixel: the pen turned, scaled from the layout
        // to the pixel resolution and cut toward zero.
        const int left = static_cast<int>(x + (penX * c + penY * si) * kPixelDpi / (kLayoutDpi * 64) + b.left);
        const int top = static_cast<int>(y - (penX * si - penY * c) * kPixelDpi / (kLayoutDpi * 64) - b.top);
        for (int row = 0; row < b.rows; ++row) {
            const int py = top + row;
            // Pixels are written directly and not through libgd's clipping calls, so the clip
            // rectangle is applied here; its edges are part of it.
            if (py > im->cy2 || py < im->cy1) continue;
            const uint8_t* cover = b.cover.data() + static_cast<size_t>(row) * static_cast<size_t>(b.width);
            for (int col = 0; col < b.width; ++col) {
                if (cover[col] == 0) continue;
                const int px = left + col;
                if (px > im->cx2 || px < im->cx1) continue;
                int& pixel = im->tpixels[py][px];
                // Coverage 65 leaves 62, below 63, and is drawn; coverage 64 leaves 63 and is not.
                if (mono) {
                    // Drawn where more than half covered.
                    if (gdAlphaMax - cover[col] < gdAlphaMax / 2) pixel = -fg;
                    continue;
                }
                // The coverage (no more than the colour's own opacity) as
                // the colour's alpha, blended over what is there.
                const int alpha = gdAlphaMax - cover[col] * opacity / gdAlphaMax;
                // libgd's alpha runs from 0, opaque, to 127, transparent. A colour with alpha 64
                // has opacity 63, so coverage 63 gives 127 - 63 * 63 / 127 = 96.
                const int source = (alpha << 24) + rgb;
                // With blending off, or over a fully transparent pixel, the source replaces what
                // is there, alpha included.
                if (im->alphaBlendingFlag && gdTrueColorGetAlpha(pixel) != gdAlphaTransparent)
                    pixel = gdAlphaBlend(pixel, source);
                else
                    pixel = source;
            }
        }
    }
    return true;
}

// Frees the font and everything kept with it; the next call opens its file again, even under the
// same path. The lock makes it wait for a call in progress.
void GlyphTextReset() {
    std::lock_guard<std::mutex> lock(CacheMutex());
    TheFont().Close();
}

}  // namespace qv::chart
