/*
 * Turns pieces of a log line into usable values inside the caller's own buffer: a cut writes a
 * NUL, and decoding overwrites the text it reads. The functions keep no state between calls. Month
 * and year numbers come out in struct tm's terms, which the final range check expects.
 */
#include "logsource/zanrecFields.h"

#include <cstring>

#include "foundation/TimeFunctions.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

using qv::text::AsciiLower;

using qv::text::HexValue;

}  // namespace

int MapDashToEmpty(const char* text, char** out) {
    // A null text compares as "", so the answer is nonzero and *out stays as it was.
    int compared = std::strcmp(text ? text : "", "-");
    if (compared == 0 && out) *out = EmptyText();
    return compared;
}

// Looks one character ahead, so position must lie before the terminator; at the NUL itself the
// first read would already be past the text.
size_t SkipBlankRun(const char* line, size_t position) {
    if (!line) return position;
    while (IsBlank(line[position + 1])) ++position;
    return position;
}

size_t SkipBlanks(const char* line, size_t position) {
    if (!line) return position;
    while (IsBlank(line[position])) ++position;
    return position;
}

void TruncateURL(char* text) {
    if (!text) return;
    // Only the first kMaxLoggedURL + 1 bytes matter: is the text longer?
    if (::strnlen(text, kMaxLoggedURL + 1) <= kMaxLoggedURL) return;
    text[kMaxLoggedURL] = '\0';
    // The NUL just written limits the search to the kept characters. Three dots and their NUL fill
    // indexes 508 to 511, leaving 511 characters.
    if (std::strchr(text, '?')) std::memcpy(text + kMaxLoggedURL - 4, "...", 4);
}

void DecodeURLEscapes(char* text) {
    if (!text) return;
    // Most fields hold no '%': they stay as they are.
    text = std::strchr(text, '%');
    if (!text) return;
    char* out = text;
    for (const char* in = text; *in;) {
        int high, low;
        // in[2] is read only after in[1] proved a hex digit, so a '%' at the text's end reads
        // nothing past the NUL. "%4a" gives 4 * 16 + 10 = 74, 'J'.
        if (*in == '%' && (high = HexValue(in[1])) >= 0 && (low = HexValue(in[2])) >= 0) {
            char byte = static_cast<char>(high * 16 + low);
            *out++ = byte;
            if (byte == '\0') return;  // an escaped NUL ends the text
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

size_t LineEndLength(char* text, bool cut) {
    if (!text) return 0;
    // A CR anywhere wins over an earlier LF, which then stays inside the line.
    char* end = std::strchr(text, '\r');
    if (!end) end = std::strchr(text, '\n');
    if (!end) return std::strlen(text);
    size_t index = static_cast<size_t>(end - text) + 1;
    while (text[index] == '\r' || text[index] == '\n') ++index;
    if (cut) *end = '\0';
    return index;
}

int MonthFromName(const char* text) {
    static const char kMonths[12][4] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    // Tested left to right, so a text shorter than three characters is not read past its NUL.
    if (!text || !text[0] || !text[1] || !text[2]) return -1;
    for (int month = 0; month < 12; ++month)
        if (AsciiLower(text[0]) == kMonths[month][0] && AsciiLower(text[1]) == kMonths[month][1] &&
            AsciiLower(text[2]) == kMonths[month][2])
            return month;
    return -1;
}

int YearFromText(const char* text) {
    if (!text) return -1;
    long value = FieldToLong(text);
    if (value < 0) return -1;
    if (value < 70) return static_cast<int>(value + 100);
    if (value < 100) return static_cast<int>(value);
    if (value < 1900) return -1;
    // Far beyond any time value; kept from overflowing int.
    if (value > 1900L + 100000L) return -1;
    return static_cast<int>(value - 1900);
}

int ValidateTimeFields(const struct tm* fields) {
    if (!fields) return 0;
    const struct tm& t = *fields;
    // Each field is judged alone: day 31 passes in every month.
    return t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_mon >= 0 && t.tm_mon <= 11 && t.tm_year >= kFirstLogYear &&
           t.tm_year <= kLastLogYear && t.tm_hour >= 0 && t.tm_hour <= 47 && t.tm_min >= 0 && t.tm_min <= 59 &&
           t.tm_sec >= 0 && t.tm_sec <= 59;
}

ZAN_NAMESPACE_END
