#include "host/JsonValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// The integer of a posted number: one that no int64_t holds is the caller's
// fallback, never a conversion out of range.
TEST(JsonValue, IntAnswersTheFallbackForANumberNoIntegerHolds) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case { const char* text; int64_t expected; } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"3.9", 3},
        {"\"12\"", -1},                      // a string is no number
        {"5.55556e+107", -1},                // far beyond the range
        {"-5.55556e+107", -1},
        {"9223372036854775808", -1},         // 2^63, one past the largest
        {"-9223372036854775808", kMin},      // -2^63 fits
        {"1e308", -1},
    };
    for (const Case& c : cases) {
        auto value = quorvane::JsonValue::Parse(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(value->Int(-1), c.expected) << c.text;
    }
}

}  // namespace
