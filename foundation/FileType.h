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

// Longest list text read from or written to an INI value.
inline constexpr size_t kFileTypeListLimit = 2047;

// The list under key in section "Defaults" of iniPath, as
// GetFileTypesFromIniFile reads it from the module INI.
FileType** ReadFileTypes(const std::string& iniPath, uint16_t* count, const char* key, const char* defaultValue);

// The text form of a list as WriteFileTypesToIniFile writes it.
std::string FileTypesToText(uint16_t count, FileType* const* array);

// Writes the list under key in section "Defaults" of iniPath; 1 done, 0 when
// the file cannot be written.
int WriteFileTypes(const std::string& iniPath, uint16_t count, FileType* const* array, const char* key);

ZAN_NAMESPACE_END
