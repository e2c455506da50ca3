/*
 * Asks the server for the files behind a path list and reconciles them with the list of the run
 * before. Each token is cut into a folder and a pattern and listed twice into work files, once as
 * bare names and once as long lines, which are then paired by position. The session's current
 * folder is shared state: it carries over from one token to the next, so the order of the tokens
 * matters. Matching comes last, since it needs the complete new list to hand out local names and
 * to decide which copies to delete.
 */
#include "remotelogs/FtpListing.h"

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/TimeFunctions.h"
#include "remotelogs/MirrorNames.h"
#include "platform/fs/Path.h"
#include "platform/ftp/Ftp.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

// A file that cannot be read gives no lines, the same as an empty one.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string bytes;
    if (!qv::fs::ReadFile(path, &bytes)) return lines;
    return LinesOf(bytes);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Changes to folder and lists the names matching pattern there into
// shortFile; false when the folder cannot be entered or the listing fails.
bool ListFolder(const std::string& folder, const std::string& pattern, const std::string& shortFile) {
    if (qv::ftp::FtpCWD(folder.c_str()) != qv::ftp::kFtpOk) return false;
    return qv::ftp::FtpDir(pattern.c_str(), shortFile.c_str(), false, nullptr, 0) == qv::ftp::kFtpOk;
}

// Falls back to "/" when the server gives no answer, so the result is not empty and callers may
// look at its last character.
std::string CurrentFolder() {
    char folder[300] = "";
    if (qv::ftp::FtpPWD(folder, sizeof folder) != qv::ftp::kFtpOk || !folder[0]) return "/";
    return folder;
}

}  // namespace

std::vector<std::string> SplitPathList(const std::string& pathList) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : pathList) {
        if (c == '|' || qv::text::IsBlank(c)) {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    // The last token has no separator after it and is added here.
    if (!token.empty()) tokens.push_back(token);
    return tokens;
}

int ParseFtpDirListing(const std::string& dataFolder, const std::string& mirrorFolder, const std::string& pathList,
                       FtpDownloadList& newList, const FtpDownloadList& oldList, int32_t mode) {
    newList = FtpDownloadList{};
    newList.sourceText = pathList.substr(0, kDownloadPathChars);
    // Must be asked before the first change of folder, because the loop leaves the session
    // elsewhere.
    std::string loginFolder = CurrentFolder();
    std::string shortFile = dataFolder + "shortdir.ftp", longFile = dataFolder + "longdir.ftp";

    for (const std::string& token : SplitPathList(pathList)) {
        size_t cut = token.find_last_of("/\\");
        std::string pattern = cut == std::string::npos ? token : token.substr(cut + 1);
        // A token that ends in a slash, such as "/c/", names no files and is skipped.
        if (pattern.empty()) continue;
        std::string folder;
        // A bare pattern is listed where the session stands once something was found: in
        // "/logs/a.log|b.log" the second token is looked up in /logs. While the list is still
        // empty it is looked up in "/".
        bool hasFolder = cut != std::string::npos || newList.entries.empty();
        if (cut != std::string::npos) {
            std::string before = token.substr(0, cut);
            // The slash is put back below, so "logs/x.log" and "/logs/x.log" both mean the folder
            // "/logs".
            if (!before.empty() && (before[0] == '/' || before[0] == '\\')) before.erase(0, 1);
            for (char& c : before)
                if (c == '\\') c = '/';
            folder = "/" + before;
        } else if (hasFolder) {
            folder = "/";
        }

        bool listed = false;
        if (hasFolder) {
            // A listing that succeeds without naming a file counts as a miss here. With the login
            // folder "/home/u", the folder "/logs" is then tried as "/home/u/logs".
            listed = ListFolder(folder, pattern, shortFile) && !ReadLines(shortFile).empty();
            if (!listed && loginFolder != "/") {
                std::string fallback = folder == "/" ? loginFolder : loginFolder + folder;
                listed = ListFolder(fallback, pattern, shortFile);
            }
        } else {
            listed = qv::ftp::FtpDir(pattern.c_str(), shortFile.c_str(), false, nullptr, 0) == qv::ftp::kFtpOk;
        }
        // Uses the same pattern in the same folder as the short listing; otherwise line i of one
        // file would not describe name i of the other.
        if (listed) listed = qv::ftp::FtpDir(pattern.c_str(), longFile.c_str(), true, nullptr, 0) == qv::ftp::kFtpOk;
        if (listed) {
            // Asked again because either the folder or its fallback may have been entered, and the
            // remote path has to name the one that was used.
            std::string used = CurrentFolder();
            std::vector<std::string> names = ReadLines(shortFile), lines = ReadLines(longFile);
            for (size_t i = 0; i < names.size() && i < lines.size(); ++i) {
                if (lines[i].empty() || names[i].empty()) continue;
                FtpDownloadEntry entry;
                entry.remotePath = used + (used.back() == '/' ? "" : "/") + names[i];
                if (entry.remotePath.size() > kDownloadPathChars - 1) continue;  // would not read back whole
                entry.listing = lines[i].substr(0, kDownloadListingChars);
                bool repeated = false;
                for (const FtpDownloadEntry& other : newList.entries) repeated = repeated || other.remotePath == entry.remotePath;
                if (!repeated) newList.entries.push_back(std::move(entry));
            }
        }
        ::unlink(shortFile.c_str());
        ::unlink(longFile.c_str());
    }
    MatchWithOldList(newList, oldList, mode, mirrorFolder);
    return 0;
}

void MatchWithOldList(FtpDownloadList& newList, const FtpDownloadList& oldList, int32_t mode,
                      const std::string& mirrorFolder) {
    for (const FtpDownloadEntry& old : oldList.entries) {
        FtpDownloadEntry* match = nullptr;
        for (FtpDownloadEntry& entry : newList.entries)
            if (entry.remotePath == old.remotePath) match = &entry;
        if (match) {
            // The stored path comes from a file, so it is checked before it becomes the place to
            // write to. On refusal the new entry keeps its empty local path.
            if (!IsMirrorPath(mirrorFolder, old.localPath)) continue;
            bool taken = false;
            // When two old entries name the same local file, the first one gets it, so that two
            // remote files do not share a copy.
            for (const FtpDownloadEntry& entry : newList.entries) taken = taken || entry.localPath == old.localPath;
            if (taken) continue;
            match->localPath = old.localPath;
            // The copy must still exist: an equal listing line alone would leave a deleted copy
            // missing.
            if (mode == kDownloadDetect && match->listing == old.listing && FileExists(old.localPath))
                match->unchanged = 1;
        }
    }
    // Copies of files no longer listed go, unless a listed file took the name.
    for (const FtpDownloadEntry& old : oldList.entries) {
        // Runs as a second pass because "kept" is right only after the local names have been
        // handed out.
        bool listed = false, kept = false;
        for (const FtpDownloadEntry& entry : newList.entries) {
            listed = listed || entry.remotePath == old.remotePath;
            kept = kept || entry.localPath == old.localPath;
        }
        if (!listed && !kept && IsMirrorPath(mirrorFolder, old.localPath)) ::unlink(old.localPath.c_str());
    }
}

std::optional<uint64_t> ListingSize(const std::string& line) {
    // The length check comes first and makes index 16 valid. In "05-17-15  10:00AM  123456" the
    // colon is at 12 and the M at 16, so the third field, 123456, is the size.
    bool msdos = line.size() > 16 && line[2] == '-' && line[5] == '-' && line[12] == ':' && line[16] == 'M';
    size_t wanted = msdos ? 3 : 5, field = 0, pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && qv::text::IsBlank(line[pos])) ++pos;
        if (pos >= line.size()) break;
        if (++field == wanted) {
            long value = FieldToLong(line.c_str() + pos);
            // A negative number becomes 0, as the cast would turn it into a huge size.
            return value < 0 ? 0 : static_cast<uint64_t>(value);
        }
        while (pos < line.size() && !qv::text::IsBlank(line[pos])) ++pos;
    }
    return std::nullopt;
}

ZAN_NAMESPACE_END
