/*
 * Turns text such as "20-30,1-5" into a sorted vector of closed ranges and tests numbers against
 * it by a linear scan. Parse builds the new ranges in locals and moves them into the members only
 * once every item is accepted, and Contains relies on the order that Parse leaves.
 */
#include "customanalysis/NumericRangeList.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

using qv::text::IsDigit;

}  // namespace

int32_t ReadRangeNumber(const char* text, const char** end) {
    const char* p = text ? text : "";
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!IsDigit(*p)) {
        if (end) *end = text;
        return 0;
    }
    int64_t value = 0;
    // One above the largest int32_t, so the magnitude of -2147483648 still fits. Clamping after
    // each digit keeps value * 10 far from overflowing int64_t.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; IsDigit(*p); ++p) value = std::min(value * 10 + (*p - '0'), kLimit);
    if (end) *end = p;
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

bool qvNumericRangeList::Parse(const char* text) {
    std::string kept = text ? text : "";
    std::vector<Range> ranges;
    std::string_view rest(kept);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string item(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (item.empty()) continue;
        size_t start = item.find_first_not_of('-');
        if (start == std::string::npos) {
            ranges_.clear();
            text_.clear();
            return false;
        }
        int32_t low = ReadRangeNumber(item.c_str() + start);
        int32_t high = low;
        size_t dash = item.find('-', start);
        // In "1--3" the second bound is read from "-3", so high is below low and the text is
        // refused.
        if (dash != std::string::npos && dash + 1 < item.size()) high = ReadRangeNumber(item.c_str() + dash + 1);
        if (high < low) {
            ranges_.clear();
            text_.clear();
            return false;
        }
        ranges.emplace_back(low, high);
    }
    std::sort(ranges.begin(), ranges.end());
    ranges_ = std::move(ranges);
    text_ = std::move(kept);
    return true;
}

bool qvNumericRangeList::Contains(int32_t n) const {
    for (const Range& r : ranges_) {
        // The ranges are sorted by low bound, so no later one can hold n.
        if (n < r.first) break;
        if (n <= r.second) return true;
    }
    return false;
}

ZAN_NAMESPACE_END
