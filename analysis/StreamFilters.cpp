// The streaming-media engine's answer to "does this record match this
// filter" (FilterRecord), which the run's include and exclude filters ask of
// every record (Filters_PassHit, analysis/HitFilters.h). Besides the web
// engine's criteria it tests a day mask and an hour window of the record
// time (as UTC), matches the URLs of media servers as well as web URLs, and
// compares search keywords as whole patterns.
//
// URLs are matched on views of the logged text: nothing is copied, so a URL
// of any length is matched whole. Nothing here allocates.
// Streaming-media engine only.
#if ZAN_FLAVOR_STREAM
#include <algorithm>
#include <cassert>
#include <cstring>
#include <ctime>
#include <string_view>

#include "analysis/HitFilters.h"
#include "platform/text/Ascii.h"
#include "zanthor/HitRecord.h"
#include "zanthor/WeekSchedule.h"

ZAN_NAMESPACE_BEGIN

namespace {

using std::string_view;

string_view Text(const char* text) { return text ? string_view(text) : string_view(); }
bool HasText(const FilterString* list) { return list && list->Text && *list->Text; }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool Equal(string_view a, string_view b, bool caseSensitive) {
    return caseSensitive ? a == b : qv::text::EqualsNoCase(a, b);
}

// The next segment of path (up to a separator or the end); path moves past
// it and its separator.
string_view NextSegment(string_view& path) {
    size_t end = 0;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    string_view segment = path.substr(0, end);
    path.remove_prefix(end < path.size() ? end + 1 : end);
    return segment;
}

string_view SkipSeparators(string_view path) {
    while (!path.empty() && IsSeparator(path.front())) path.remove_prefix(1);
    return path;
}

// A URL's path as the directory test reads it: directory, base name and
// extension, views into the URL.
struct UrlParts {
    string_view dir, name, ext;
};

// As SplitURLPath does it: a last segment holding a '.' is the file (name
// and extension); without one the whole path is the directory. A closing
// "/" of the directory goes.
UrlParts SplitUrl(string_view path) {
    UrlParts parts;
    size_t slash = path.rfind('/');
    size_t last = slash == string_view::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    size_t dirLength = path.size();
    if (dot != string_view::npos && dot >= last) {
        dirLength = last;
        parts.name = path.substr(last, dot - last);
        parts.ext = path.substr(dot + 1);
    }
    if (dirLength > 1 && path[dirLength - 1] == '/') --dirLength;
    parts.dir = path.substr(0, dirLength);
    return parts;
}

// The directory test: segment by segment from the top, each entry segment a
// whole pattern; an URL directory deeper than the entry matches only with
// includeSubDirs.
bool MatchDirectory(string_view entry, string_view directory, bool includeSubDirs, bool caseSensitive) {
    entry = SkipSeparators(entry);
    directory = SkipSeparators(directory);
    for (;;) {
        string_view segment = NextSegment(entry);
        if (segment.empty()) break;
        if (!FilterText_MatchView(segment, NextSegment(directory), true, caseSensitive)) return false;
    }
    return directory.empty() || includeSubDirs;
}

// One half of a file entry (name or extension) against the URL's.
bool MatchFilePart(string_view pattern, string_view value, bool caseSensitive) {
    if (pattern == "*" || value.empty()) return true;
    if (!pattern.empty() && pattern.front() == '*') {
        string_view rest = pattern.substr(1);
        return value.size() >= rest.size() && Equal(value.substr(value.size() - rest.size()), rest, caseSensitive);
    }
    size_t star = pattern.find('*');
    if (star != string_view::npos) {
        string_view head = pattern.substr(0, star);
        return value.size() >= head.size() && Equal(value.substr(0, head.size()), head, caseSensitive);
    }
    return Equal(value, pattern, caseSensitive);
}

bool MatchFiles(const FilterString* files, bool includeDefaultPages, bool caseSensitive, const UrlParts& url) {
    if (!url.name.size() && !url.ext.size()) return includeDefaultPages;
    for (; files; files = files->Next) {
        if (!files->Text) continue;
        string_view entry = files->Text;
        size_t dot = entry.rfind('.');
        string_view name = entry.substr(0, dot == string_view::npos ? entry.size() : dot);
        if (!MatchFilePart(name, url.name, caseSensitive)) continue;
        if (dot == string_view::npos || MatchFilePart(entry.substr(dot + 1), url.ext, caseSensitive)) return true;
    }
    return false;
}

bool WeekdayInMask(uint32_t mask, const std::tm& time) {
    mask &= 0x7F;
    return mask == 0 || mask == 0x7F || (mask & (1u << time.tm_wday)) != 0;
}

bool HourInWindow(const ProfileFilter* filter, const std::tm& time) {
    if (filter->HourAllNone == 1) return true;
    const int hour = time.tm_hour;
    if (filter->HourBegin < filter->HourEnd) return filter->HourBegin <= hour && hour < filter->HourEnd;
    return hour >= filter->HourBegin || hour < filter->HourEnd;
}

// The client criterion: the client host (as analysed) against Users (whole
// patterns, case ignored), else a dotted address against the ranges and
// subnets; then the same for the host as logged when the analysis resolved
// it to a name.
bool MatchClientHost(const ProfileFilter* filter, const char* host) {
    if (filter->Users && FilterStrings_MatchAnyView(filter->Users, Text(host), true, false)) return true;
    return Filter_MatchAddress(filter, host) != 0;
}

bool MatchClient(const ProfileFilter* filter, const ZanRecord* record) {
    const char* host = record->szHost[0] ? record->szHost : record->lpszClientHost;
    if (MatchClientHost(filter, host)) return true;
    const char* logged = record->lpszClientHost;
    if (!logged || !*logged || host == logged || std::strcmp(logged, host) == 0) return false;
    return MatchClientHost(filter, logged);
}

}  // namespace

int MatchFilterURL(const FilterString* directories, int includeSubDirs, int directoryCaseSensitive,
                   const FilterString* files, int includeDefaultPages, int filesCaseSensitive, const char* url,
                   uint32_t enabledFlags) {
    if (includeSubDirs && directories && files && Text(directories->Text) == "/" && Text(files->Text) == "*.*")
        return 1;
    // Most filters test neither list (an include filter's lists are often
    // neutral or empty): then the URL is not looked at.
    const bool testDirectories = (enabledFlags & FilterFlag_DirectoryEnabled) && HasText(directories);
    bool testFiles = (enabledFlags & FilterFlag_FilesEnabled) && HasText(files);
    if (testFiles) {
        string_view first = files->Text;
        testFiles = first != "*.*" && first != "*";
    }
    if (!testDirectories && !testFiles) return 1;

    string_view path = Text(url);
    if (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    } else if (qv::text::StartsWithNoCase(path, "http://")) {
        path.remove_prefix(7);  // the host stays as the first segment
    } else if (qv::text::StartsWithNoCase(path, "mms://")) {
        path.remove_prefix(6);
        const bool firstEntryHasDot = directories && Text(directories->Text).find('.') != string_view::npos;
        if (!firstEntryHasDot) {
            size_t separator = 0;
            while (separator < path.size() && !IsSeparator(path[separator])) ++separator;
            path.remove_prefix(separator);
        }
    }
    path = path.substr(0, std::min(path.find('?'), path.size()));
    size_t hash = path.rfind('#');
    if (hash != string_view::npos) path = path.substr(0, hash);
    const UrlParts parts = SplitUrl(path);

    if (testDirectories) {
        bool found = false;
        for (const FilterString* entry = directories; entry && !found; entry = entry->Next) {
            string_view text = Text(entry->Text);
            if (includeSubDirs && (text.empty() || text == "/" || text == "\\"))
                found = true;
            else
                found = MatchDirectory(text, parts.dir, includeSubDirs != 0, directoryCaseSensitive != 0);
        }
        if (!found) return 0;
    }
    if (!testFiles) return 1;
    return MatchFiles(files, includeDefaultPages != 0, filesCaseSensitive != 0, parts) ? 1 : 0;
}

int FilterRecord(ReportRun* run, const ProfileFilter* filter, const ZanRecord* record) {
    (void)run;
    assert(!(filter->EnabledFlags & FilterFlag_DefaultOveride));
    const uint32_t flags = filter->EnabledFlags;
    auto on = [flags](uint32_t bit) { return (flags & bit) != 0; };

    if (on(FilterFlag_ReturnCodesEnabled) && !Filter_MatchReturnCode(filter, record->dwStatus)) return 0;
    if ((on(FilterFlag_DirectoryEnabled) || on(FilterFlag_FilesEnabled)) && (filter->Directory || filter->Files) &&
        !MatchFilterURL(filter->Directory, filter->IncludeSubDirs, filter->DirectoryCaseSensitive, filter->Files,
                        filter->IncludeDefaultPages, filter->FilesCaseSensitive, record->lpszURL, flags))
        return 0;
    if (on(kFilterDayMaskEnabled) || on(kFilterHourWindowEnabled)) {
        std::time_t seconds = record->tTime;
        std::tm time{};
        gmtime_r(&seconds, &time);
        if (on(kFilterDayMaskEnabled) && !WeekdayInMask(filter->Days, time)) return 0;
        if (on(kFilterHourWindowEnabled) && !HourInWindow(filter, time)) return 0;
    }
    if (on(FilterFlag_UsersEnabled) && !MatchClient(filter, record)) return 0;
    if (on(FilterFlag_AdsEnabled) && filter->AdClick &&
        !(FilterStrings_MatchAnyView(filter->AdClick, Text(record->lpszURL), false, false) ||
          (filter->AdView && FilterStrings_MatchAnyView(filter->AdView, Text(record->lpszURL), false, false))))
        return 0;
    if (on(FilterFlag_MultiHomeDomainEnabled) && filter->MultiHomeDomain &&
        !FilterStrings_MatchAnyView(filter->MultiHomeDomain, Text(record->szSite), true, false))
        return 0;
    if (on(FilterFlag_BrowserEnabled) && filter->Browser &&
        !FilterStrings_MatchAnyView(filter->Browser, Text(record->lpszAgent), false, false))
        return 0;
    if (on(FilterFlag_UsernameEnabled)) {
        string_view user = Text(record->lpszUser);
        if (filter->UsernameAll) {
            if (user.empty()) return 0;
        } else if (filter->Username &&
                   !FilterStrings_MatchAnyView(filter->Username, user, true, filter->UsernameCaseSensitive != 0)) {
            return 0;
        }
    }
    if (on(FilterFlag_DayTimeEnabled) && filter->DayTime) {
        std::time_t seconds = record->tTime;
        std::tm time{};
        if (!gmtime_r(&seconds, &time) || !BoolSched_ContainsTmStruct(filter->DayTime, &time)) return 0;
    }
    if (on(FilterFlag_SearchKeywordsEnabled) && filter->SearchKeywords &&
        !FilterStrings_MatchAnyView(filter->SearchKeywords, Text(record->lpszURL), true, false))
        return 0;
    return 1;
}

ZAN_NAMESPACE_END

#endif  // ZAN_FLAVOR_STREAM
