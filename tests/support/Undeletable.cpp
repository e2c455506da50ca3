/*
 * The constructor chooses one of two protections by the effective user id and notes it in
 * immutable_ or folder_, which tell the destructor what to undo.
 */
#include "tests/support/Undeletable.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvtest {

namespace {

bool SetImmutable(const std::string& file, bool on) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The flags are read first and only this bit is changed, since the set call replaces them
        // all.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

Undeletable::Undeletable(const std::string& file) : file_(file) {
    if (::geteuid() == 0) {
        immutable_ = ok_ = SetImmutable(file_, true);
        return;
    }
    size_t slash = file_.find_last_of('/');
    // "a/b.txt" gives "a", and a bare name means the current folder.
    folder_ = slash == std::string::npos ? "." : file_.substr(0, slash);
    ok_ = ::chmod(folder_.c_str(), 0555) == 0;
}

Undeletable::~Undeletable() {
    if (immutable_) SetImmutable(file_, false);
    if (!folder_.empty()) ::chmod(folder_.c_str(), 0755);
}

}  // namespace qvtest
