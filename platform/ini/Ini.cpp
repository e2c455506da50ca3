/*
 * Answers private-profile calls in two layers. The qv::ini functions work on a Document parsed for
 * the one call, and the Windows-shaped functions after them turn null arguments into a list, a
 * deletion or a default and pack results into the caller's buffer. Queries load the file and ask
 * the Document. Changes hand a callback to Update, which loads, edits and rewrites the file under
 * one folder lock.
 */
#include "platform/ini/Ini.h"

#include <algorithm>
#include <cstring>

#include "platform/ini/IniDocument.h"
#include "platform/text/Ascii.h"

namespace qv::ini {

std::optional<std::string> Read(const std::string& file, const std::string& section, const std::string& key) {
    Document doc;
    if (!LoadFile(file, &doc)) return std::nullopt;
    auto value = doc.Get(section, key);
    if (!value) return std::nullopt;
    // The value is a view into doc's storage, so it must be copied out before doc is destroyed.
    return std::string(*value);
}

std::vector<std::string> Sections(const std::string& file) {
    Document doc;
    // The result can be ignored: a failed load leaves doc empty, so the list comes back empty.
    // Keys and SectionLines rely on the same.
    LoadFile(file, &doc);
    return doc.SectionNames();
}

std::vector<std::string> Keys(const std::string& file, const std::string& section) {
    Document doc;
    LoadFile(file, &doc);
    return doc.KeyNames(section);
}

std::vector<std::string> SectionLines(const std::string& file, const std::string& section) {
    Document doc;
    LoadFile(file, &doc);
    return doc.SectionLines(section);
}

bool Write(const std::string& file, const std::string& section, const std::string& key, const char* value) {
    // The callback returns whether it changed anything. On false, Update skips the rewrite and
    // still returns true, so erasing a missing key or setting an identical line counts as success.
    return Update(file, [&](Document& doc) {
        if (!value) return doc.Erase(section, key);
        return doc.Set(section, key, value);
    });
}

bool DeleteSection(const std::string& file, const std::string& section) {
    return Update(file, [&](Document& doc) { return doc.EraseSection(section); });
}

bool WriteSection(const std::string& file, const std::string& section, const std::vector<std::string>& body) {
    return Update(file, [&](Document& doc) {
        // Reports a change even when the body is the same, so the file is rewritten each time.
        doc.ReplaceSection(section, body);
        return true;
    });
}

long ParseInt(const std::string& text) {
    const char* p = text.c_str();
    while (text::IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    unsigned long value = 0;
    // Reading p[1] is within the string because p[0] is not the terminator. "-0x1F" gives 1, then
    // 1 * 16 + 15 = 31, and returns -31; "12abc" stops at 'a' and returns 12.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        for (;; ++p) {
            int digit;
            if (*p >= '0' && *p <= '9') digit = *p - '0';
            else if (*p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
            else break;
            value = value * 16 + static_cast<unsigned>(digit);
        }
    } else {
        for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    return negative ? -static_cast<long>(value) : static_cast<long>(value);
}

}  // namespace qv::ini

namespace {

// Copies a list of names as NUL-terminated strings with a final NUL, cut to
// the buffer as the Windows call cuts it. Returns the characters written, not
// counting the final NUL.
uint32_t CopyList(const std::vector<std::string>& names, char* out, uint32_t size) {
    if (!out || size == 0) return 0;
    // Handled apart because size - 2 below would wrap around.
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
        // A cut name ends the list. With size 6, "ab" and "cd" become "ab", NUL, "c", NUL, NUL,
        // and the result is 4.
        if (n < name.size()) {
            out[used + 1] = '\0';
            return size - 2;
        }
        ++used;
    }
    out[used] = '\0';
    // An empty list has written one NUL so far; this adds the second that ends a list.
    if (used == 0) out[1 < size ? 1 : 0] = '\0';
    return used;
}

uint32_t CopyText(std::string_view text, char* out, uint32_t size) {
    if (!out || size == 0) return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    // An empty view may hold a null pointer, which memcpy must not be given.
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
    // A key present with an empty value yields the empty text, not the default;
    // GetPrivateProfileInt differs here.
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
    // Tested before value is looked at, so a null key deletes the section whatever value holds.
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
    // Each step passes one string and its NUL; an empty string ends the list, so lines must end
    // with two NULs.
    for (const char* p = lines; *p; p += std::strlen(p) + 1) body.emplace_back(p);
    return qv::ini::WriteSection(file, section, body) ? 1 : 0;
}
