// Test helpers: a file that fails under its reader or its writer in the
// middle, for tests of how an I/O error travels up. Every descriptor this
// process holds open on the file is swapped for one opened the other way on
// the same file at the same position, so that the next read (or write)
// through it fails (EBADF) as one on a failing disk would, while nothing else
// about the file changes.
#pragma once

#include <string>

namespace qvtest {

// Swaps the descriptors open on path for write-only ones; answers how many
// were swapped (0: nothing open on it, the test cannot show the failure).
int FailReadsOf(const std::string& path);

// The same with read-only descriptors: every write through them fails.
int FailWritesOf(const std::string& path);

}  // namespace qvtest
