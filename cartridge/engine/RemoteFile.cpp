/*
 * Asks a server for a file's size and time, or copies the file's body into a temporary file,
 * through the platform's HTTP client. RequestFor builds the request for both uses from the
 * ProbeTarget, Good judges the response, and Ask does the work of the http and ftp calls alike.
 * The stamp and the path are written only on success, so a caller has to look at the result before
 * it reads them.
 */
#include "cartridge/engine/RemoteFile.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "cartridge/engine/FileStamp.h"
#include "platform/http/Http.h"

namespace qvm {
namespace {

constexpr const char* kAgent = "Quorvane Alerting and Monitoring";
// The longest a whole download may take (a stop ends it at once).
constexpr uint32_t kDownloadMs = 600000;

qv::http::Request RequestFor(const ProbeTarget& target, bool headOnly) {
    qv::http::Request request;
    request.Url = SlashedUrl(target.Host);
    request.User = target.UserName;
    request.Password = target.Password;
    request.Agent = kAgent;
    request.HeadOnly = headOnly;
    request.ConnectTimeoutMs = target.MaxConnectMs;
    // With MaxConnectMs 5000, a header request gets 10000 ms in all and a download 600000; the
    // download limit grows only once MaxConnectMs is above 300000.
    request.TotalTimeoutMs = headOnly ? 2 * target.MaxConnectMs : std::max(kDownloadMs, 2 * target.MaxConnectMs);
    request.Stop = target.Stop;
    return request;
}

bool Good(const qv::http::Response& response, bool ftp) {
    // An ftp transfer is judged by Done alone; http also needs a status from 200 to 299, so a 304
    // or a 404 counts as failed.
    return response.Done && (ftp || (response.Status >= 200 && response.Status < 300));
}

RemoteResult Ask(const ProbeTarget& target, RemoteStamp* stamp, bool ftp) {
    if (!qv::http::GlobalInit() || target.Host.size() < 8) return RemoteResult::kSetUpFailed;
    const qv::http::Response response = qv::http::Fetch(RequestFor(target, true), nullptr);
    if (!Good(response, ftp)) return RemoteResult::kFailed;
    stamp->HasSize = response.HasLength;
    stamp->Size = response.Length;
    stamp->HasModTime = response.HasTime;
    stamp->ModTime = response.HasTime ? FileTimeOf(response.Time, 0) : 0;
    return RemoteResult::kOk;
}

}  // namespace

std::string SlashedUrl(const std::string& url) {
    std::string out = url;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

RemoteResult AskHttpFile(const ProbeTarget& target, RemoteStamp* stamp) { return Ask(target, stamp, false); }
RemoteResult AskFtpFile(const ProbeTarget& target, RemoteStamp* stamp) { return Ask(target, stamp, true); }

bool DownloadUrlToFile(const ProbeTarget& target, std::string* path) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/qvm-dltXXXXXX";
    // mkstemp replaces the six X's in place, so from here on name is the real path that is
    // unlinked or handed out.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    bool written = true;
    const bool ftp = target.Host.size() >= 4 && (target.Host[0] == 'f' || target.Host[0] == 'F');
    const qv::http::Response response =
        qv::http::Fetch(RequestFor(target, false), [&](const char* bytes, size_t length) {
            while (length > 0) {
                // write may take fewer bytes than asked: if 600 of 1000 are taken, the next round
                // writes the other 400.
                const ssize_t n = ::write(fd, bytes, length);
                if (n <= 0) {
                    written = false;
                    return false;
                }
                bytes += n;
                length -= static_cast<size_t>(n);
            }
            return true;
        });
    ::close(fd);
    if (!written || !Good(response, ftp)) {
        ::unlink(name.c_str());
        return false;
    }
    *path = name;
    return true;
}

}  // namespace qvm
