// Files behind http: and ftp: URLs for the File and Log File monitors: their
// size and time without the body, and the body copied into a private
// temporary file. Backslashes in the URL count as "/". The profile's
// credentials go only to the URL's own host (no redirect is followed).
#pragma once

#include <cstdint>
#include <string>

#include "cartridge/engine/ProbeDispatch.h"

namespace qvm {

enum class RemoteResult {
    kOk,
    kSetUpFailed,  // the URL cannot be used (or no web client): nothing was asked
    kFailed,       // no answer, a status other than 2xx, or no such file
};

struct RemoteStamp {
    bool HasSize = false;
    uint64_t Size = 0;
    bool HasModTime = false;
    uint64_t ModTime = 0;  // 100-nanosecond units since 1601
};

// HEAD of an http: URL (target.Host).
RemoteResult AskHttpFile(const ProbeTarget& target, RemoteStamp* stamp);
// Size and time of the file of an ftp: URL.
RemoteResult AskFtpFile(const ProbeTarget& target, RemoteStamp* stamp);
// Streams the body into a new private temporary file; its path in *path
// (the caller removes it). False, with no file left, when the transfer
// failed or the server answered other than 2xx.
bool DownloadUrlToFile(const ProbeTarget& target, std::string* path);

// The URL with every backslash turned into "/".
std::string SlashedUrl(const std::string& url);

}  // namespace qvm
