// The Disk Space probe: the free space of the file system that holds a local
// path, compared with the profile's minimum in megabytes of 1,048,576 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvm {

struct ProbeTarget;

// The free bytes of the file system holding path (one trailing backslash or
// slash dropped, except for a lone "/"): true and *freeBytes, or false when
// the file system cannot be read.
bool DiskFreeBytes(const char* path, uint64_t* freeBytes);

// Host is the path, Port the minimum of free megabytes. When the free space
// is readable: "0 OK", up when the free megabytes (truncated) are at least
// Port. Otherwise "3 Cannot access Disk", down. A share path (two leading
// separators) is asked of its server with the profile's UserName and
// Password; one refused before any connection (no share name, "..") is down
// with that message.
int DiskSpaceProbe(const ProbeTarget& target, char* message, size_t size);

}  // namespace qvm
