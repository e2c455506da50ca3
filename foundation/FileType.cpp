/*
 * Converts lists of file types between INI text and arrays of FileType records, and matches a
 * file's extension against such records. Reading splits the value into tokens and hands each to
 * FileTypeHeaderStringToStruct; writing joins the forms that FileTypeHeaderStructToString makes.
 * Records, arrays and text forms come from calloc or realloc, so they are released with free or
 * the Free functions here, not with delete. The exports at the end wrap this work in qv::Guarded,
 * and the INI pair uses the current engine's module INI.
 */
#include "foundation/FileType.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/Engine.h"
#include "foundation/UtilityHooks.h"
#include "platform/text/Ascii.h"
#include "platform/ini/Ini.h"
#include "qv/ExportGuard.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kSection = "Defaults";
// One less than the array, which leaves room for the terminator that CopyName writes.
constexpr size_t kNameLimit = sizeof(FileType{}.Name) - 1;

void CopyName(FileType* fileType, const char* text) {
    // strncpy writes no terminator when the text fills the limit, so the next line sets it. Longer
    // names are cut.
    std::strncpy(fileType->Name, text, kNameLimit);
    fileType->Name[kNameLimit] = '\0';
}

// The runs of characters between separators.
std::vector<std::string> Tokens(const std::string& text, const char* separators) {
    // Separators in a row produce no empty tokens: "htm; ;asp" gives "htm" and "asp".
    std::vector<std::string> tokens;
    size_t pos = 0;
    while ((pos = text.find_first_not_of(separators, pos)) != std::string::npos) {
        size_t end = text.find_first_of(separators, pos);
        if (end == std::string::npos) end = text.size();
        tokens.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return tokens;
}

}  // namespace

// Answers an array that the caller releases with FreeFileTypesArray, or null when memory runs out
// or a token cannot be parsed.
FileType** ReadFileTypes(const std::string& iniPath, uint16_t* count, const char* key, const char* defaultValue) {
    char value[kFileTypeListLimit + 1];
    GetPrivateProfileString(kSection, key, defaultValue ? defaultValue : "", value, sizeof value, iniPath.c_str());
    // Spaces separate entries too, so a braced form must not contain one: "{htm, 1}" would fall
    // apart into "{htm," and "1}".
    std::vector<std::string> tokens = Tokens(value, " ;");
    // A list longer than a 16-bit count can hold cannot come out of 2047
    // characters; the count is the number of tokens.
    uint16_t n = static_cast<uint16_t>(tokens.size());
    if (count) *count = n;

    // At least one slot is allocated, so an empty list answers a valid array and null is left to
    // mean failure.
    auto** array = static_cast<FileType**>(std::calloc(n ? n : 1, sizeof(FileType*)));
    if (!array) return nullptr;
    for (uint16_t i = 0; i < n; ++i) {
        // The parser overwrites the comma in its argument, so it gets the token's own writable
        // buffer.
        array[i] = FileTypeHeaderStringToStruct(tokens[i].data());
        if (!array[i]) {
            // Only the i records made so far are freed, along with the array.
            FreeFileTypesArray(array, i);
            return nullptr;
        }
    }
    return array;
}

std::string FileTypesToText(uint16_t count, FileType* const* array) {
    std::string text;
    if (!array) return text;
    for (uint16_t i = 0; i < count; ++i) {
        if (!array[i]) continue;
        char* form = FileTypeHeaderStructToString(array[i]);
        if (!form) continue;  // a kind above 3
        // Counts the separating space for every entry but the first: two entries of "{htm,1}" take
        // 7 and then 8 characters. An entry that would pass the limit is left out whole, and a
        // shorter one after it may still fit.
        size_t added = std::strlen(form) + (text.empty() ? 0 : 1);
        if (text.size() + added <= kFileTypeListLimit) {
            if (!text.empty()) text += ' ';
            text += form;
        }
        std::free(form);
    }
    return text;
}

int WriteFileTypes(const std::string& iniPath, uint16_t count, FileType* const* array, const char* key) {
    std::string text = FileTypesToText(count, array);
    return WritePrivateProfileString(kSection, key, text.c_str(), iniPath.c_str()) ? 1 : 0;
}

int FileType_MatchExtension(const char* extension, size_t count, const FileType* types, uint16_t method) {
    if (!extension || !types) return 0;
    // The extension ends at the text's end or at a query's '?'. A name no
    // shorter than the array cannot match, so the scan stops there.
    constexpr size_t kRoom = sizeof types[0].Name;
    // For "html?x=1" this stops at 4 with query true, so the query text never takes part in the
    // comparison.
    size_t length = 0;
    while (length < kRoom && extension[length] != '\0' && extension[length] != '?') ++length;
    if (length == 0 || length >= kRoom) return 0;
    const bool query = extension[length] == '?';
    // The first letter and the name's end sort most entries out before the
    // rest is compared (ASCII letters in either case).
    const char first = qv::text::AsciiLower(extension[0]);
    for (size_t i = 0; i < count; ++i) {
        const FileType& type = types[i];
        // A name longer than the extension fails at the terminator check. A shorter one, "htm"
        // against "html", fails in the loop below, where its terminator meets the "l".
        if (qv::text::AsciiLower(type.Name[0]) != first || type.Name[length] != '\0') continue;
        size_t same = 1;
        while (same < length && qv::text::AsciiLower(type.Name[same]) == qv::text::AsciiLower(extension[same])) ++same;
        if (same != length) continue;
        // The first entry with this name decides. If it refuses the query or method, later entries
        // of the same name are not tried.
        return FileType_Accepts(type, query, method) ? 1 : 0;
    }
    return 0;
}

ZAN_NAMESPACE_END

// --- Exports -----------------------------------------------------------------

using namespace zan;

// Takes "{name,type}" or a bare name. The braced form is changed in place, so text must be
// writable. Both braces without a comma give null; with only one brace the whole text is taken as
// the name.
FileType* FileTypeHeaderStringToStruct(char* text) {
    if (!text) return nullptr;
    return qv::Guarded(nullptr, [&]() -> FileType* {
        const char* open = std::strchr(text, '{');
        const char* close = std::strchr(text, '}');
        if (open && close) {
            char* comma = std::strchr(text, ',');
            if (!comma) return nullptr;
            FileType* fileType = CreateFileType();
            if (!fileType) return nullptr;
            *comma = '\0';
            // When the "{" lies after the comma, the name is what follows it.
            CopyName(fileType, open + 1);
            // strtol stops at the closing brace: "{htm,2}" gives the name "htm" and type 2. Text
            // that is not a number gives 0.
            fileType->Type = static_cast<uint32_t>(std::strtol(comma + 1, nullptr, 10));
            return fileType;
        }
        // A bare name keeps the type 0 that calloc left in the record.
        FileType* fileType = CreateFileType();
        if (!fileType) return nullptr;
        CopyName(fileType, text);
        return fileType;
    });
}

char* FileTypeHeaderStructToString(const FileType* fileType) {
    if (!fileType || fileType->Type > 3) return nullptr;
    return qv::Guarded(nullptr, [&]() -> char* {
        // The length is bounded here and passed to the format below, so a name that fills its
        // array without a terminator is not read past its end.
        size_t nameLength = strnlen(fileType->Name, sizeof fileType->Name);
        // The braces, the comma, one digit and the terminator need 5 of the 10 extra characters;
        // the check for types above 3 keeps the number to one digit.
        size_t size = nameLength + 10;
        auto* text = static_cast<char*>(std::calloc(size, 1));
        if (!text) return nullptr;
        std::snprintf(text, size, "{%.*s,%u}", static_cast<int>(nameLength), fileType->Name,
                      static_cast<unsigned>(fileType->Type));
        return text;
    });
}

FileType* CreateFileType(void) {
    return qv::Guarded(nullptr, [&] { return static_cast<FileType*>(std::calloc(1, sizeof(FileType))); });
}

void FreeFileType(FileType* fileType) {
    qv::Guarded([&] { std::free(fileType); });
}

void FreeFileTypesArray(FileType** array, uint16_t count) {
    if (!array) return;
    qv::Guarded([&] {
        for (uint16_t i = 0; i < count; ++i) std::free(array[i]);
        std::free(array);
    });
}

// Only the pointer array is resized. Records beyond a smaller count must be freed beforehand, and
// added slots are uninitialized until the caller fills them. After success the old pointer is no
// longer valid; if realloc fails the answer is null and the old array still belongs to the caller.
FileType** ReallocFileTypesArray(FileType** array, uint16_t count) {
    return qv::Guarded(nullptr, [&] {
        // Room for at least one pointer, so that a count of 0 still answers a
        // valid array rather than freeing it behind the caller's back.
        size_t slots = count ? count : 1;
        return static_cast<FileType**>(std::realloc(array, slots * sizeof(FileType*)));
    });
}

FileType** GetFileTypesFromIniFile(uint16_t* count, const char* key, const char* defaultValue) {
    // Cleared first, so a null key leaves the caller with a count of 0.
    if (count) *count = 0;
    if (!key) return nullptr;
    FileType** array = nullptr;
    bool read = qv::Guarded(false, [&] {
        array = ReadFileTypes(TheEngine().Utilities().ModuleIni(), count, key, defaultValue);
        return true;
    });
    if (!read && count) *count = 0;  // out of memory
    return array;
}

int WriteFileTypesToIniFile(uint16_t count, FileType** array, const char* key) {
    if (!key) return 0;
    // Answers 1 when the list was written, and 0 when the write or anything before it failed.
    return qv::Guarded(0, [&] { return WriteFileTypes(TheEngine().Utilities().ModuleIni(), count, array, key); });
}
