// Small text operations shared by the engine: URL paths, the label of a
// missing page and its referrer, blanks, extensions, and ASCII comparisons
// without regard to case (never the user's locale). SplitURLPath and
// TrimWhiteSpace are also exported (include/zanthor/StringHelpers.h).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/Flavor.h"
#include "platform/text/Ascii.h"
#include "zanthor/StringHelpers.h"

ZAN_NAMESPACE_BEGIN

// strcasecmp and strncasecmp with ASCII folding to lower case.
int AsciiCompareNoCase(const char* a, const char* b);
int AsciiCompareNoCase(const char* a, const char* b, size_t n);

// The text with '&', '<', '>', '"' and '\'' as entities, for a page.
std::string HtmlEscaped(std::string_view text);

// The label of a URL and its referrer, as the table of missing pages shows
// it: the URL ("(no URL)" when null or empty), a tab, and the referrer
// ("(no referrer)" when null or empty). The whole label is cut to size - 1
// characters (the referrer first) and terminated. Nothing happens when out is
// null or size 0.
void FormatURLReferrerLabel(const char* url, const char* referrer, char* out, size_t size);

// 1 when the path names an existing file or folder (both separators read, a
// name differing only in case found), else 0.
int FileExists(const char* path);

// Cuts the path at the "." that begins the extension of its last component,
// in place, and answers the position of that dot (now a zero byte); null when
// the last component has no "." (a dot in a folder name is never taken).
char* StripExtension(char* path);

// Copies text into out, a buffer of room bytes (room > 0), cut to fit and
// always terminated.
inline void CopyCut(char* out, size_t room, std::string_view text) {
    size_t n = text.size() < room ? text.size() : room - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}
inline void CopyCut(char* out, size_t room, const char* text) {
    size_t n = ::strnlen(text, room - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

ZAN_NAMESPACE_END
