/*
 * Cuts and copies texts for the report values. TokenScanner and TrimBlanks write zeros into the
 * caller's own text, while the two tab functions leave their source alone and fill a separate
 * buffer.
 */
#include "report/ReportText.h"

#include <cstring>

#include "foundation/StringHelpers.h"
#include "platform/qvui/SuiteLibrary.h"

ZAN_NAMESPACE_BEGIN

char* TokenScanner::Next(const char* delimiters) {
    if (!position_) return nullptr;
    char* end = std::strpbrk(position_, delimiters);
    if (!end) {
        position_ = nullptr;
        return nullptr;
    }
    // Neighbouring delimiters give an empty token, not a skipped one: "a;;b;" yields "a", "" and
    // "b".
    char* token = position_;
    *end = '\0';
    position_ = end + 1;
    return token;
}

char* TrimBlanks(char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) text[--length] = '\0';
    return text;
}

void TextBeforeTab(const char* text, char* out, size_t size) {
    if (!text || !out || size == 0) return;
    size_t length = std::strcspn(text, "\t");
    // Leaves room for the zero: size 4 keeps 3 characters.
    if (length >= size) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

void TextAfterTab(const char* text, char* out, size_t size) {
    if (!text || !out || size == 0) return;
    const char* tab = std::strchr(text, '\t');
    QVUI_BufCopy(out, tab ? tab + 1 : "", size);
}

ZAN_NAMESPACE_END
