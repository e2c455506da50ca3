// The reply texts of the enumerations: key=value pairs, each followed by
// "&", written into the caller's buffer.
//
// Values are percent-encoded where they would break the pairs: '%' is
// written "%25", '&' "%26" and '=' "%3D"; every other byte stands as it is.
// A host decodes a value by turning each '%' and the two hexadecimal digits
// after it back into that byte.
#pragma once

#include <cstddef>
#include <string>

namespace warehouse {

std::string EncodeReplyValue(const std::string& value);
// The reverse of EncodeReplyValue; a '%' not followed by two hexadecimal
// digits stands as it is.
std::string DecodeReplyValue(const std::string& value);

// A reply growing in a caller's buffer of `size` bytes (size 0 or a null
// buffer: nothing is ever written). The buffer always holds the text so far,
// terminated.
class ReplyBuffer {
public:
    ReplyBuffer(char* buffer, int size);
    // Appends a whole piece when it fits with its terminator, else nothing:
    // false.
    bool Append(const std::string& piece);
    // Appends "<key>=<encoded value>&" as Append does.
    bool AppendPair(const std::string& key, const std::string& value) {
        return Append(key + "=" + EncodeReplyValue(value) + "&");
    }
    size_t length() const { return length_; }

private:
    char* buffer_;
    size_t size_;
    size_t length_ = 0;
};

}  // namespace warehouse
