// The size and times of a file as the File and Log File monitors store them:
// times in 100-nanosecond units since 1 January 1601 (UTC), so that
// baselines stored by earlier installations keep their meaning. A file
// system that does not report a creation time gives 0 for it.
#pragma once

#include <cstdint>
#include <string>

namespace qvm {

struct FileStamp {
    uint64_t Size = 0;
    uint64_t CreateTime = 0;
    uint64_t ModTime = 0;
};

// Seconds and nanoseconds since 1970 as such a file time (0 for times before
// 1601).
uint64_t FileTimeOf(int64_t seconds, int64_t nanoseconds);
// Seconds since 1970 of a file time.
int64_t UnixTimeOf(uint64_t fileTime);

// The stamp of the file at path (no read access needed); false when it
// cannot be reached.
bool StampOfPath(const std::string& path, FileStamp* stamp);
// The stamp of an open file.
bool StampOfFd(int fd, FileStamp* stamp);

}  // namespace qvm
