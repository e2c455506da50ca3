// Compressed logs: classification of a file by its first and last bytes,
// and unpacking of ZIP archives (self-extracting ones too) and GZIP files
// into the profile's work folder "<datfiles>/<profile>.ZIP/", where each
// member becomes a plain file "UNZIP<n>.LOG". The registry QV_ZIP.INI in
// the work folder remembers which member went to which file, so an archive
// is unpacked once while it stays unchanged: it also records the size and
// modification time of every archive, and an archive whose stamp changed is
// unpacked afresh.
//
// Member names and archive paths are outside input. Every member is written
// only to its registered "UNZIP<n>.LOG" path (never to a path taken from the
// archive), and names used as registry sections or keys are encoded
// (EncodeZipRegistryName). A member is copied to "UNZIP<n>.LOG.part" first and
// renamed and registered only once the copy is complete, so a cancel or an
// error never leaves a partial file that a later run would take as whole.
//
// Everything here runs on the host's thread. Progress goes to the host's
// progress window (ZAN_SetProgressHWND, logsource/ProgressWindow.h) as
// kProgressPercentMessage / kProgressFileMessage, the host runs through the engine's progress dispatcher
// between blocks, and its cancel flag (ZAN_SetCancelBOOL) stops a copy.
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
    int32_t modTime = 0;   // of the unpacked file: the member's stored time (a GZIP log: the .gz file's time)
};

// The work folder of a profile (ends with a separator).
std::string GetZipWorkFolder(const char* profileName);

// Unpacks every member of archivePath (members unpacked before and still
// current are reused) and appends one item per member to list (folder
// entries hold no log and are left out). Answers
// false, leaving list unchanged, when the archive cannot be read or an
// extraction fails (the error is shown with host text 5716) or the user
// cancels.
bool UnzipLogArchive(const char* profileName, const char* archivePath, std::vector<UnpackedLog>& list);
// The same for a GZIP file (one item; error text 5717).
bool GunzipLogFile(const char* profileName, const char* gzipPath, std::vector<UnpackedLog>& list);

// Unpacks a ZIP archive (kind 1) or a GZIP file (kind 3) to be read once,
// outside any profile's work folder and registry: each member (folder
// entries left out) becomes a file "UNZIP<n>.LOG" of folder (which must
// exist), appended in order to files. False when the archive cannot be read,
// holds no member or a member cannot be unpacked: the error is shown with host text 5716 or
// 5717, the files written are removed and files is left unchanged.
bool UnpackLogForReading(const char* archivePath, int kind, const std::string& folder,
                         std::vector<std::string>* files);

// Where an unpacked file came from, read from the registry of the work
// folder that holds it: the archive's path and the member's registry key.
// False when unpackedPath (with or without the marker) is not registered.
bool LookupUnpackedOrigin(const char* unpackedPath, std::string* archivePath, std::string* memberKey);

// Host texts of the unpacking errors (one "%s": the archive's path).
inline constexpr uint16_t kZipErrorTextId = 5716;
inline constexpr uint16_t kGzipErrorTextId = 5717;

// Messages to the host's progress window: the percent done (0 at the start,
// 100 at the end) and the name of the file being unpacked.
inline constexpr uint32_t kProgressPercentMessage = 0x0400;
inline constexpr uint32_t kProgressFileMessage = 0x0400 + 20;

// Registry keys besides the members' own.
inline constexpr const char* kZipMainSection = "Main";
inline constexpr const char* kNumUnzippedFilesKey = "NumUnzippedFiles";
inline constexpr const char* kArchiveSizeKey = "ArchiveSize";
inline constexpr const char* kArchiveModTimeKey = "ArchiveModTime";

// An outside text made safe as an INI section or key name: '%', '=', '[',
// ']', ';', '"', control characters and leading or trailing blanks become
// "%XX" (hexadecimal); every other byte stays, so ordinary names and paths
// read as they are. DecodeZipRegistryName reverses it.
std::string EncodeZipRegistryName(const std::string& text);
std::string DecodeZipRegistryName(const std::string& text);

// Looks up member keyBase + index (decimal) of archivePath in the registry of
// the profile's work folder. Answers 1 with *path the registered unpacked
// file when the member was registered before; otherwise reserves the next
// number ([Main] NumUnzippedFiles + 1) and answers 0 with *path the new
// "UNZIP<n>.LOG" path. The member itself is registered only by
// CommitUnzippedFile, once its file is complete. The archive's section must
// be current (RefreshArchiveRegistration) before.
int RegisterUnzippedFile(const char* profileName, const char* archivePath, const char* keyBase, std::string* path,
                         uint32_t index);
// Registers a complete unpacked file: the member key in the archive's
// section, [Main] path = archive, and the archive's NumUnzippedFiles + 1.
bool CommitUnzippedFile(const char* profileName, const char* archivePath, const char* keyBase,
                        const std::string& path, uint32_t index);
// Compares the archive's size and modification time with those recorded in
// its section. When they differ (or none were recorded), the files unpacked
// from the archive before are deleted, its registrations removed and the new
// stamp recorded. False when the archive's status cannot be read or the
// registry cannot be written.
bool RefreshArchiveRegistration(const char* profileName, const char* archivePath);

// Describes member index (0-based) of an archive: compressed and
// uncompressed size (cut to 0xFFFFFFFF), the stored time as "YYYY-MM-DD
// HH:MM:SS", and the member's name. Each output is optional. 1, or 0 when
// the archive or member cannot be read.
int GetZipMemberInfo(const char* archivePath, int index, uint32_t* packedSize, uint32_t* size, std::string* timeText,
                     std::string* name);
// Reads count bytes of member index from position of its uncompressed data
// into buffer. 1, or 0 when the archive cannot be read or fewer bytes remain.
int ReadZipMemberToMemory(const char* archivePath, int index, uint64_t position, void* buffer, uint32_t count);

// Lets the host run (the engine's progress dispatcher in poll form), then
// answers the host's cancel flag (false when none was given).
bool PumpProgressMessages();

// Shows host text stringId (5716 or 5717) with path in place of its "%s"
// through the host's error display, titled "Quorvane". The path is inserted
// as text, never read as a format.
void ReportUnzipError(uint16_t stringId, const char* path);

// Deletes every file (not folder) of folder whose name matches pattern ('*'
// and '?' wildcards, ASCII case ignored, "*.*" every name). -1 when nothing
// matches, else 0. A pattern holding a separator matches nothing.
int DeleteMatchingFiles(const char* folder, const char* pattern);
// Deletes the files of the profile's work folder, then the folder: 1 when the
// folder was removed, 0 otherwise.
int DeleteZipWorkFolder(const char* profileName);

ZAN_NAMESPACE_END
