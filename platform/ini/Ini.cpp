#include "platform/ini/Ini.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/ini/IniDocument.h"
#include "platform/text/Ascii.h"

namespace qv::ini {

// Reads go through the kept documents: a file read key by key is parsed once.
std::optional<std::string> Read(const std::string& file, const std::string& section, const std::string& key) {
    std::optional<std::string> result;
    ReadKept(file, [&](const Document& doc) {
        if (auto value = doc.Get(section, key)) result.emplace(*value);
    });
    return result;
}

std::vector<std::string> Sections(const std::string& file) {
    std::vector<std::string> names;
    ReadKept(file, [&](const Document& doc) { names = doc.SectionNames(); });
    return names;
}

std::vector<std::string> Keys(const std::string& file, const std::string& section) {
    std::vector<std::string> names;
    ReadKept(file, [&](const Document& doc) { names = doc.KeyNames(section); });
    return names;
}

std::vector<std::string> SectionLines(const std::string& file, const std::string& section) {
    std::vector<std::string> lines;
    ReadKept(file, [&](const Document& doc) { lines = doc.SectionLines(section); });
    return lines;
}

bool Write(const std::string& file, const std::string& section, const std::string& key, const char* value) {
    return Update(file, [&](Document& doc) {
        if (!value) return doc.Erase(section, key);
        return doc.Set(section, key, value);
    });
}

bool WriteMany(const std::string& file, const std::vector<Change>& changes) {
    return Update(file, [&](Document& doc) {
        bool changed = false;
        for (const Change& change : changes)
            changed |= change.value ? doc.Set(change.section, change.key, *change.value)
                                    : doc.Erase(change.section, change.key);
        return changed;
    });
}

bool DeleteSection(const std::string& file, const std::string& section) {
    return Update(file, [&](Document& doc) { return doc.EraseSection(section); });
}

bool WriteSection(const std::string& file, const std::string& section, const std::vector<std::string>& body) {
    return Update(file, [&](Document& doc) {
        doc.ReplaceSection(section, body);
        return true;
    });
}

long ParseInt(const std::string& text) {
    const char* p = text.c_str();
    while (text::IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // A value beyond long stops at its limit, as strtol's does.
    constexpr unsigned long kLimit = static_cast<unsigned long>(LONG_MAX) + 1;
    unsigned long value = 0;
    auto add = [&](unsigned base, int digit) {
        value = value > kLimit / base ? kLimit + 1 : value * base + static_cast<unsigned>(digit);
        if (value > kLimit) value = kLimit + 1;
    };
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        for (;; ++p) {
            int digit;
            if (*p >= '0' && *p <= '9') digit = *p - '0';
            else if (*p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
            else break;
            add(16, digit);
        }
    } else {
        for (; *p >= '0' && *p <= '9'; ++p) add(10, *p - '0');
    }
    if (negative) return value >= kLimit ? LONG_MIN : -static_cast<long>(value);
    return value >= kLimit ? LONG_MAX : static_cast<long>(value);
}

}  // namespace qv::ini

namespace {

// Copies a list of names as NUL-terminated strings with a final NUL, cut to
// the buffer as the Windows call cuts it. Returns the characters written, not
// counting the final NUL.
uint32_t CopyList(const std::vector<std::string>& names, char* out, uint32_t size) {
    if (!out || size == 0) return 0;
    if (size == 1) {
        out[0] = '\0';
        return 0;
    }
    uint32_t used = 0;
    for (const auto& name : names) {
        size_t room = size - 2 - used;  // keep two NULs at the end
        size_t n = std::min(name.size(), room);
        std::memcpy(out + used, name.data(), n);
        used += static_cast<uint32_t>(n);
        out[used] = '\0';
        if (n < name.size()) {
            out[used + 1] = '\0';
            return size - 2;
        }
        ++used;
    }
    out[used] = '\0';
    if (used == 0) out[1 < size ? 1 : 0] = '\0';
    return used;
}

uint32_t CopyText(std::string_view text, char* out, uint32_t size) {
    if (!out || size == 0) return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    if (n > 0) std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<uint32_t>(n);
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const char* file) {
    if (!file) return CopyText("", out, size);
    if (!section) return CopyList(qv::ini::Sections(file), out, size);
    if (!key) return CopyList(qv::ini::Keys(file, section), out, size);
    if (auto value = qv::ini::Read(file, section, key)) return CopyText(*value, out, size);
    return CopyText(qv::text::TrimRight(defaultValue ? defaultValue : ""), out, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
    if (!file || !section || !key) return defaultValue;
    auto value = qv::ini::Read(file, section, key);
    if (!value || value->empty()) return defaultValue;
    return static_cast<int>(qv::ini::ParseInt(*value));
}

int WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (!file || !section) return 0;
    if (!key) return qv::ini::DeleteSection(file, section) ? 1 : 0;
    return qv::ini::Write(file, section, key, value) ? 1 : 0;
}

uint32_t GetPrivateProfileSection(const char* section, char* out, uint32_t size, const char* file) {
    if (!file || !section) return CopyList({}, out, size);
    return CopyList(qv::ini::SectionLines(file, section), out, size);
}

int WritePrivateProfileSection(const char* section, const char* lines, const char* file) {
    if (!file || !section) return 0;
    if (!lines) return qv::ini::DeleteSection(file, section) ? 1 : 0;
    std::vector<std::string> body;
    for (const char* p = lines; *p; p += std::strlen(p) + 1) body.emplace_back(p);
    return qv::ini::WriteSection(file, section, body) ? 1 : 0;
}
