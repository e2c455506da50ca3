// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks) of the
// bytes of a text, as used for HTTP Basic authorisation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// Room Base64Encode needs for a text of that length, the NUL included:
// 4 x ceil(length / 3) + 1.
constexpr size_t Base64EncodedSize(size_t length) { return 4 * ((length + 2) / 3) + 1; }

// Encodes the NUL-terminated text into out, which must hold
// Base64EncodedSize(strlen(text)) bytes; out is NUL-terminated.
void Base64Encode(const char* text, char* out);

// The Base64 form of the bytes.
std::string Base64Encode(std::string_view bytes);

}  // namespace qv
