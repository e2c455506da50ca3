/*
 * Loads URL-replacement rules from a settings file into a list the caller owns, narrows the list
 * to the rules a run wants, and rewrites URLs with the first rule that succeeds. Loading goes from
 * the file path through the section names to one rule per usable section. Selecting sorts the
 * list, so it belongs before the rules are applied, and an index taken earlier may then name
 * another rule. Saving first gives an id to each rule that lacks a valid one, then hands the list
 * to the shared named-profile writer. The exported load and save calls turn exceptions from
 * reading or writing the file into false.
 */
#include "profile/URLReplacement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <string_view>

#include "foundation/FileUtilities.h"
#include "foundation/StringHelpers.h"
#include "foundation/qvConfig.h"
#include "foundation/qvSyncLock.h"
#include "profile/NamedProfileFiles.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kFolder = "URLReplacement";
constexpr const char* kCountSection = "Default";
constexpr const char* kCountKey = "URLReplacementProfileCount";
constexpr std::string_view kRuleSection = "URLReplacementProfile";
// Room for the profile folder.
constexpr size_t kFolderSize = 4096;

// The index a section name stands for: "URLReplacementProfile" (any case)
// and a number written as "%d" writes it, from 0 up; -1 for other names.
int RuleIndexOf(std::string_view section) {
    if (!qv::text::StartsWithNoCase(section, kRuleSection)) return -1;
    std::string_view digits = section.substr(kRuleSection.size());
    // Rejecting leading zeros keeps "URLReplacementProfile01" from standing for the same rule as
    // "URLReplacementProfile1". Ten digits are at most 9999999999, which fits a long long, so the
    // sum below cannot overflow; 2147483648 gets through the loop and is turned into -1 by the
    // final range check.
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return -1;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value > std::numeric_limits<int>::max() ? -1 : static_cast<int>(value);
}

// The indexes below count that have a section of their own, ascending. A
// rule needs its section, so only those are read; a count far beyond the
// file's sections costs nothing.
std::vector<int> RuleIndexes(const qvConfig& config, int count) {
    // The set sorts the indexes and merges section names that differ only in case. With a count of
    // 2 and sections 0, 1 and 5, the result is 0 and 1; a count of zero or less gives none.
    std::set<int> indexes;
    qvSyncLockGuard lock(ConfigFileLock());
    for (const auto& entry : config.sections()) {
        int index = RuleIndexOf(entry.first);
        if (index >= 0 && index < count) indexes.insert(index);
    }
    return {indexes.begin(), indexes.end()};
}

bool LoadInto(bool predefined, qvURLReplacementList** list) {
    if (!list) return false;
    // The old list is deleted before anything is read, so *list must be null or a list from new on
    // entry, and a failed load does not bring the old rules back. After a failure *list can still
    // hold a list that the caller has to free.
    delete *list;
    *list = nullptr;
    try {
        *list = new qvURLReplacementList();
        std::string path = URLReplacementFilePath(predefined);
        return !path.empty() && URLReplacement_LoadFile(path, *list);
    } catch (...) {
        return false;
    }
}

}  // namespace

std::string URLReplacementFilePath(bool predefined) {
    char folder[kFolderSize];
    GetAnalysisProfilePath(folder, sizeof folder);
    // The folder text is joined as it stands, so its closing separator must already be there:
    // "/data/" gives "/data/URLReplacement/Default.ini".
    if (!folder[0]) return {};
    return std::string(folder) + kFolder + "/" + (predefined ? "Predefined.ini" : "Default.ini");
}

bool URLReplacement_LoadFile(const std::string& path, qvURLReplacementList* list) {
    if (!list) return false;
    list->clear();
    qvConfig config;
    if (!config.Load(path.c_str(), qvConfig::kRead)) return false;
    int count = config.GetInt(kCountKey, 0, kCountSection);
    for (int index : RuleIndexes(config, count)) {
        qvURLReplacementProfile rule;
        // A rule that fails to read leaves no gap: if section 1 of 0, 1 and 2 fails, section 2
        // lands at list position 1.
        if (rule.ReadINI(&config, index)) list->push_back(std::move(rule));
    }
    config.Close(0);
    return true;
}

bool URLReplacement_SaveFile(const std::string& path, qvURLReplacementList* list) {
    if (!list) return true;

    // New ids must not repeat an id the file will hold: those of the other
    // rules, and those of the file as it stands (an include list may still
    // name a rule that is being removed).
    ProfileIDSet taken;
    {
        // The inner block ends the life of this config before SaveNamedProfileFile works on the
        // same path. When no file can be loaded, only the list's own ids count as taken.
        qvConfig old;
        if (old.Load(path.c_str(), qvConfig::kRead)) taken = ConfigProfileIDs(old);
    }
    // All valid ids are gathered before the first new one is made; in a single pass, an early rule
    // could be given the id of a later one. The new ids stay in the caller's list even when the
    // write fails.
    for (const qvURLReplacementProfile& rule : *list)
        if (rule.Header().IsIDValid()) taken.insert(rule.Header().GetID());
    for (qvURLReplacementProfile& rule : *list) {
        if (rule.Header().IsIDValid()) continue;
        rule.Header().NewIDNotIn(taken);
        taken.insert(rule.Header().GetID());
    }

    return SaveNamedProfileFile(path, kCountKey, *list);
}

bool URLReplacement_Load(qvURLReplacementList** list) { return LoadInto(false, list); }

bool URLReplacement_LoadPredefined(qvURLReplacementList** list) { return LoadInto(true, list); }

bool URLReplacement_Save(qvURLReplacementList* list) {
    if (!list) return true;
    std::string path = URLReplacementFilePath(false);
    if (path.empty()) return false;
    if (!MakeFolderOfFile(path)) return false;
    try {
        return URLReplacement_SaveFile(path, list);
    } catch (...) {
        return false;
    }
}

void URLReplacement_Free(qvURLReplacementList* list) { delete list; }

int URLReplacement_Count(const qvURLReplacementList* list) { return list ? static_cast<int>(list->size()) : 0; }

const char* URLReplacement_GetName(const qvURLReplacementList* list, int i) {
    if (!list || i < 0 || static_cast<size_t>(i) >= list->size()) return nullptr;
    return (*list)[static_cast<size_t>(i)].Header().GetName();
}

void URLReplacement_Select(qvURLReplacementList* list, const FilterString* include) {
    if (!list) return;
    switch (FilterType(const_cast<FilterString*>(include))) {
        case 1:  // an empty list: nothing
            list->clear();
            return;
        case 0:  // "*": everything
            break;
        default: {
            ProfileIDSet wanted;
            CollectProfileIDs(include, &wanted);
            std::erase_if(*list, [&](const qvURLReplacementProfile& rule) {
                return !wanted.count(rule.Header().GetID());
            });
            break;
        }
    }
    auto byID = [](const qvURLReplacementProfile& a, const qvURLReplacementProfile& b) {
        return a.Header().GetID() < b.Header().GetID();
    };
    // std::unique drops only neighbours, so equal ids must be brought together first, and the
    // stable sort keeps their list order. Ids 7, 3, 7 become 3, 7, 7 and then 3, 7, where the 7
    // that stays is the one that came first.
    std::stable_sort(list->begin(), list->end(), byID);
    auto sameID = [](const qvURLReplacementProfile& a, const qvURLReplacementProfile& b) {
        return a.Header().IsSameID(b.Header());
    };
    list->erase(std::unique(list->begin(), list->end(), sameID), list->end());
}

int URLReplacement_ApplyIndex(qvURLReplacementList* list, const char* url, char* out, int outSize, char* session,
                              int sessionSize) {
    if (!list) return -1;
    for (size_t i = 0; i < list->size(); ++i) {
        qvURLReplacementProfile& rule = (*list)[i];
        bool tracks = rule.GetUseToTrackSession();
        // Clears what an earlier tracking rule may have left, so that a rule without tracking does
        // not return with a stale session. A null or empty list leaves the session buffer as the
        // caller passed it.
        if (!tracks && session && sessionSize > 0) session[0] = '\0';
        if (rule.ApplyRule(url, out, outSize, tracks ? session : nullptr, tracks ? sessionSize : 0))
            return static_cast<int>(i);
    }
    return -1;
}

int URLReplacement_Apply(qvURLReplacementList* list, const char* url, char* out, int outSize, char* session,
                         int sessionSize) {
    // Index 0 is a success too, hence the test against zero and not for a nonzero value.
    return URLReplacement_ApplyIndex(list, url, out, outSize, session, sessionSize) >= 0 ? 1 : 0;
}

ZAN_NAMESPACE_END
