// The file list of an FTP log source: the source's path list ("/logs/*.log"
// patterns joined by "|" or blanks) listed on the server into a download
// list, matched with the list of the previous run, and the size of a file
// read from its listing line. Runs on an FTP session that is logged in
// (platform/ftp, synchronous mode).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "remotelogs/FtpDownloadList.h"

ZAN_NAMESPACE_BEGIN

// Download modes (the profile's IncrementalUpdate for remote sources).
inline constexpr int32_t kDownloadEverything = 0;
inline constexpr int32_t kDownloadDetect = 1;  // fetch only what changed
inline constexpr int32_t kDownloadOnce = 2;    // fetch once per engine process
inline constexpr int32_t kDownloadNothing = -1;

// The tokens of a path list: split at every "|" and blank, empty ones
// dropped.
std::vector<std::string> SplitPathList(const std::string& pathList);

// Lists every token of pathList on the server into newList (emptied first;
// its sourceText becomes pathList): the names matching the token's pattern
// in the token's folder, each with its long-listing line. When a folder
// lists nothing (it is missing, or empty) and the login folder is not "/",
// the same folder under the login folder is listed instead. Files whose long
// line is missing, and remote paths listed twice, are left out. The listing
// files "shortdir.ftp" and "longdir.ftp" are written to dataFolder and
// deleted again. Then the list is matched with oldList (MatchWithOldList).
// Answers 0.
int ParseFtpDirListing(const std::string& dataFolder, const std::string& mirrorFolder, const std::string& pathList,
                       FtpDownloadList& newList, const FtpDownloadList& oldList, int32_t mode);

// Carries the local names of the previous run over: a new entry whose remote
// path was listed before takes the old local path (when it is a name of this
// mirror folder, IsMirrorPath, and no other entry took it), and in Detect
// mode is marked unchanged when its listing line is the same and the local
// copy exists. The local copy of an old entry no longer listed is deleted
// (only inside the mirror folder).
void MatchWithOldList(FtpDownloadList& newList, const FtpDownloadList& oldList, int32_t mode,
                      const std::string& mirrorFolder);

// The file size of a listing line: the third blank-separated field of the
// "MM-DD-YY HH:MMAM" form ('-' at 2 and 5, ':' at 12, 'M' at 16), else the
// fifth (the long form of Unix servers). Nothing when the line lacks that
// field.
std::optional<uint64_t> ListingSize(const std::string& line);

ZAN_NAMESPACE_END
