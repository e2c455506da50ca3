// The files of the named analyses (content groups, path profiles): a
// "Default.ini" in a folder of the analysis's name under the analysis
// profile folder, with the profile count in its [Default] section and one
// section per profile.
#pragma once

#include <string>
#include <vector>

#include "foundation/FileUtilities.h"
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

// Writes list into the named-analysis file at path: the count in its
// [Default] section, then each profile into section `index` through its
// WriteINI(config, index); the file's other lines stay. False, with the old
// file left whole, when a profile cannot be written or the file cannot be
// replaced.
template <class Profile>
bool SaveNamedProfileFile(const std::string& path, const char* countKey, std::vector<Profile>& list) {
    try {
        qvConfig config;
        if (!config.OpenFile(path.c_str(), qvConfig::kReadWrite)) return false;
        bool written = config.SetInt(countKey, static_cast<int>(list.size()), "Default");
        for (size_t i = 0; written && i < list.size(); ++i) written = list[i].WriteINI(&config, static_cast<int>(i));
        if (!written) {
            config.Close(0);
            return false;
        }
        return config.Close(1) == 1;
    } catch (...) {
        return false;
    }
}

// Makes the folder that holds the file at path; false when it cannot.
inline bool MakeFolderOfFile(const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/'));
    return CreateDirectoryTree(folder.c_str()) != 0;
}

// Saves list as the named-analysis file of folder, making its folder when
// missing; false when the analysis profile folder is unknown or the file
// cannot be written.
template <class Profile>
bool SaveNamedProfilesOf(const char* folder, const char* countKey, std::vector<Profile>& list) {
    const std::string path = NamedProfilesFilePath(folder);
    return !path.empty() && MakeFolderOfFile(path) && SaveNamedProfileFile(path, countKey, list);
}

ZAN_NAMESPACE_END
