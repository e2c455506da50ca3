// Download lists of remote log sources: what a source's mirror folder
// ("<data folder><source>.ftp") holds and where each file came from, kept
// between runs in the ".dir" file beside it ("<data folder><source>.dir").
// Text, lines ending in CR LF: the source text, then three lines per file:
// local path, remote path, listing line. Passwords are never part of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Field widths of the stored form (texts are cut to them when read).
inline constexpr size_t kDownloadPathChars = 259;
inline constexpr size_t kDownloadListingChars = 99;

struct FtpDownloadEntry {
    int32_t unchanged = 0;   // same listing line as last time and the local copy exists: not fetched
    std::string localPath;   // in the mirror folder
    std::string remotePath;  // on the server
    std::string listing;     // the server's long-listing line, or "HTTP"
};

struct FtpDownloadList {
    std::string sourceText;  // the source's path list after date-token expansion
    std::vector<FtpDownloadEntry> entries;
};

// Removes trailing CR and LF characters.
void StripLineEnd(std::string& text);

// The lines of a file's bytes, line ends (LF or CR LF) stripped.
std::vector<std::string> LinesOf(const std::string& bytes);

// Reads a list file: the source text, then entries of three lines each; an
// entry counts only when its remote path is not empty (so a last record cut
// short is dropped). A missing or unreadable file gives an empty list.
// Answers 0.
int ReadFtpDownloadList(const char* path, FtpDownloadList& list);

// Writes the list file whole (through a temporary file and a rename).
// Answers 0, or -1 when it cannot be written (the old file stays).
int WriteFtpDownloadList(const char* path, const FtpDownloadList& list);

// The mirror folder of a list file: its path with ".ftp" in place of its
// extension, without a trailing separator.
std::string MirrorFolderOfList(const std::string& listPath);

// True when path names a file directly inside folder (after "." and ".."
// are folded and '\' read as '/'), whatever the spelling.
bool LiesInFolder(const std::string& folder, const std::string& path);

// Deletes a download list with what it describes: every local copy it lists
// that lies in the list's own mirror folder (a listed path anywhere else is
// left alone), the list file, and the mirror folder when it is then empty.
// A missing list deletes nothing. Answers 0.
int DeleteFtpDownloadList(const char* path);

ZAN_NAMESPACE_END
