#include "platform/zip/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/unzip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/fs/Path.h"

namespace qv::zip {

namespace {

constexpr size_t kBlockSize = 64 * 1024;

unzFile H(void* handle) { return static_cast<unzFile>(handle); }

int64_t LocalTimeOf(const tm_unz& stored) {
    struct tm fields = {};
    fields.tm_year = static_cast<int>(stored.tm_year) - 1900;
    fields.tm_mon = static_cast<int>(stored.tm_mon);
    fields.tm_mday = static_cast<int>(stored.tm_mday);
    fields.tm_hour = static_cast<int>(stored.tm_hour);
    fields.tm_min = static_cast<int>(stored.tm_min);
    fields.tm_sec = static_cast<int>(stored.tm_sec);
    fields.tm_isdst = -1;
    time_t t = std::mktime(&fields);
    return t == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

std::string TimeText(const tm_unz& stored) {
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(stored.tm_year),
                  static_cast<unsigned>(stored.tm_mon + 1), static_cast<unsigned>(stored.tm_mday),
                  static_cast<unsigned>(stored.tm_hour), static_cast<unsigned>(stored.tm_min),
                  static_cast<unsigned>(stored.tm_sec));
    return text;
}

}  // namespace

const char* StatusText(Status status) {
    switch (status) {
        case Status::kOk: return "ok";
        case Status::kOpenFailed: return "not a readable ZIP archive";
        case Status::kNoSuchMember: return "no such member";
        case Status::kBadMember: return "member cannot be opened";
        case Status::kReadFailed: return "member data is damaged";
        case Status::kWriteFailed: return "destination cannot be written";
        case Status::kCancelled: return "cancelled";
        case Status::kOutOfRange: return "read past the end of the member";
    }
    return "unknown";
}

std::unique_ptr<Archive> Archive::Open(const std::string& path, Status* status) {
    if (status) *status = Status::kOpenFailed;
    unzFile handle = unzOpen64(path.c_str());
    if (!handle) return nullptr;
    std::unique_ptr<Archive> archive(new Archive());
    archive->handle_ = handle;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(handle, &global) != UNZ_OK) return nullptr;
    int rc = global.number_entry ? unzGoToFirstFile(handle) : UNZ_END_OF_LIST_OF_FILE;
    for (; rc == UNZ_OK; rc = unzGoToNextFile(handle)) {
        unz_file_info64 fileInfo;
        if (unzGetCurrentFileInfo64(handle, &fileInfo, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return nullptr;
        std::string name(fileInfo.size_filename, '\0');
        if (unzGetCurrentFileInfo64(handle, &fileInfo, name.data(), static_cast<uLong>(name.size() + 1), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            return nullptr;
        unz64_file_pos position;
        if (unzGetFilePos64(handle, &position) != UNZ_OK) return nullptr;
        Entry entry;
        entry.info.name = std::move(name);
        entry.info.packedSize = fileInfo.compressed_size;
        entry.info.size = fileInfo.uncompressed_size;
        entry.info.crc = static_cast<uint32_t>(fileInfo.crc);
        entry.info.modTime = LocalTimeOf(fileInfo.tmu_date);
        entry.info.timeText = TimeText(fileInfo.tmu_date);
        entry.info.isFolder = !entry.info.name.empty() && entry.info.name.back() == '/';
        entry.directoryPosition = position.pos_in_zip_directory;
        entry.fileNumber = position.num_of_file;
        archive->members_.push_back(std::move(entry));
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE || archive->members_.size() != global.number_entry) return nullptr;
    if (status) *status = Status::kOk;
    return archive;
}

Archive::~Archive() {
    if (handle_) unzClose(H(handle_));
}

bool Archive::Seek(size_t index) {
    if (index >= members_.size()) return false;
    unz64_file_pos position;
    position.pos_in_zip_directory = members_[index].directoryPosition;
    position.num_of_file = members_[index].fileNumber;
    return unzGoToFilePos64(H(handle_), &position) == UNZ_OK;
}

Status Archive::ExtractTo(size_t index, const std::string& destPath, const ProgressFn& progress) {
    if (index >= members_.size()) return Status::kNoSuchMember;
    if (!Seek(index) || unzOpenCurrentFile(H(handle_)) != UNZ_OK) return Status::kBadMember;
    int fd = ::open(destPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        unzCloseCurrentFile(H(handle_));
        return Status::kWriteFailed;
    }
    const uint64_t total = members_[index].info.size;
    uint64_t done = 0;
    Status status = Status::kOk;
    std::vector<char> block(kBlockSize);
    for (;;) {
        int got = unzReadCurrentFile(H(handle_), block.data(), static_cast<unsigned>(block.size()));
        if (got < 0) {
            status = Status::kReadFailed;
            break;
        }
        if (got == 0) break;
        if (!qv::fs::WriteAll(fd, block.data(), static_cast<size_t>(got))) {
            status = Status::kWriteFailed;
            break;
        }
        done += static_cast<uint64_t>(got);
        if (progress) {
            int percent = total ? static_cast<int>(done >= total ? 100 : done * 100 / total) : 100;
            if (!progress(percent)) {
                status = Status::kCancelled;
                break;
            }
        }
    }
    // Closing checks the checksum once the whole member was read.
    int closed = unzCloseCurrentFile(H(handle_));
    if (status == Status::kOk && closed != UNZ_OK) status = Status::kReadFailed;
    if (status == Status::kOk && done != total) status = Status::kReadFailed;
    if (::close(fd) != 0 && status == Status::kOk) status = Status::kWriteFailed;
    if (status != Status::kOk) {
        ::unlink(destPath.c_str());
        return status;
    }
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(members_[index].info.modTime);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, destPath.c_str(), times, 0);
    return Status::kOk;
}

Status Archive::ReadPart(size_t index, uint64_t position, void* buffer, size_t count) {
    if (index >= members_.size()) return Status::kNoSuchMember;
    const uint64_t size = members_[index].info.size;
    if (position > size || count > size - position) return Status::kOutOfRange;
    if (count == 0) return Status::kOk;
    if (!buffer) return Status::kOutOfRange;
    if (!Seek(index) || unzOpenCurrentFile(H(handle_)) != UNZ_OK) return Status::kBadMember;
    Status status = Status::kOk;
    std::vector<char> skip(kBlockSize);
    uint64_t toSkip = position;
    while (toSkip > 0) {
        unsigned want = static_cast<unsigned>(toSkip < skip.size() ? toSkip : skip.size());
        int got = unzReadCurrentFile(H(handle_), skip.data(), want);
        if (got <= 0) {
            status = Status::kReadFailed;
            break;
        }
        toSkip -= static_cast<uint64_t>(got);
    }
    char* out = static_cast<char*>(buffer);
    size_t left = count;
    while (status == Status::kOk && left > 0) {
        unsigned want = static_cast<unsigned>(left < kBlockSize ? left : kBlockSize);
        int got = unzReadCurrentFile(H(handle_), out, want);
        if (got <= 0) {
            status = Status::kReadFailed;
            break;
        }
        out += got;
        left -= static_cast<size_t>(got);
    }
    unzCloseCurrentFile(H(handle_));  // a partial read cannot check the checksum; its result is not used
    return status;
}

bool CountMembers(const std::string& path, size_t* count) {
    std::unique_ptr<Archive> archive = Archive::Open(path);
    if (!archive) return false;
    if (count) *count = archive->MemberCount();
    return true;
}

}  // namespace qv::zip
