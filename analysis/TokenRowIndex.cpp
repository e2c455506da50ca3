/*
 * Reads the numbers inside a token's last bracket; a null token or a missing bracket or comma
 * gives 0.
 */
#include "analysis/TokenRowIndex.h"

#include <cstdlib>
#include <cstring>

ZAN_NAMESPACE_BEGIN

namespace {

// The number of at most 19 characters at text.
long ReadNumber(const char* text) {
    char digits[20];
    size_t length = ::strnlen(text, sizeof digits - 1);
    std::memcpy(digits, text, length);
    digits[length] = 0;
    // strtol stops at the first character that cannot continue the number, so "12,3]" gives 12.
    return std::strtol(digits, nullptr, 10);
}

}  // namespace

long ParseTokenRowIndex(const char* token) {
    const char* bracket = token ? std::strrchr(token, '[') : nullptr;
    return bracket ? ReadNumber(bracket + 1) : 0;
}

long ParseTokenSubIndex(const char* token) {
    const char* bracket = token ? std::strrchr(token, '[') : nullptr;
    const char* comma = bracket ? std::strchr(bracket, ',') : nullptr;
    return comma ? ReadNumber(comma + 1) : 0;
}

ZAN_NAMESPACE_END
