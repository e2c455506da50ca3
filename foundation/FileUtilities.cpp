/*
 * Wraps POSIX file calls for callers that pass paths in either slash style and expect 1 or 0 as
 * the answer. Folder work resolves each path before the system sees it, and CreateDirectoryTree
 * relies on IsDirectoryPath to judge each folder it tries to make. ReadFileChecked turns a failure
 * into a message by way of GetSystemErrorText and the current engine's utilities. These functions
 * share errno as their only channel for the reason, so it has to be taken before other calls can
 * change it and put back afterwards.
 */
#include "foundation/FileUtilities.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/Engine.h"
#include "foundation/UtilityHooks.h"
#include "platform/fs/Path.h"

ZAN_NAMESPACE_BEGIN

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The return value tells whether the status could be read; *isFolder is set only then.
bool StatFolder(const std::string& path, bool* isFolder) {
    struct stat st;
    if (::stat(qv::fs::ResolvePath(path).c_str(), &st) != 0) return false;
    *isFolder = S_ISDIR(st.st_mode);
    return true;
}

}  // namespace

int IsDirectoryPath(const char* path) {
    if (!path || !*path) return 0;
    std::string text = path;
    bool isFolder = false;
    if (StatFolder(text, &isFolder)) return isFolder ? 1 : 0;
    // The length test keeps "/" from becoming an empty path. Just one separator is taken off.
    if (text.size() > 1 && IsSeparator(text.back())) {
        text.pop_back();
        if (StatFolder(text, &isFolder)) return isFolder ? 1 : 0;
    }
    return 0;
}

int CreateDirectoryTree(const char* path, unsigned mode) {
    if (!path || !*path) return 0;
    const std::string text = qv::fs::ToSlashes(path);
    if (qv::fs::Exists(qv::fs::ResolvePath(text))) return 1;

    const size_t n = text.size();
    size_t i = 0;
    auto skipName = [&] { while (i < n && text[i] != '/') ++i; };
    auto skipSeparators = [&] { while (i < n && text[i] == '/') ++i; };
    // Moves i past the part that must not be created, so the loop below starts at the first real
    // folder: for "//server/share/a" it stops behind "share".
    if (text.compare(0, 2, "//") == 0) {
        // "\\server\share": the server and the share are never created.
        i = 2;
        skipName();
        skipSeparators();
        skipName();
    } else if (text.compare(0, 2, "./") == 0 || text.compare(0, 3, "../") == 0) {
        skipName();
    } else if (n >= 2 && text[1] == ':') {
        // A drive, followed by a separator or (drive-relative) by a name.
        i = 2;
    }

    // Each round extends the prefix by one name and makes that folder: "a/b//c/" gives "a", "a/b"
    // and "a/b//c". The trailing separator is then skipped, i reaches the end and the answer is 1.
    for (;;) {
        skipSeparators();
        if (i >= n) return 1;
        skipName();
        // The whole prefix is resolved again each round, so that a parent found under another case
        // is used: with "Logs" on disk, "LOGS/x" becomes a folder inside "Logs".
        const std::string folder = qv::fs::ResolvePath(text.substr(0, i));
        // An existing folder is no error; whether the folder is there
        // afterwards decides.
        (void)::mkdir(folder.c_str(), static_cast<mode_t>(mode));
        // Also catches a plain file of that name, for which mkdir fails just as it does for an
        // existing folder.
        if (!IsDirectoryPath(folder.c_str())) return 0;
    }
}

int ReadFileChecked(int fd, void* buffer, uint32_t count, uint32_t* bytesRead, const int64_t* offset) {
    uint32_t total = 0;
    bool failed = false;
    // A single call may deliver less than asked for, so reading goes on until count is met, the
    // file ends or an error comes.
    while (total < count) {
        char* at = static_cast<char*>(buffer) + total;
        // pread leaves the file position alone, so a read at an offset does not disturb later
        // sequential reads.
        ssize_t n = offset ? ::pread(fd, at, count - total, static_cast<off_t>(*offset + total))
                           : ::read(fd, at, count - total);
        if (n < 0) {
            // Interrupted by a signal before any byte arrived: total is unchanged, and the same
            // piece is asked for again.
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (n == 0) break;  // end of file
        total += static_cast<uint32_t>(n);
    }
    // Set on failure too, to the bytes that arrived before the error.
    if (bytesRead) *bytesRead = total;
    if (!failed) return 1;

    // Kept because showing the message may change errno, which the caller reads afterwards.
    int saved = errno;
    char systemText[512];
    GetSystemErrorText(systemText, sizeof systemText);
    // The message is made for a 256-character box: a long system text is cut
    // so that the descriptor still shows.
    char handle[32];
    // Going through unsigned first keeps a negative descriptor at eight digits: -1 gives FFFFFFFF
    // even where long has 64 bits.
    std::snprintf(handle, sizeof handle, "%.8lX", static_cast<unsigned long>(static_cast<unsigned>(fd)));
    std::string message = "Error [";
    std::string tail = std::string("] reading from file handle ") + handle + ".";
    std::string errorText = systemText;
    // The opening takes 7 characters and the tail 36, which leaves 212 of the 255 for the system
    // text.
    if (message.size() + errorText.size() + tail.size() > 255)
        errorText.resize(255 - message.size() - tail.size());
    message += errorText + tail;
    TheEngine().Utilities().ShowError("Quorvane", message.c_str());
    errno = saved;
    return 0;
}

int64_t SeekFile64(int fd, int64_t distance, int method) {
    // An unknown method becomes -1 and is refused with EINVAL before lseek is called.
    int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : method == 2 ? SEEK_END : -1;
    if (whence < 0) {
        errno = EINVAL;
        return -1;
    }
    off_t position = ::lseek(fd, static_cast<off_t>(distance), whence);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t GetFileSize64(int fd) {
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

char* GetSystemErrorText(char* buffer, size_t length) {
    if (!buffer || length == 0) return buffer;
    const int error = errno;
    // Every early return below then leaves an empty text, not what the buffer held before.
    buffer[0] = '\0';
    // The system's own (English) text; null for an error it does not know.
    const char* description = ::strerrordesc_np(error);
    if (!description) return buffer;
    std::string text;
    for (const char* p = description; *p; ++p) {
        if (*p == '\r') continue;
        text += *p == '\n' ? ' ' : *p;
    }
    // The 14 are " (0x", up to eight hex digits, ")" and the terminator. Room is always asked for
    // the longest number, however short the actual one is.
    if (length < text.size() + 14) return buffer;
    std::snprintf(buffer, length, "%s (0x%x)", text.c_str(), static_cast<unsigned>(error));
    errno = error;
    return buffer;
}

std::string SystemErrorText() {
    char text[512];
    return GetSystemErrorText(text, sizeof text);
}

void GetFileNamePart(const char* path, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!path) return;
    // Moves behind every separator met, so the last one wins; a path that ends with one leaves an
    // empty name.
    const char* part = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') part = p + 1;
    std::snprintf(out, size, "%s", part);
}

// calloc may answer null for a size of 0; asking for at least one byte leaves null to mean that
// memory ran out.
void* ZeroAlloc(size_t size) { return std::calloc(1, size ? size : 1); }

void FreeIfNotNull(void* block) {
    if (block) std::free(block);
}

void FreeStringArray(char** array, uint16_t count) {
    // With a count of 0 the array itself is not freed either and still belongs to the caller.
    if (!array || count == 0) return;
    for (uint16_t i = 0; i < count; ++i) std::free(array[i]);
    std::free(array);
}

ZAN_NAMESPACE_END
