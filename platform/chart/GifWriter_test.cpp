#include "platform/chart/GifWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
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
