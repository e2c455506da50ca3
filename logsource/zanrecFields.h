// The field functions every log-line parser shares: empty fields, scanning
// a line by index (blanks, tokens, line ends), cutting a line into fields in
// place, URL truncation and %xx decoding, month names, years and the check
// of a broken-down time. Positions are byte indexes into a line. None of
// them allocates.
#pragma once

#include <cstddef>
#include <cstring>
#include <ctime>

#include "foundation/Flavor.h"
#include "logsource/zanrec.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

// Longest URL a record keeps from a log line.
inline constexpr size_t kMaxLoggedURL = 512;

// A log field of exactly "-" is empty: when text is "-", *out becomes the
// shared empty text. Answers the comparison of text with "-" (0 when equal).
int MapDashToEmpty(const char* text, char** out);

// A field of exactly "-" reads as the shared empty text; any other text is
// answered as it is.
inline char* DashIsEmpty(char* text) { return text[0] == '-' && text[1] == '\0' ? EmptyText() : text; }

// ---- Scanning a line by index ----------------------------------------------
// The parsers walk the first line of a record's line buffer as s[i, end):
// each of these stops at end, reads nothing past it and writes nothing.

using qv::text::IsBlank;
inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The index of the first c in s[i, end), or end.
inline size_t Find(const char* s, size_t i, size_t end, char c) {
    while (i < end && s[i] != c) ++i;
    return i;
}

// Find for a field that may run long (a quoted text, a date): the same
// answer, found with memchr.
inline size_t FindFar(const char* s, size_t i, size_t end, char c) {
    if (i >= end) return end;
    const void* found = std::memchr(s + i, c, end - i);
    return found ? static_cast<size_t>(static_cast<const char*>(found) - s) : end;
}

// The index of the first character at or after i that is no blank, or end.
inline size_t SkipBlankChars(const char* s, size_t i, size_t end) {
    while (i < end && IsBlank(s[i])) ++i;
    return i;
}

// The end of the token at i: the next space (a tab belongs to the token),
// or end.
inline size_t TokenEnd(const char* s, size_t i, size_t end) { return Find(s, i, end, ' '); }

// The index of the first CR or LF in s[i, length), or length.
inline size_t LineEndFrom(const char* s, size_t i, size_t length) {
    if (i >= length) return length;
    const void* lf = std::memchr(s + i, '\n', length - i);
    size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - s) : length;
    const void* cr = std::memchr(s + i, '\r', end - i);
    return cr ? static_cast<size_t>(static_cast<const char*>(cr) - s) : end;
}

// The index past the run of CR and LF characters at i (no further than
// length).
inline size_t PastLineEnd(const char* s, size_t i, size_t length) {
    while (i < length && IsLineEnd(s[i])) ++i;
    return i;
}

// ---- Fields ----------------------------------------------------------------

// Puts a NUL at position, then turns every blank or tab immediately before
// it into NUL (stopping at the line's start).
inline void CutFieldAt(char* line, size_t position) {
    if (!line) return;
    line[position] = '\0';
    while (position > 0 && IsBlank(line[position - 1])) line[--position] = '\0';
}

// While the character after index is a blank or tab, advances; answers the
// index of the last blank or tab of that run (position itself when the next
// character is neither).
size_t SkipBlankRun(const char* line, size_t position);

// The index of the first character at or after position that is neither
// blank nor tab.
size_t SkipBlanks(const char* line, size_t position);

// Cuts a text longer than kMaxLoggedURL characters to that length; a cut
// text that holds a '?' then ends in "..." (written at index 508). Null is
// ignored.
void TruncateURL(char* text);

// In place: every '%' followed by two hexadecimal digits (either case)
// becomes the byte of that value; any other '%' stays. Decoding goes on
// after the byte produced ("%2541" gives "%41"); an escaped NUL ends the
// text. "+" is not changed. Null is ignored.
void DecodeURLEscapes(char* text);

// A URL or referrer field as a record keeps it: TruncateURL, then
// DecodeURLEscapes.
inline void TruncateAndDecodeURL(char* text) {
    TruncateURL(text);
    DecodeURLEscapes(text);
}

// The same for a text whose NUL stands at text[bound] or before, which
// spares a parser that knows where a field ends most of the looking.
inline void TruncateAndDecodeURL(char* text, size_t bound) {
    if (bound > kMaxLoggedURL) {
        TruncateAndDecodeURL(text);
    } else if (std::memchr(text, '%', bound)) {
        DecodeURLEscapes(text);
    }
}

// The length of a line and its line end: finds the first CR, or when there
// is none the first LF; without either answers the text's length. With cut,
// a NUL is put there. Answers the index just past that character and the CR
// and LF characters that follow it; 0 for null.
size_t LineEndLength(char* text, bool cut);

// 0 to 11 for a text beginning (ASCII case ignored) with "Jan" ... "Dec";
// -1 otherwise (also for null).
int MonthFromName(const char* text);

// Years since 1900 of the decimal value v at the start of text: 0 to 69 are
// 2000 to 2069 (v + 100), 70 to 99 are 1970 to 1999 (v), 1900 and above
// v - 1900; -1 for 100 to 1899, for a negative value and for null.
int YearFromText(const char* text);

// Years a log time may carry, as years since 1900: 1993 to 2105 (the time
// values reach early 2106).
inline constexpr int kFirstLogYear = 93;
inline constexpr int kLastLogYear = 205;

// 1 when the broken-down time of a log line is plausible: tm_mday 1 to 31,
// tm_mon 0 to 11, tm_year kFirstLogYear to kLastLogYear, tm_hour 0 to 47
// (hours past 23 are carried into the next day by the time conversion),
// tm_min and tm_sec 0 to 59; else 0 (also for null). Other fields are not
// looked at.
int ValidateTimeFields(const struct tm* fields);

ZAN_NAMESPACE_END
