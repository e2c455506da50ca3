#include "profile/AnalysisProfileFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"
#include "profile/ZanthFile.h"
#include "qv/ExportGuard.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

namespace {

// How often a claim lists the folder again after a name was taken under it.
constexpr int kClaimAttempts = 64;

template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

using qv::text::HexValue;

// The profile numbers of the files in folder (sub-folders are not counted).
// A folder that cannot be listed has none.
std::vector<uint32_t> ProfileNumbersIn(const std::string& folder) {
    std::vector<uint32_t> numbers;
    std::string disk = folder.empty() ? std::string(".") : qv::fs::ResolvePath(folder);
    std::error_code ec;
    std::filesystem::directory_iterator it(disk, ec);
    if (ec) return numbers;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code kind;
        if (it->is_directory(kind)) continue;
        if (auto number = ProfileNumberOf(it->path().filename().string(), Flavor::kProfileExtension))
            numbers.push_back(*number);
    }
    return numbers;
}

// One more than the largest taken number, or 1 when none is taken; after
// FFFFFFFF, the lowest number from 1 that is not taken.
std::optional<uint32_t> NextFreeNumber(std::vector<uint32_t> taken) {
    if (taken.empty()) return 1u;
    std::sort(taken.begin(), taken.end());
    if (taken.back() < 0xFFFFFFFFu) return taken.back() + 1;
    uint32_t candidate = 1;
    for (uint32_t number : taken) {
        if (number < candidate) continue;
        if (number > candidate) return candidate;
        if (candidate == 0xFFFFFFFFu) return std::nullopt;
        ++candidate;
    }
    return candidate;
}

ProfileFileName NameFor(const std::string& folder, uint32_t number) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(number));
    ProfileFileName name;
    name.name = digits;
    name.extension = Flavor::kProfileExtension;
    name.path = folder + name.name + "." + name.extension;
    return name;
}

void GiveName(AnalysisProfile* profile, const ProfileFileName& name) {
    QVUI_BufCopy(profile->Name, name.name.c_str(), sizeof profile->Name);
    QVUI_BufCopy(profile->Extension, name.extension.c_str(), sizeof profile->Extension);
}

// Copies a path into a buffer of ANALYSISPROFILE_PATH_SIZE bytes; a path that
// does not fit gives an empty text rather than a path to another file.
void CopyWholePath(const std::string& path, char* out) {
    if (path.size() >= ANALYSISPROFILE_PATH_SIZE) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
}

}  // namespace

std::string ProfileFolder() {
    if constexpr (Flavor::kStream) {
        // The streaming-media engine keeps its profiles in the data folder
        // the host registered with.
        std::string folder = qv::fs::ToSlashes(TheEngine().DataFolder());
        if (folder.empty()) folder = TheEngine().DatfilesFolder();
        if (!folder.empty() && folder.back() != '/') folder += '/';
        return folder;
    }
    char configured[ANALYSISPROFILE_PATH_SIZE] = "";
    std::string ini = TheEngine().ModuleIniPath();
    GetPrivateProfileString("defaults", "profilepath", "", configured, sizeof configured, ini.c_str());
    std::string folder = configured[0] ? qv::fs::ToSlashes(configured) : TheEngine().DatfilesFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string ProfileFilePath(const AnalysisProfile& profile) {
    return ProfileFolder() + FieldText(profile.Name) + "." + FieldText(profile.Extension);
}

std::optional<uint32_t> ProfileNumberOf(std::string_view fileName, std::string_view extension) {
    constexpr size_t kDigits = 8;
    if (fileName.size() != kDigits + 1 + extension.size() || fileName[kDigits] != '.') return std::nullopt;
    if (!qv::text::EqualsNoCase(fileName.substr(kDigits + 1), extension)) return std::nullopt;
    uint32_t number = 0;
    for (size_t i = 0; i < kDigits; ++i) {
        int digit = HexValue(fileName[i]);
        if (digit < 0) return std::nullopt;
        number = (number << 4) | static_cast<uint32_t>(digit);
    }
    return number;
}

std::optional<ProfileFileName> NextProfileFileName(const std::string& folder) {
    std::optional<uint32_t> number = NextFreeNumber(ProfileNumbersIn(folder));
    if (!number) return std::nullopt;
    return NameFor(folder, *number);
}

bool ClaimProfileFileName(const std::string& folder, ProfileFileName* out) {
    // Numbers whose file could not be created because something of that name
    // (a file made meanwhile, a folder) is there already.
    std::vector<uint32_t> passedOver;
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        std::vector<uint32_t> taken = ProfileNumbersIn(folder);
        taken.insert(taken.end(), passedOver.begin(), passedOver.end());
        std::optional<uint32_t> number = NextFreeNumber(std::move(taken));
        if (!number) {
            errno = EEXIST;
            return false;
        }
        ProfileFileName name = NameFor(folder, *number);
        if (out) *out = name;
        // Resolving finds a file that differs only in case, which then counts
        // as taken.
        int fd = ::open(qv::fs::ResolvePath(name.path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != EEXIST) return false;
        passedOver.push_back(*number);
    }
    errno = EEXIST;
    return false;
}

void ReleaseClaimedProfileFile(const std::string& path) {
    std::string disk = qv::fs::ResolvePath(path);
    struct stat st;
    if (::stat(disk.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(disk.c_str());
}

uint16_t CreateZanthEntry(AnalysisProfile* profile, ProfileWriter write) {
    if (!profile || !write) return ZANTHENTRY_FAILED;
    ProfileFileName claimed;
    bool ok = ClaimProfileFileName(ProfileFolder(), &claimed);
    if (!claimed.name.empty()) GiveName(profile, claimed);
    if (!ok) return ZANTHENTRY_FAILED;
    if (!profile->Filters) {
        ProfileFilter* filter = CreateNewIncludeFilter();
        if (!filter) {
            ReleaseClaimedProfileFile(claimed.path);
            return ZANTHENTRY_FAILED;
        }
        QVUI_BufCopy(filter->Name, Flavor::kDefaultFilterName, sizeof filter->Name);
        AddFilterToProfile(filter, profile, -1);
    }
    if (!write(profile)) {
        ReleaseClaimedProfileFile(claimed.path);
        return ZANTHENTRY_FAILED;
    }
    return ZANTHENTRY_OK;
}

uint16_t DuplicateZanthEntry(const AnalysisProfile* source, AnalysisProfile* target) {
    if (!source || !target) return ZANTHENTRY_FAILED;
    // Profiles are written in the profile folder, so that is where the source
    // is read from. Its path is taken before the target is named, which may
    // be the same record.
    std::string sourcePath = ProfileFilePath(*source);
    ProfileFileName claimed;
    bool ok = ClaimProfileFileName(ProfileFolder(), &claimed);
    if (!claimed.name.empty()) GiveName(target, claimed);
    if (!ok) return ZANTHENTRY_FAILED;
    std::string bytes;
    if (!qv::fs::ReadFile(qv::fs::ResolvePath(sourcePath), &bytes) ||
        !qv::fs::WriteFileAtomic(qv::fs::ResolvePath(claimed.path), bytes)) {
        ReleaseClaimedProfileFile(claimed.path);
        return ZANTHENTRY_FAILED;
    }
    return ZANTHENTRY_OK;
}

ZAN_NAMESPACE_END

#if !ZAN_FLAVOR_STREAM
char* AnalysisProfile_GetPath(char* out) {
    if (!out) return nullptr;
    out[0] = '\0';
    qv::Guarded([&] { zan::CopyPath(zan::ProfileFolder(), out); });
    return out;
}

char* MemorizedReport_GetPath(char* out) {
    return qv::Guarded(out, [&] { return AnalysisProfile_GetPath(out); });
}
#endif

char* ConstructAnalysisProfilePath(char* out, const AnalysisProfile* profile) {
    if (!out) return nullptr;
    out[0] = '\0';
    if (!profile) return out;
    qv::Guarded([&] {
        if constexpr (zan::Flavor::kStream) {
            // The engine's own data-files folder, whatever the host registered.
            zan::CopyWholePath(zan::TheEngine().DatfilesFolder() + zan::FieldText(profile->Name) + "." +
                                   zan::FieldText(profile->Extension),
                               out);
        } else {
            zan::CopyWholePath(zan::ProfileFilePath(*profile), out);
        }
    });
    return out;
}

char* BuildLogProfileFilename(char* out, const AnalysisProfile* profile) {
    if constexpr (zan::Flavor::kStream) {
        if (!out) return nullptr;
        out[0] = '\0';
        if (!profile) return out;
        qv::Guarded([&] { zan::CopyWholePath(zan::ProfileFilePath(*profile), out); });
        return out;
    }
    return qv::Guarded(out, [&] { return ConstructAnalysisProfilePath(out, profile); });
}

namespace {

// The path BuildUniqueZanthFileName answers when its caller gave no buffer.
struct UniqueNameBuffer {
    char path[ANALYSISPROFILE_PATH_SIZE];
};

}  // namespace

char* BuildUniqueZanthFileName(char* outPath, char* outName, char* outExtension) {
    if (outName) outName[0] = '\0';
    if (outExtension) outExtension[0] = '\0';
    char* path = outPath ? outPath : qv::Guarded(static_cast<char*>(nullptr), [] {
        return zan::TheEngine().State<UniqueNameBuffer>().path;
    });
    if (!path) return nullptr;
    path[0] = '\0';
    qv::Guarded([&] {
        std::optional<zan::ProfileFileName> next = zan::NextProfileFileName(zan::ProfileFolder());
        if (!next) return;
        if (outName) QVUI_BufCopy(outName, next->name.c_str(), ANALYSISPROFILE_NAME_SIZE);
        if (outExtension) QVUI_BufCopy(outExtension, next->extension.c_str(), ANALYSISPROFILE_EXTENSION_SIZE);
        zan::CopyWholePath(next->path, path);
    });
    return path;
}

uint16_t ZAN_CreateZanthEntry(AnalysisProfile* profile) {
    // The writer catches everything, so a claimed file is always released.
    return qv::Guarded(ZANTHENTRY_FAILED, [&] { return zan::CreateZanthEntry(profile, &::WriteZanthFile); });
}

uint16_t ZAN_UpdateZanthEntry(AnalysisProfile* profile) {
    return qv::Guarded(ZANTHENTRY_FAILED,
                       [&] { return zan::WriteProfileFile(profile) ? ZANTHENTRY_OK : ZANTHENTRY_FAILED; });
}

uint16_t ZAN_DuplicateZanthEntry(const AnalysisProfile* source, AnalysisProfile* target) {
    return qv::Guarded(ZANTHENTRY_FAILED, [&] { return zan::DuplicateZanthEntry(source, target); });
}
