// A list of whole numbers and closed ranges as users write them in a rule
// on a numeric query parameter: "1-5,10,20-30".
//
// Items are separated by commas (empty items are skipped). An item is a
// number, or a low and a high bound separated by "-"; leading "-" characters
// of an item are skipped, so "-5" and "5-" both mean 5, and "1-2-3" means
// 1 to 2. An item made only of "-" characters, or whose high bound is below
// its low bound ("7-3"), makes the whole text unusable: Parse then leaves an
// empty list and an empty text and answers false.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class qvNumericRangeList {
public:
    using Range = std::pair<int32_t, int32_t>;  // low, high (low <= high)

    // An empty list with an empty text.
    qvNumericRangeList() = default;

    // The text of the last successful Parse ("" for a new list).
    const char* GetText() const { return text_.c_str(); }
    // Replaces the list by the ranges of text (null reads as the empty text,
    // a valid empty list), sorted by low and then high bound. False for an
    // unusable text (see above): the list and its text are then empty.
    bool Parse(const char* text);
    // Removes every range; the text stays.
    void Clear() { ranges_.clear(); }
    // True when n lies in one of the ranges.
    bool Contains(int32_t n) const;
    int Count() const { return static_cast<int>(ranges_.size()); }
    const std::vector<Range>& Ranges() const { return ranges_; }

    // Same ranges in the same order.
    bool operator==(const qvNumericRangeList& other) const { return ranges_ == other.ranges_; }

private:
    std::vector<Range> ranges_;
    std::string text_;
};

// Reads a whole number at text: an optional sign and the decimal digits that
// follow, limited to the 32-bit range; 0 when text does not start so. *end
// (may be null) gets the position after the digits read.
int32_t ReadRangeNumber(const char* text, const char** end = nullptr);

ZAN_NAMESPACE_END
