// Texts of the charts drawn through FreeType with each glyph rendered once.
//
// libgd's gdImageStringFT loads, hints and renders every glyph of a text
// again on each call (twice at the layout resolution, once at the pixel
// resolution), which made the texts the dearest part of a chart. This draws
// the same texts into a true-colour image with the same FreeType calls
// libgd makes: the layout at 300 dpi with its kerning, the pixels at 96 dpi,
// the same pen positions, rounding and blending, so the pixels are the same;
// but each glyph is loaded and rendered once per font, size, angle and
// kind (anti-aliased or not) and kept until GlyphTextReset.
//
// Only texts of printable ASCII without '&' are drawn here (libgd reads
// character entities and other bytes in its own ways); for anything else,
// and when the font cannot be opened or a glyph not loaded, the calls answer
// false and draw nothing, and the caller asks libgd instead.
//
// The cache is shared by the threads of the process behind one lock.
#pragma once

#include <gd.h>

#include <string>

namespace qv::chart {

// The corners of the text's box (lower left, lower right, upper right,
// upper left) for a text whose first glyph starts at (x, y) on its base
// line, as gdImageStringFT measures it (no image, colour 0). false: not
// answered here (see above).
bool GlyphTextExtent(const std::string& fontPath, const std::string& text, double points, double angle, int x, int y,
                     int brect[8]);

// Draws the text into a true-colour image as gdImageStringFT does with the
// colour fg: a negative fg draws colour -fg on every pixel more than half
// covered; any other is anti-aliased, blended over the image. Answers true;
// false: nothing drawn (see above; a palette image is left to libgd).
bool GlyphTextDraw(gdImagePtr im, const std::string& fontPath, const std::string& text, double points, double angle,
                   int x, int y, int fg);

// Forgets every glyph and closes the font.
void GlyphTextReset();

}  // namespace qv::chart
