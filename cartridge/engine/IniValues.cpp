/*
 * Turns numbers and texts into INI value text and back. The file and document writers share
 * UIntText and UInt64Text, and both 64-bit readers share ParseUInt64, so the two forms agree on
 * what a value looks like. Text that is not a valid 64-bit value gives the caller's default, not
 * an error.
 */
#include "cartridge/engine/IniValues.h"

#include <cstdio>

#include "platform/ini/Ini.h"

namespace qvm {
namespace {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// An unsigned decimal number of at most max; nullopt for anything else.
std::optional<uint64_t> ParseUnsigned(std::string_view text, uint64_t max) {
    text = TrimBlanks(text);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so the sum can neither wrap nor pass max. With max 4294967295
        // and value 429496729, digit 5 allows 429496729 and passes, while digit 6 allows only
        // 429496728 and is refused. The subtraction needs max to be at least 9, which holds for
        // both limits used here.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A value cut to its field as it reads back once written: the reader trims
// blanks and one enclosing pair of double quotes, so blanks the cut leaves at
// the end (and a last quote that would pair with the first) go too; without
// that a profile read, written and read again had another text.
std::string CutAsStored(std::string_view text, size_t maxLength) {
    // A text that fits is returned untouched, quotes and blanks included; only a cut needs the
    // repair below.
    if (text.size() <= maxLength) return std::string(text);
    text = text.substr(0, maxLength);
    // Dropping a quote can bare a blank and the reverse, so both steps repeat. At width 4, the
    // text "a " "b is cut to "a " and loses its last quote, then the blank, ending as "a with the
    // first quote kept. A single quote has no partner and stays.
    for (;;) {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        if (text.size() < 2 || text.front() != '"' || text.back() != '"') break;
        text.remove_suffix(1);
    }
    return std::string(text);
}

}  // namespace

std::string UIntText(uint32_t value) { return std::to_string(value); }

std::string UInt64Text(uint64_t value) {
    // The cast keeps the low 32 bits, so 2^32 + 2 becomes "1;2".
    return std::to_string(static_cast<uint32_t>(value >> 32)) + ";" + std::to_string(static_cast<uint32_t>(value));
}

std::optional<uint64_t> ParseUInt64(std::string_view text) {
    size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos) return ParseUnsigned(text, UINT64_MAX);
    auto high = ParseUnsigned(text.substr(0, semicolon), UINT32_MAX);
    // Everything after the first semicolon belongs to the low half, so a second semicolon fails
    // there as a non-digit.
    auto low = ParseUnsigned(text.substr(semicolon + 1), UINT32_MAX);
    if (!high || !low) return std::nullopt;
    // Each half is at most 32 bits wide, so the shift loses nothing and the halves do not overlap.
    return (*high << 32) | *low;
}

// Compares instead of subtracting: an unsigned difference wraps below zero and need not fit an
// int.
int CompareUInt64(uint64_t a, uint64_t b) { return a > b ? 1 : a < b ? -1 : 0; }

int WriteProfileUInt(const char* section, const char* key, uint32_t value, const char* file) {
    return WritePrivateProfileString(section, key, UIntText(value).c_str(), file);
}

int WriteProfileUInt64(const char* section, const char* key, uint64_t value, const char* file) {
    return WritePrivateProfileString(section, key, UInt64Text(value).c_str(), file);
}

int ReadProfileUInt64(const char* section, const char* key, const uint64_t* defaultValue, uint64_t* result,
                      const char* file) {
    uint64_t fallback = defaultValue ? *defaultValue : 0;
    if (!result) return 1;
    *result = fallback;
    // The default is already in *result, so this return still leaves the caller a defined value.
    if (!section || !key || !file) return 1;
    if (auto text = qv::ini::Read(file, section, key))
        if (auto value = ParseUInt64(*text)) *result = *value;
    return 1;
}

void SetUInt(Document& doc, std::string_view section, std::string_view key, uint32_t value) {
    doc.Set(section, key, UIntText(value));
}

void SetUInt64(Document& doc, std::string_view section, std::string_view key, uint64_t value) {
    doc.Set(section, key, UInt64Text(value));
}

void SetText(Document& doc, std::string_view section, std::string_view key, std::string_view value) {
    doc.Set(section, key, value);
}

int GetInt(const Document& doc, std::string_view section, std::string_view key, int defaultValue) {
    auto value = doc.Get(section, key);
    // Only a missing or empty value takes the default; any other text goes to ParseInt, whatever
    // it holds.
    if (!value || value->empty()) return defaultValue;
    return static_cast<int>(qv::ini::ParseInt(std::string(*value)));
}

std::string GetText(const Document& doc, std::string_view section, std::string_view key,
                    std::string_view defaultValue, size_t maxLength) {
    auto value = doc.Get(section, key);
    if (value) return CutAsStored(*value, maxLength);
    // Only blanks at the end of the default are dropped, and before the cut: "dflt  " gives
    // "dflt".
    while (!defaultValue.empty() && (defaultValue.back() == ' ' || defaultValue.back() == '\t'))
        defaultValue.remove_suffix(1);
    return Cut(defaultValue, maxLength);
}

uint64_t GetUInt64(const Document& doc, std::string_view section, std::string_view key, uint64_t defaultValue) {
    auto text = doc.Get(section, key);
    if (!text) return defaultValue;
    // An empty value does not parse either, so it gives the default just as a missing key does.
    auto value = ParseUInt64(*text);
    return value ? *value : defaultValue;
}

std::string Cut(std::string_view text, size_t maxLength) {
    return std::string(text.substr(0, std::min(text.size(), maxLength)));
}

}  // namespace qvm
