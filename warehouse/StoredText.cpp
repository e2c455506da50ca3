#include "warehouse/StoredText.h"

#include <cstring>

namespace warehouse {

namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0 when the
// byte there does not start one.
size_t SequenceLength(const unsigned char* text, size_t length, size_t at) {
    const unsigned char lead = text[at];
    if (lead < 0x80) return 1;
    size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (at + need > length) return 0;
    if (text[at + 1] < low || text[at + 1] > high) return 0;
    for (size_t i = 2; i < need; ++i)
        if (text[at + i] < 0x80 || text[at + i] > 0xBF) return 0;
    return need;
}

}  // namespace

bool IsUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        const size_t n = SequenceLength(bytes, text.size(), at);
        if (!n) return false;
        at += n;
    }
    return true;
}

size_t EncodeNonUtf8(char* field, size_t width) {
    const size_t length = strnlen(field, width - 1);
    field[length] = '\0';
    if (IsUtf8(std::string_view(field, length))) return length;
    // Encoded from a copy of the text back into the field: a record's
    // fields are at most a few hundred bytes, so the copy lives on the stack.
    constexpr size_t kMaxWidth = 1024;
    unsigned char source[kMaxWidth];
    const size_t kept = length < kMaxWidth ? length : kMaxWidth - 1;
    std::memcpy(source, field, kept);
    static const char kHex[] = "0123456789ABCDEF";
    size_t out = 0;
    for (size_t at = 0; at < kept;) {
        const size_t n = SequenceLength(source, kept, at);
        const size_t written = n ? n : 3;
        if (out + written > width - 1) break;
        if (n) {
            std::memcpy(field + out, source + at, n);
            at += n;
        } else {
            field[out] = '%';
            field[out + 1] = kHex[source[at] >> 4];
            field[out + 2] = kHex[source[at] & 15];
            ++at;
        }
        out += written;
    }
    field[out] = '\0';
    return out;
}

}  // namespace warehouse
