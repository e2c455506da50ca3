#include "logsource/LogSourceHandle.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/FileUtilities.h"
#include "foundation/HostTexts.h"
#include "logsource/OdbcLogSource.h"
#include "platform/fs/Path.h"

ZAN_NAMESPACE_BEGIN

namespace {

void ShowSourceError(const char* format, const char* path) {
    char message[2048];
    std::snprintf(message, sizeof message, format, SystemErrorText().c_str(), path);
    ShowReportError("Quorvane", message);
}

// Reads up to want bytes of the file at offset into into, moving the
// descriptor there first when it stands elsewhere; fewer only at the end.
// *got gets the number read. False (shown to the user) when the seek or a
// read failed.
bool ReadFileAt(LogSourceHandle* handle, uint64_t offset, char* into, uint32_t want, uint32_t* got) {
    *got = 0;
    if (handle->filePosition != offset) {
        if (SeekFile64(handle->fileHandle, static_cast<int64_t>(offset), kLogSeekBegin) < 0) {
            handle->filePosition = ~static_cast<uint64_t>(0);
            ShowSourceError("Error [%s] reading log file %s.", handle->path);
            return false;
        }
        handle->filePosition = offset;
    }
    while (*got < want) {
        ssize_t n = ::read(handle->fileHandle, into + *got, want - *got);
        if (n < 0) {
            if (errno == EINTR) continue;
            handle->filePosition = ~static_cast<uint64_t>(0);
            ShowSourceError("Error [%s] reading log file %s.", handle->path);
            return false;
        }
        if (n == 0) break;
        *got += static_cast<uint32_t>(n);
        handle->filePosition += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

LogSourceHandle* OpenLogSource(const char* path, LogAccess access) {
    if (!path) return InvalidLogSource();
    size_t markerLength = std::strlen(kArchiveMemberMarker);
    if (std::strncmp(path, kArchiveMemberMarker, markerLength) == 0) path += markerLength;
    // ODBC tables are read through the ODBC log source.
    if (strncasecmp(path, kOdbcPathPrefix, std::strlen(kOdbcPathPrefix)) == 0) {
        auto* handle = new (std::nothrow) LogSourceHandle;
        if (!handle) return InvalidLogSource();
        if (!OpenODBCLogSource(path, handle)) {
            delete handle;
            return InvalidLogSource();
        }
        return handle;
    }
    if (std::strlen(path) >= kLogPathSize) return InvalidLogSource();

    std::string resolved = qv::fs::ResolvePath(path);
    // Without blocking: a FIFO without a writer would hold the open for
    // ever. Only a regular file is a log (a FIFO, a device or a socket has
    // no size and no offsets to search).
    int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return InvalidLogSource();
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return InvalidLogSource();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, access == LogAccess::kSequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
    auto* handle = new (std::nothrow) LogSourceHandle;
    if (!handle) {
        ::close(fd);
        return InvalidLogSource();
    }
    handle->kind = kLogSourceFile;
    handle->fileHandle = fd;
    handle->filePosition = 0;
    handle->readAhead = access == LogAccess::kSequential;
    std::memcpy(handle->path, path, std::strlen(path) + 1);
    return handle;
}

int GetLogSourceKind(const LogSourceHandle* handle) {
    if (!IsValidLogSource(handle)) return -1;
    return handle->kind;
}

uint64_t GetLogSourceSize(LogSourceHandle* handle) {
    if (!IsValidLogSource(handle)) return 0;
    switch (handle->kind) {
        case kLogSourceFile: {
            int64_t size = GetFileSize64(handle->fileHandle);
            return size < 0 ? 0 : static_cast<uint64_t>(size);
        }
        case kLogSourceZipMember:
            return handle->size;
        case kLogSourceOdbc:
            CountODBCRows(handle);
            return handle->size;
        default:
            return 0;
    }
}

uint64_t SeekLogSource(LogSourceHandle* handle, uint64_t offset, int method) {
    if (!IsValidLogSource(handle)) return 0;
    switch (handle->kind) {
        case kLogSourceFile: {
            // A position from the start needs no call: the next read moves
            // the descriptor when it stands elsewhere.
            if (method == kLogSeekBegin && offset <= static_cast<uint64_t>(INT64_MAX)) {
                handle->readPosition = offset;
                return offset;
            }
            // From the current position: the position the reads have reached,
            // which the descriptor may stand ahead of.
            int64_t distance = static_cast<int64_t>(offset);
            if (method == kLogSeekCurrent) {
                distance += static_cast<int64_t>(handle->readPosition);
                method = kLogSeekBegin;
            }
            int64_t position = SeekFile64(handle->fileHandle, distance, method);
            if (position < 0) {
                handle->filePosition = ~static_cast<uint64_t>(0);
                return ~static_cast<uint64_t>(0);
            }
            handle->readPosition = handle->filePosition = static_cast<uint64_t>(position);
            return handle->readPosition;
        }
        case kLogSourceZipMember:
            if (method == kLogSeekBegin)
                handle->position = static_cast<uint32_t>(offset);
            else if (method == kLogSeekEnd)
                handle->position = handle->size;
            return handle->position;
        case kLogSourceOdbc:
            return SeekODBCSource(handle, offset, method);
        default:
            return handle->position;
    }
}

int ReadLogSourceRow(LogSourceHandle* handle, uint64_t offset, char* buffer, uint32_t capacity, uint32_t* length,
                     uint64_t* nextOffset) {
    if (length) *length = 0;
    if (nextOffset) *nextOffset = offset;
    if (!IsValidLogSource(handle) || handle->kind != kLogSourceOdbc) return 1;
    return ReadODBCLogRow(handle, buffer, capacity, offset, nextOffset, length);
}

int ReadLogSource(LogSourceHandle* handle, char* buffer, uint32_t count, uint32_t* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    if (!IsValidLogSource(handle) || !buffer) return 0;
    if (handle->kind != kLogSourceFile) {
        // Archive members are extracted to plain files before they are
        // read, and ODBC rows come through the reader's row formatting.
        if (handle->kind == kLogSourceZipMember) {
            errno = ENOTSUP;
            ShowSourceError("Error [%s] reading ZIPped log file %s.", handle->path);
        }
        return 0;
    }
    if (handle->readAhead && !handle->ahead.bytes && count < kLogDirectReadSize)
        handle->ahead.bytes.reset(new (std::nothrow) char[kLogReadAheadSize]);
    uint32_t total = 0;
    bool ok = true;
    while (total < count) {
        // The bytes the block holds.
        const uint64_t at = handle->readPosition;
        if (handle->ahead.bytes && at >= handle->ahead.offset && at - handle->ahead.offset < handle->ahead.length) {
            const uint32_t from = static_cast<uint32_t>(at - handle->ahead.offset);
            const uint32_t n = std::min(count - total, handle->ahead.length - from);
            std::memcpy(buffer + total, handle->ahead.bytes.get() + from, n);
            total += n;
            handle->readPosition += n;
            continue;
        }
        // The block read from the file, or, with none or for a large request,
        // the rest of the request.
        const bool toBlock = handle->ahead.bytes != nullptr && count - total < kLogDirectReadSize;
        char* into = toBlock ? handle->ahead.bytes.get() : buffer + total;
        const uint32_t want = toBlock ? kLogReadAheadSize : count - total;
        uint32_t got = 0;
        ok = ReadFileAt(handle, at, into, want, &got);
        if (toBlock) {
            handle->ahead.offset = at;
            handle->ahead.length = got;
        } else {
            total += got;
            handle->readPosition += got;
        }
        if (!ok || got == 0) break;
    }
    if (bytesRead) *bytesRead = total;
    return ok ? 1 : 0;
}

int CloseLogSource(LogSourceHandle* handle) {
    if (!IsValidLogSource(handle)) return 0;
    int result = 1;
    if (handle->kind == kLogSourceFile && handle->fileHandle >= 0 && ::close(handle->fileHandle) != 0) {
        char message[1200];
        std::snprintf(message, sizeof message, "Error closing log file %s.", handle->path);
        ShowReportError("Quorvane", message);
        result = 0;
    }
    delete handle;
    return result;
}

ZAN_NAMESPACE_END
