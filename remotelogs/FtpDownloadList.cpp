/*
 * Reads, writes and deletes the text files that record which remote logs were downloaded and where
 * the copies lie. Reader, writer and deletion share one layout, a source line followed by records
 * of three lines, so a change to it must be made in all three. Deletion trusts no listed path as
 * it stands: it removes a copy only when LiesInFolder places it directly in the folder that
 * MirrorFolderOfList derives from the list's own path.
 */
#include "remotelogs/FtpDownloadList.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/Path.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The folder text of a path with '/' separators, without its trailing '/'.
std::string ParentOf(const std::string& path) {
    // "/a" gives "/" and a name without a separator gives ".".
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

std::string Cut(const std::string& text, size_t chars) {
    return text.size() > chars ? text.substr(0, chars) : text;
}

}  // namespace

// Empty lines are kept, since dropping one would shift the records of three lines that follow. A
// last line without a line end still counts.
std::vector<std::string> LinesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        StripLineEnd(line);
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

void StripLineEnd(std::string& text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
}

int ReadFtpDownloadList(const char* path, FtpDownloadList& list) {
    list = FtpDownloadList{};
    std::string bytes;
    if (!path || !*path || !qv::fs::ReadFile(qv::fs::ResolvePath(path), &bytes)) return 0;
    std::vector<std::string> lines = LinesOf(bytes);
    if (lines.empty()) return 0;
    list.sourceText = Cut(lines[0], kDownloadPathChars);
    for (size_t i = 1; i < lines.size(); i += 3) {
        FtpDownloadEntry entry;
        entry.localPath = Cut(lines[i], kDownloadPathChars);
        if (i + 1 < lines.size()) entry.remotePath = Cut(lines[i + 1], kDownloadPathChars);
        if (i + 2 < lines.size()) entry.listing = Cut(lines[i + 2], kDownloadListingChars);
        // A record that ends after its remote path is kept with an empty listing.
        if (!entry.remotePath.empty()) list.entries.push_back(std::move(entry));
    }
    return 0;
}

int WriteFtpDownloadList(const char* path, const FtpDownloadList& list) {
    if (!path || !*path) return -1;
    // Written even when the source text is empty, because records start at the second line. No
    // text may contain a line break.
    std::string text = list.sourceText + "\r\n";
    for (const FtpDownloadEntry& entry : list.entries)
        text += entry.localPath + "\r\n" + entry.remotePath + "\r\n" + entry.listing + "\r\n";
    return qv::fs::WriteFileAtomic(qv::fs::ResolvePath(path), text) ? 0 : -1;
}

std::string MirrorFolderOfList(const std::string& listPath) {
    std::string mirror = qv::fs::ToSlashes(listPath);
    size_t dot = mirror.rfind('.');
    // Only a dot in the last path component is an extension: "/d.x/web.dir" gives "/d.x/web.ftp",
    // and "/d.x/web" gives the same.
    if (dot != std::string::npos && mirror.find('/', dot) == std::string::npos) mirror.erase(dot);
    return mirror + ".ftp";
}

bool LiesInFolder(const std::string& folder, const std::string& path) {
    if (folder.empty() || path.empty()) return false;
    std::string file = Folded(qv::fs::ToSlashes(path));
    size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash + 1 >= file.size()) return false;
    // Compares the direct parent, so a file in a subfolder does not count, and "/m/a.ftp/../x"
    // folds to "/m/x" and lies outside "/m/a.ftp".
    return Folded(ParentOf(file)) == Folded(qv::fs::ToSlashes(folder));
}

int DeleteFtpDownloadList(const char* path) {
    if (!path || !*path) return 0;
    std::string listPath = qv::fs::ResolvePath(path);
    std::string bytes;
    if (!qv::fs::ReadFile(listPath, &bytes)) return 0;
    std::string mirror = MirrorFolderOfList(listPath);

    // Line 1 is the source text; then local path, remote path, listing line.
    std::vector<std::string> lines = LinesOf(bytes);
    // Works on the uncut lines, unlike ReadFtpDownloadList, so an overlong path is not shortened
    // into the name of another file.
    for (size_t i = 1; i < lines.size(); i += 3) {
        if (lines[i].empty()) continue;
        std::string local = qv::fs::ResolvePath(lines[i]);
        if (LiesInFolder(mirror, local)) ::unlink(local.c_str());
    }
    ::unlink(listPath.c_str());
    ::rmdir(qv::fs::ResolvePath(mirror).c_str());
    return 0;
}

ZAN_NAMESPACE_END
