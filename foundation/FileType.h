// File-type lists: which extensions the analysis treats as documents and
// which as downloads, with a kind per extension (DocumentTypes and
// DownloadTypes in section "Defaults" of the module INI). The exported C
// interface is in include/zanthor/FileType.h; these are the same operations
// on a named INI file, for the engine and its tests.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/FileType.h"

ZAN_NAMESPACE_BEGIN

using ::FileType;

// Longest list text read from or written to an INI value: 2047 characters
// in the web engine, 1023 in the streaming engine. The writer leaves out
// the entries that would pass it, so that a written list reads back whole.
inline constexpr size_t kFileTypeListLimit = Flavor::kStream ? 1023 : 2047;

// The list under key in section "Defaults" of iniPath, as
// GetFileTypesFromIniFile reads it from the module INI.
FileType** ReadFileTypes(const std::string& iniPath, uint16_t* count, const char* key, const char* defaultValue);

// The text form of a list as WriteFileTypesToIniFile writes it.
std::string FileTypesToText(uint16_t count, FileType* const* array);

// Writes the list under key in section "Defaults" of iniPath; 1 done, 0 when
// the file cannot be written.
int WriteFileTypes(const std::string& iniPath, uint16_t count, FileType* const* array, const char* key);

// Kinds of a file type in the document and download lists.
enum FileTypeKind : uint32_t {
    kFileTypePlain = 0,       // plain requests only
    kFileTypeQueryOrPost = 1,  // requests with a query string, or method POST
    kFileTypeAny = 2,          // both
};

// Whether a request of that extension is of one of the types. extension is
// the text after the URL's last dot, and may go on with the query ("asp?id=3").
// With a query, the type named exactly as the text before the "?" (any case)
// decides: kinds 1 and 2 match. Without one, the first type of that name
// decides: kind 2 matches, kind 1 matches a POST (method 2), kind 0 any other
// method. 1 for a match; 0 otherwise, also when no type has that name or
// extension is null. Allocates nothing (it runs for every hit).
int FileType_MatchExtension(const char* extension, size_t count, const FileType* types, uint16_t method);

// Whether a request of type's name is of that type: the rule above once the
// type of the name is found (query: the request has a query string).
inline bool FileType_Accepts(const FileType& type, bool query, uint16_t method) {
    if (query) return type.Type == kFileTypeQueryOrPost || type.Type == kFileTypeAny;
    switch (type.Type) {
        case kFileTypeAny: return true;
        case kFileTypeQueryOrPost: return method == 2;
        case kFileTypePlain: return method != 2;
        default: return false;
    }
}

ZAN_NAMESPACE_END
