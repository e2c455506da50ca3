// A GIF writer for palette images: one image, not interlaced, no
// transparency (a "GIF87a" file), its pixels compressed with LZW.
//
// Charts come in long runs of few colours; this keeps the string table as a
// row of next codes per code (one look-up per pixel, a few hundred
// kilobytes for a chart's colours), goes along a run of one colour in one
// step where the table knows the strings it makes, and reads the pixels
// straight from their rows, where a general writer hashes every string and
// asks for every pixel through a call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::chart {

// The GIF file of a width x height image (each at least 1, at most 65535)
// whose row y is rows[y] (width palette indexes, each below palette.size()),
// with palette (0xRRGGBB, 1 to 256 colours) as its colour table. Empty when
// the arguments are out of range.
std::string EncodeGif(int width, int height, const std::vector<uint32_t>& palette, const uint8_t* const* rows);

}  // namespace qv::chart
