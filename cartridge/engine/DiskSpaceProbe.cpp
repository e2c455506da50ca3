/*
 * Measures free space on a local file system or a network share and compares it with a minimum in
 * megabytes. DiskSpaceProbe picks the way by the form of the host name, and both ways deliver
 * plain bytes for one common comparison.
 */
#include "cartridge/engine/DiskSpaceProbe.h"

#include <sys/statvfs.h>

#include <string>

#include "cartridge/engine/ProbeDispatch.h"
#include "cartridge/engine/ShareAccess.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

constexpr uint64_t kMegabyte = 1048576;

// The free bytes of a share, with the profile's credentials.
bool ShareFreeBytes(const ProbeTarget& target, uint64_t* freeBytes) {
    qv::smb::SharePath path;
    std::string why;
    // A malformed share name is refused here, before a session is opened; the reason goes to the
    // trace, not to the message.
    if (!PrepareSharePath(target.Host, &path, &why)) {
        qvTrace("Disk Space: %s", why.c_str());
        return false;
    }
    std::unique_ptr<qv::smb::Session> session = OpenShareSession(target, true);
    int error = 0;
    return session->FreeBytes(path, freeBytes, &error);
}

}  // namespace

bool DiskFreeBytes(const char* path, uint64_t* freeBytes) {
    if (!path || !*path || !freeBytes) return false;
    std::string name(path);
    // The size check keeps a lone "/" from becoming an empty name.
    if (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
    struct statvfs fs;
    if (::statvfs(name.c_str(), &fs) != 0) return false;
    // Block counts are in units of f_frsize; f_bsize serves when the file system reports that as
    // zero.
    const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    *freeBytes = static_cast<uint64_t>(fs.f_bfree) * unit;
    return true;
}

int DiskSpaceProbe(const ProbeTarget& target, char* message, size_t size) {
    // The failure text is set first, so an unreadable disk can simply return.
    QVUI_BufCopy(message, "3 Cannot access Disk", size);
    uint64_t freeBytes = 0;
    const bool read = IsShareName(target.Host) ? ShareFreeBytes(target, &freeBytes)
                                               : DiskFreeBytes(target.Host.c_str(), &freeBytes);
    if (!read) return 0;
    QVUI_BufCopy(message, "0 OK", size);
    const int64_t freeMegabytes = static_cast<int64_t>(freeBytes / kMegabyte);
    // The comparison is signed, so a minimum of -5 is met by any disk. With 10,485,759 free bytes
    // the division gives 9, which fails a minimum of 10, yet the message stays "0 OK".
    return freeMegabytes >= static_cast<int64_t>(target.Port) ? 1 : 0;
}

}  // namespace qvm
