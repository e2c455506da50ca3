/*
 * Reads a file's size and times through statx, by path or by open descriptor, and converts the
 * times to 100-nanosecond units since 1601. Both entry points share Stamp, which fails for a
 * directory just as for a file it cannot reach.
 */
#include "cartridge/engine/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace qvm {
namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;

bool Stamp(int dirfd, const char* path, int flags, FileStamp* stamp) {
    struct statx st {};
    if (::statx(dirfd, path, flags, STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0) return false;
    if (S_ISDIR(st.stx_mode)) return false;
    stamp->Size = st.stx_size;
    stamp->ModTime = FileTimeOf(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    stamp->CreateTime = (st.stx_mask & STATX_BTIME) ? FileTimeOf(st.stx_btime.tv_sec, st.stx_btime.tv_nsec) : 0;
    return true;
}

}  // namespace

uint64_t FileTimeOf(int64_t seconds, int64_t nanoseconds) {
    const int64_t since1601 = seconds + kSecondsFrom1601To1970;
    // Checked before the cast, since a negative count would wrap to a huge unsigned value.
    if (since1601 < 0) return 0;
    // One second and 500 ns after 1970 gives 116444736010000005.
    return static_cast<uint64_t>(since1601) * 10000000ULL + static_cast<uint64_t>(nanoseconds / 100);
}

int64_t UnixTimeOf(uint64_t fileTime) {
    // The division drops the fraction of a second.
    return static_cast<int64_t>(fileTime / 10000000ULL) - kSecondsFrom1601To1970;
}

bool StampOfPath(const std::string& path, FileStamp* stamp) {
    return !path.empty() && Stamp(AT_FDCWD, path.c_str(), 0, stamp);
}

bool StampOfFd(int fd, FileStamp* stamp) { return fd >= 0 && Stamp(fd, "", AT_EMPTY_PATH, stamp); }

}  // namespace qvm
