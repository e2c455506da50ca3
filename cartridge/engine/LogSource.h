// Where a Log File profile's lines come from: a local file opened for
// reading, or a copy of a log behind an http: or ftp: URL. A remote log is
// first asked for its size and time; only when one of them differs from the
// stored state (or the server tells neither) is its body streamed into a
// private temporary file, which goes when the source goes. A failed
// download leaves the log inaccessible for this poll.
#pragma once

#include <string>

#include "cartridge/engine/FileStamp.h"
#include "cartridge/engine/ProbeDispatch.h"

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
    int fd() const { return fd_; }
    const FileStamp& Stamp() const { return stamp_; }

private:
    Result OpenRemote(const ProbeTarget& target, const FileBaseline& baseline);
    bool OpenLocal(const std::string& path);

    int fd_ = -1;
    FileStamp stamp_;
    std::string temporary_;
};

// Whether text begins with the scheme (letters compared without case).
bool HasScheme(const std::string& text, const char* scheme);

}  // namespace qvm
