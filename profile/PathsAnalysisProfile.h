// The path-analysis profiles: which pages the paths analysis of a run
// follows its visitors' paths from (forward) and up to (reverse), how many
// steps each way, and how many path rows it keeps.
//
// The profiles are named profiles kept in "Default.ini" of the folder
// "PathsAnalysis" below the analysis profile folder:
//
//   [Default]
//   PathsAnalysisProfileCount = 1
//   [PathsAnalysisProfile0]
//   ProfileID = 5ibZNAcs8V4         (base-62, see qvProfileHeader.h)
//   ProfileName = From the catalogue
//   ProfileVersion = 1              (a version of 2 or more is skipped)
//   Root = /catalog/index.html
//   Depth = 5                       (forward steps, 0 to 20)
//   ReverseDepth = 0                (backward steps, 0 to 20)
//   MaxTableEntries = 10000
//
// A depth outside 0 to 20 (a negative one too) reads as 20; a profile
// without a name is skipped. An analysis profile selects profiles by id
// with its include list IncludePathsAnalysisProfiles (analysis/
// PathsAnalysis.h applies it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "profile/qvProfileHeader.h"

ZAN_NAMESPACE_BEGIN

class qvConfig;

class qvPathsAnalysisProfile {
public:
    static constexpr size_t kRootSize = 1300;  // a root is shorter than this
    static constexpr int32_t kLargestDepth = 20;
    static constexpr int32_t kDefaultDepth = 5;
    static constexpr int32_t kDefaultReverseDepth = 0;
    static constexpr int32_t kDefaultMaxTableEntries = 10000;
    static constexpr int kForward = 1;

    // An empty header and root, the three defaults.
    qvPathsAnalysisProfile() = default;
    // An empty header, the root, the most table entries, and depth as the
    // forward depth (direction 1) or the reverse depth (any other); the other
    // depth keeps its default.
    qvPathsAnalysisProfile(const char* root, int32_t depth, int32_t maxTableEntries, int direction);

    qvProfileHeader& Header() { return header_; }
    const qvProfileHeader& Header() const { return header_; }
    const char* Name() const { return header_.GetName(); }

    // A root is taken only when it is shorter than kRootSize characters;
    // else (or for null) the old root stays.
    void SetRoot(const char* root);
    const std::string& Root() const { return root_; }

    // The forward depth for direction 1, the reverse depth for any other.
    int32_t Depth(int direction) const { return direction == kForward ? Depth_ : ReverseDepth; }

    // Reads section "PathsAnalysisProfile<index>"; false when the profile is
    // to be skipped (no name, version 2 or more).
    bool ReadINI(qvConfig* config, int index);
    // Writes the profile's keys into that section; false at the first key
    // that cannot be written. A header without a valid id gets a new one.
    bool WriteINI(qvConfig* config, int index);

    int32_t Depth_ = kDefaultDepth;
    int32_t ReverseDepth = kDefaultReverseDepth;
    int32_t MaxTableEntries = kDefaultMaxTableEntries;

private:
    qvProfileHeader header_;
    std::string root_;
};

// The profiles in file order, held by value.
using qvPathsAnalysisProfileList = std::vector<qvPathsAnalysisProfile>;

// The settings file: the analysis profile folder, "PathsAnalysis/Default.ini";
// empty when the profile folder is not known.
std::string PathsAnalysisProfilesFilePath();

// Empties the list and reads the settings file into it. False when the file
// cannot be read (the list stays empty) or list is null.
bool PathsAnalysisProfiles_Load(qvPathsAnalysisProfileList* list);
// Writes the list into the settings file, creating the folder when missing;
// the file's comments stay. True only when every key and the save succeeded
// (a failed write leaves the old file as it was).
bool PathsAnalysisProfiles_Save(qvPathsAnalysisProfileList* list);

// The same at any path.
bool PathsAnalysisProfiles_LoadFile(const std::string& path, qvPathsAnalysisProfileList* list);
bool PathsAnalysisProfiles_SaveFile(const std::string& path, qvPathsAnalysisProfileList* list);

ZAN_NAMESPACE_END
