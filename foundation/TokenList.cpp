/*
 * Reads one value from the Defaults section of an INI file and splits it into words. The parsing
 * is done once, in the function that returns a vector; the one that returns a C array calls it and
 * copies the words, so both always agree on where a word begins and ends.
 */
#include "foundation/TokenList.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini/Ini.h"

ZAN_NAMESPACE_BEGIN

std::vector<std::string> ReadIniTokenWords(const char* iniPath, const char* key, const char* defaultValue) {
    std::vector<std::string> words;
    if (!iniPath || !key) return words;
    // The extra byte holds the terminating zero, so a value of exactly kTokenListValueLimit
    // characters is still read whole.
    std::vector<char> value(kTokenListValueLimit + 1, '\0');
    GetPrivateProfileString("Defaults", key, defaultValue ? defaultValue : "", value.data(),
                            static_cast<uint32_t>(value.size()), iniPath);
    static constexpr const char* kSeparators = " ;,";
    const std::string_view text(value.data());
    // A whole run of separators is skipped before each word, so "com, edu" gives two words and no
    // empty one between them.
    for (size_t pos = 0; (pos = text.find_first_not_of(kSeparators, pos)) != std::string_view::npos;) {
        size_t end = text.find_first_of(kSeparators, pos);
        if (end == std::string_view::npos) end = text.size();
        words.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

char** ReadIniTokenList(const char* iniPath, uint16_t* count, const char* key, const char* defaultValue) {
    // Cleared before any early return, so a caller never sees a count left from an earlier call.
    if (count) *count = 0;
    if (!iniPath || !key) return nullptr;
    std::vector<std::string> words = ReadIniTokenWords(iniPath, key, defaultValue);
    // A 16-bit count: at most 65535 words (more cannot come out of a value
    // of 2047 characters).
    uint16_t n = static_cast<uint16_t>(std::min<size_t>(words.size(), UINT16_MAX));
    if (count) *count = n;
    if (n == 0) return nullptr;
    auto** array = static_cast<char**>(std::calloc(n, sizeof(char*)));
    if (!array) return nullptr;
    uint16_t next = 0;
    for (uint16_t i = 0; i < n; ++i)
        if (char* word = strndup(words[i].data(), words[i].size())) array[next++] = word;
    return array;
}

ZAN_NAMESPACE_END
