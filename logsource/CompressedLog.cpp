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

#include "foundation/Engine.h"
#include "foundation/FileUtilities.h"
#include "foundation/HostTexts.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/LogSourceHandle.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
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

// Where the host sees unpacking progress. The engine has no message queue of
// its own; the messages reach the host's progress window through the trace
// until the event loop carries them.
void PostProgress(uint32_t message, int64_t value, const char* text) {
    if (!TheEngine().ProgressWindow) return;
    if (text)
        qvTrace("progress %" PRIu32 ": %s", message, text);
    else
        qvTrace("progress %" PRIu32 ": %" PRId64, message, value);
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

// Moves a complete copy to its registered name (and registers it when it is
// new). False when the rename or the registration fails; the copy is removed.
bool InstallUnpackedFile(const char* profileName, const char* archivePath, const char* keyBase, uint32_t index,
                         const std::string& part, const std::string& path, bool registered) {
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        ::unlink(part.c_str());
        return false;
    }
    if (registered) return true;
    if (!CommitUnzippedFile(profileName, archivePath, keyBase, path, index)) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

enum class CopyResult { kDone, kFailed, kCancelled };

// Decompresses gzipPath into part. The expected size for the progress is ten
// times the compressed size.
CopyResult GunzipTo(const char* gzipPath, const std::string& part) {
    struct stat st;
    uint64_t expected = ::stat(gzipPath, &st) == 0 ? static_cast<uint64_t>(st.st_size) * 10 : 0;
    gzFile input = gzopen(gzipPath, "rb");
    if (!input) return CopyResult::kFailed;
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        gzclose(input);
        return CopyResult::kFailed;
    }
    std::unique_ptr<char[]> buffer(new char[kGzipBlock]);
    CopyResult result = CopyResult::kDone;
    uint64_t done = 0;
    for (;;) {
        int got = gzread(input, buffer.get(), static_cast<unsigned>(kGzipBlock));
        if (got < 0) {
            result = CopyResult::kFailed;
            break;
        }
        if (got == 0) {
            // gzread also answers 0 at a cut-off stream; only a clean end counts.
            int error = Z_OK;
            gzerror(input, &error);
            if (error != Z_OK) result = CopyResult::kFailed;
            break;
        }
        if (!qv::fs::WriteAll(fd, buffer.get(), static_cast<size_t>(got))) {
            result = CopyResult::kFailed;
            break;
        }
        done += static_cast<uint64_t>(got);
        PostProgress(kProgressPercentMessage, expected ? static_cast<int64_t>(done * 100 / expected) : 100, nullptr);
        if (PumpProgressMessages()) {
            result = CopyResult::kCancelled;
            break;
        }
    }
    gzclose(input);
    if (::close(fd) != 0 && result == CopyResult::kDone) result = CopyResult::kFailed;
    if (result != CopyResult::kDone) {
        ::unlink(part.c_str());
        return result;
    }
    // The copy carries the compressed file's time: the time its log was closed.
    if (expected) {
        struct timespec times[2];
        times[0] = times[1] = st.st_mtim;
        ::utimensat(AT_FDCWD, part.c_str(), times, 0);
    }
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

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace

int GetCompressedFileType(const char* path) {
    if (!path || !*path) return kPlainLog;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kPlainLog;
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
        if (signatures >= 2) kind = kZipArchive;
    }
    ::close(fd);
    return kind;
}

std::string GetZipWorkFolder(const char* profileName) {
    Engine& engine = TheEngine();
    if (engine.applicationFolder.empty()) engine.EnsureBaseIniPath();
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
        if (text[i] == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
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
    for (size_t i = 0; i < archive->MemberCount(); ++i) {
        const qv::zip::MemberInfo* info = archive->Member(i);
        if (info->isFolder) continue;  // a folder entry holds no log
        uint32_t index = static_cast<uint32_t>(i);
        std::string path;
        bool registered = RegisterUnzippedFile(profileName, archivePath, info->name.c_str(), &path, index) == 1;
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
            if (status != qv::zip::Status::kOk ||
                !InstallUnpackedFile(profileName, archivePath, info->name.c_str(), index, part, path, registered)) {
                qvTrace("unpacking member %zu of %s: %s", i, archivePath, qv::zip::StatusText(status));
                ReportUnzipError(kZipErrorTextId, archivePath);
                ok = false;
                break;
            }
        }
        UnpackedLog item;
        if (MakeItem(path, &item)) items.push_back(std::move(item));
    }
    if (progressShown) PostProgress(kProgressPercentMessage, 100, nullptr);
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
    if (!ok) return false;
    UnpackedLog item;
    if (MakeItem(path, &item)) list.push_back(std::move(item));
    return true;
}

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
        memberKey->clear();
        for (const std::string& key : qv::ini::Keys(registry, *archive)) {
            auto value = qv::ini::Read(registry, *archive, key);
            if (value && *value == path) {
                *memberKey = key;
                break;
            }
        }
        if (memberKey->empty()) return false;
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
    int32_t* flag = TheEngine().CancelFlag;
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
