#include "tests/support/FailingReads.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace qvtest {

int FailReadsOf(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = fs::canonical(path, error);
    if (error) return 0;
    int swapped = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path(), ignored) != target) continue;
        int fd = std::stoi(entry.path().filename().string());
        off_t at = ::lseek(fd, 0, SEEK_CUR);
        int writing = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (writing < 0) continue;
        if (::dup3(writing, fd, O_CLOEXEC) == fd) ++swapped;
        ::close(writing);
        if (at >= 0) ::lseek(fd, at, SEEK_SET);
    }
    return swapped;
}

}  // namespace qvtest
