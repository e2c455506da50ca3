/*
 * Decides whether a hit or a visit passes a profile's list of include and exclude filters.
 * Filters_PassHit and Filters_PassVisit answer the usual one-filter list at once and send other
 * lists through PassFilters, which is told by two callbacks which filters take part and which
 * match. Filter_MatchHit and Filter_MatchVisit join a filter's enabled criteria with "and", while
 * the entries of one text list are joined with "or". Text criteria end in MatchText, and folder
 * and file criteria work on the parts SplitPath makes of the URL. Nothing is kept between calls.
 */
#include "analysis/HitFilters.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

#include "analysis/ReportRun.h"
#include "logsource/zanrecHost.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"
#include "zanthor/StringHelpers.h"
#include "zanthor/WeekSchedule.h"

ZAN_NAMESPACE_BEGIN

namespace {

using std::string_view;

// The criteria tested on every hit, and the two tested once per visit.
// The streaming-media engine adds the day mask and the hour window.
constexpr uint32_t kHitCriteria = FilterFlag_ReturnCodesEnabled | FilterFlag_DirectoryEnabled |
                                  FilterFlag_FilesEnabled | FilterFlag_UsersEnabled | FilterFlag_AdsEnabled |
                                  FilterFlag_MultiHomeDomainEnabled | FilterFlag_BrowserEnabled |
                                  FilterFlag_UsernameEnabled | FilterFlag_SearchKeywordsEnabled |
                                  FilterFlag_DayTimeEnabled |
                                  (Flavor::kStream ? kFilterDayMaskEnabled | kFilterHourWindowEnabled : 0);
// A filter with neither of these bits set stays out of the visit test, whatever its type.
constexpr uint32_t kVisitCriteria = FilterFlag_ReferrerEnabled | FilterFlag_EntryPageEnabled;

// Longest URL copy, path component and file pattern compared.
constexpr size_t kPartLength = FILTER_PATH_PART_SIZE - 1;

// A null text becomes an empty one, so the matching code below needs no null checks of its own.
string_view Text(const char* text) { return text ? string_view(text) : string_view(); }
string_view Cut(string_view text) { return text.substr(0, std::min(text.size(), kPartLength)); }
// Judges a list by its first entry alone; a text further down does not make it count as filled.
bool HasText(const FilterString* list) { return list && list->Text && *list->Text; }

bool Equal(string_view a, string_view b, bool caseSensitive) {
    return caseSensitive ? a == b : qv::text::EqualsNoCase(a, b);
}

bool StartsWith(string_view text, string_view prefix, bool caseSensitive) {
    return text.size() >= prefix.size() && Equal(text.substr(0, prefix.size()), prefix, caseSensitive);
}

bool EndsWith(string_view text, string_view suffix, bool caseSensitive) {
    return text.size() >= suffix.size() && Equal(text.substr(text.size() - suffix.size()), suffix, caseSensitive);
}

// An empty part is found in every text, even an empty one, at position 0.
bool Contains(string_view text, string_view part, bool caseSensitive) {
    if (part.size() > text.size()) return false;
    for (size_t at = 0; at + part.size() <= text.size(); ++at)
        if (Equal(text.substr(at, part.size()), part, caseSensitive)) return true;
    return false;
}

bool MatchText(string_view pattern, string_view text, bool anchored, bool caseSensitive) {
    if (pattern == "*") return true;
    if (!anchored) return Contains(text, pattern, caseSensitive);
    bool leading = !pattern.empty() && pattern.front() == '*';
    // One star can't serve as both ends, hence the size test. For "**" both are set, the pattern
    // shrinks to nothing and any text matches.
    bool trailing = pattern.size() > (leading ? 1u : 0u) && pattern.back() == '*';
    if (leading) pattern.remove_prefix(1);
    if (trailing) pattern.remove_suffix(1);
    if (leading && trailing) return Contains(text, pattern, caseSensitive);
    if (leading) return EndsWith(text, pattern, caseSensitive);
    if (trailing) return StartsWith(text, pattern, caseSensitive);
    return Equal(text, pattern, caseSensitive);
}

// A null list matches nothing, so callers that want a missing list to pass must test for it first.
// Entries with a null text are skipped.
bool MatchAny(const FilterString* list, string_view text, bool anchored, bool caseSensitive) {
    for (; list; list = list->Next)
        if (list->Text && MatchText(list->Text, text, anchored, caseSensitive)) return true;
    return false;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The next component of path (up to a separator or the end), cut to the
// longest compared; path moves past the component and its separator.
string_view NextComponent(string_view& path) {
    size_t end = 0;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    string_view component = path.substr(0, end);
    // From "a/b/c" this returns "a" and leaves "b/c". Two separators in a row give an empty
    // component, which looks the same as the end of the path.
    path.remove_prefix(end < path.size() ? end + 1 : end);
    return Cut(component);
}

// A URL split into folder, base name and extension; the URL is cut at its
// first "?" and last "#" and to the longest copy, and loses a leading "/"
// unless keepRoot is set.
struct SplitPath {
    char dir[FILTER_PATH_PART_SIZE];
    char name[FILTER_PATH_PART_SIZE];
    char ext[FILTER_PATH_PART_SIZE];

    SplitPath(const char* url, bool keepRoot) {
        string_view path = Text(url);
        if (!keepRoot && !path.empty() && path.front() == '/') path.remove_prefix(1);
        // Cut before the searches below, so a "?" or "#" beyond the longest copy plays no part.
        path = Cut(path);
        // When the character is absent, find gives npos and min turns that into the full length.
        // "/a/b.html?x=1" becomes "a/b.html".
        path = path.substr(0, std::min(path.find('?'), path.size()));
        path = path.substr(0, std::min(path.rfind('#'), path.size()));
        // SplitURLPath takes a terminated string, which a view is not. The cut above leaves at
        // least one byte for the end.
        char copy[FILTER_PATH_PART_SIZE];
        path.copy(copy, path.size());
        copy[path.size()] = '\0';
        SplitURLPath(copy, dir, sizeof dir, name, sizeof name, ext, sizeof ext);
    }
};

// One half of a file pattern (base name or extension) against the hit's.
bool MatchFilePart(string_view pattern, string_view value, bool caseSensitive) {
    // An empty value passes whatever the pattern, so a missing base name or extension does not
    // rule a hit out here.
    if (pattern == "*" || value.empty()) return true;
    // The rest after a leading star is compared as an ending, so "*shop" matches "webshop".
    if (!pattern.empty() && pattern.front() == '*') return EndsWith(value, pattern.substr(1), caseSensitive);
    size_t star = pattern.find('*');
    // Only the text before the star is compared: "in*" accepts "index" and "intro".
    if (star != string_view::npos) return StartsWith(value, pattern.substr(0, star), caseSensitive);
    return Equal(value, pattern, caseSensitive);
}

bool MatchFiles(const FilterString* files, int includeDefaultPages, bool caseSensitive, const SplitPath& hit) {
    // An empty list passes, as every empty list criterion does (a filter
    // read with only its name and type has FilesEnabled set and no Files).
    if (!HasText(files)) return true;
    string_view first = files->Text;
    // Only the first entry is looked at for the pattern that takes every file.
    if (first == "*.*" || first == "*") return true;
    // A URL that names only a folder, such as "/docs/", has nothing to compare with the patterns;
    // the option alone decides.
    if (!hit.name[0] && !hit.ext[0]) return includeDefaultPages != 0;
    for (; files; files = files->Next) {
        if (!files->Text) continue;
        string_view entry = Cut(files->Text);
        size_t dot = entry.rfind('.');
        // The last dot divides the entry: "index.*" gives "index" and "*". Without a dot the whole
        // entry is the base name, and the extension is not compared.
        string_view base = entry.substr(0, std::min(dot, entry.size()));
        if (!MatchFilePart(base, hit.name, caseSensitive)) continue;
        if (dot == string_view::npos || MatchFilePart(entry.substr(dot + 1), hit.ext, caseSensitive)) return true;
    }
    return false;
}

// The client criterion: the analysed host name against Users and the
// address nodes, then the address as logged when the host was resolved.
bool MatchClient(const ProfileFilter* filter, const ZanRecord* hit) {
    const char* host = hit->szHost;
    if (filter->Users && MatchAny(filter->Users, host, true, false)) return true;
    if (Filter_MatchAddress(filter, host)) return true;
    const char* logged = hit->lpszClientHost;
    // The logged address gets a second try only when it is a real address that differs from the
    // analysed host; otherwise the tests above have already given the answer.
    if (!logged || !*logged || !*host || std::strcmp(logged, host) == 0 || !IsItAnIPAddr(logged)) return false;
    return (filter->Users && MatchAny(filter->Users, logged, true, false)) || Filter_MatchAddress(filter, logged);
}

// The schedule is read in UTC, and a time that can't be broken down lies outside it.
bool MatchSchedule(WEEK_BOOL_SCHED_T* schedule, uint32_t time) {
    std::time_t seconds = time;
    std::tm broken{};
    if (!gmtime_r(&seconds, &broken)) return false;
    return BoolSched_ContainsTmStruct(schedule, &broken) != 0;
}

bool OverridesDefault(const ProfileFilter* filter) { return (filter->EnabledFlags & FilterFlag_DefaultOveride) != 0; }

const ProfileFilter* FirstFilter(ReportRun* run) { return run && run->profile ? run->profile->Filters : nullptr; }

// The two steps shared by the hit and the visit test: when include filters
// take part, one must match; then no exclude filter taking part may match.
template <typename TakesPart, typename Matches>
int PassFilters(const ProfileFilter* filters, TakesPart takesPart, Matches matches, int* decidedBy = nullptr) {
    bool anyInclude = false;
    bool included = false;
    // Positions count from 1 and include the filters that are skipped, so they match the place in
    // the list: when the third filter is the first include to match, decided is 3. It stays 0 when
    // none matched.
    int position = 0, decided = 0;
    // The first matching include ends this walk, as further ones could not change the answer.
    for (const ProfileFilter* filter = filters; filter && !included; filter = filter->Next) {
        ++position;
        if (filter->FilterType != FILTER_TYPE_INCLUDE || !takesPart(filter)) continue;
        anyInclude = true;
        included = matches(filter);
        if (included) decided = position;
    }
    if (decidedBy) *decidedBy = decided;
    // Includes restrict only when one takes part; a list made up of excludes lets through whatever
    // they don't match.
    if (anyInclude && !included) return 0;
    // The excludes are walked from the head again, so one standing before the matching include
    // still counts. Its position then replaces the include's in decidedBy.
    position = 0;
    for (const ProfileFilter* filter = filters; filter; filter = filter->Next) {
        ++position;
        if (filter->FilterType == FILTER_TYPE_EXCLUDE && takesPart(filter) && matches(filter)) {
            if (decidedBy) *decidedBy = position;
            return 0;
        }
    }
    return 1;
}

}  // namespace

bool FilterText_MatchView(std::string_view pattern, std::string_view text, bool anchored, bool caseSensitive) {
    return MatchText(pattern, text, anchored, caseSensitive);
}

bool FilterStrings_MatchAnyView(const FilterString* list, std::string_view text, bool anchored, bool caseSensitive) {
    return MatchAny(list, text, anchored, caseSensitive);
}

int FilterText_Match(const char* pattern, const char* text, int anchored, int caseSensitive) {
    // A null pattern matches nothing, while a null text is compared as an empty one.
    if (!pattern) return 0;
    return MatchText(pattern, Text(text), anchored != 0, caseSensitive != 0);
}

int FilterStrings_MatchAny(const FilterString* list, const char* text, int anchored, int caseSensitive) {
    return MatchAny(list, Text(text), anchored != 0, caseSensitive != 0);
}

int Filter_MatchDirectoryPath(const char* pattern, const char* directory, int subdirs, int caseSensitive) {
    string_view rest = Text(pattern);
    string_view dir = Text(directory);
    if (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    if (!dir.empty() && dir.front() == '/') dir.remove_prefix(1);
    for (;;) {
        string_view component = NextComponent(rest);
        // The pattern is used up, or holds two separators in a row, which ends it as well.
        if (component.empty()) break;
        // When the directory runs out first, its component is empty: "b" then fails, but "*" still
        // matches.
        if (!MatchText(component, NextComponent(dir), true, caseSensitive != 0)) return 0;
    }
    // A separator at the end of the directory was consumed with its component, so "a/b/" leaves
    // nothing over, just like "a/b".
    return dir.empty() ? 1 : (subdirs != 0);
}

int Filter_MatchDirectoryAndFiles(const FilterString* directories, int includeSubDirs, int directoryCaseSensitive,
                                  const FilterString* files, int includeDefaultPages, int filesCaseSensitive,
                                  const char* url, uint32_t enabledFlags) {
    // Root with subfolders and all files takes every URL, so the answer comes before the URL is
    // split and without regard to the enabled flags.
    if (includeSubDirs && directories && files && directories->Text && files->Text &&
        std::strcmp(directories->Text, "/") == 0 && std::strcmp(files->Text, "*.*") == 0)
        return 1;
    SplitPath hit(url, false);
    // An enabled folder criterion whose first entry has no text is passed over rather than failing
    // the hit.
    if ((enabledFlags & FilterFlag_DirectoryEnabled) && HasText(directories)) {
        bool found = false;
        for (const FilterString* entry = directories; entry && !found; entry = entry->Next) {
            string_view text = Text(entry->Text);
            // With subfolders the root entry covers every folder. Without them it goes through the
            // path comparison, where it fits only an empty folder part.
            if (includeSubDirs && (text.empty() || text == "/" || text == "\\"))
                found = true;
            else
                found = Filter_MatchDirectoryPath(entry->Text, hit.dir, includeSubDirs, directoryCaseSensitive);
        }
        if (!found) return 0;
    }
    if (!(enabledFlags & FilterFlag_FilesEnabled)) return 1;
    return MatchFiles(files, includeDefaultPages, filesCaseSensitive != 0, hit);
}

// Answers 0 for host names and for filters without ranges or subnets, so callers can hand over any
// host text.
int Filter_MatchAddress(const ProfileFilter* filter, const char* text) {
    if (!filter || (!filter->AddressRange && !filter->Subnet)) return 0;
    if (!text || !*text || !IsItAnIPAddr(text)) return 0;
    in_addr converted{};
    // AF_INET limits the criterion to IPv4 addresses.
    if (inet_pton(AF_INET, text, &converted) != 1) return 0;
    uint32_t address = converted.s_addr;  // network byte order
    // Both byte orders are needed. Ranges are compared as numbers, which works in host order only,
    // while the subnet test below gets the address in network order.
    uint32_t host = ntohl(address);
    for (const AddressRangeNode* range = filter->AddressRange; range; range = range->Next)
        if (ntohl(range->Low) <= host && host <= ntohl(range->High)) return 1;
    for (const SubnetNode* subnet = filter->Subnet; subnet; subnet = subnet->Next) {
        QVUI_AddressNode node{subnet->Network, subnet->Mask};
        if (QVUI_IsAddressInSubnet(address, &node)) return 1;
    }
    return 0;
}

int Filter_MatchReturnCode(const ProfileFilter* filter, uint32_t status) {
    const int32_t* codes = filter->ReturnCodes;
    // A first code of -1 or 0 stands for no restriction, so any status passes.
    if (codes[0] == -1 || codes[0] == 0) return 1;
    // The list ends at its first 0 or at the array's end: with 404, 500, 0 a status of 500 matches
    // on the second turn and 200 reaches the end.
    for (int i = 0; i < FILTER_RETURN_CODES && codes[i] != 0; ++i)
        if (static_cast<uint32_t>(codes[i]) == status) return 1;
    return 0;
}

// An enabled flag counts only when the data it needs is there. Without this test, an exclude
// filter with flags set but empty lists would pass Filter_MatchHit for every hit and so drop them
// all.
int Filter_HasHitCriteria(const ProfileFilter* filter) {
    uint32_t flags = filter->EnabledFlags;
    auto on = [flags](uint32_t bit) { return (flags & bit) != 0; };
    return (on(FilterFlag_ReturnCodesEnabled) && filter->ReturnCodes[0] != 0) ||
           (on(FilterFlag_UsersEnabled) && (filter->Users || filter->AddressRange || filter->Subnet)) ||
           (on(FilterFlag_MultiHomeDomainEnabled) && filter->MultiHomeDomain) ||
           (on(FilterFlag_DirectoryEnabled) && filter->Directory) || (on(FilterFlag_FilesEnabled) && filter->Files) ||
           (on(FilterFlag_AdsEnabled) && (filter->AdClick || filter->AdView)) ||
           (on(FilterFlag_UsernameEnabled) && (filter->Username || filter->UsernameAll)) ||
           (on(FilterFlag_SearchKeywordsEnabled) && filter->SearchKeywords) ||
           (on(FilterFlag_BrowserEnabled) && filter->Browser) || (on(FilterFlag_DayTimeEnabled) && filter->DayTime) ||
           (Flavor::kStream && (on(kFilterDayMaskEnabled) || on(kFilterHourWindowEnabled)));
}

// Each criterion can only reject: the first that fails ends the test, one whose flag is off is
// skipped, and a hit that gets through all of them matches.
int Filter_MatchHit(const ProfileFilter* filter, const ZanRecord* hit) {
    uint32_t flags = filter->EnabledFlags;
    auto on = [flags](uint32_t bit) { return (flags & bit) != 0; };
    string_view url = Text(hit->lpszURLPath);

    if (on(FilterFlag_ReturnCodesEnabled) && !Filter_MatchReturnCode(filter, hit->dwStatus)) return 0;
    // Folder and file criteria are tested in one call, since both need the URL split; the flags
    // passed along tell which of the two count.
    if ((on(FilterFlag_DirectoryEnabled) || on(FilterFlag_FilesEnabled)) && (filter->Directory || filter->Files) &&
        !Filter_MatchDirectoryAndFiles(filter->Directory, filter->IncludeSubDirs, filter->DirectoryCaseSensitive,
                                       filter->Files, filter->IncludeDefaultPages, filter->FilesCaseSensitive,
                                       hit->lpszURLPath, flags))
        return 0;
    if (on(FilterFlag_UsersEnabled) && !MatchClient(filter, hit)) return 0;
    // The two ad lists form one criterion: a match in either is enough, and the text may stand
    // anywhere in the URL path.
    if (on(FilterFlag_AdsEnabled) && (filter->AdClick || filter->AdView) &&
        !(MatchAny(filter->AdClick, url, false, false) || MatchAny(filter->AdView, url, false, false)))
        return 0;
    if (on(FilterFlag_MultiHomeDomainEnabled) && filter->MultiHomeDomain &&
        !MatchAny(filter->MultiHomeDomain, hit->szSite, true, false))
        return 0;
    if (on(FilterFlag_BrowserEnabled) && filter->Browser &&
        !MatchAny(filter->Browser, Text(hit->lpszAgent), false, false))
        return 0;
    if (on(FilterFlag_UsernameEnabled)) {
        string_view user = Text(hit->lpszUser);
        // UsernameAll asks just for a logged user name and takes precedence, so the list isn't
        // consulted when it is set.
        if (filter->UsernameAll) {
            if (user.empty()) return 0;
        } else if (filter->Username && !MatchAny(filter->Username, user, true, filter->UsernameCaseSensitive != 0)) {
            return 0;
        }
    }
    if (on(FilterFlag_DayTimeEnabled) && filter->DayTime && !MatchSchedule(filter->DayTime, hit->tTime)) return 0;
    // Keywords are looked for anywhere in the hit's own URL path, ignoring case.
    if (on(FilterFlag_SearchKeywordsEnabled) && filter->SearchKeywords &&
        !MatchAny(filter->SearchKeywords, url, false, false))
        return 0;
    return 1;
}

int Filter_MatchReferrer(const ProfileFilter* filter, const char* referrer) {
    const FilterString* list = filter->Referrer;
    if (!list) return 1;
    // This special entry is recognised only at the head of the list, and then the entries after it
    // are not read: an empty referrer passes and any other fails.
    if (list->Text && qv::text::EqualsNoCase(list->Text, "(No Referrer)")) return Text(referrer).empty();
    return MatchAny(list, Text(referrer), true, false);
}

int Filter_MatchEntryPage(const ProfileFilter* filter, const char* urlPath) {
    if (!filter->EntryPage) return 1;
    bool caseSensitive = filter->EntryPageCaseSensitive != 0;
    // The leading "/" is kept here, as the entry's folder is a path from the root; the folder
    // comparison drops it on both sides.
    SplitPath hit(urlPath, true);
    for (const EntryPageFilter* entry = filter->EntryPage; entry; entry = entry->Next) {
        const char* star = std::strchr(entry->Dir, '*');
        bool folderPrefix = !entry->Name[0] && !entry->Ext[0] && star && star[1] == '\0';
        if (folderPrefix) {
            // "/products/*": every page below the folder.
            if (MatchText(entry->Dir, Text(urlPath), true, caseSensitive)) return 1;
            continue;
        }
        // An empty folder accepts any folder; a given one must match without subfolders. Name and
        // extension are anchored patterns, so an empty one matches only an empty part of the URL.
        if ((!entry->Dir[0] || Filter_MatchDirectoryPath(entry->Dir, hit.dir, 0, caseSensitive)) &&
            MatchText(entry->Name, hit.name, true, caseSensitive) &&
            MatchText(entry->Ext, hit.ext, true, caseSensitive))
            return 1;
    }
    return 0;
}

// Both criteria must hold when enabled; one without a list is passed over.
int Filter_MatchVisit(const ProfileFilter* filter, const ZanRecord* hit) {
    uint32_t flags = filter->EnabledFlags;
    if ((flags & FilterFlag_ReferrerEnabled) && filter->Referrer && !Filter_MatchReferrer(filter, hit->lpszReferrer))
        return 0;
    if ((flags & FilterFlag_EntryPageEnabled) && filter->EntryPage && !Filter_MatchEntryPage(filter, hit->lpszURLPath))
        return 0;
    return 1;
}

namespace {

// A profile's usual list: one include filter that overrides the default,
// which selects every hit and takes no part in the visit test.
bool LoneOverridingFilter(const ProfileFilter* filters) {
    // The filter's type isn't tested here. The hit test adds that check itself; the visit test
    // doesn't need it, since an overriding filter of either type stays out.
    return filters && !filters->Next && OverridesDefault(filters);
}

// The walks through the list, apart from the checks of the usual list
// above, which answer without a stack frame.
[[gnu::noinline]] int PassHitFilters(ReportRun* run, const ProfileFilter* filters, ZanRecord* hit, int* decidedBy) {
    return PassFilters(
        filters,
        [](const ProfileFilter* filter) {
            // Every include takes part, even one without criteria, so a list with includes rejects
            // a hit that none of them selects.
            if (filter->FilterType == FILTER_TYPE_INCLUDE) return true;
            // An exclude needs a flag and data for it, and one that overrides the default never
            // excludes anything.
            return !OverridesDefault(filter) && (filter->EnabledFlags & kHitCriteria) && Filter_HasHitCriteria(filter);
        },
        [run, hit](const ProfileFilter* filter) {
            // An include that overrides the default or has no hit criterion enabled selects every
            // hit. Reaching the criteria test therefore means at least one of them is on.
            if (filter->FilterType == FILTER_TYPE_INCLUDE &&
                (OverridesDefault(filter) || !(filter->EnabledFlags & kHitCriteria)))
                return true;
            // The streaming engine decides through FilterRecord, which also gets the run.
            if constexpr (Flavor::kStream) return FilterRecord(run, filter, hit) != 0;
            (void)run;
            return Filter_MatchHit(filter, hit) != 0;
        },
        decidedBy);
}

[[gnu::noinline]] int PassVisitFilters(const ProfileFilter* filters, ZanRecord* hit) {
    return PassFilters(
        filters,
        [](const ProfileFilter* filter) {
            // Applies to includes too, unlike in the hit test: an include without a referrer or
            // entry page criterion neither selects nor demands anything here.
            return !OverridesDefault(filter) && (filter->EnabledFlags & kVisitCriteria) != 0;
        },
        [hit](const ProfileFilter* filter) { return Filter_MatchVisit(filter, hit) != 0; });
}

}  // namespace

int Filters_PassHit(ReportRun* run, ZanRecord* hit) {
    if (!hit) return 0;
    // A null run or profile gives an empty list, which passes every hit, since no include asks for
    // a match.
    const ProfileFilter* filters = FirstFilter(run);
    if (LoneOverridingFilter(filters) && filters->FilterType == FILTER_TYPE_INCLUDE) return 1;
    return PassHitFilters(run, filters, hit, nullptr);
}

int Filters_PassHitDecided(ReportRun* run, const ProfileFilter* filters, ZanRecord* hit, int* decidedBy) {
    // Set first, so the caller reads 0 even when there is no hit to test.
    if (decidedBy) *decidedBy = 0;
    if (!hit) return 0;
    // The quick answer for a lone overriding filter is left out here, because the walk has to
    // report the position: such an include gives 1 in decidedBy.
    return PassHitFilters(run, filters, hit, decidedBy);
}

int Filters_PassVisit(ReportRun* run, ZanRecord* hit) {
    if (!hit) return 0;
    const ProfileFilter* filters = FirstFilter(run);
    // A filter that overrides the default never takes part in the visit test.
    if (LoneOverridingFilter(filters)) return 1;
    // Only filters with a visit criterion are weighed, so a list without one passes every visit.
    return PassVisitFilters(filters, hit);
}

ZAN_NAMESPACE_END
