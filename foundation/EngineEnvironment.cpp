/*
 * Derives the application folder from a path and builds the engine's INI, data, template and
 * report locations from it. These are formed by plain concatenation, so they depend on the folder
 * being empty or ending in '/'; with an empty folder they come out relative. The functions without
 * a folder argument ask TheEngine() at each call, so a later change of folder shows in the next
 * answer.
 */
#include "foundation/EngineEnvironment.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An address inside this library, for dladdr.
void AnchorInThisModule() {}

}  // namespace

size_t ApplicationFolder::SetFromPath(const std::string& path) {
    std::string folder = path;
    for (char& c : folder)
        if (c == '\\') c = '/';
    // Only a path without a trailing '/' needs the disk: an existing folder gains the '/',
    // anything else loses its last part. A bare "quorvane" has no '/', so the folder becomes empty
    // and the answer is 0.
    if (!folder.empty() && folder.back() != '/') {
        if (IsFolder(folder))
            folder += '/';
        else
            folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
    }
    // Checked after the file name is cut off, so a long file name does not count. The work is done
    // on a copy, which leaves folder_ untouched on refusal.
    if (folder.size() > kMaxApplicationFolder) return 0;
    folder_ = std::move(folder);
    return folder_.size();
}

size_t ApplicationFolder::SetFromOwnModule() {
    return SetFromPath(OwnModulePath());
}

std::string OwnModulePath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&AnchorInThisModule), &info) && info.dli_fname && info.dli_fname[0]) {
        char resolved[PATH_MAX];
        if (::realpath(info.dli_fname, resolved)) return resolved;
    }
    char exe[PATH_MAX];
    // readlink writes no terminator, so the text's length comes from n.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

std::string EnginePaths::MainFolder(const std::string& app) {
    return app + Flavor::kModuleFolder + "/";
}

std::string EnginePaths::DatfilesFolder(const std::string& app) {
    return MainFolder(app) + "datfiles/";
}

std::string EnginePaths::ReportsFolder(const std::string& app) {
    return app + (Flavor::kStream ? "reports/Stream Analysis/" : "reports/Web Analysis/");
}

std::string EnginePaths::TemplateFolder(const std::string& app) {
    return MainFolder(app) + "template/";
}

std::string EnginePaths::BaseIni(const std::string& app) {
    return app + "quorvane.ini";
}

std::string EnginePaths::ModuleIni(const std::string& app) {
    return MainFolder(app) + Flavor::kModuleIni;
}

std::string EnginePaths::RegionIni(const std::string& app) {
    return MainFolder(app) + "regions.ini";
}

std::string BaseIniPath() {
    return EnginePaths::BaseIni(TheEngine().ApplicationFolderText());
}

std::string ModuleIniPath() {
    return EnginePaths::ModuleIni(TheEngine().ApplicationFolderText());
}

std::string RegionIniPath() {
    return EnginePaths::RegionIni(TheEngine().ApplicationFolderText());
}

std::string EnsureBaseIniPath() {
    return TheEngine().EnsureBaseIniPath();
}

void CopyPath(const std::string& text, char* out) {
    if (!out) return;
    // One place is kept for the terminator: a text of 300 characters is cut to 259.
    size_t count = std::min(text.size(), kPathBufferSize - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
}

void GetBaseIniPath(char* out) { CopyPath(BaseIniPath(), out); }
void GetModuleIniPath(char* out) { CopyPath(ModuleIniPath(), out); }
void GetRegionIniPath(char* out) { CopyPath(RegionIniPath(), out); }
void EnsureBaseIniPath(char* out) { CopyPath(EnsureBaseIniPath(), out); }

ZAN_NAMESPACE_END
