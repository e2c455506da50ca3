#include "platform/chart/GifWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qv::chart {

namespace {

constexpr int kMaxBits = 12;
constexpr int kMaxCodes = 1 << kMaxBits;

// Packs codes of a growing width, least significant bit first, into bytes.
class BitWriter {
public:
    explicit BitWriter(std::string* out) : out_(out) {}
    void Put(int code, int bits) {
        acc_ |= static_cast<uint64_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            out_->push_back(static_cast<char>(acc_ & 0xff));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    void Flush() {
        if (count_ > 0) out_->push_back(static_cast<char>(acc_ & 0xff));
        acc_ = 0;
        count_ = 0;
    }

private:
    std::string* out_;
    uint64_t acc_ = 0;
    int count_ = 0;
};

// The string table of the compressor: for each code, the code of each
// string one index longer, 0 where the table has none (no string one index
// longer has code 0), so following a string costs one look-up per pixel.
// A code's row is emptied when the code is given out; starting over empties
// the roots' rows alone.
class Table {
public:
    Table(int roots, int colours)
        : roots_(roots), colours_(static_cast<size_t>(colours)),
          next_(new uint16_t[static_cast<size_t>(kMaxCodes) * static_cast<size_t>(colours)]) {
        Clear();
    }
    void Clear() { std::fill(next_.get(), next_.get() + static_cast<size_t>(roots_) * colours_, uint16_t{0}); }
    // The code of the string prefix + index, or 0. index < colours.
    int Get(int prefix, int index) const { return next_[static_cast<size_t>(prefix) * colours_ + static_cast<size_t>(index)]; }
    void Put(int prefix, int index, int code) {
        next_[static_cast<size_t>(prefix) * colours_ + static_cast<size_t>(index)] = static_cast<uint16_t>(code);
        uint16_t* row = next_.get() + static_cast<size_t>(code) * colours_;
        std::fill(row, row + colours_, uint16_t{0});
    }

private:
    int roots_;
    size_t colours_;
    std::unique_ptr<uint16_t[]> next_;
};

// The LZW codes of the pixels, packed, with the first code size rootBits.
std::string Compress(int width, int height, int colours, int rootBits, const uint8_t* const* rows) {
    const int clear = 1 << rootBits;
    const int end = clear + 1;
    const int limit = colours - 1;
    std::string codes;
    codes.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) / 8 + 16);
    BitWriter bits(&codes);
    Table table(clear, colours);
    int codeWidth = rootBits + 1;
    int next = clear + 2;
    // A code is written with the width the decoder expects: it widens once
    // the table's next entry no longer fits.
    auto emit = [&](int code) {
        bits.Put(code, codeWidth);
        if (next > (1 << codeWidth) - 1 && codeWidth < kMaxBits) ++codeWidth;
    };
    bits.Put(clear, codeWidth);
    int prefix = std::min<int>(rows[0][0], limit);
    for (int y = 0; y < height; ++y) {
        const uint8_t* pixels = rows[y] + (y == 0 ? 1 : 0);
        const uint8_t* const rowEnd = rows[y] + width;
        while (pixels < rowEnd) {
            // Along the string as far as the table knows it.
            int pixel = std::min<int>(*pixels++, limit);
            int code = table.Get(prefix, pixel);
            while (code != 0 && pixels < rowEnd) {
                prefix = code;
                pixel = std::min<int>(*pixels++, limit);
                code = table.Get(prefix, pixel);
            }
            if (code != 0) {
                prefix = code;
                break;
            }
            emit(prefix);
            if (next < kMaxCodes) {
                table.Put(prefix, pixel, next++);
            } else {
                // The table is full: start again from the single pixels.
                bits.Put(clear, codeWidth);
                table.Clear();
                next = clear + 2;
                codeWidth = rootBits + 1;
            }
            prefix = pixel;
        }
    }
    emit(prefix);
    emit(end);
    bits.Flush();
    return codes;
}

void PutWord(std::string* out, int value) {
    out->push_back(static_cast<char>(value & 0xff));
    out->push_back(static_cast<char>((value >> 8) & 0xff));
}

}  // namespace

std::string EncodeGif(int width, int height, const std::vector<uint32_t>& palette, const uint8_t* const* rows) {
    if (width < 1 || height < 1 || width > 0xffff || height > 0xffff || palette.empty() || palette.size() > 256 ||
        !rows)
        return {};
    int depth = 1;  // bits per pixel of the colour table
    while ((size_t{1} << depth) < palette.size()) ++depth;

    std::string out = "GIF87a";
    PutWord(&out, width);
    PutWord(&out, height);
    out.push_back(static_cast<char>(0x80 | (depth - 1) << 4 | (depth - 1)));  // global table, its size
    out.push_back(0);  // background colour
    out.push_back(0);  // aspect ratio
    for (size_t i = 0; i < (size_t{1} << depth); ++i) {
        uint32_t rgb = i < palette.size() ? palette[i] : 0;
        out.push_back(static_cast<char>((rgb >> 16) & 0xff));
        out.push_back(static_cast<char>((rgb >> 8) & 0xff));
        out.push_back(static_cast<char>(rgb & 0xff));
    }
    out.push_back(',');
    PutWord(&out, 0);
    PutWord(&out, 0);
    PutWord(&out, width);
    PutWord(&out, height);
    out.push_back(0);  // no local table, not interlaced

    const int rootBits = std::max(depth, 2);
    out.push_back(static_cast<char>(rootBits));
    const int colours = static_cast<int>(palette.size());
    const std::string codes = Compress(width, height, colours, rootBits, rows);
    for (size_t at = 0; at < codes.size(); at += 255) {
        size_t n = std::min<size_t>(255, codes.size() - at);
        out.push_back(static_cast<char>(n));
        out.append(codes, at, n);
    }
    out.push_back(0);  // the end of the image's data
    out.push_back(';');
    return out;
}

}  // namespace qv::chart
