#include "cartridge/engine/LogSource.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "cartridge/engine/RemoteFile.h"

namespace qvm {

bool HasScheme(const std::string& text, const char* scheme) {
    return ::strncasecmp(text.c_str(), scheme, std::strlen(scheme)) == 0;
}

LogSource::~LogSource() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

LogSource::Result LogSource::Open(const ProbeTarget& target, const FileBaseline& baseline) {
    const std::string& path = target.Host;
    if (HasScheme(path, "http:") || HasScheme(path, "ftp:")) return OpenRemote(target, baseline);
    // Paths on shares (two leading backslashes) are not reachable from here.
    if (path.empty() || path.rfind("\\\\", 0) == 0) return kInaccessible;
    return OpenLocal(path) ? kOpen : kInaccessible;
}

bool LogSource::OpenLocal(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    if (StampOfFd(fd_, &stamp_)) return true;
    ::close(fd_);
    fd_ = -1;
    return false;
}

LogSource::Result LogSource::OpenRemote(const ProbeTarget& target, const FileBaseline& baseline) {
    RemoteStamp remote;
    const bool ftp = HasScheme(target.Host, "ftp:");
    if ((ftp ? AskFtpFile(target, &remote) : AskHttpFile(target, &remote)) != RemoteResult::kOk) return kInaccessible;
    const bool differs = (remote.HasSize && remote.Size != baseline.FileSize) ||
                         (remote.HasModTime && remote.ModTime != baseline.FileModTime);
    if (!differs && (remote.HasSize || remote.HasModTime) && !baseline.ResetBaseline) return kUnchanged;
    std::string copy;
    if (!DownloadUrlToFile(target, &copy)) return kNotCopied;
    temporary_ = copy;
    if (!OpenLocal(copy)) return kNotCopied;
    // The server's time; a remote log has no creation time.
    stamp_.ModTime = remote.HasModTime ? remote.ModTime : 0;
    stamp_.CreateTime = 0;
    return kOpen;
}

}  // namespace qvm
