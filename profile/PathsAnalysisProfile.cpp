#include "profile/PathsAnalysisProfile.h"

#include <cstring>

#include "foundation/FileUtilities.h"
#include "foundation/qvConfig.h"
#include "profile/NamedProfileFiles.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kFolder = "PathsAnalysis";
constexpr const char* kCountKey = "PathsAnalysisProfileCount";

std::string SectionOf(int index) { return "PathsAnalysisProfile" + std::to_string(index); }

// A depth read from the file: anything outside 0 to 20, taken as unsigned,
// becomes 20.
int32_t LimitedDepth(int value) {
    return static_cast<uint32_t>(value) > static_cast<uint32_t>(qvPathsAnalysisProfile::kLargestDepth)
               ? qvPathsAnalysisProfile::kLargestDepth
               : value;
}

}  // namespace

qvPathsAnalysisProfile::qvPathsAnalysisProfile(const char* root, int32_t depth, int32_t maxTableEntries,
                                               int direction)
    : MaxTableEntries(maxTableEntries) {
    SetRoot(root);
    if (direction == kForward)
        Depth_ = depth;
    else
        ReverseDepth = depth;
}

void qvPathsAnalysisProfile::SetRoot(const char* root) {
    if (root && std::strlen(root) < kRootSize) root_ = root;
}

bool qvPathsAnalysisProfile::ReadINI(qvConfig* config, int index) {
    if (!config) return false;
    const std::string section = SectionOf(index);
    if (!header_.ReadINI(config, section)) return false;
    int version = config->GetInt("ProfileVersion", 0, section);
    if (version < 0 || version >= 2) return false;
    SetRoot(config->GetString("Root", std::string(), section).c_str());
    Depth_ = LimitedDepth(config->GetInt("Depth", kDefaultDepth, section));
    ReverseDepth = LimitedDepth(config->GetInt("ReverseDepth", kDefaultReverseDepth, section));
    MaxTableEntries = config->GetInt("MaxTableEntries", kDefaultMaxTableEntries, section);
    return true;
}

bool qvPathsAnalysisProfile::WriteINI(qvConfig* config, int index) {
    if (!config) return false;
    const std::string section = SectionOf(index);
    return header_.WriteINI(config, section) && config->SetInt("ProfileVersion", 1, section) &&
           config->SetString("Root", root_, section) && config->SetInt("Depth", Depth_, section) &&
           config->SetInt("ReverseDepth", ReverseDepth, section) &&
           config->SetInt("MaxTableEntries", MaxTableEntries, section);
}

std::string PathsAnalysisProfilesFilePath() { return NamedProfilesFilePath(kFolder); }

bool PathsAnalysisProfiles_LoadFile(const std::string& path, qvPathsAnalysisProfileList* list) {
    return LoadNamedProfileFile(path, kCountKey, list, [](qvConfig* config, int index, qvPathsAnalysisProfile* profile) {
        return profile->ReadINI(config, index);
    });
}

bool PathsAnalysisProfiles_SaveFile(const std::string& path, qvPathsAnalysisProfileList* list) {
    if (!list) return false;
    return SaveNamedProfileFile(path, kCountKey, *list);
}

bool PathsAnalysisProfiles_Load(qvPathsAnalysisProfileList* list) {
    if (!list) return false;
    list->clear();
    std::string path = PathsAnalysisProfilesFilePath();
    return !path.empty() && PathsAnalysisProfiles_LoadFile(path, list);
}

bool PathsAnalysisProfiles_Save(qvPathsAnalysisProfileList* list) {
    return list && SaveNamedProfilesOf(kFolder, kCountKey, *list);
}

ZAN_NAMESPACE_END
