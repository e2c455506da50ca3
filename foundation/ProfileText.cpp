/*
 * Looks up "key=value" entries in INI-style text held in memory, and finds text without regard to
 * case. Both getters go through FindValue, which returns a position and length inside the caller's
 * text, and CopyCut then makes a terminated copy. Section and key names are matched
 * case-sensitively.
 */
#include "foundation/ProfileText.h"

#include <cstdlib>
#include <cstring>

#include "foundation/StringHelpers.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Copies at most size - 1 bytes and terminates the result; a null or zero-sized buffer is left
// alone.
void CopyCut(char* out, size_t size, const char* from, size_t length) {
    if (!out || size == 0) return;
    if (length > size - 1) length = size - 1;
    if (length) std::memcpy(out, from, length);
    out[length] = '\0';
}

// The value of the first key after the first occurrence of section: the
// position after its "=" and its length up to the line end. lineStart asks
// for a key that begins a line.
bool FindValue(const char* section, const char* key, const char* text, bool lineStart, const char** value,
               size_t* length) {
    if (!section || !key || !*key || !text) return false;
    const char* from = std::strstr(text, section);
    if (!from) return false;
    size_t keyLength = std::strlen(key);
    for (const char* p = std::strstr(from, key); p; p = std::strstr(p + 1, key)) {
        // Passes over longer names that start with the key: looking for "Port", "PortRange=" fails
        // here because an R follows.
        if (p[keyLength] != '=') continue;
        // Rejects a key that is only the tail of another name, such as "Name" in "UserName=". The
        // test for the start of the text comes first because p[-1] would lie before it.
        if (lineStart && (p == text || (p[-1] != '\r' && p[-1] != '\n'))) continue;
        *value = p + keyLength + 1;
        *length = std::strcspn(*value, "\r\n");
        return true;
    }
    return false;
}

}  // namespace

// Answers 1 whether the key was found or not, so a caller cannot tell the default from a stored
// value. A key with nothing after its "=" gives an empty text, not the default.
int ProfileText_GetString(const char* section, const char* key, const char* defaultValue, char* out, size_t size,
                          const char* text) {
    const char* value;
    size_t length;
    if (FindValue(section, key, text, true, &value, &length)) {
        CopyCut(out, size, value, length);
    } else {
        if (!defaultValue) defaultValue = "";
        CopyCut(out, size, defaultValue, std::strlen(defaultValue));
    }
    return 1;
}

// Accepts the key anywhere in a line, unlike ProfileText_GetString. The default stands in only for
// a missing key: "12abc" gives 12, and a value without leading digits gives 0.
int ProfileText_GetInt(const char* section, const char* key, int defaultValue, const char* text) {
    const char* value;
    size_t length;
    if (!FindValue(section, key, text, false, &value, &length)) return defaultValue;
    // strtol needs a terminated string, so up to 32 characters of the value are copied out of the
    // text.
    char digits[33];
    CopyCut(digits, sizeof digits, value, length);
    return static_cast<int>(std::strtol(digits, nullptr, 10));
}

// Returns the first match as a pointer into text. An empty pattern finds nothing here, whereas
// strstr would return the text itself.
const char* FindTextNoCase(const char* text, const char* pattern) {
    if (!text || !*text || !pattern || !*pattern) return nullptr;
    size_t length = std::strlen(pattern);
    for (const char* p = text; *p; ++p)
        if (AsciiCompareNoCase(p, pattern, length) == 0) return p;
    return nullptr;
}

ZAN_NAMESPACE_END
