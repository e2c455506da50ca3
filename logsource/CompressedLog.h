// Compressed logs: classification of a file by its first and last bytes,
// and unpacking of ZIP archives (self-extracting ones too) and GZIP files
// into the profile's work folder "<datfiles>/<profile>.ZIP/", where each
// member becomes a plain file "UNZIP<n>.LOG". The registry QV_ZIP.INI in
// the work folder remembers which member went to which file, so an archive
// is unpacked once while it stays unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Compression kinds.
inline constexpr int kPlainLog = 0;
inline constexpr int kZipArchive = 1;
inline constexpr int kGzipFile = 3;

// Name of the registry file in a work folder.
inline constexpr const char* kZipRegistryName = "QV_ZIP.INI";

// 0 plain, 1 ZIP (or a program carrying one), 3 GZIP; 0 when the file
// cannot be opened.
int GetCompressedFileType(const char* path);

// One unpacked member as handed to the log-file list.
struct UnpackedLog {
    std::string path;      // kArchiveMemberMarker + the unpacked file's path
    uint64_t size = 0;     // of the unpacked file
    int32_t modTime = 0;   // of the unpacked file
};

// The work folder of a profile (ends with a separator).
std::string GetZipWorkFolder(const char* profileName);

// Unpacks every member of archivePath (members unpacked before and still
// current are reused) and appends one item per member to list. Answers
// false, leaving list unchanged, when the archive cannot be read or an
// extraction fails (the error is shown with host text 5716) or the user
// cancels.
bool UnzipLogArchive(const char* profileName, const char* archivePath, std::vector<UnpackedLog>& list);
// The same for a GZIP file (one item; error text 5717).
bool GunzipLogFile(const char* profileName, const char* gzipPath, std::vector<UnpackedLog>& list);

// Where an unpacked file came from, read from the registry of the work
// folder that holds it: the archive's path and the member's registry key.
// False when unpackedPath (with or without the marker) is not registered.
bool LookupUnpackedOrigin(const char* unpackedPath, std::string* archivePath, std::string* memberKey);

ZAN_NAMESPACE_END
