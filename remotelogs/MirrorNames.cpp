#include "remotelogs/MirrorNames.h"

#include <strings.h>

#include <cstdio>

ZAN_NAMESPACE_BEGIN

namespace {

bool SafeChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::string Safe(const std::string& text, size_t maxChars) {
    std::string out = text.substr(0, maxChars);
    for (char& c : out)
        if (!SafeChar(static_cast<unsigned char>(c))) c = '_';
    return out;
}

bool Taken(const FtpDownloadList& list, const std::string& path) {
    for (const FtpDownloadEntry& entry : list.entries)
        if (::strcasecmp(entry.localPath.c_str(), path.c_str()) == 0) return true;
    return false;
}

}  // namespace

std::string LocalLogName(const std::string& remotePath) {
    size_t slash = remotePath.find_last_of("/\\");
    std::string name = slash == std::string::npos ? remotePath : remotePath.substr(slash + 1);
    size_t firstDot = name.find('.'), lastDot = name.rfind('.');
    std::string base = Safe(name.substr(0, firstDot), 8);
    std::string extension = lastDot == std::string::npos ? std::string() : Safe(name.substr(lastDot + 1), 3);
    if (base.empty()) base.assign(1, '_');
    return base + "." + extension;
}

void MakeLocalLogName(const std::string& mirrorFolder, FtpDownloadList& list) {
    for (FtpDownloadEntry& entry : list.entries) {
        if (!entry.localPath.empty()) continue;
        std::string name = LocalLogName(entry.remotePath);
        std::string path = mirrorFolder + "/" + name;
        if (Taken(list, path)) {
            size_t dot = name.find('.');
            std::string stem = name.substr(0, std::min<size_t>(dot, 4)), extension = name.substr(dot);
            path.clear();
            for (unsigned counter = 0; counter <= 9999 && path.empty(); ++counter) {
                char numbered[32];
                std::snprintf(numbered, sizeof numbered, "%04u", counter);
                std::string candidate = mirrorFolder + "/" + stem + numbered + extension;
                if (!Taken(list, candidate)) path = candidate;
            }
        }
        entry.localPath = path;
    }
}

bool IsMirrorPath(const std::string& mirrorFolder, const std::string& path) {
    if (!LiesInFolder(mirrorFolder, path)) return false;
    size_t slash = path.find_last_of("/\\");
    std::string name = path.substr(slash + 1);
    size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 8 || name.size() - dot - 1 > 3) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (i != dot && !SafeChar(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

ZAN_NAMESPACE_END
