// Test helper: a log that fails under its reader in the middle, for tests of
// how a read error travels up. Every descriptor this process holds open on a
// file is swapped for a write-only one on the same file at the same
// position, so that the next read through it fails (EBADF) as a read of a
// failing disk would, while nothing else about the file changes.
#pragma once

#include <string>

namespace qvtest {

// Swaps the descriptors open on path; answers how many were swapped (0:
// nothing open on it, the test cannot show the failure).
int FailReadsOf(const std::string& path);

}  // namespace qvtest
