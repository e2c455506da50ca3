#include "common/Base64.h"

#include <cstring>

namespace qv {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the encoding of bytes[0..length) to out; answers the characters written.
size_t Encode(const unsigned char* bytes, size_t length, char* out) {
    char* p = out;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        unsigned value = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        *p++ = kAlphabet[(value >> 18) & 63];
        *p++ = kAlphabet[(value >> 12) & 63];
        *p++ = kAlphabet[(value >> 6) & 63];
        *p++ = kAlphabet[value & 63];
    }
    if (size_t rest = length - i) {
        unsigned value = bytes[i] << 16;
        if (rest == 2) value |= bytes[i + 1] << 8;
        *p++ = kAlphabet[(value >> 18) & 63];
        *p++ = kAlphabet[(value >> 12) & 63];
        *p++ = rest == 2 ? kAlphabet[(value >> 6) & 63] : '=';
        *p++ = '=';
    }
    return static_cast<size_t>(p - out);
}

}  // namespace

void Base64Encode(const char* text, char* out) {
    if (!out) return;
    size_t length = text ? std::strlen(text) : 0;
    out[Encode(reinterpret_cast<const unsigned char*>(text ? text : ""), length, out)] = '\0';
}

std::string Base64Encode(std::string_view bytes) {
    std::string out(Base64EncodedSize(bytes.size()), '\0');
    out.resize(Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data()));
    return out;
}

}  // namespace qv
