#include "foundation/TokenList.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ini/Ini.h"

ZAN_NAMESPACE_BEGIN

char** ReadIniTokenList(const char* iniPath, uint16_t* count, const char* key, const char* defaultValue) {
    if (count) *count = 0;
    if (!iniPath || !key) return nullptr;
    char value[2048];
    GetPrivateProfileString("Defaults", key, defaultValue ? defaultValue : "", value, sizeof value, iniPath);

    static constexpr const char* kSeparators = " ;,";
    const std::string text = value;
    uint16_t n = 0;
    for (size_t pos = 0; (pos = text.find_first_not_of(kSeparators, pos)) != std::string::npos; ++n)
        pos = text.find_first_of(kSeparators, pos);
    if (count) *count = n;
    if (n == 0) return nullptr;

    auto** words = static_cast<char**>(std::calloc(n, sizeof(char*)));
    if (!words) return nullptr;
    uint16_t next = 0;
    for (size_t pos = 0; (pos = text.find_first_not_of(kSeparators, pos)) != std::string::npos;) {
        size_t end = text.find_first_of(kSeparators, pos);
        if (end == std::string::npos) end = text.size();
        if (char* word = strndup(text.data() + pos, end - pos)) words[next++] = word;
        pos = end;
    }
    return words;
}

ZAN_NAMESPACE_END
