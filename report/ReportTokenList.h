// One token call of the report script, parsed: the token word and the
// elements of its parameter text, each as a keyword code, a number and a
// text. The list is built for one call and dropped at its end.
//
// The parameter text lists the sections that enclose the token, innermost
// first, as "Word:value" elements separated by ';' ("TopQueries:1,024").
// For a call with count c the list has c + 1 records: record c is the token
// word itself, the first element goes to record c - 1, the next to c - 2,
// so that record 0 holds the outermost element (the family word, such as
// Roi or Query2D). A value beginning with a digit or '-' is a number (','
// inside it ignored); any other value is a text of at most 255 characters.
//
// Malformed parameter text stops the parse: the records parsed so far stay,
// the others keep their initial values (code -1, number -1, empty text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline constexpr size_t kTokenTextSize = 256;

struct ReportTokenRecord {
    int32_t code = -1;    // keyword code of the element's word, -1 when none
    int32_t number = -1;  // the element's number, -1 when none
    char text[kTokenTextSize] = {};  // the element's text, empty when none
};

class ReportTokenList {
public:
    // n records; records added are new ones.
    void Resize(size_t n) { records_.resize(n); }
    ReportTokenRecord& At(size_t i) { return records_.at(i); }
    const ReportTokenRecord& At(size_t i) const { return records_.at(i); }
    size_t Size() const { return records_.size(); }
    bool Empty() const { return records_.empty(); }
    int32_t FrontCode() const { return records_.empty() ? -1 : records_.front().code; }
    int32_t FrontNumber() const { return records_.empty() ? -1 : records_.front().number; }
    // Drops the first record; true while records remain.
    bool PopFront() {
        if (!records_.empty()) records_.pop_front();
        return !records_.empty();
    }

private:
    std::deque<ReportTokenRecord> records_;
};

// Parses one call into list: count + 1 records, record count holding the
// code of token in the main keyword table (exact, else the longest table
// word that begins it) with index as its number, then the elements of
// parameters (their words looked up exactly). Answers count + 1, the number
// of records the caller expects. With null parameters the list stays empty.
// A negative count is taken as 0.
int32_t ParseReportToken(ReportTokenList* list, const char* token, int32_t index, const char* parameters,
                         int32_t count);

ZAN_NAMESPACE_END
