/*
 * Builds paths as text and touches no file. The kind folder is the database folder plus a fixed
 * name, and an empty text passed up from any step means there is no such path, so callers must
 * test for it before use.
 */
#include "resultsdb/FleetbasePath.h"

#include <cstring>

#include "foundation/Engine.h"
#include "platform/fs/Path.h"

ZAN_NAMESPACE_BEGIN

namespace {

template <size_t N>
std::string FieldText(const char (&field)[N]) {
    // A field filled to its last byte has no terminator; strnlen stops at N.
    return std::string(field, strnlen(field, N));
}

// A lone "/" is kept, so the root does not turn into an empty text.
std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

const char* PeriodKindName(int kind) {
    static constexpr const char* kNames[] = {"daily", "weekly", "monthly", "quartrly", "yearly"};
    return kind >= 0 && kind < 5 ? kNames[kind] : nullptr;
}

std::string FleetbaseFolder(const AnalysisProfile& profile) {
    std::string repository = FieldText(profile.FleetbaseRepository);
    // Slashes are converted first, because the trimming recognises only '/'.
    if (!repository.empty()) return WithoutTrailingSeparators(qv::fs::ToSlashes(repository));
    std::string name = FieldText(profile.Name);
    // The name comes from a profile file: it never leads out of the
    // data-files folder.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return {};
    return TheEngine().DatfilesFolder() + name + ".dat";
}

std::string FleetbaseKindFolder(const AnalysisProfile& profile, int kind) {
    const char* kindName = PeriodKindName(kind);
    std::string folder = FleetbaseFolder(profile);
    if (!kindName || folder.empty()) return {};
    return PathIn(folder, kindName);
}

std::string PathIn(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string CompanionFilePath(const std::string& periodFilePath) {
    size_t dot = periodFilePath.rfind('.');
    size_t slash = periodFilePath.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: "a.b/file" has no companion.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return periodFilePath.substr(0, dot + 1) + "roi";
}

ZAN_NAMESPACE_END
