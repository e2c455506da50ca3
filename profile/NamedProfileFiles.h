// The files of the named analyses (content groups, path profiles): a
// "Default.ini" in a folder of the analysis's name under the analysis
// profile folder, with the profile count in its [Default] section and one
// section per profile.
#pragma once

#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "foundation/qvConfig.h"
#include "profile/qvProfileHeader.h"

ZAN_NAMESPACE_BEGIN

// "<analysis profile folder><folder>/Default.ini"; empty when the analysis
// profile folder is unknown.
inline std::string NamedProfilesFilePath(const char* folder) {
    char base[4096];
    GetAnalysisProfilePath(base, sizeof base);
    if (!base[0]) return {};
    return std::string(base) + folder + "/Default.ini";
}

// Reads the profiles of a named-analysis file into list, in file order:
// read(config, index, &profile) answers whether section `index` holds a
// usable profile (a missing section reads none and is skipped). The count
// is not followed beyond the sections the file has. False when the file
// cannot be read (list then empty).
template <class Profile, class Read>
bool LoadNamedProfileFile(const std::string& path, const char* countKey, std::vector<Profile>* list, Read read) {
    if (!list) return false;
    list->clear();
    try {
        qvConfig config;
        if (!config.Load(path.c_str(), qvConfig::kRead)) return false;
        int count = config.GetInt(countKey, 0, "Default");
        int sections = static_cast<int>(config.sections().size());
        for (int i = 0; i < count && i <= sections + 1; ++i) {
            Profile profile;
            if (read(&config, i, &profile)) list->push_back(std::move(profile));
        }
        config.Close(0);
        return true;
    } catch (...) {
        list->clear();
        return false;
    }
}

ZAN_NAMESPACE_END
