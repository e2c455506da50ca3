// ASCII character rules every layer shares: blanks, case folding, comparisons
// without regard to case and trimming. Texts are bytes; only the ASCII
// letters A-Z and a-z change case and no call depends on the user's locale. Everything here is inline and
// allocates nothing except the two whole-text case conversions, so parsers
// use it on their per-line path.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::text {

// A blank inside a line: space or tab.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// A blank or a line's end: space, tab, CR or LF.
constexpr bool IsBlankOrLineEnd(char c) { return IsBlank(c) || c == '\r' || c == '\n'; }

// A decimal digit, 0 to 9.
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other byte.
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The ASCII lower- or upper-case form of c; every other byte unchanged.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
// The same for a byte held unsigned (a table index, an ordered comparison).
constexpr unsigned char AsciiLower(unsigned char c) { return static_cast<unsigned char>(AsciiLower(static_cast<char>(c))); }
constexpr unsigned char AsciiUpper(unsigned char c) { return static_cast<unsigned char>(AsciiUpper(static_cast<char>(c))); }

// The text with every ASCII letter in lower or upper case.
inline std::string AsciiLower(std::string text) {
    for (char& c : text) c = AsciiLower(c);
    return text;
}
inline std::string AsciiUpper(std::string text) {
    for (char& c : text) c = AsciiUpper(c);
    return text;
}

// Whether two texts are the same when ASCII case is ignored.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// Whether text begins with prefix, byte for byte.
constexpr bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Whether text begins or ends with part when ASCII case is ignored.
constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}
// The same for a zero-terminated text, read no further than the prefix's
// length (the text is never measured), for use inside a line. Two bytes
// that differ match only as the two cases of one letter (they differ in the
// case bit alone); the text's end matches no byte of the prefix.
constexpr bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        const auto a = static_cast<unsigned char>(*text), b = static_cast<unsigned char>(*prefix);
        if (a == b) continue;
        if ((a ^ b) != 0x20) return false;
        const auto lower = static_cast<unsigned char>(a | 0x20);
        if (lower < 'a' || lower > 'z') return false;
    }
    return true;
}
constexpr bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Whether text begins with, or is, the parts written one after another when
// ASCII case is ignored: a name put together from pieces is compared
// without making it.
constexpr bool StartsWithJoinedNoCase(std::string_view text, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) {
        if (!StartsWithNoCase(text, part)) return false;
        text.remove_prefix(part.size());
    }
    return true;
}
constexpr bool EqualsJoinedNoCase(std::string_view text, std::initializer_list<std::string_view> parts) {
    size_t length = 0;
    for (std::string_view part : parts) length += part.size();
    return text.size() == length && StartsWithJoinedNoCase(text, parts);
}

// Whether part stands anywhere in text when ASCII case is ignored (an empty
// part stands in every text).
constexpr bool ContainsNoCase(std::string_view text, std::string_view part) {
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (EqualsNoCase(text.substr(i, part.size()), part)) return true;
    return part.empty();
}

// The order of two texts when ASCII case is ignored: the first differing
// byte decides, both folded to lower case and taken unsigned, else the
// shorter text comes first. Negative, 0 or positive, as strcmp.
constexpr int CompareNoCase(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = AsciiLower(static_cast<unsigned char>(a[i]));
        unsigned char cb = AsciiLower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Eight bytes held in a word with every A to Z turned into a to z, all at
// once; every other byte, 0x80 and up included, stays as it is.
constexpr uint64_t AsciiLower8(uint64_t x) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    uint64_t low = x & kLow7;
    uint64_t atLeastA = low + 0x3f3f3f3f3f3f3f3full;  // high bit: byte >= 'A'
    uint64_t pastZ = low + 0x2525252525252525ull;     // high bit: byte > 'Z'
    uint64_t upper = atLeastA & ~pastZ & ~x & kHigh;
    return x | (upper >> 2);
}

// The characters Trim and its siblings take away unless told otherwise.
inline constexpr std::string_view kBlanks = " \t";

// The text without the characters of `strip` at its start (TrimLeft), at its
// end (TrimRight) or at both (Trim): a view into the same characters (an
// empty one when nothing else is left).
constexpr std::string_view TrimLeft(std::string_view text, std::string_view strip = kBlanks) {
    size_t first = text.find_first_not_of(strip);
    return text.substr(first == std::string_view::npos ? text.size() : first);
}
constexpr std::string_view TrimRight(std::string_view text, std::string_view strip = kBlanks) {
    size_t last = text.find_last_not_of(strip);
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}
constexpr std::string_view Trim(std::string_view text, std::string_view strip = kBlanks) {
    return TrimRight(TrimLeft(text, strip), strip);
}

}  // namespace qv::text
