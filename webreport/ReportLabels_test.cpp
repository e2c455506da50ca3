/*
 * Checks the labels of slot starts, slot ranges and the analysed range against fixed UTC times
 * around one Sunday. Each test writes a slot layout into a fresh context with Slots, then asks for
 * the text through Start and Range or calls AnalysisRangeLabel itself. The output buffers that are
 * compared with the empty text start as "junk", so a label function that leaves the buffer alone
 * on a refusal is noticed.
 */
#include "webreport/ReportLabels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "analysis/ReportStrings.h"
#include "analysis/TimeSlots.h"

ZAN_NAMESPACE_BEGIN
namespace {

// 2026-12-13 13:00:00 UTC, a Sunday.
constexpr uint32_t kSundayOnePm = 1797166800;

class ReportLabelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = AnalysisContext_New();
        ASSERT_TRUE(context);
        context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    }
    // Sets the layout fields directly; only firstSlotStart is computed, from start and length, so
    // it has to follow any change of those two.
    void Slots(uint16_t kind, uint16_t count, uint32_t length, uint32_t start, uint32_t end) {
        context->slotKind = kind;
        context->slotCount = count;
        context->slotLength = length;
        context->rangeStart = start;
        context->rangeEnd = end;
        context->firstSlotStart = FirstSlotStart(start, length);
    }
    std::string Range(uint32_t slot, int expect = 1) {
        char out[128] = "junk";
        EXPECT_EQ(expect, SlotRangeLabel(context.get(), slot, out, sizeof out));
        return out;
    }
    std::string Start(uint32_t slot, int expect = 1) {
        char out[128] = "junk";
        EXPECT_EQ(expect, SlotStartLabel(context.get(), slot, out, sizeof out));
        return out;
    }
    std::unique_ptr<AnalysisContext> context;
};

TEST_F(ReportLabelsTest, SlotRanges) {
    struct Case {
        const char* what;
        uint16_t kind, count;
        uint32_t length, start;
        uint32_t slot;
        const char* label;
    };
    // With ten-second slots from 13:00:05, slot 1 runs from 13:00:15 to 13:00:24. A day slot of a
    // range that starts at 13:00 still reads as one date, because it ends at midnight and does not
    // run on to 12:59 of the next day.
    const Case cases[] = {
        {"an hour from 13:00", 0, 24, 3600, kSundayOnePm, 0, "13:00:00 - 13:59:59"},
        {"the next hour", 0, 24, 3600, kSundayOnePm, 1, "14:00:00 - 14:59:59"},
        {"a day", 9, 7, 86400, kSundayOnePm, 0, "12/13"},
        {"the next day", 9, 7, 86400, kSundayOnePm, 1, "12/14"},
        {"seven days", 14, 32, 604800, kSundayOnePm - 13 * 3600, 0, "12/13 - 12/19"},
        {"ten seconds", 0, 24, 10, kSundayOnePm + 5, 1, "00:15 - 00:24"},
        {"one second", 0, 24, 1, kSundayOnePm, 3, "00:03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The end is inclusive: 24 slots of 3600 seconds end 86399 seconds after the start.
        Slots(c.kind, c.count, c.length, c.start, c.start + c.count * c.length - 1);
        EXPECT_EQ(c.label, Range(c.slot));
    }
}

TEST_F(ReportLabelsTest, SlotStartsUseTheScalesLabelFormat) {
    Slots(0, 24, 3600, kSundayOnePm + 1800, kSundayOnePm + 20 * 3600);  // hourly, from 13:30
    EXPECT_EQ("13:00", Start(0));  // slot 0 starts at the analysis start
    EXPECT_EQ("15:00", Start(2));  // the others on the slot grid
    Slots(9, 7, 86400, kSundayOnePm, kSundayOnePm + 5 * 86400);
    EXPECT_EQ("Sun Dec 13", Start(0));
    EXPECT_EQ("Mon Dec 14", Start(1));
}

TEST_F(ReportLabelsTest, SlotsPastTheSlotCountHaveNoLabel) {
    // Slots 0 to 23 exist, so 24 is the first number refused.
    Slots(0, 24, 3600, kSundayOnePm, kSundayOnePm + 86399);
    EXPECT_EQ("", Start(24, 0));
    EXPECT_EQ("", Range(24, 0));
    EXPECT_EQ("", Range(1000, 0));
    char out[8] = "junk";
    EXPECT_EQ(0, SlotRangeLabel(nullptr, 0, out, sizeof out));
    EXPECT_STREQ("", out);
}

TEST_F(ReportLabelsTest, AnalysisRange) {
    Slots(0, 24, 3600, kSundayOnePm, kSundayOnePm + 3599);
    char out[128] = "junk";
    EXPECT_EQ(1, AnalysisRangeLabel(context.get(), out, sizeof out));
    EXPECT_STREQ("12/13/2026 13:00:00 - 12/13/2026 13:59:59 (Hourly)", out);
    // Seven day slots would reach 12/19; the label ends at 12/15 because it follows the analysed
    // range, not the slot count.
    Slots(9, 7, 86400, kSundayOnePm, kSundayOnePm + 2 * 86400);
    EXPECT_EQ(1, AnalysisRangeLabel(context.get(), out, sizeof out));
    EXPECT_STREQ("12/13/2026 - 12/15/2026 (Daily)", out);
    // Without a vocabulary the built-in scales still name the range.
    context->reportStrings.reset();
    EXPECT_EQ(1, AnalysisRangeLabel(context.get(), out, sizeof out));
    EXPECT_NE(std::string::npos, std::string(out).find("(Daily)"));
    // Ten bytes hold nine characters and the terminating zero. A cut label still answers 1.
    char small[10];
    EXPECT_EQ(1, AnalysisRangeLabel(context.get(), small, sizeof small));
    EXPECT_EQ(9u, std::string(small).size());
}

}  // namespace
ZAN_NAMESPACE_END
