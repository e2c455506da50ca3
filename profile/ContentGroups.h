// Content groups: named sets of pages described by match strings. A URL
// belongs to a group when every word of at least one of the group's match
// strings occurs in it (words are lower-case; the URL text given is the
// hit's lower-case path).
//
// The groups are named profiles kept in "Default.ini" of the folder
// "ContentGroups" below the analysis profile folder:
//
//   [Default]
//   ContentGroupProfileCount = 1
//   [ContentGroupProfile0]
//   ProfileID = 5ibZNAcs8V4
//   ProfileName = Catalogue
//   ProfileVersion = 1            (0 or missing: the group is skipped)
//   PageType = 2                  (4 every hit, 1 every hit, 2 pages only)
//   MatchString0 = catalog item   (words separated by blanks)
//   MatchString1 = /products/     (the list ends at the first empty value)
//
// A run keeps the groups its include list selects (IncludeContentGroups) and
// counts their hits in TopContentGroups (webanalysis/ContentGroupCounts.h). The
// engine reads the file and never writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "profile/qvProfileHeader.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

// Which hits a group counts (pageType bits).
enum ContentGroupPageType : int32_t {
    kGroupEveryHitClass = 1,  // hits of hit class 1: every hit
    kGroupPages = 2,          // hits of hit class 2: pages
    kGroupEveryHit = 4,
};

struct ContentGroupProfile {
    static constexpr size_t kLongestWord = 255;

    qvProfileHeader header;
    // The match strings in file order, each a list of lower-case words.
    std::vector<std::vector<std::string>> matchLists;
    int32_t pageType = kGroupEveryHit;

    // Appends a match string: lower-cased, split at blanks, each word cut
    // to kLongestWord characters (blanks only: an empty list, which matches
    // every URL).
    void AddMatchString(const std::string& text);
};

// The groups in file order, or in ProfileID order once selected.
using ContentGroupList = std::vector<ContentGroupProfile>;

// The settings file: the analysis profile folder, "ContentGroups/Default.ini";
// empty when the profile folder is not known.
std::string ContentGroupsFilePath();

// Frees the list *list holds, stores a new empty list and loads the settings
// file into it. 0 when the file cannot be read (the list stays empty) or
// list is null.
int ContentGroups_LoadList(ContentGroupList** list);
// Replaces the contents of list by the groups of the file at path; false
// when it cannot be read.
bool ContentGroups_LoadFile(const std::string& path, ContentGroupList* list);
// Frees the list; null does nothing.
void ContentGroups_Free(ContentGroupList* list);
// Keeps the groups the include list selects, in ProfileID order
// (profile/NamedProfileSelection.h).
void ContentGroups_ApplyIncludeList(ContentGroupList* list, const FilterString* include);

// True when for at least one match list every word occurs in the URL text
// (a case-sensitive substring test); an empty match list matches every URL,
// a group without match lists none.
bool ContentGroup_MatchesURL(const ContentGroupProfile& group, const char* url);

// The name of a named profile (ProfileName of its header).
inline const char* ProfileRecord_GetName(const qvProfileHeader& header) { return header.GetName(); }

ZAN_NAMESPACE_END
