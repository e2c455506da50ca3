/*
 * Resolves stored path spellings against the disk and reads and writes whole files. Lookup tries
 * the exact path first and searches folders only for components that are missing. Writing goes in
 * two steps: a temporary file is filled and flushed in the destination folder, then renamed over
 * the target, which keeps the replacement within one file system. Failures are reported through
 * errno, so cleanup calls have to preserve it.
 */
#include "platform/fs/Path.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace qv::fs {

std::string ToSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

namespace {

// The entry of folder whose name equals name ignoring ASCII case, or "".
std::string FindCaseless(const std::string& folder, const std::string& name) {
    // A relative path starts with an empty prefix, which stands for the current folder.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

// With only "/data/Log.txt" on disk, "\DATA\log.txt" becomes "/DATA/log.txt"; "DATA" is missing,
// so "/" is searched and gives "/data", then "/data/" is searched and gives "Log.txt". If several
// entries differ only in case, the first one readdir returns wins.
std::string ResolvePath(const std::string& path) {
    std::string slashed = ToSlashes(path);
    if (slashed.empty() || Exists(slashed)) return slashed;

    // Walk the components, keeping the longest prefix that exists.
    std::string result;
    size_t pos = 0;
    if (slashed[0] == '/') {
        result = "/";
        pos = 1;
    }
    // Once a component matches nothing, nothing below it can exist, so the rest is copied without
    // touching the disk.
    bool exists = true;
    while (pos <= slashed.size()) {
        size_t end = slashed.find('/', pos);
        if (end == std::string::npos) end = slashed.size();
        std::string part = slashed.substr(pos, end - pos);
        if (!part.empty()) {
            std::string candidate = result + part;
            if (exists && !Exists(candidate)) {
                std::string match = FindCaseless(result, part);
                if (!match.empty()) {
                    candidate = result + match;
                } else {
                    exists = false;
                }
            }
            result = candidate;
        }
        if (end < slashed.size()) result += '/';
        // At the last component end equals the size, so this steps past it and ends the loop.
        pos = end + 1;
    }
    return result;
}

std::string FolderOf(const std::string& path) {
    std::string slashed = ToSlashes(path);
    size_t slash = slashed.rfind('/');
    return slash == std::string::npos ? std::string() : slashed.substr(0, slash + 1);
}

bool WriteAll(int fd, const void* data, size_t count) {
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t done = ::write(fd, p, count);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += done;
        count -= static_cast<size_t>(done);
    }
    return true;
}

std::string WriteTemporaryBeside(const std::string& path, const std::function<bool(int fd)>& fill, int mode,
                                 bool keepMode) {
    // "conf/a.ini" gives "conf/.~a.ini.XXXXXX", whose X's mkstemp replaces. FolderOf may change
    // separators but not the length, so its size also cuts the original path correctly.
    std::string temp = FolderOf(path) + ".~" + path.substr(FolderOf(path).size()) + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return {};
    struct stat st;
    bool old = keepMode && ::stat(path.c_str(), &st) == 0;
    ::fchmod(fd, old ? (st.st_mode & 07777) : static_cast<mode_t>(mode));
    bool ok = fill(fd) && ::fsync(fd) == 0;
    // Kept because close and unlink below may overwrite errno.
    int saved = errno;
    // A write error can surface as late as close, so it counts as a failure too.
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = saved;
        return {};
    }
    return temp;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, int mode) {
    std::string temp =
        WriteTemporaryBeside(path, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); }, mode);
    if (temp.empty()) return false;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, std::string* bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes->clear();
    // Room for the whole file at once: grown by doubling, a file of 300 KB
    // would hold 512 KB for as long as its text is kept.
    struct stat info{};
    // The size is only a hint for the reservation; the loop reads until end of file, so a file
    // that reports size 0 or grows is still read.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes->reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace qv::fs
