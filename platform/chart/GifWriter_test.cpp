#include "platform/chart/GifWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/chart/Chart.h"
#include "tests/support/TempDir.h"

using qvtest::TempDir;

namespace {

struct Picture {
    const char* name;
    int width;
    int height;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> pixels;  // row by row
};

Picture Make(const char* name, int width, int height, size_t colours, uint8_t (*pixel)(int x, int y, std::mt19937&)) {
    Picture p{name, width, height, {}, {}};
    std::mt19937 random(7);
    for (size_t i = 0; i < colours; ++i) p.palette.push_back(static_cast<uint32_t>(random() & 0xffffff));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels.push_back(static_cast<uint8_t>(pixel(x, y, random) % colours));
    return p;
}

}  // namespace

// What is written is read back by libgd's own GIF reader pixel for pixel:
// the smallest image, colour tables of every width (codes start at 2 to 8
// bits), a chart's long runs, and noise that fills the string table again
// and again (codes widen to 12 bits and the table starts over).
TEST(GifWriter, LibgdReadsBackEveryPixel) {
    const Picture cases[] = {
        Make("one pixel", 1, 1, 1, [](int, int, std::mt19937&) -> uint8_t { return 0; }),
        Make("two colours, checked", 17, 9, 2, [](int x, int y, std::mt19937&) -> uint8_t { return (x + y) & 1; }),
        Make("three colours", 31, 7, 3, [](int x, int y, std::mt19937&) -> uint8_t { return (x * y) % 3; }),
        Make("a chart's runs", 480, 300, 20,
             [](int x, int y, std::mt19937&) -> uint8_t { return y < 20 ? 0 : (x / 23 + y / 40) % 20; }),
        Make("noise in 256 colours", 300, 200, 256,
             [](int, int, std::mt19937& r) -> uint8_t { return static_cast<uint8_t>(r()); }),
        Make("a long row of few colours", 5000, 1, 5,
             [](int, int, std::mt19937& r) -> uint8_t { return static_cast<uint8_t>(r() % 5); }),
        Make("sixteen colours in short runs", 257, 129, 16,
             [](int x, int y, std::mt19937& r) -> uint8_t { return static_cast<uint8_t>((x / 3 + y + r() % 2) % 16); }),
    };
    TempDir dir;
    for (const Picture& p : cases) {
        SCOPED_TRACE(p.name);
        std::vector<const uint8_t*> rows;
        for (int y = 0; y < p.height; ++y) rows.push_back(p.pixels.data() + static_cast<size_t>(y) * p.width);
        std::string gif = qv::chart::EncodeGif(p.width, p.height, p.palette, rows.data());
        ASSERT_FALSE(gif.empty());
        EXPECT_EQ("GIF87a", gif.substr(0, 6));
        EXPECT_EQ(';', gif.back());
        qvtest::WriteFile(dir / "x.gif", gif);
        auto image = qv::chart::InspectImage(dir / "x.gif");
        ASSERT_TRUE(image);
        EXPECT_EQ(qv::chart::ImageFormat::Gif, image->format);
        EXPECT_EQ(p.width, image->width);
        EXPECT_EQ(p.height, image->height);
        std::vector<uint32_t> expected;
        for (uint8_t index : p.pixels) expected.push_back(p.palette[index]);
        EXPECT_TRUE(expected == image->pixels);
    }
}

TEST(GifWriter, RefusesSizesAndTablesAGifCannotHold) {
    std::vector<uint8_t> row(70000, 0);
    const uint8_t* rows[1] = {row.data()};
    std::vector<uint32_t> one{0xffffff};
    EXPECT_TRUE(qv::chart::EncodeGif(0, 1, one, rows).empty());
    EXPECT_TRUE(qv::chart::EncodeGif(70000, 1, one, rows).empty());
    EXPECT_TRUE(qv::chart::EncodeGif(1, 1, {}, rows).empty());
    EXPECT_TRUE(qv::chart::EncodeGif(1, 1, std::vector<uint32_t>(257, 0), rows).empty());
    EXPECT_TRUE(qv::chart::EncodeGif(1, 1, one, nullptr).empty());
    EXPECT_FALSE(qv::chart::EncodeGif(1, 1, one, rows).empty());
}

namespace {

// The codes of the pixels by the book: the string table as a map from
// (prefix code, index) to code, one pixel at a time, the same code widths,
// the same start over when the table is full. The encoder must give these
// bytes exactly. steps, when given, gets the pixels at which the code width
// steps up or the table starts over.
std::string PlainCodes(const Picture& p, int rootBits, std::vector<size_t>* steps = nullptr) {
    const int clear = 1 << rootBits;
    std::map<std::pair<int, int>, int> table;
    std::string out;
    uint64_t acc = 0;
    int count = 0;
    int width = rootBits + 1;
    int next = clear + 2;
    auto put = [&](int code) {
        acc |= static_cast<uint64_t>(code) << count;
        count += width;
        for (; count >= 8; count -= 8, acc >>= 8) out.push_back(static_cast<char>(acc & 0xff));
    };
    auto emit = [&](int code) {
        put(code);
        if (next > (1 << width) - 1 && width < 12) ++width;
    };
    put(clear);
    int prefix = p.pixels[0];
    for (size_t i = 1; i < p.pixels.size(); ++i) {
        const int pixel = p.pixels[i];
        auto found = table.find({prefix, pixel});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        const int widthBefore = width;
        emit(prefix);
        if (steps && width != widthBefore) steps->push_back(i);
        if (next < 4096) {
            table[{prefix, pixel}] = next++;
        } else {
            if (steps) steps->push_back(i);
            put(clear);
            table.clear();
            next = clear + 2;
            width = rootBits + 1;
        }
        prefix = pixel;
    }
    emit(prefix);
    emit(clear + 1);
    if (count > 0) out.push_back(static_cast<char>(acc & 0xff));
    return out;
}

// The image data of a GIF from EncodeGif: its first code size and its codes
// with the block lengths taken out.
std::pair<int, std::string> ImageCodes(const std::string& gif, size_t colours) {
    size_t tableSize = 2;
    while (tableSize < colours) tableSize *= 2;
    size_t at = 13 + 3 * tableSize + 10;
    const int rootBits = gif[at++];
    std::string codes;
    while (at < gif.size() && gif[at] != 0) {
        const size_t n = static_cast<unsigned char>(gif[at]);
        codes.append(gif, at + 1, n);
        at += n + 1;
    }
    return {rootBits, codes};
}

std::string Encode(const Picture& p, bool rowsApart = false) {
    // Rows apart: each row in a buffer of its own, so that nothing reads
    // from one row on into the next.
    std::vector<std::vector<uint8_t>> copies;
    std::vector<const uint8_t*> rows;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = p.pixels.data() + static_cast<size_t>(y) * p.width;
        if (rowsApart) {
            copies.emplace_back(row, row + p.width);
            row = copies.back().data();
        }
        rows.push_back(row);
    }
    return qv::chart::EncodeGif(p.width, p.height, p.palette, rows.data());
}

}  // namespace

// Charts are one colour in long runs, a run going on from one row into the
// next, rows alike but for a line or a label; noise fills the table and
// starts it over. Each gives the codes of the plain table, and libgd reads
// every pixel back.
TEST(GifWriter, CodesAreThoseOfThePlainTable) {
    const Picture cases[] = {
        Make("one colour", 480, 300, 1, [](int, int, std::mt19937&) -> uint8_t { return 0; }),
        Make("one of three colours", 700, 90, 3, [](int, int, std::mt19937&) -> uint8_t { return 2; }),
        Make("every colour in turn", 256, 40, 256, [](int x, int y, std::mt19937&) -> uint8_t { return (x + y) & 255; }),
        Make("runs of every length", 500, 400, 17,
             [](int, int, std::mt19937& r) -> uint8_t {
                 static int left = 0;
                 static uint8_t colour = 0;
                 if (left-- <= 0) {
                     left = static_cast<int>(r() % 700);
                     colour = static_cast<uint8_t>(r() % 17);
                 }
                 return colour;
             }),
        Make("grid lines and bars", 480, 300, 6,
             [](int x, int y, std::mt19937&) -> uint8_t {
                 if (y % 37 == 0 || x % 53 == 0) return 1;
                 if (x > 60 && x < 90 && y > 100) return 2;
                 if (x > 200 && x < 260 && y > 40 + x / 10) return 3;
                 return 0;
             }),
        Make("two colours of noise", 300, 200, 2, [](int, int, std::mt19937& r) -> uint8_t { return r() & 1; }),
        Make("noise in 256 colours", 200, 150, 256,
             [](int, int, std::mt19937& r) -> uint8_t { return static_cast<uint8_t>(r()); }),
        Make("runs broken by noise", 640, 200, 9,
             [](int x, int y, std::mt19937& r) -> uint8_t {
                 return r() % 50 == 0 ? static_cast<uint8_t>(r() % 9) : static_cast<uint8_t>((x / 40 + y / 25) % 9);
             }),
    };
    TempDir dir;
    for (const Picture& p : cases) {
        SCOPED_TRACE(p.name);
        const std::string gif = Encode(p);
        ASSERT_FALSE(gif.empty());
        auto [rootBits, codes] = ImageCodes(gif, p.palette.size());
        EXPECT_TRUE(codes == PlainCodes(p, rootBits)) << "codes differ";
        EXPECT_TRUE(gif == Encode(p, true)) << "rows apart";
        qvtest::WriteFile(dir / "x.gif", gif);
        auto image = qv::chart::InspectImage(dir / "x.gif");
        ASSERT_TRUE(image);
        std::vector<uint32_t> expected;
        for (uint8_t index : p.pixels) expected.push_back(p.palette[index]);
        EXPECT_TRUE(expected == image->pixels) << "pixels differ";
    }
}

// The last codes are written with the width the table has reached: rows of
// noise whose end falls just before, on and after each pixel at which the
// code width steps up or the table starts over.
TEST(GifWriter, EveryLengthEndsWithTheRightCodeWidth) {
    for (size_t colours : {size_t{2}, size_t{256}}) {
        const Picture all = Make("noise", colours == 2 ? 40000 : 9000, 1, colours,
                                 [](int, int, std::mt19937& r) -> uint8_t { return static_cast<uint8_t>(r()); });
        std::vector<size_t> steps;
        PlainCodes(all, colours == 2 ? 2 : 8, &steps);
        ASSERT_GE(steps.size(), colours == 2 ? 11u : 5u) << "no start over";
        std::vector<size_t> lengths{1, 2, 3};
        for (size_t step : steps)
            for (size_t length = step - 1; length <= step + 1; ++length) lengths.push_back(length);
        for (size_t length : lengths) {
            Picture p{"start", static_cast<int>(length), 1, all.palette,
                      std::vector<uint8_t>(all.pixels.begin(), all.pixels.begin() + static_cast<ptrdiff_t>(length))};
            auto [rootBits, codes] = ImageCodes(Encode(p), colours);
            ASSERT_TRUE(codes == PlainCodes(p, rootBits)) << colours << " colours, " << length << " pixels";
        }
    }
}
