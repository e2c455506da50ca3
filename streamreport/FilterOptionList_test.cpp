/*
 * Pins down the layout of the filter option list twice: first through the builder on raw resource
 * texts, then through the exported call on a report layout block assembled in memory. The fixture
 * writes a small string file, registers the engine and builds a block of two reports, whose kinds
 * and counts are placed by byte offset. The exported calls then pick an element from that block,
 * and the returned buffer is read back text by text.
 */
#include "streamreport/FilterOptionList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "zanthor/FilterOptionList.h"

ZAN_NAMESPACE_BEGIN
namespace {

using namespace std::string_literals;

// Each pair comes out as three texts, the third empty, so the four NUL-terminated texts of two
// pairs in the resource become six in the list. The cut-off cases show that a label or value
// lacking its own NUL drops only that pair and leaves earlier ones in place.
TEST(FilterOptionList, PairsBecomeTriplesBehindTheHeading) {
    struct Case {
        const char* what;
        std::string options;
        int32_t count;
        std::string list;  // behind the heading "H\0"
    } cases[] = {
        {"two pairs", "All\0all\0Some\0some\0\r\n"s, 2, "All\0all\0\0Some\0some\0\0"s},
        {"a further NUL behind a pair", "All\0all\0\0Some\0some\0\0\r\n"s, 2, "All\0all\0\0Some\0some\0\0"s},
        {"empty label and value", "\0\0\r\n"s, 1, "\0\0\0"s},
        {"a label without its value", "All\0all\0Half\0\r\n"s, 1, "All\0all\0\0"s},
        {"a value cut by the carriage return", "All\0al\r\n"s, 0, ""},
        {"no carriage return at the end", "All\0all\0Cut"s, 1, "All\0all\0\0"s},
        {"an empty resource", "", 0, ""},
        {"only the carriage return", "\r\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at -1 so that a count of 0 has to be written by the builder.
        int32_t count = -1;
        // The s suffix keeps the NUL inside the literal; a plain C string would end at the H.
        EXPECT_EQ(BuildFilterOptionList("H", c.options, &count), "H\0"s + c.list);
        EXPECT_EQ(count, c.count);
    }
}

// Kinds without a list of their own, 0 included, fall back to heading 5503. With the options 3
// lower, the three headings lead to the texts 5501, 5502 and 5500.
TEST(FilterOptionList, TheKindChoosesTheHeadingAndTheOptions) {
    EXPECT_EQ(FilterOptionHeadingId(ZAN_ELEMENT_KIND_SERVERS), 5504);
    EXPECT_EQ(FilterOptionHeadingId(ZAN_ELEMENT_KIND_STREAMS), 5505);
    EXPECT_EQ(FilterOptionHeadingId(0), 5503);
    EXPECT_EQ(FilterOptionHeadingId(0x3401), 5503);
}

class FilterOptionListExport : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        // Text 5502, the options of the streams heading 5505, is left out on purpose; one test
        // depends on its absence.
        qvtest::WriteFile(stringFile(),
                          "5503=Filter Options\n5504=Server Options\n5505=Stream Options\n"
                          "[text 5500]\nInclude\\0include\\0\n[end]\n"
                          "[text 5501]\nAll Servers\\0all\\0Selected Servers\\0selected\\0\n[end]\n");
        ASSERT_EQ(Register(), 0);
        // Two reports; the second has three elements.
        block.assign(ZAN_REPORT_LAYOUT_SIZE(2), 0xAB);
        // The block is filled with 0xAB, so a count or kind that is not set here reads as 0xABAB
        // and not as zero.
        layout()->ReportCount = 2;
        SetElementCount(0, 1);
        SetElementCount(1, 3);
        SetKind(1, 0, 0x1234);
        SetKind(1, 2, ZAN_ELEMENT_KIND_SERVERS);
        SetKind(0, 0, ZAN_ELEMENT_KIND_STREAMS);
    }
    // The list is released with free, and a test that got no list passes null, which free accepts.
    void TearDown() override { std::free(buffer); }

    ZanReportLayout* layout() { return reinterpret_cast<ZanReportLayout*>(block.data()); }
    // The element kind is written at the byte offset the host's layout puts it.
    void SetKind(size_t report, size_t element, uint16_t kind) {
        // Report 1, element 2 lands at 4898 + 2434 + 284 = 7616. Copying bytes avoids any demand
        // on the alignment of that address.
        std::memcpy(&block[4898 + 2434 * report + 142 * element], &kind, sizeof kind);
    }
    void SetElementCount(size_t report, uint16_t count) {
        std::memcpy(&block[4898 + 2434 * report + offsetof(ZanLayoutReport, ElementCount)], &count, sizeof count);
    }
    std::string Listed() const {
        std::string text;
        // The bar stands in for each NUL, so the length of the text so far is also the offset of
        // the next text in the buffer: "Server Options|" is 15 long and the first label starts at
        // byte 15. Two pairs give 1 + 3 * 2 = 7 texts.
        for (int32_t i = 0, texts = 1 + 3 * count; i < texts; ++i) text += std::string(buffer + text.size()) + '|';
        return text;
    }

    std::vector<unsigned char> block;
    char* buffer = nullptr;
    int32_t count = -1;
    uint16_t status = 0;
};

TEST_F(FilterOptionListExport, ServerElementGetsItsHeadingAndPairs) {
    ASSERT_EQ(ADT_GetFilterOptionList(layout(), 1, 2, &buffer, &count, &status), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Listed(), "Server Options|All Servers|all||Selected Servers|selected||");
    EXPECT_EQ(status, 0);
}

TEST_F(FilterOptionListExport, OtherKindsAndMissingResources) {
    // Any other kind: the general list.
    ASSERT_EQ(ADT_GetFilterOptionList(layout(), 1, 0, &buffer, &count, &status), 0);
    EXPECT_EQ(Listed(), "Filter Options|Include|include||");
    // The streams list has a heading but no resource in this string file.
    ASSERT_EQ(ADT_GetFilterOptionList(layout(), 0, 0, &buffer, &count, &status), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Listed(), "Stream Options|");
}

TEST_F(FilterOptionListExport, IndexesOutsideTheBlockAreRefused) {
    struct Case {
        int32_t report, element;
    } cases[] = {{2, 0}, {-1, 0}, {0, 1}, {1, 3}, {1, -1}, {70000, 0}, {0, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.report) + "," + std::to_string(c.element));
        // Reset for each case, so the 0 expected below must come from the refused call itself.
        count = -1;
        EXPECT_EQ(ADT_GetFilterOptionList(layout(), c.report, c.element, &buffer, &count, &status), 0xFFFF);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(buffer, nullptr);
    }
    // A report that claims more elements than it has room for.
    SetElementCount(0, 40);
    // The claimed 40 elements would admit index 17, but at 142 bytes each 18 elements need 2556
    // bytes, more than the 2434 of a whole report.
    EXPECT_EQ(ADT_GetFilterOptionList(layout(), 0, 17, &buffer, &count, &status), 0xFFFF);
    EXPECT_EQ(ADT_GetFilterOptionList(nullptr, 0, 0, &buffer, &count, &status), 0xFFFF);
    EXPECT_EQ(status, 0);
}

}  // namespace
ZAN_NAMESPACE_END
