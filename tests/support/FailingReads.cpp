/*
 * Makes I/O on an already open file fail by replacing the descriptors underneath their owners.
 * Both entry points share one walk over /proc/self/fd and differ in the access mode they reopen
 * with.
 */
#include "tests/support/FailingReads.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace qvtest {
namespace {

// Swaps every descriptor of this process open on path for one opened with
// openFlags, keeping its position. The number swapped.
int ReopenDescriptorsOf(const std::string& path, int openFlags) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The links in /proc/self/fd hold resolved paths, so path must be resolved before the
    // comparison.
    const fs::path target = fs::canonical(path, error);
    if (error) return 0;
    int swapped = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path(), ignored) != target) continue;
        int fd = std::stoi(entry.path().filename().string());
        off_t at = ::lseek(fd, 0, SEEK_CUR);
        // Opening again gives a new file description at offset 0, hence the saved position; dup3
        // then puts it under the old number, which the owner goes on using.
        int reopened = ::open(path.c_str(), openFlags | O_CLOEXEC);
        if (reopened < 0) continue;
        if (::dup3(reopened, fd, O_CLOEXEC) == fd) ++swapped;
        ::close(reopened);
        if (at >= 0) ::lseek(fd, at, SEEK_SET);
    }
    return swapped;
}

}  // namespace

int FailReadsOf(const std::string& path) { return ReopenDescriptorsOf(path, O_WRONLY); }

int FailWritesOf(const std::string& path) { return ReopenDescriptorsOf(path, O_RDONLY); }

}  // namespace qvtest
