// Texts as a data set stores them.
//
// Every database takes UTF-8, but a hit's texts are the log's bytes after
// the engine decoded them: a URL written in a single-byte code page
// ("%E8%F1") decodes into bytes that are not UTF-8, which PostgreSQL
// refuses and SQLite keeps. So that every database takes such a text and
// holds the same, a byte that does not belong to a well-formed UTF-8
// sequence is stored percent-encoded ("%E8"), as the URL had it; every other
// byte, '%' included, stands as it is, and a text that is UTF-8 already is
// stored unchanged.
#pragma once

#include <cstddef>
#include <string_view>

namespace warehouse {

// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsUtf8(std::string_view text);

// Rewrites the terminated text in field (width bytes) in place: each byte
// outside a well-formed UTF-8 sequence becomes "%XX" (upper-case hex
// digits). A text that then no longer fits is cut to width - 1 bytes before
// an escape or a sequence, never inside one. Answers the text's length; the
// field stays terminated. Allocates nothing.
size_t EncodeNonUtf8(char* field, size_t width);

}  // namespace warehouse
