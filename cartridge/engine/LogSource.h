// Where a Log File profile's lines come from: a local file opened for
// reading, a file on a share read through the SMB client (with the
// profile's credentials when both UserName and Password are set; a share
// path refused before any connection is inaccessible), or a copy of a log
// behind an http: or ftp: URL. A remote log is
// first asked for its size and time; only when one of them differs from the
// stored state (or the server tells neither) is its body streamed into a
// private temporary file, which goes when the source goes. A failed
// download leaves the log inaccessible for this poll.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "cartridge/engine/FileStamp.h"
#include "cartridge/engine/ProbeDispatch.h"
#include "platform/smb/SmbClient.h"

namespace qvm {

class LogSource {
public:
    LogSource() = default;
    ~LogSource();
    LogSource(const LogSource&) = delete;
    LogSource& operator=(const LogSource&) = delete;

    enum Result {
        kOpen,
        kUnchanged,     // a remote log whose size and time are those stored
        kInaccessible,  // the log cannot be reached
        kNotCopied,     // a remote log answered but its copy failed: this poll reads nothing
    };
    // Opens the profile's log (target.Host).
    Result Open(const ProbeTarget& target, const FileBaseline& baseline);
    // Reads up to size bytes at offset of the open log: the bytes read, 0 at
    // the end, -1 on an error.
    ssize_t ReadAt(void* buffer, size_t size, uint64_t offset) const;
    const FileStamp& Stamp() const { return stamp_; }
    // Set when Open refused a share path before any connection.
    bool Refused() const { return refused_; }

private:
    Result OpenRemote(const ProbeTarget& target, const FileBaseline& baseline);
    bool OpenLocal(const std::string& path);
    bool OpenShare(const ProbeTarget& target);

    int fd_ = -1;
    FileStamp stamp_;
    std::string temporary_;
    bool refused_ = false;
    // A log on a share: the file goes before its session.
    std::unique_ptr<qv::smb::Session> session_;
    std::unique_ptr<qv::smb::File> file_;
};

// Whether text begins with the scheme (letters compared without case).
bool HasScheme(const std::string& text, const char* scheme);

}  // namespace qvm
