/*
 * Loads a file in one pass: open, check its kind and size, allocate once, then read until that
 * size is reached. The descriptor is closed by hand on each way out after a successful open.
 */
#include "resultsdb/PeriodFileImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "resultsdb/FleetbaseDatabase.h"

ZAN_NAMESPACE_BEGIN

int LoadPeriodFileImage(const std::string& path, PeriodFileImage* image, PeriodFileProblem* problem) {
    PeriodFileProblem ignored;
    PeriodFileProblem& why = problem ? *problem : ignored;
    why = PeriodFileProblem::None;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kPeriodCannotOpen;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return kPeriodCannotOpen;
    }
    if (info.st_size == 0) {
        ::close(fd);
        return kPeriodEmpty;
    }
    // A size of 4294967295 still passes; 4294967296 is the first one refused.
    if (static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
        ::close(fd);
        why = PeriodFileProblem::TooLarge;
        return kPeriodBad;
    }
    size_t size = static_cast<size_t>(info.st_size);
    image->size = size;
    try {
        image->data = std::make_unique_for_overwrite<uint8_t[]>(size);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        why = PeriodFileProblem::NoMemory;
        return kPeriodBad;
    }
    size_t done = 0;
    // One read may deliver less than was asked, so the loop goes on from done. An interrupted read
    // is tried again; end of file or another error leaves done below size.
    while (done < size) {
        ssize_t n = ::read(fd, image->data.get() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != size) {
        why = PeriodFileProblem::ShortRead;
        return kPeriodBad;
    }
    return kPeriodRead;
}

ZAN_NAMESPACE_END
