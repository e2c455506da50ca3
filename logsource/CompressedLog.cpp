#include "logsource/CompressedLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "foundation/Engine.h"
#include "foundation/FileUtilities.h"
#include "foundation/HostTexts.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/ProgressWindow.h"
#include "logsource/LogSourceHandle.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"
#include "platform/trace/Trace.h"
#include "platform/zip/ZipArchive.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr size_t kSniffSize = 256;
constexpr size_t kGzipBlock = 0x7C00;  // 31744 bytes per read
constexpr const char* kPartSuffix = ".part";
constexpr const char* kErrorTitle = "Quorvane";

std::string RegistryPath(const std::string& folder) { return folder + kZipRegistryName; }

std::string ProfileRegistry(const char* profileName) { return RegistryPath(GetZipWorkFolder(profileName)); }

std::string ToDecimal(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    return text;
}

// Writes a number as unsigned decimal ("%lu").
bool WriteProfileULong(const std::string& file, const std::string& section, const char* key, uint64_t value) {
    return qv::ini::Write(file, section, key, ToDecimal(value).c_str());
}

uint64_t ReadProfileULong(const std::string& file, const std::string& section, const char* key) {
    auto text = qv::ini::Read(file, section, key);
    if (!text) return 0;
    unsigned long long value = std::strtoull(text->c_str(), nullptr, 10);
    return value;
}

std::string MemberKey(const char* keyBase, uint32_t index) {
    return EncodeZipRegistryName(keyBase ? keyBase : "") + ToDecimal(index);
}

// The archive's size and modification time; false when its status cannot be
// read.
bool ArchiveStamp(const char* path, uint64_t* size, int64_t* modTime) {
    struct stat st;
    if (::stat(path, &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    *modTime = static_cast<int64_t>(st.st_mtime);
    return true;
}

// Where the host sees unpacking progress: its progress window.
void PostProgress(uint32_t message, int64_t value, const char* text) {
    SendToProgressWindow(message, text ? 0 : static_cast<uintptr_t>(value < 0 ? 0 : value), text);
}

// Shows that unpacking of the named file starts (once per call).
void StartProgress(bool* shown, const char* path) {
    if (*shown) return;
    *shown = true;
    char name[kPathBufferSize];
    GetFileNamePart(path, name, sizeof name);
    PostProgress(kProgressPercentMessage, 0, nullptr);
    PostProgress(kProgressFileMessage, 0, name);
}

// An unpacked file as a list item; false when it does not exist.
bool MakeItem(const std::string& path, UnpackedLog* item) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    item->path = std::string(kArchiveMemberMarker) + path;
    item->size = static_cast<uint64_t>(st.st_size);
    item->modTime = static_cast<int32_t>(st.st_mtime);
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Moves a complete copy to its name; false (the copy removed) when the
// rename fails.
bool MoveIntoPlace(const std::string& part, const std::string& path) {
    if (std::rename(part.c_str(), path.c_str()) == 0) return true;
    ::unlink(part.c_str());
    return false;
}

// Moves a complete copy to its registered name (and registers it when it is
// new). False when the rename or the registration fails; the copy is removed.
bool InstallUnpackedFile(const char* profileName, const char* archivePath, const char* keyBase, uint32_t index,
                         const std::string& part, const std::string& path, bool registered) {
    if (!MoveIntoPlace(part, path)) return false;
    if (registered) return true;
    if (!CommitUnzippedFile(profileName, archivePath, keyBase, path, index)) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

enum class CopyResult { kDone, kFailed, kCancelled };

// One read(2), repeated when interrupted: the bytes read, 0 at the end, -1
// on an error.
ssize_t ReadSome(int fd, void* buffer, size_t count) {
    for (;;) {
        ssize_t got = ::read(fd, buffer, count);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Decompresses gzipPath into part. Every member must end with its trailer
// and a good checksum and length (zlib checks both), and whatever follows a
// member must be another member: a cut-off file, a damaged member or bytes
// after the last member fail the copy. The expected size for the progress
// is ten times the compressed size.
CopyResult GunzipTo(const char* gzipPath, const std::string& part) {
    int in = ::open(gzipPath, O_RDONLY | O_CLOEXEC);
    if (in < 0) return CopyResult::kFailed;
    struct stat st;
    if (::fstat(in, &st) != 0) {
        ::close(in);
        return CopyResult::kFailed;
    }
    uint64_t expected = static_cast<uint64_t>(st.st_size) * 10;
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        ::close(in);
        return CopyResult::kFailed;
    }
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        ::close(in);
        ::close(fd);
        ::unlink(part.c_str());
        return CopyResult::kFailed;
    }
    std::unique_ptr<unsigned char[]> input(new unsigned char[kGzipBlock]);
    std::unique_ptr<unsigned char[]> output(new unsigned char[kGzipBlock]);
    CopyResult result = CopyResult::kFailed;
    uint64_t done = 0;
    bool inMember = true;  // between a member's first byte and its trailer
    for (;;) {
        if (stream.avail_in == 0) {
            ssize_t got = ReadSome(in, input.get(), kGzipBlock);
            if (got < 0) break;
            if (got == 0) {
                // The file ends: sound only between members.
                if (!inMember) result = CopyResult::kDone;
                break;
            }
            stream.next_in = input.get();
            stream.avail_in = static_cast<uInt>(got);
        }
        if (!inMember) {
            // After a member only another member may follow: anything else
            // fails its header check.
            if (inflateReset(&stream) != Z_OK) break;
            inMember = true;
        }
        stream.next_out = output.get();
        stream.avail_out = static_cast<uInt>(kGzipBlock);
        int rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
        size_t produced = kGzipBlock - stream.avail_out;
        if (produced && !qv::fs::WriteAll(fd, output.get(), produced)) break;
        if (rc == Z_STREAM_END) inMember = false;
        done += produced;
        PostProgress(kProgressPercentMessage, expected ? static_cast<int64_t>(done * 100 / expected) : 100, nullptr);
        if (PumpProgressMessages()) {
            result = CopyResult::kCancelled;
            break;
        }
    }
    inflateEnd(&stream);
    ::close(in);
    if (::close(fd) != 0 && result == CopyResult::kDone) result = CopyResult::kFailed;
    if (result != CopyResult::kDone) {
        ::unlink(part.c_str());
        return result;
    }
    // The copy carries the compressed file's time: the time its log was closed.
    struct timespec times[2];
    times[0] = times[1] = st.st_mtim;
    ::utimensat(AT_FDCWD, part.c_str(), times, 0);
    return result;
}

// True when path names an unpacked file "UNZIP<n>.LOG" of folder: the only
// files the registry may point unpacking or deletion at.
bool IsUnpackedFileOf(const std::string& folder, const std::string& path) {
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    std::string name = path.substr(folder.size());
    if (name.size() < 10 || name.compare(0, 5, "UNZIP") != 0 || name.compare(name.size() - 4, 4, ".LOG") != 0)
        return false;
    std::string digits = name.substr(5, name.size() - 9);
    return digits.find_first_not_of("0123456789") == std::string::npos && digits[0] != '0';
}

// The end-of-central-directory record of a ZIP archive, found as unzip
// finds it: the last signature "PK\5\6" in the final 65557 bytes (the
// record's 22 bytes and the longest comment) that is a record. It is one
// when its comment reaches exactly to the end of the file, or, with other
// bytes after it, when the central directory it describes ends where the
// record begins and opens with a member's header ("PK\1\2"), or a ZIP64
// locator ("PK\6\7") stands before it. For the archives the two-signature
// test on the last 256 bytes misses: a long comment, a long last member
// name, bytes appended after the archive.
bool HasEndOfCentralDirectory(int fd) {
    constexpr size_t kRecordSize = 22, kLocatorSize = 20;
    constexpr size_t kReach = kRecordSize + 65535;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kRecordSize)) return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const size_t count = static_cast<size_t>(size < kReach ? size : kReach);
    std::vector<unsigned char> tail(count);
    if (::pread(fd, tail.data(), count, static_cast<off_t>(size - count)) != static_cast<ssize_t>(count))
        return false;
    auto u16 = [](const unsigned char* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; };
    auto u32 = [&](const unsigned char* p) { return u16(p) | u16(p + 2) << 16; };
    auto signatureAt = [&](uint64_t position, unsigned char third, unsigned char fourth) {
        unsigned char bytes[4] = {};
        return ::pread(fd, bytes, sizeof bytes, static_cast<off_t>(position)) == 4 && bytes[0] == 'P' &&
               bytes[1] == 'K' && bytes[2] == third && bytes[3] == fourth;
    };
    for (size_t at = count - kRecordSize + 1; at-- > 0;) {
        const unsigned char* p = tail.data() + at;
        if (p[0] != 'P' || p[1] != 'K' || p[2] != 5 || p[3] != 6) continue;
        const size_t commentLength = u16(p + 20);
        if (at + kRecordSize + commentLength == count) return true;
        if (at + kRecordSize + commentLength > count) continue;
        const uint64_t record = size - count + at;
        if (record >= kLocatorSize && signatureAt(record - kLocatorSize, 6, 7)) return true;
        const uint32_t members = u16(p + 10), directorySize = u32(p + 12);
        if (members > 0 && directorySize <= record && signatureAt(record - directorySize, 1, 2)) return true;
    }
    return false;
}

using qv::text::HexValue;

}  // namespace

int GetCompressedFileType(const char* path) {
    if (!path || !*path) return kPlainLog;
    // Without blocking on a FIFO; only a regular file is looked into.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return kPlainLog;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return kPlainLog;
    }
    unsigned char block[kSniffSize] = {};
    ssize_t got = ::pread(fd, block, sizeof block, 0);
    int kind = kPlainLog;
    if (got >= 3 && block[0] == 0x1F && block[1] == 0x8B && block[2] == 0x08) {
        kind = kGzipFile;
    } else if (got >= 2 && ((block[0] == 'P' && block[1] == 'K') || (block[0] == 'M' && block[1] == 'Z'))) {
        // An archive ends with its central directory: look for two "PK"
        // signatures in the last 256 bytes. A file shorter than that is
        // searched as read.
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kSniffSize)) {
            ssize_t tail = ::pread(fd, block, sizeof block, st.st_size - static_cast<off_t>(kSniffSize));
            if (tail < static_cast<ssize_t>(sizeof block)) std::memset(block, 0, sizeof block);
        }
        int signatures = 0;
        for (size_t i = 0; i + 1 < sizeof block; ++i)
            if (block[i] == 'P' && block[i + 1] == 'K') ++signatures;
        if (signatures >= 2 || HasEndOfCentralDirectory(fd)) kind = kZipArchive;
    }
    ::close(fd);
    return kind;
}

std::string GetZipWorkFolder(const char* profileName) {
    Engine& engine = TheEngine();
    engine.EnsureBaseIniPath();  // sets the application folder when it is still empty
    std::string name = profileName ? profileName : "";
    size_t slash = name.find_last_of("/\\:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return engine.DatfilesFolder() + name + ".ZIP/";
}

std::string EncodeZipRegistryName(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool edgeBlank = c == ' ' && (i < first || i >= last);
        if (edgeBlank || c < 0x20 || c == 0x7F || std::strchr("%=[];\"", c)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string DecodeZipRegistryName(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool RefreshArchiveRegistration(const char* profileName, const char* archivePath) {
    uint64_t size = 0;
    int64_t modTime = 0;
    if (!archivePath || !ArchiveStamp(archivePath, &size, &modTime)) return false;
    std::string folder = GetZipWorkFolder(profileName);
    std::string registry = RegistryPath(folder);
    std::string section = EncodeZipRegistryName(archivePath);
    auto storedSize = qv::ini::Read(registry, section, kArchiveSizeKey);
    auto storedTime = qv::ini::Read(registry, section, kArchiveModTimeKey);
    if (storedSize && storedTime && *storedSize == ToDecimal(size) && *storedTime == std::to_string(modTime))
        return true;
    // New content (or an archive registered without its stamp): what was
    // unpacked from it before is no longer its content.
    for (const std::string& key : qv::ini::Keys(registry, section)) {
        if (strcasecmp(key.c_str(), kNumUnzippedFilesKey) == 0 || strcasecmp(key.c_str(), kArchiveSizeKey) == 0 ||
            strcasecmp(key.c_str(), kArchiveModTimeKey) == 0)
            continue;
        auto unpacked = qv::ini::Read(registry, section, key);
        if (!unpacked || unpacked->empty()) continue;
        // Only unpacked files of this work folder are ever removed.
        if (IsUnpackedFileOf(folder, *unpacked)) ::unlink(unpacked->c_str());
        qv::ini::Write(registry, kZipMainSection, EncodeZipRegistryName(*unpacked), nullptr);
    }
    if (!qv::ini::DeleteSection(registry, section)) return false;
    return qv::ini::Write(registry, section, kArchiveSizeKey, ToDecimal(size).c_str()) &&
           qv::ini::Write(registry, section, kArchiveModTimeKey, std::to_string(modTime).c_str());
}

int RegisterUnzippedFile(const char* profileName, const char* archivePath, const char* keyBase, std::string* path,
                         uint32_t index) {
    std::string folder = GetZipWorkFolder(profileName);
    std::string registry = RegistryPath(folder);
    std::string section = EncodeZipRegistryName(archivePath ? archivePath : "");
    auto known = qv::ini::Read(registry, section, MemberKey(keyBase, index));
    if (known && IsUnpackedFileOf(folder, *known)) {
        if (path) *path = *known;
        return 1;
    }
    uint64_t number = ReadProfileULong(registry, kZipMainSection, kNumUnzippedFilesKey) + 1;
    WriteProfileULong(registry, kZipMainSection, kNumUnzippedFilesKey, number);
    if (path) *path = folder + "UNZIP" + ToDecimal(number) + ".LOG";
    return 0;
}

bool CommitUnzippedFile(const char* profileName, const char* archivePath, const char* keyBase,
                        const std::string& path, uint32_t index) {
    std::string registry = ProfileRegistry(profileName);
    std::string archive = archivePath ? archivePath : "";
    std::string section = EncodeZipRegistryName(archive);
    if (!qv::ini::Write(registry, section, MemberKey(keyBase, index), path.c_str())) return false;
    if (!qv::ini::Write(registry, kZipMainSection, EncodeZipRegistryName(path),
                        EncodeZipRegistryName(archive).c_str()))
        return false;
    uint64_t count = ReadProfileULong(registry, section, kNumUnzippedFilesKey) + 1;
    return WriteProfileULong(registry, section, kNumUnzippedFilesKey, count);
}

namespace {

// The registrations of one archive's members, looked up and made in memory
// while its members are unpacked and written to the registry in one
// rewrite: an archive of many members costs one registry write, not
// several per member. New members get numbers from [Main] NumUnzippedFiles
// as it stood at the start, as RegisterUnzippedFile gives them, and only
// complete files are ever registered (CommitUnzippedFile's entries).
class MemberRegistrations {
public:
    MemberRegistrations(const char* profileName, const char* archivePath)
        : folder_(GetZipWorkFolder(profileName)),
          registry_(RegistryPath(folder_)),
          archive_(archivePath),
          section_(EncodeZipRegistryName(archive_)),
          next_(ReadProfileULong(registry_, kZipMainSection, kNumUnzippedFilesKey) + 1),
          count_(ReadProfileULong(registry_, section_, kNumUnzippedFilesKey)) {}

    // RegisterUnzippedFile's answer: 1 with *path the member's registered
    // file, or 0 with *path a new "UNZIP<n>.LOG" path.
    int Lookup(const char* keyBase, uint32_t index, std::string* path) {
        auto known = qv::ini::Read(registry_, section_, MemberKey(keyBase, index));
        if (known && IsUnpackedFileOf(folder_, *known)) {
            *path = *known;
            return 1;
        }
        *path = folder_ + "UNZIP" + ToDecimal(next_++) + ".LOG";
        return 0;
    }
    // A complete file of a new member, registered by Commit.
    void Add(const char* keyBase, uint32_t index, const std::string& path) {
        added_.push_back({MemberKey(keyBase, index), path});
    }
    // Writes the new members. False when the registry cannot be written:
    // their files are then removed, as no registration points at them.
    bool Commit() {
        if (added_.empty()) return true;
        const std::string archiveName = EncodeZipRegistryName(archive_);
        std::vector<qv::ini::Change> changes;
        changes.push_back({kZipMainSection, kNumUnzippedFilesKey, ToDecimal(next_ - 1)});
        for (const Added& member : added_) {
            changes.push_back({section_, member.key, member.path});
            changes.push_back({kZipMainSection, EncodeZipRegistryName(member.path), archiveName});
        }
        changes.push_back({section_, kNumUnzippedFilesKey, ToDecimal(count_ + added_.size())});
        if (qv::ini::WriteMany(registry_, changes)) return true;
        for (const Added& member : added_) ::unlink(member.path.c_str());
        return false;
    }

private:
    struct Added {
        std::string key;
        std::string path;
    };
    const std::string folder_;
    const std::string registry_;
    const std::string archive_;
    const std::string section_;
    uint64_t next_;
    const uint64_t count_;
    std::vector<Added> added_;
};

}  // namespace

bool UnzipLogArchive(const char* profileName, const char* archivePath, std::vector<UnpackedLog>& list) {
    if (!archivePath || !*archivePath) return false;
    std::string folder = GetZipWorkFolder(profileName);
    if (!CreateDirectoryTree(folder.c_str())) {
        ReportUnzipError(kZipErrorTextId, archivePath);
        return false;
    }
    std::unique_ptr<qv::zip::Archive> archive = qv::zip::Archive::Open(archivePath);
    if (!archive || archive->MemberCount() == 0 || !RefreshArchiveRegistration(profileName, archivePath)) {
        ReportUnzipError(kZipErrorTextId, archivePath);
        return false;
    }
    std::vector<UnpackedLog> items;
    bool progressShown = false;
    bool ok = true;
    bool reported = false;
    MemberRegistrations registrations(profileName, archivePath);
    for (size_t i = 0; i < archive->MemberCount(); ++i) {
        const qv::zip::MemberInfo* info = archive->Member(i);
        if (info->isFolder) continue;  // a folder entry holds no log
        uint32_t index = static_cast<uint32_t>(i);
        std::string path;
        bool registered = registrations.Lookup(info->name.c_str(), index, &path) == 1;
        if (!registered || !FileExists(path)) {
            StartProgress(&progressShown, archivePath);
            std::string part = path + kPartSuffix;
            qv::zip::Status status = archive->ExtractTo(i, part, [](int percent) {
                PostProgress(kProgressPercentMessage, percent, nullptr);
                return !PumpProgressMessages();
            });
            if (status == qv::zip::Status::kCancelled) {
                ok = false;  // the user stopped: no message, no list
                break;
            }
            if (status != qv::zip::Status::kOk || !MoveIntoPlace(part, path)) {
                qvTrace("unpacking member %zu of %s: %s", i, archivePath, qv::zip::StatusText(status));
                ReportUnzipError(kZipErrorTextId, archivePath);
                reported = true;
                ok = false;
                break;
            }
            if (!registered) registrations.Add(info->name.c_str(), index, path);
        }
        UnpackedLog item;
        if (MakeItem(path, &item)) items.push_back(std::move(item));
    }
    if (progressShown) PostProgress(kProgressPercentMessage, 100, nullptr);
    // The members unpacked whole are registered even when a later one
    // failed: the next run reuses them.
    if (!registrations.Commit()) {
        if (!reported) ReportUnzipError(kZipErrorTextId, archivePath);
        return false;
    }
    if (!ok) return false;
    for (UnpackedLog& item : items) list.push_back(std::move(item));
    return true;
}

bool GunzipLogFile(const char* profileName, const char* gzipPath, std::vector<UnpackedLog>& list) {
    if (!gzipPath || !*gzipPath) return false;
    std::string folder = GetZipWorkFolder(profileName);
    if (!CreateDirectoryTree(folder.c_str()) || !RefreshArchiveRegistration(profileName, gzipPath)) {
        ReportUnzipError(kGzipErrorTextId, gzipPath);
        return false;
    }
    std::string path;
    bool registered = RegisterUnzippedFile(profileName, gzipPath, gzipPath, &path, 0) == 1;
    bool progressShown = false;
    bool ok = true;
    if (!registered || !FileExists(path)) {
        StartProgress(&progressShown, gzipPath);
        std::string part = path + kPartSuffix;
        CopyResult result = GunzipTo(gzipPath, part);
        if (result == CopyResult::kCancelled) {
            ok = false;
        } else if (result != CopyResult::kDone ||
                   !InstallUnpackedFile(profileName, gzipPath, gzipPath, 0, part, path, registered)) {
            ReportUnzipError(kGzipErrorTextId, gzipPath);
            ok = false;
        }
    }
    if (progressShown) PostProgress(kProgressPercentMessage, 100, nullptr);
    if (!ok) {
        // A work folder this failure left empty goes (one holding other
        // unpacked logs stays).
        ::rmdir(folder.c_str());
        return false;
    }
    UnpackedLog item;
    if (MakeItem(path, &item)) list.push_back(std::move(item));
    return true;
}

namespace {

// The member keys of one archive's registry section by the file each names,
// read once and kept while the registry file stays as it was: the members
// of a large archive are looked up one after another.
class MemberKeyIndex {
public:
    std::optional<std::string> Find(const std::string& registry, const std::string& section,
                                    const std::string& path) {
        struct stat st;
        if (::stat(qv::fs::ResolvePath(registry).c_str(), &st) != 0) return std::nullopt;
        std::lock_guard<std::mutex> guard(mutex_);
        if (registry != registry_ || section != section_ || !SameFile(st, stat_)) {
            keys_.clear();
            for (const std::string& key : qv::ini::Keys(registry, section))
                if (auto value = qv::ini::Read(registry, section, key)) keys_.emplace(*value, key);
            registry_ = registry;
            section_ = section;
            stat_ = st;
        }
        auto found = keys_.find(path);
        if (found == keys_.end()) return std::nullopt;
        return found->second;
    }

private:
    static bool SameFile(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    }

    std::mutex mutex_;
    std::string registry_;
    std::string section_;
    struct stat stat_ {};
    std::unordered_map<std::string, std::string> keys_;  // unpacked file -> first key naming it
};

}  // namespace

bool UnpackLogForReading(const char* archivePath, int kind, const std::string& folder,
                         std::vector<std::string>* files) {
    if (!archivePath || !*archivePath || !files || (kind != kZipArchive && kind != kGzipFile)) return false;
    const uint16_t errorText = kind == kZipArchive ? kZipErrorTextId : kGzipErrorTextId;
    std::vector<std::string> written;
    auto fail = [&](const char* why) {
        qvTrace("unpacking %s for reading: %s", archivePath, why);
        for (const std::string& file : written) ::unlink(file.c_str());
        ReportUnzipError(errorText, archivePath);
        return false;
    };
    auto nextPath = [&] { return folder + "/UNZIP" + std::to_string(written.size() + 1) + ".LOG"; };
    if (kind == kGzipFile) {
        std::string path = nextPath();
        CopyResult result = GunzipTo(archivePath, path);
        if (result != CopyResult::kDone) return fail(result == CopyResult::kCancelled ? "cancelled" : "damaged");
        written.push_back(path);
    } else {
        qv::zip::Status status = qv::zip::Status::kOk;
        std::unique_ptr<qv::zip::Archive> archive = qv::zip::Archive::Open(archivePath, &status);
        if (!archive) return fail(qv::zip::StatusText(status));
        if (archive->MemberCount() == 0) return fail("no member");  // as the log list takes it
        for (size_t i = 0; i < archive->MemberCount(); ++i) {
            if (archive->Member(i)->isFolder) continue;  // a folder entry holds no log
            std::string path = nextPath();
            status = archive->ExtractTo(i, path, [](int percent) {
                PostProgress(kProgressPercentMessage, percent, nullptr);
                return !PumpProgressMessages();
            });
            if (status != qv::zip::Status::kOk) {
                ::unlink(path.c_str());
                return fail(qv::zip::StatusText(status));
            }
            written.push_back(path);
        }
    }
    for (std::string& file : written) files->push_back(std::move(file));
    return true;
}

bool LookupUnpackedOrigin(const char* unpackedPath, std::string* archivePath, std::string* memberKey) {
    if (!unpackedPath) return false;
    size_t markerLength = std::strlen(kArchiveMemberMarker);
    if (std::strncmp(unpackedPath, kArchiveMemberMarker, markerLength) == 0) unpackedPath += markerLength;
    std::string path = unpackedPath;
    std::string folder = qv::fs::FolderOf(path);
    if (folder.empty()) return false;
    std::string registry = RegistryPath(folder);
    auto archive = qv::ini::Read(registry, kZipMainSection, EncodeZipRegistryName(path));
    if (!archive || archive->empty()) return false;
    if (archivePath) *archivePath = DecodeZipRegistryName(*archive);
    if (memberKey) {
        auto key = TheEngine().State<MemberKeyIndex>().Find(registry, *archive, path);
        memberKey->clear();
        if (!key || key->empty()) return false;
        *memberKey = *key;
    }
    return true;
}

int GetZipMemberInfo(const char* archivePath, int index, uint32_t* packedSize, uint32_t* size, std::string* timeText,
                     std::string* name) {
    if (!archivePath || index < 0) return 0;
    std::unique_ptr<qv::zip::Archive> archive = qv::zip::Archive::Open(archivePath);
    if (!archive) return 0;
    const qv::zip::MemberInfo* info = archive->Member(static_cast<size_t>(index));
    if (!info) return 0;
    auto cut = [](uint64_t value) { return static_cast<uint32_t>(value > 0xFFFFFFFFull ? 0xFFFFFFFFull : value); };
    if (packedSize) *packedSize = cut(info->packedSize);
    if (size) *size = cut(info->size);
    if (timeText) *timeText = info->timeText;
    if (name) *name = info->name;
    return 1;
}

int ReadZipMemberToMemory(const char* archivePath, int index, uint64_t position, void* buffer, uint32_t count) {
    if (!archivePath || index < 0 || (!buffer && count)) return 0;
    std::unique_ptr<qv::zip::Archive> archive = qv::zip::Archive::Open(archivePath);
    if (!archive) return 0;
    return archive->ReadPart(static_cast<size_t>(index), position, buffer, count) == qv::zip::Status::kOk ? 1 : 0;
}

bool PumpProgressMessages() {
    DispatchProgress(1, nullptr, "", 0, -1, 0);
    int32_t* flag = TheEngine().CancelFlag();
    return flag && *flag != 0;
}

void ReportUnzipError(uint16_t stringId, const char* path) {
    const char* format = LoadResourceString(stringId);
    std::string message;
    bool inserted = false;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && !inserted) {
            message += path ? path : "";
            inserted = true;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            message += '%';
            ++p;
        } else {
            message += *p;
        }
    }
    ShowReportError(kErrorTitle, message.c_str());
}

int DeleteMatchingFiles(const char* folder, const char* pattern) {
    if (!folder || !*folder || !pattern || !*pattern) return -1;
    if (std::strpbrk(pattern, "/\\")) return -1;
    std::string dirPath = qv::fs::ToSlashes(folder);
    if (dirPath.back() != '/') dirPath += '/';
    dirPath = qv::fs::ResolvePath(dirPath);
    if (!dirPath.empty() && dirPath.back() != '/') dirPath += '/';
    std::string glob = std::strcmp(pattern, "*.*") == 0 ? "*" : pattern;
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) return -1;
    bool matched = false;
    while (struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (::fnmatch(glob.c_str(), name, FNM_CASEFOLD | FNM_NOESCAPE) != 0) continue;
        std::string full = dirPath + name;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        matched = true;
        ::unlink(full.c_str());
    }
    ::closedir(dir);
    return matched ? 0 : -1;
}

int DeleteZipWorkFolder(const char* profileName) {
    std::string folder = GetZipWorkFolder(profileName);
    DeleteMatchingFiles(folder.c_str(), "*.*");
    return ::rmdir(folder.c_str()) == 0 ? 1 : 0;
}

ZAN_NAMESPACE_END
