/*
 * Lists the members of a ZIP archive and reads them through minizip, which gets at the file by way
 * of the callbacks on ArchiveFile. Open walks the directory once and keeps each member's details
 * with the position of its record. ExtractTo and ReadPart take an index, let Seek move minizip
 * back to that record, then open, read and close the member. They share one handle with a single
 * current member, so calls on the same Archive must not overlap, and a progress callback must not
 * start another read on it.
 */
#include "platform/zip/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/fs/Path.h"

namespace qv::zip {

namespace {

// Bytes asked of minizip per read, and so also the step between progress calls: a member of 200004
// bytes comes in four reads, the last of 3396 bytes.
constexpr size_t kBlockSize = 64 * 1024;

// The archive as minizip reads it: a descriptor with a read-ahead block of
// its own. Through stdio, minizip's many reads of a few bytes each (a damaged
// directory entry can make it walk 64 KB of extra field four bytes at a
// time) cost a seek and a read call apiece, past the end of the file too:
// seconds for an archive of a few hundred bytes. Here a read inside the
// block is a copy and a read past the end costs nothing.
struct ArchiveFile {
    int fd = -1;
    uint64_t size = 0;
    // Where the next read starts. It may lie past size; a read there gives 0 bytes.
    uint64_t position = 0;
    // The block holds the file's bytes from blockStart up to blockStart + blockLength. The length
    // of 0 at the start makes that range empty, so the first read fills it.
    uint64_t blockStart = 0;
    size_t blockLength = 0;
    // Set when pread fails. Later successful reads do not clear it.
    bool failed = false;
    char block[16 * 1024];
};

// A null result makes minizip's open fail. Only regular files pass, since reads are bounded by the
// size fstat gives and use pread, which a pipe does not support.
voidpf OpenArchiveFile(voidpf, const void* name, int mode) {
    if (!name || (mode & ZLIB_FILEFUNC_MODE_WRITE)) return nullptr;
    int fd = ::open(static_cast<const char*>(name), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    ArchiveFile* file = new ArchiveFile;
    file->fd = fd;
    file->size = static_cast<uint64_t>(info.st_size);
    return file;
}

// Copies from the block and refills it as often as needed. With bytes 0 to 16383 in the block, a
// read of 10 at position 16380 copies 4, refills at 16384 and copies 6. A short count means the
// end of the file or a failure; ArchiveFileError tells which.
uLong ReadArchiveFile(voidpf, voidpf stream, void* buffer, uLong size) {
    ArchiveFile* file = static_cast<ArchiveFile*>(stream);
    char* out = static_cast<char*>(buffer);
    uLong done = 0;
    while (done < size && file->position < file->size) {
        if (file->position < file->blockStart || file->position >= file->blockStart + file->blockLength) {
            // pread leaves the descriptor's own offset alone, so position is the only one to keep
            // right.
            ssize_t got = ::pread(file->fd, file->block, sizeof file->block, static_cast<off_t>(file->position));
            if (got <= 0) {
                // A got of 0 means the file has become shorter since it was opened; that counts as
                // its end, not as an error.
                file->failed = got < 0;
                break;
            }
            file->blockStart = file->position;
            file->blockLength = static_cast<size_t>(got);
        }
        size_t offset = static_cast<size_t>(file->position - file->blockStart);
        size_t count = std::min<size_t>(file->blockLength - offset, size - done);
        std::memcpy(out + done, file->block + offset, count);
        done += static_cast<uLong>(count);
        file->position += count;
    }
    return done;
}

uLong WriteArchiveFile(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellArchiveFile(voidpf, voidpf stream) { return static_cast<ArchiveFile*>(stream)->position; }

// Moves position without touching the file or the block, so going back a few bytes usually needs
// no new read. Offsets are unsigned: counting from the end can only reach the end or beyond it.
long SeekArchiveFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    ArchiveFile* file = static_cast<ArchiveFile*>(stream);
    uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? file->position
                    : origin == ZLIB_FILEFUNC_SEEK_END ? file->size
                                                       : 0;
    // Tested by subtraction, because base + offset could wrap round to a small, valid-looking
    // position.
    if (offset > UINT64_MAX - base) return -1;
    file->position = base + offset;
    return 0;
}

// Ends the life of the ArchiveFile that OpenArchiveFile allocated; the stream must not be used
// afterwards.
int CloseArchiveFile(voidpf, voidpf stream) {
    ArchiveFile* file = static_cast<ArchiveFile*>(stream);
    int rc = ::close(file->fd);
    delete file;
    return rc;
}

int ArchiveFileError(voidpf, voidpf stream) { return static_cast<ArchiveFile*>(stream)->failed ? 1 : 0; }

// minizip copies the table, so a local one is enough. Its opaque pointer stays null, which is why
// the callbacks ignore their first argument.
unzFile OpenArchive(const std::string& path) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = &OpenArchiveFile;
    functions.zread_file = &ReadArchiveFile;
    functions.zwrite_file = &WriteArchiveFile;
    functions.ztell64_file = &TellArchiveFile;
    functions.zseek64_file = &SeekArchiveFile;
    functions.zclose_file = &CloseArchiveFile;
    functions.zerror_file = &ArchiveFileError;
    return unzOpen2_64(path.c_str(), &functions);
}

unzFile H(void* handle) { return static_cast<unzFile>(handle); }

// Gives 0 when mktime cannot convert the time. Out-of-range fields are carried over by mktime (30
// February lands in March), while TimeText shows them as stored.
int64_t LocalTimeOf(const tm_unz& stored) {
    struct tm fields = {};
    // minizip gives the full year but counts months from 0, as struct tm does: 2001 becomes 101,
    // December stays 11.
    fields.tm_year = static_cast<int>(stored.tm_year) - 1900;
    fields.tm_mon = static_cast<int>(stored.tm_mon);
    fields.tm_mday = static_cast<int>(stored.tm_mday);
    fields.tm_hour = static_cast<int>(stored.tm_hour);
    fields.tm_min = static_cast<int>(stored.tm_min);
    fields.tm_sec = static_cast<int>(stored.tm_sec);
    // The archive does not say whether summer time applied; -1 lets mktime decide from the time
    // zone's rules.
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
    // Reached only by a value outside the enumeration. Without a default case, compilers can warn
    // about a status that was left out above.
    return "unknown";
}

std::unique_ptr<Archive> Archive::Open(const std::string& path, Status* status) {
    // Set first, so that each early return below already reports the failure.
    if (status) *status = Status::kOpenFailed;
    unzFile handle = OpenArchive(path);
    if (!handle) return nullptr;
    std::unique_ptr<Archive> archive(new Archive());
    // From here the destructor closes the handle, on the early returns too.
    archive->handle_ = handle;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(handle, &global) != UNZ_OK) return nullptr;
    int rc = global.number_entry ? unzGoToFirstFile(handle) : UNZ_END_OF_LIST_OF_FILE;
    for (; rc == UNZ_OK; rc = unzGoToNextFile(handle)) {
        unz_file_info64 fileInfo;
        // The first call only learns the length of the name, the second fetches it. The extra byte
        // in the second call is for the terminator, which falls on the string's own.
        if (unzGetCurrentFileInfo64(handle, &fileInfo, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return nullptr;
        std::string name(fileInfo.size_filename, '\0');
        if (unzGetCurrentFileInfo64(handle, &fileInfo, name.data(), static_cast<uLong>(name.size() + 1), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            return nullptr;
        // Remembered so that Seek can jump straight to the record instead of walking the directory
        // again.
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
    // The walk must stop at the end of the list and have met as many members as the archive
    // declares; a damaged directory fails as a whole rather than giving a shorter list.
    if (rc != UNZ_END_OF_LIST_OF_FILE || archive->members_.size() != global.number_entry) return nullptr;
    if (status) *status = Status::kOk;
    return archive;
}

Archive::~Archive() {
    if (handle_) unzClose(H(handle_));
}

// Makes the member the handle's current one, which is what unzOpenCurrentFile then acts on.
bool Archive::Seek(size_t index) {
    if (index >= members_.size()) return false;
    unz64_file_pos position;
    position.pos_in_zip_directory = members_[index].directoryPosition;
    position.num_of_file = members_[index].fileNumber;
    return unzGoToFilePos64(H(handle_), &position) == UNZ_OK;
}

Status Archive::ExtractTo(size_t index, const std::string& destPath, const ProgressFn& progress) {
    if (index >= members_.size()) return Status::kNoSuchMember;
    // Opened before the destination, so a member that cannot be opened leaves an existing file at
    // destPath untouched.
    if (!Seek(index) || unzOpenCurrentFile(H(handle_)) != UNZ_OK) return Status::kBadMember;
    // O_NOFOLLOW makes the open fail when destPath itself is a symbolic link, instead of writing
    // to the link's target.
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
            // 65536 of 200004 bytes gives 32. Data running past the declared size stays at 100,
            // and a declared size of 0 must not reach the division.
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
    // When the data ends early, minizip closes the member without comparing checksums, so the
    // length has to be compared here.
    if (status == Status::kOk && done != total) status = Status::kReadFailed;
    // A delayed write error may show up only on close. An earlier status is kept, as it names the
    // first cause.
    if (::close(fd) != 0 && status == Status::kOk) status = Status::kWriteFailed;
    if (status != Status::kOk) {
        ::unlink(destPath.c_str());
        return status;
    }
    // Access and modification time both get the member's time, after the last write, which would
    // otherwise move it on. A failure here does not change the result.
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(members_[index].info.modTime);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, destPath.c_str(), times, 0);
    return Status::kOk;
}

// Compressed data has no random access, so the member is unpacked from its start and the bytes
// before position are dropped; the cost grows with position. After a failure buffer may be partly
// filled.
Status Archive::ReadPart(size_t index, uint64_t position, void* buffer, size_t count) {
    if (index >= members_.size()) return Status::kNoSuchMember;
    const uint64_t size = members_[index].info.size;
    // position is tested first so that size - position cannot wrap. With a size of 100 and
    // position 96, a count of 4 passes and 5 does not.
    if (position > size || count > size - position) return Status::kOutOfRange;
    if (count == 0) return Status::kOk;
    if (!buffer) return Status::kOutOfRange;
    if (!Seek(index) || unzOpenCurrentFile(H(handle_)) != UNZ_OK) return Status::kBadMember;
    Status status = Status::kOk;
    std::vector<char> skip(kBlockSize);
    uint64_t toSkip = position;
    while (toSkip > 0) {
        // The smaller value is chosen before the cast, since toSkip may not fit an unsigned.
        // Position 100000 is skipped as 65536 and then 34464 bytes.
        unsigned want = static_cast<unsigned>(toSkip < skip.size() ? toSkip : skip.size());
        int got = unzReadCurrentFile(H(handle_), skip.data(), want);
        // Unlike in ExtractTo, 0 is a failure too: the range check promised more bytes.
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

// Goes through Open, so the whole directory is walked and must be sound. On failure *count is left
// as it was.
bool CountMembers(const std::string& path, size_t* count) {
    std::unique_ptr<Archive> archive = Archive::Open(path);
    if (!archive) return false;
    if (count) *count = archive->MemberCount();
    return true;
}

}  // namespace qv::zip
