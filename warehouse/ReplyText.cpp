/*
 * Escapes the characters that would break key=value pairs, reverses that, and appends whole pieces
 * to a caller's buffer.
 */
#include "warehouse/ReplyText.h"

#include <cstring>

#include "platform/text/Ascii.h"

namespace warehouse {

namespace {

using qv::text::HexValue;

}  // namespace

std::string EncodeReplyValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '%': out += "%25"; break;
            case '&': out += "%26"; break;
            case '=': out += "%3D"; break;
            default: out += c;
        }
    }
    return out;
}

std::string DecodeReplyValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // The bound keeps both digit reads inside the string, so a trailing "%4" is copied
        // unchanged; "%3D" gives 3 * 16 + 13 = 61, '='.
        if (value[i] == '%' && i + 2 < value.size() && HexValue(value[i + 1]) >= 0 && HexValue(value[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(value[i + 1]) * 16 + HexValue(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

ReplyBuffer::ReplyBuffer(char* buffer, int size) : buffer_(buffer), size_(buffer && size > 0 ? size : 0) {
    if (size_) buffer_[0] = '\0';
}

bool ReplyBuffer::Append(const std::string& piece) {
    // The + 1 is the terminator: with size 8 and length 3, a piece of 4 fits and one of 5 is
    // refused, leaving the text as it was.
    if (!size_ || length_ + piece.size() + 1 > size_) return false;
    std::memcpy(buffer_ + length_, piece.data(), piece.size());
    length_ += piece.size();
    buffer_[length_] = '\0';
    return true;
}

}  // namespace warehouse
