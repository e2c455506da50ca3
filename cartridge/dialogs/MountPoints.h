// The volumes of this machine that a Disk Space monitor can watch: the mount
// points of the mount table, in the order the system lists them, each once,
// without the pseudo file systems (proc, sysfs, cgroups, devices and the
// like), which hold no disk space.
//
// The table is read through a reader that tests replace with a fixture. A
// table that cannot be read gives no mount points.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvm {

// Answers the mount table's text in the form of /proc/self/mounts, or
// nothing when it cannot be read.
using MountTableReader = std::function<std::optional<std::string>()>;

// Replaces the reader (an empty one: /proc/self/mounts again); answers the
// one it replaces. User-interface thread only.
MountTableReader SetMountTableReader(MountTableReader reader);

// The mount points of the table, as above. Octal escapes of the table
// ("\040" for a space) are decoded.
std::vector<std::string> MountPoints();
// The same for a table's text.
std::vector<std::string> ParseMountTable(const std::string& table);

}  // namespace qvm
