// Files and folders as the whole engine uses them: folder tests and folder
// trees, reads that tell the user when they fail, 64-bit seeks and sizes, the
// text of the last system error, and a few memory helpers.
//
// Paths may use "\" or "/"; a name that is missing exactly is looked for
// without regard to case (qv::fs::ResolvePath). Files are POSIX descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// 1 when the non-empty path names an existing folder. A path whose status
// cannot be read and that ends with a separator is tried once more without it.
int IsDirectoryPath(const char* path);

// Creates every missing folder of path, with the given permission bits (less
// the umask). 1 when the path exists afterwards as a folder (or existed
// before), 0 when a folder could not be made (the folders made before it
// stay). What is never created: the server and share of a "\\server\share"
// path, a leading "." or ".." folder, and a drive ("C:").
int CreateDirectoryTree(const char* path, unsigned mode = 0777);

// Reads up to count bytes from the file (at its position, or at *offset when
// offset is given) into buffer; *bytesRead (when given) receives the number
// read, fewer only at the end of the file. Answers 1, or 0 when the read
// failed: the user is then shown "Error [<system text>] reading from file
// handle <fd as eight hex digits>." titled "Quorvane", and errno holds the
// reason.
int ReadFileChecked(int fd, void* buffer, uint32_t count, uint32_t* bytesRead, const int64_t* offset = nullptr);

// Moves the file position by distance from the start (method 0), the current
// position (1) or the end (2). Answers the new position, or -1 on failure.
int64_t SeekFile64(int fd, int64_t distance, int method);

// The size of an open file, or -1 when the descriptor is invalid or its
// status cannot be read (errno holds the reason). Callers must check.
[[nodiscard]] int64_t GetFileSize64(int fd);

// The system's text for errno followed by " (0x<number in hex>)", line feeds
// turned into blanks and carriage returns removed, in buffer (room for length
// bytes). When the system has no text for the error, or the buffer is shorter
// than the text plus 14 characters, the answer is the empty text. A null
// buffer is answered as it is. errno is left as it was.
char* GetSystemErrorText(char* buffer, size_t length);
// The same text, of up to 511 characters, as a string.
std::string SystemErrorText();

// Copies into out (room for size bytes, cut to fit) the file-name part of a
// path: the text after its last "\", "/" or ":", or the whole path.
void GetFileNamePart(const char* path, char* out, size_t size);

// A zero-filled block from malloc, or null.
void* ZeroAlloc(size_t size);
// Frees a malloc'ed block; null is ignored.
void FreeIfNotNull(void* block);
// Frees every non-null text of an array of malloc'ed texts, then the array;
// nothing happens for a null array or a count of 0.
void FreeStringArray(char** array, uint16_t count);

ZAN_NAMESPACE_END
