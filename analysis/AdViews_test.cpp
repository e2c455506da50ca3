/*
 * Checks the campaign reader and loader against small files written to a temporary folder. The
 * fixture makes its own engine current and routes that engine's error display into Capture, so a
 * test can count and compare the messages instead of showing them. Tests that read line by line
 * open the stream through Open and close it themselves, while LoadAdViewsFile gets a path.
 */
#include "analysis/AdViews.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Engine.h"
#include "foundation/UtilityHooks.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace ad_views_test {

// Capture is a free function without access to the fixture, so the messages land here; SetUp
// empties the list for each test.
std::vector<std::string> gShown;

void Capture(const char* title, const char* message) { gShown.push_back(std::string(title) + "|" + message); }

class AdViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gShown.clear();
        engine_.Utilities().displayError = &Capture;
    }

    std::FILE* Open(const std::string& text) {
        qvtest::WriteFile(dir / "ADVIEWS.TXT", text);
        return std::fopen((dir / "ADVIEWS.TXT").c_str(), "r");
    }

    qvtest::TempDir dir;
    Engine engine_;
    // Declared after engine_ because it is built from it; members are destroyed in reverse order,
    // so it goes first.
    ScopedEngine current_{engine_};
};

TEST_F(AdViewsTest, LinesGiveViewsClicksAndNameAndLinesWithoutQuotesArePassedOver) {
    std::FILE* stream = Open("; campaigns of the shop\r\n"
                             "\r\n"
                             "\"/ads/a.gif /ads/b.gif\" \"/go/spring\" \"Spring\"\r\n"
                             "\"\" \"\" \"\"\n");
    ASSERT_NE(nullptr, stream);
    AdViewsLine line;
    ASSERT_EQ(kAdViewsEntry, ReadAdViewsLine(stream, &line));
    EXPECT_EQ("/ads/a.gif /ads/b.gif", line.views);
    EXPECT_EQ("/go/spring", line.clicks);
    EXPECT_EQ("Spring", line.name);
    // The line of three empty pairs holds quotes, so it is an entry with empty texts and not a
    // line passed over.
    ASSERT_EQ(kAdViewsEntry, ReadAdViewsLine(stream, &line));
    EXPECT_EQ("", line.views);
    EXPECT_EQ("", line.name);
    EXPECT_EQ(kAdViewsEnd, ReadAdViewsLine(stream, &line));
    EXPECT_EQ(0, std::fclose(stream));
    EXPECT_TRUE(gShown.empty());
}

TEST_F(AdViewsTest, ABadLineIsToldAndLeavesTheStreamOpenForItsOwner) {
    // The first line has two fields, so the search for the third finds no quote; the second line
    // is complete.
    std::FILE* stream = Open("\"/ads/a.gif\" \"/go/a\"\r\n\"/ads/b.gif\" \"/go/b\" \"B\"\r\n");
    ASSERT_NE(nullptr, stream);
    AdViewsLine line;
    EXPECT_EQ(kAdViewsBadLine, ReadAdViewsLine(stream, &line));
    ASSERT_EQ(1u, gShown.size());
    EXPECT_EQ("Temporary Message|Bad file format in advertising views and clicks file.", gShown[0]);
    // The stream is still the caller's: it reads on, and closes it once.
    EXPECT_EQ(kAdViewsEntry, ReadAdViewsLine(stream, &line));
    EXPECT_EQ("B", line.name);
    EXPECT_EQ(0, std::fclose(stream));

    // The loader keeps the campaigns before a bad line and stops there.
    qvtest::WriteFile(dir / "ADVIEWS.TXT", "\"/a\" \"/ca\" \"A\"\n\"/b\" \"/cb\n\"/c\" \"/cc\" \"C\"\n");
    // The second line opens its click field without closing it, so reading stops there and
    // campaign C is not reached.
    std::vector<AdViewsEntry> entries = LoadAdViewsFile(dir / "ADVIEWS.TXT");
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("A", entries[0].name);
}

TEST_F(AdViewsTest, LongFieldsAreCutToTheirSizes) {
    // 300 characters are cut to 255 and 150 to 99; the whole line stays under kAdViewsLineLength,
    // so it is read in one piece.
    std::string views(300, 'v');
    std::string name(150, 'n');
    std::FILE* stream = Open("\"" + views + "\" \"c\" \"" + name + "\"\n");
    ASSERT_NE(nullptr, stream);
    AdViewsLine line;
    ASSERT_EQ(kAdViewsEntry, ReadAdViewsLine(stream, &line));
    EXPECT_EQ(kAdURLListSize - 1, line.views.size());
    EXPECT_EQ(kAdNameSize - 1, line.name.size());
    std::fclose(stream);
    EXPECT_TRUE(LoadAdViewsFile(dir / "missing.txt").empty());
}

}  // namespace ad_views_test
}  // namespace
ZAN_NAMESPACE_END
