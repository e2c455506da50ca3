/*
 * Loads content groups from their settings file, narrows them to an include list and tests URLs
 * against them. The shared named-profile loader walks the file and calls ReadGroup for each
 * section; ReadGroup passes each match string to AddMatchString. Matching only compares bytes, so
 * it relies on the words having been lower-cased at load time.
 */
#include "profile/ContentGroups.h"

#include <algorithm>
#include <cstring>

#include "foundation/qvConfig.h"
#include "platform/text/Ascii.h"
#include "profile/NamedProfileFiles.h"
#include "profile/NamedProfileSelection.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kFolder = "ContentGroups";
constexpr const char* kCountKey = "ContentGroupProfileCount";

std::string SectionOf(int index) { return "ContentGroupProfile" + std::to_string(index); }

using qv::text::IsBlank;

// False drops the group; its match strings are then never read.
bool ReadGroup(qvConfig* config, int index, ContentGroupProfile* group) {
    const std::string section = SectionOf(index);
    if (!group->header.ReadINI(config, section)) return false;
    if (config->GetInt("ProfileVersion", 0, section) == 0) return false;
    group->pageType = config->GetInt("PageType", 0, section);
    for (int i = 0;; ++i) {
        std::string text = config->GetString("MatchString" + std::to_string(i), std::string(), section);
        // This is the loop's only end, so entries after a gap are not read.
        if (text.empty()) break;
        group->AddMatchString(text);
    }
    return true;
}

}  // namespace

void ContentGroupProfile::AddMatchString(const std::string& text) {
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        // Only trailing blanks were left, so there is no further word.
        if (i == start) break;
        // i already stands past the whole word, so the excess is dropped: of 300 characters, 255
        // are kept and 45 skipped.
        std::string word = text.substr(start, std::min(i - start, kLongestWord));
        for (char& c : word)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        words.push_back(std::move(word));
    }
    matchLists.push_back(std::move(words));
}

std::string ContentGroupsFilePath() { return NamedProfilesFilePath(kFolder); }

bool ContentGroups_LoadFile(const std::string& path, ContentGroupList* list) {
    return LoadNamedProfileFile(path, kCountKey, list, &ReadGroup);
}

int ContentGroups_LoadList(ContentGroupList** list) {
    if (!list) return 0;
    // *list must be null or a list from new. It is nulled next, so a failed allocation leaves no
    // dangling pointer.
    delete *list;
    *list = nullptr;
    try {
        *list = new ContentGroupList();
    } catch (...) {
        return 0;
    }
    std::string path = ContentGroupsFilePath();
    // After a failed load *list still holds an empty list that the caller must free.
    return !path.empty() && ContentGroups_LoadFile(path, *list) ? 1 : 0;
}

void ContentGroups_Free(ContentGroupList* list) { delete list; }

void ContentGroups_ApplyIncludeList(ContentGroupList* list, const FilterString* include) {
    SelectNamedProfiles(list, include, [](const ContentGroupProfile& g) { return g.header.GetID(); });
}

bool ContentGroup_MatchesURL(const ContentGroupProfile& group, const char* url) {
    if (!url) url = "";
    for (const std::vector<std::string>& words : group.matchLists) {
        // Starting from true lets an empty word list match.
        bool all = true;
        for (const std::string& word : words)
            if (!std::strstr(url, word.c_str())) {
                all = false;
                break;
            }
        if (all) return true;
    }
    return false;
}

ZAN_NAMESPACE_END
