// Key readers over a whole profile file held in memory ("[Profile]" and the
// other sections, lines ending with CR LF), used while a profile is read in
// one piece.
#pragma once

#include <cstddef>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The value of key after section in text, into out (room for size bytes):
//  - the search starts at the first occurrence of section (exact case;
//    callers pass the bare section name) and runs to the end of the text, not
//    only to the end of that section;
//  - the key must begin a line (follow a CR or LF) and be followed by "=";
//  - the value runs to the end of its line (CR, LF or the end of the text).
// A value that does not fit is cut to size - 1 characters; out is always
// terminated (size 0 writes nothing). A missing section or key gives the
// default (cut the same way; null reads as empty). Always answers 1.
int ProfileText_GetString(const char* section, const char* key, const char* defaultValue, char* out, size_t size,
                          const char* text);

// The integer value of key after section, found as above except that the key
// need not begin a line (so "Version" also matches "OldVersion=3"); the first
// 32 characters of the value are read as a decimal integer. A missing section
// or key gives the default.
int ProfileText_GetInt(const char* section, const char* key, int defaultValue, const char* text);

// The first occurrence of pattern in text ignoring ASCII case, or null; an
// empty pattern or a null or empty text finds nothing.
const char* FindTextNoCase(const char* text, const char* pattern);

ZAN_NAMESPACE_END
