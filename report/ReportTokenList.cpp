/*
 * Parses a token's parameters, written "word:value;word:value", into the records of a list.
 * ParseReportToken puts the main word last, at index count, and the parameters before it in
 * reverse order. With count 2, "A:1,200;B:x" gives record 1 the number 1200 and record 0 the text
 * "x".
 */
#include "report/ReportTokenList.h"

#include <cstring>
#include <string>

#include "report/TokenKeywords.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Digits of a number value kept at most (the ',' characters left out).
constexpr size_t kNumberDigits = 127;

// The decimal number at the front of text: an optional sign, then digits up
// to the first other character; 0 when there are none. Held to 32 bits.
int32_t LeadingNumber(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Held at one above INT32_MAX, so that many digits cannot overflow 64 bits and -2147483648
        // still comes out exactly.
        if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t ParseReportToken(ReportTokenList* list, const char* token, int32_t index, const char* parameters,
                         int32_t count) {
    if (count < 0) count = 0;
    int32_t expected = count + 1;
    // The record count is answered even when nothing can be stored.
    if (!list || !parameters) return expected;
    list->Resize(static_cast<size_t>(expected));
    ReportTokenRecord& word = list->At(static_cast<size_t>(count));
    word.code = MainKeywordCode(token, false);
    word.number = index;
    if (count == 0) return expected;

    const char* p = parameters;
    int32_t position = count - 1;
    while (*p) {
        size_t wordLength = std::strcspn(p, ":;");
        // Stops at a word without a value or one too long for a token text; records already filled
        // stay.
        if (p[wordLength] != ':' || wordLength >= kTokenTextSize) break;
        std::string element(p, wordLength);
        p += wordLength + 1;
        // More parameters than count end here, before a negative position could become an index.
        if (!*p || position < 0) break;
        ReportTokenRecord& record = list->At(static_cast<size_t>(position));
        record.code = MainKeywordCode(element.c_str(), true);
        size_t valueLength = std::strcspn(p, ":;");
        // A leading '+' makes the value a text, not a number.
        if ((*p >= '0' && *p <= '9') || *p == '-') {
            std::string digits;
            for (size_t i = 0; i < valueLength && digits.size() < kNumberDigits; ++i)
                if (p[i] != ',') digits += p[i];
            record.number = LeadingNumber(digits);
        } else if (valueLength < kTokenTextSize) {
            std::memcpy(record.text, p, valueLength);
            record.text[valueLength] = '\0';
        }
        p += valueLength;
        // A second ':' after a value ends the parsing, with that value already stored.
        if (*p != ';') break;
        ++p;
        --position;
    }
    return expected;
}

ZAN_NAMESPACE_END
