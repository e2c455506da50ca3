/*
 * Opens a log by the form of its name and then gives its bytes at any offset. URLs are tried
 * first, then share names, and the rest is taken as a local path. A downloaded copy is read like a
 * local file through fd_, a share file through file_, and ReadAt picks whichever is set. Use a new
 * object for each Open, since the destructor is what gives back the descriptor, the session and
 * the temporary file.
 */
#include "cartridge/engine/LogSource.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "cartridge/engine/RemoteFile.h"
#include "cartridge/engine/ShareAccess.h"
#include "platform/trace/Trace.h"

namespace qvm {

bool HasScheme(const std::string& text, const char* scheme) {
    return ::strncasecmp(text.c_str(), scheme, std::strlen(scheme)) == 0;
}

LogSource::~LogSource() {
    file_.reset();
    session_.reset();
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

LogSource::Result LogSource::Open(const ProbeTarget& target, const FileBaseline& baseline) {
    const std::string& path = target.Host;
    if (HasScheme(path, "http:") || HasScheme(path, "ftp:")) return OpenRemote(target, baseline);
    if (IsShareName(path)) return OpenShare(target) ? kOpen : kInaccessible;
    if (path.empty()) return kInaccessible;
    return OpenLocal(path) ? kOpen : kInaccessible;
}

// Takes the offset with each call and moves no file position, so calls do not depend on each
// other. Without an open log it returns -1.
ssize_t LogSource::ReadAt(void* buffer, size_t size, uint64_t offset) const {
    if (file_) return file_->ReadAt(buffer, size, offset);
    if (fd_ < 0) return -1;
    return ::pread(fd_, buffer, size, static_cast<off_t>(offset));
}

bool LogSource::OpenShare(const ProbeTarget& target) {
    qv::smb::SharePath path;
    std::string why;
    // Only a path that fails to parse sets refused_; failures after this point count as a log that
    // cannot be reached.
    if (!qv::smb::ParseSharePath(target.Host, &path, &why)) {
        refused_ = true;
        qvTrace("Log File: %s", why.c_str());
        return false;
    }
    if (!PrepareSharePath(target.Host, &path, &why)) return false;
    session_ = OpenShareSession(target, !target.UserName.empty() && !target.Password.empty());
    int error = 0;
    qv::smb::FileInfo info;
    if (!session_->Stat(path, &info, &error) || info.directory) return false;
    file_ = session_->OpenForReading(path, &error);
    if (!file_) return false;
    // The size and time of the open file, with the creation time asked.
    qv::smb::FileInfo now;
    // When the open file cannot be asked, the answer for its path stands.
    if (file_->Stat(&now, &error)) {
        now.createSeconds = info.createSeconds;
        info = now;
    }
    stamp_ = StampOfShareFile(info);
    return true;
}

bool LogSource::OpenLocal(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    // The stamp comes from the open descriptor, so it describes the very file that is read even if
    // the path is renamed meanwhile.
    if (StampOfFd(fd_, &stamp_)) return true;
    ::close(fd_);
    fd_ = -1;
    return false;
}

LogSource::Result LogSource::OpenRemote(const ProbeTarget& target, const FileBaseline& baseline) {
    RemoteStamp remote;
    const bool ftp = HasScheme(target.Host, "ftp:");
    if ((ftp ? AskFtpFile(target, &remote) : AskHttpFile(target, &remote)) != RemoteResult::kOk) return kInaccessible;
    // Only what the server tells is compared: with 500 bytes stored, an answer of 500 and no time
    // means unchanged. A pending reset needs the body anyway, to find the last line end.
    const bool differs = (remote.HasSize && remote.Size != baseline.FileSize) ||
                         (remote.HasModTime && remote.ModTime != baseline.FileModTime);
    if (!differs && (remote.HasSize || remote.HasModTime) && !baseline.ResetBaseline) return kUnchanged;
    std::string copy;
    if (!DownloadUrlToFile(target, &copy)) return kNotCopied;
    // Noted before the copy is opened, so the destructor removes it even when opening fails.
    temporary_ = copy;
    if (!OpenLocal(copy)) return kNotCopied;
    // The server's time; a remote log has no creation time.
    stamp_.ModTime = remote.HasModTime ? remote.ModTime : 0;
    stamp_.CreateTime = 0;
    return kOpen;
}

}  // namespace qvm
