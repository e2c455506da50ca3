#include "warehouse/ReplyText.h"

#include <cstring>

namespace warehouse {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
        if (value[i] == '%' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 && HexDigit(value[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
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
    if (!size_ || length_ + piece.size() + 1 > size_) return false;
    std::memcpy(buffer_ + length_, piece.data(), piece.size());
    length_ += piece.size();
    buffer_[length_] = '\0';
    return true;
}

}  // namespace warehouse
