#include "logsource/FtpDownloadList.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/Path.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The folder text of a path with '/' separators, without its trailing '/'.
std::string ParentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The path with "." and ".." folded and doubled separators removed (texts
// only, no look-up on disk), so two spellings of one folder compare equal.
std::string Folded(const std::string& path) {
    std::string out = std::filesystem::path(path).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

int DeleteFtpDownloadList(const char* path) {
    if (!path || !*path) return 0;
    std::string listPath = qv::fs::ResolvePath(path);
    std::string bytes;
    if (!qv::fs::ReadFile(listPath, &bytes)) return 0;

    std::string mirror = listPath;
    size_t dot = mirror.rfind('.');
    if (dot != std::string::npos && mirror.find('/', dot) == std::string::npos) mirror.erase(dot);
    mirror += ".ftp";
    std::string mirrorFolded = Folded(mirror);

    // Line 1 is the source text; then local path, remote path, listing line.
    size_t pos = 0;
    int lineNumber = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        pos = end + 1;
        if (lineNumber++ % 3 != 1 || line.empty()) continue;
        std::string local = qv::fs::ResolvePath(line);
        if (Folded(ParentOf(local)) == mirrorFolded) ::unlink(local.c_str());
    }
    ::unlink(listPath.c_str());
    ::rmdir(qv::fs::ResolvePath(mirror).c_str());
    return 0;
}

ZAN_NAMESPACE_END
