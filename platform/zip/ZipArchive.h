// Reading ZIP archives: the members of an archive, their names, sizes and
// times, extraction of a member to a file the caller names, and reading part
// of a member into memory. Self-extracting archives (a program with the
// archive behind it, with or without adjusted offsets) read like any other.
//
// Extraction never writes to a path taken from the archive: the caller names
// the destination file. Member names are outside input; callers that use them
// as keys or texts must treat them as such.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::zip {

// Outcome of an archive operation.
enum class Status {
    kOk = 0,
    kOpenFailed,     // the file is missing, unreadable or not a ZIP archive
    kNoSuchMember,   // index out of range
    kBadMember,      // the member cannot be opened (damaged, encrypted, unknown method)
    kReadFailed,     // its data is damaged or cut short (checksum mismatch included)
    kWriteFailed,    // the destination cannot be created or written
    kCancelled,      // the progress callback asked to stop
    kOutOfRange,     // a read past the end of the member
};

// A short English text for a status (for traces and tests).
const char* StatusText(Status status);

struct MemberInfo {
    std::string name;            // as stored, bytes
    uint64_t packedSize = 0;     // compressed size
    uint64_t size = 0;           // uncompressed size
    uint32_t crc = 0;
    int64_t modTime = 0;         // seconds since 1970 (the stored local time read in the process's time zone)
    std::string timeText;        // the stored time as "YYYY-MM-DD HH:MM:SS"
    bool isFolder = false;       // a folder entry (name ending with '/')
};

// Called during an extraction with the percent done (0..100); answer false to
// stop.
using ProgressFn = std::function<bool(int percent)>;

// An open archive. Not copyable; the file stays open until destruction.
class Archive {
public:
    // Opens path (null on failure, with *status kOpenFailed when given).
    static std::unique_ptr<Archive> Open(const std::string& path, Status* status = nullptr);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // The members in archive order.
    size_t MemberCount() const { return members_.size(); }
    const MemberInfo* Member(size_t index) const { return index < members_.size() ? &members_[index].info : nullptr; }

    // Writes member index to destPath (created or truncated, mode 0644 less
    // the umask), then sets the file's modification time to the member's.
    // The member's data is checked against its checksum. On any failure or a
    // cancel the destination is removed, so a file at destPath is always
    // whole. progress (optional) is called after every block.
    Status ExtractTo(size_t index, const std::string& destPath, const ProgressFn& progress = {});

    // Reads count bytes of member index from position (0-based, in the
    // uncompressed data) into buffer. kOutOfRange when fewer bytes remain.
    Status ReadPart(size_t index, uint64_t position, void* buffer, size_t count);

private:
    struct Entry {
        MemberInfo info;
        uint64_t directoryPosition = 0;  // of its central-directory record
        uint64_t fileNumber = 0;
    };
    Archive() = default;
    bool Seek(size_t index);

    void* handle_ = nullptr;
    std::vector<Entry> members_;
};

// The number of members of an archive; false when it cannot be opened.
bool CountMembers(const std::string& path, size_t* count);

}  // namespace qv::zip
