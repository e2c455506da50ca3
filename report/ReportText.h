// Text functions of the report values that read graph descriptions and names:
// a delimiter scanner that cuts a text up in place, blank trimming, a prefix
// test without regard to case, and the two fields of a tab-separated text.
#pragma once

#include <cstddef>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Cuts a text into tokens in place. Each Next call answers the text from the
// current position up to the first character that is one of the given
// delimiters, replaces that character by a zero and moves past it. When the
// end of the text comes before any delimiter the answer is null, and so is
// every later answer: a final piece without a closing delimiter is never
// returned. The text must outlive the scanner.
class TokenScanner {
public:
    explicit TokenScanner(char* text = nullptr) : position_(text) {}
    char* Next(const char* delimiters);

private:
    char* position_;
};

// Answers a pointer past the leading blanks and tabs of text, after cutting
// its trailing blanks and tabs off in place.
char* TrimBlanks(char* text);

// The text up to its first tab (the whole text when it has none), and the
// text after its first tab (the empty text when it has none), copied into
// out: at most size - 1 characters and a terminating zero. Nothing happens
// when text or out is null or size is 0.
void TextBeforeTab(const char* text, char* out, size_t size);
void TextAfterTab(const char* text, char* out, size_t size);

ZAN_NAMESPACE_END
