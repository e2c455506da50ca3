// Paths as the system's files spell them: '\' and '/' both separate, and a
// stored name may differ in case from the file on disk.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace qv::fs {

// The path with every '\' turned into '/'.
std::string ToSlashes(std::string path);

// The path to use on disk: separators turned to '/', and when the exact path
// does not exist, each missing component replaced by an existing entry of its
// folder whose name differs only in ASCII case. Components that match nothing
// are kept as given (so the result can name a file still to be created).
std::string ResolvePath(const std::string& path);

// The folder part of a path, with its trailing '/', or "" for a bare name.
std::string FolderOf(const std::string& path);

// True when the path names an existing regular file or folder.
bool Exists(const std::string& path);

// Makes a new file beside path (".~NAME.XXXXXX" in path's folder), lets fill
// write its contents to the descriptor and flushes it to disk; the caller
// renames it into place. The file gets the permissions of the file now at
// path when keepMode is set and there is one, else mode. Answers the new
// file's path, or "" with errno set (and nothing left behind) when it cannot
// be made, fill answers false or the flush fails.
std::string WriteTemporaryBeside(const std::string& path, const std::function<bool(int fd)>& fill, int mode = 0644,
                                 bool keepMode = true);

// Writes bytes to path through a temporary file in the same folder, flushed to
// disk and renamed over the old file, so a crash leaves the old file or the
// new one. Returns false (and leaves the old file) on any failure; errno holds
// the reason.
bool WriteFileAtomic(const std::string& path, const std::string& bytes, int mode = 0644);

// Writes all count bytes to the descriptor (retrying short and interrupted
// writes); false with errno set on a failure.
bool WriteAll(int fd, const void* data, size_t count);

// Reads a whole file; false when it cannot be opened or read.
bool ReadFile(const std::string& path, std::string* bytes);

}  // namespace qv::fs
