/*
 * Checks the number texts from tables of inputs and expected strings, each case traced by its text
 * so that a failure names it. The cases sit where the functions differ or reach a limit: cutting
 * against rounding, zero totals, values past 32 and 64 bits, NaN, and buffers too small for the
 * text.
 */
#include "foundation/ValueFormat.h"

#include <gtest/gtest.h>

#include <cmath>

ZAN_NAMESPACE_BEGIN
namespace {

TEST(ValueFormat, PercentKeepsAtMostTwoDecimals) {
    struct Case {
        uint32_t part, total;
        const char* text;
    };
    // 2 of 3 is 6666.67 hundredths and is cut to 66.66; 1 of 20000 is half a hundredth and is cut
    // to nothing.
    const Case cases[] = {
        {0, 0, "0%"},        {1, 2, "50%"},        {5, 0, "0%"},        {0, 7, "0%"},         {1, 4, "25%"},          {1, 8, "12.5%"},
        {1, 3, "33.33%"},    {2, 3, "66.66%"},     {7, 7, "100%"},         {3, 2, "150%"},
        {1, 40, "2.5%"},      {1, 200, "0.5%"},    {1, 10000, "0.01%"},  {1, 20000, "0%"},       {4294967295u, 1, "429496729500%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[32];
        FormatPercent(out, sizeof out, c.part, c.total);
        EXPECT_STREQ(c.text, out);
    }
    // Four bytes hold three characters and the terminating zero.
    char small[4];
    FormatPercent(small, sizeof small, 1, 3);
    EXPECT_STREQ("33.", small);
}

TEST(ValueFormat, Percent64HalvesBothUntilTheyFit) {
    char out[32];
    // Eleven halvings bring these to 2^29 and 2^31; after ten the total is 2^32, still one too
    // large.
    FormatPercent64(out, sizeof out, uint64_t{1} << 40, uint64_t{1} << 42);
    EXPECT_STREQ("25%", out);
    // A part above 32 bits over a small total is not cut to its low bits.
    FormatPercent64(out, sizeof out, (uint64_t{1} << 32) + 2, 4);
    EXPECT_STREQ("107374182450%", out);
    // Both values already fit, so no halving takes place.
    FormatPercent64(out, sizeof out, 3, 4);
    EXPECT_STREQ("75%", out);
}

TEST(ValueFormat, PercentValueHasTwoDecimals) {
    struct Case {
        double part, total;
        const char* text;
    };
    // Here printf rounds, so 2 of 3 ends in 67 and 1048575 of 1048576 reads as 100.00%, and
    // trailing zeros stay.
    const Case cases[] = {
        {0, 0, "0%"},     {5, 0, "0%"},          {1, 3, "33.33%"},      {2, 3, "66.67%"},
        {1, 2, "50.00%"}, {1048575, 1048576, "100.00%"}, {3, 2, "150.00%"}, {1, NAN, "0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[32];
        FormatPercentValue(out, sizeof out, c.part, c.total);
        EXPECT_STREQ(c.text, out);
    }
    char small[4];
    FormatPercentValue(small, sizeof small, 1, 3);
    EXPECT_STREQ("33.", small);
}

TEST(ValueFormat, ThousandsAreMarkedEveryThreeDigits) {
    struct Case {
        double value;
        const char* text;
    };
    // -1234.7 is cut towards zero, and 1e30 is held at the largest unsigned 64-bit value.
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {999.9, "999"},
        {1000, "1,000"},
        {1234567.9, "1,234,567"},
        {100000, "100,000"},
        {0.99, "0"},
        {-0.5, "0"},
        {-1234.7, "-1,234"},
        // Counts and byte sums of 2^31 and more keep their value.
        {2147483648.0, "2,147,483,648"},
        {4294967295.0, "4,294,967,295"},
        {4294967296.0, "4,294,967,296"},
        {1e15, "1,000,000,000,000,000"},
        {1e30, "18,446,744,073,709,551,615"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[40];
        FormatThousands(out, sizeof out, c.value);
        EXPECT_STREQ(c.text, out);
    }
    char out[40];
    FormatThousands(out, sizeof out, std::nan(""));
    EXPECT_STREQ("0", out);
    FormatThousandsU64(out, sizeof out, UINT64_MAX);
    EXPECT_STREQ("18,446,744,073,709,551,615", out);
    FormatThousandsU64(out, sizeof out, 12);
    EXPECT_STREQ("12", out);
    // The full text is "123,456"; the cut falls just before the comma.
    char small[4];
    FormatThousands(small, sizeof small, 123456);
    EXPECT_STREQ("123", small);
}

}  // namespace
ZAN_NAMESPACE_END
