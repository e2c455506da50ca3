#include "profile/FilterSections.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/WeekSchedule.h"
#include "foundation/ProfileText.h"
#include "foundation/StringHelpers.h"
#include "platform/fs/Path.h"
#include "platform/text/Ascii.h"
#include "profile/FilterCriteria.h"
#include "profile/FilterString.h"
#include "profile/ProfileFilter.h"
#include "qv/ExportGuard.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Room of the text buffers list values are read into and written from.
constexpr size_t kValueRoom = 400;
// Keys that the section uses; Enabled keys hold 1 or 0 (absent: a rule).
constexpr int kAbsent = 2;

using qv::text::IsBlank;

std::string SectionName(int number) { return "Filter" + std::to_string(number); }

// The position of the line after the header line at start that begins (after
// blanks) with "[", or the end of the text.
const char* SectionEnd(const char* start) {
    const char* p = std::strchr(start, '\n');
    while (p) {
        const char* line = p + 1;
        const char* q = line;
        while (IsBlank(*q)) ++q;
        if (*q == '[') return line;
        p = std::strchr(line, '\n');
    }
    return start + std::strlen(start);
}

// Where each "[Filter<n>]" header of a text begins (FindFilterSection's
// answer for n), found in one pass: reading the filters one by one stays
// linear in the size of the text.
class FilterHeaders {
public:
    explicit FilterHeaders(const char* text) {
        for (const char* line = text; line && *line;) {
            const char* p = line;
            while (IsBlank(*p)) ++p;
            int number = 0;
            if (*p == '[' && AsciiCompareNoCase(p + 1, "Filter", 6) == 0 && HeaderNumber(p + 7, &number)) {
                size_t at = static_cast<size_t>(number);
                if (at >= starts_.size()) starts_.resize(at + 1, nullptr);
                if (!starts_[at]) starts_[at] = p;  // the first header of a name counts
            }
            line = std::strchr(line, '\n');
            if (line) ++line;
        }
    }
    const char* Find(int number) const {
        return number > 0 && static_cast<size_t>(number) < starts_.size() ? starts_[static_cast<size_t>(number)]
                                                                            : nullptr;
    }

private:
    // The number of a header written as SectionName writes it: decimal
    // without leading zeros, then "]".
    static bool HeaderNumber(const char* p, int* number) {
        if (*p < '1' || *p > '9') return false;
        long value = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + (*p - '0');
            if (value > 100000) return false;  // far beyond any profile's filters
        }
        if (*p != ']') return false;
        *number = static_cast<int>(value);
        return true;
    }
    std::vector<const char*> starts_;
};

// Reads keys of one filter section (its text copied out of the file).
class SectionReader {
public:
    SectionReader(std::string name, std::string text) : name_(std::move(name)), text_(std::move(text)) {}

    // The value of key, at most room - 2 characters.
    std::string String(const char* key, size_t room = kValueRoom) const {
        std::vector<char> buffer(room, '\0');
        ProfileText_GetString(name_.c_str(), key, "", buffer.data(), room - 1, text_.c_str());
        return buffer.data();
    }
    int Int(const char* key, int defaultValue) const {
        return ProfileText_GetInt(name_.c_str(), key, defaultValue, text_.c_str());
    }

private:
    std::string name_;  // as the header spells it, so the reader finds it
    std::string text_;
};

// Whether the list is the neutral list of the filter's type: for an include
// filter exactly one entry equal to neutralText, for an exclude filter no
// entry (or a first entry without text).
bool IsNeutral(const ProfileFilter& filter, const FilterString* list, const char* neutralText) {
    if (filter.FilterType == FILTER_TYPE_INCLUDE) return IsSingleEntry(list, neutralText);
    return !list || !list->Text || !*list->Text;
}

// 1 sets the bit, 0 never does; absent (2) sets it when ruleSays.
void ApplyEnabled(ProfileFilter& filter, int value, uint32_t bit, bool ruleSays) {
    if (value == 1 || (value == kAbsent && ruleSays)) filter.EnabledFlags |= bit;
}

// The enabled key of a word list whose rule is "set unless neutral".
void ApplyListEnabled(ProfileFilter& filter, const SectionReader& section, const char* key, uint32_t bit,
                      const FilterString* list, const char* neutralText) {
    ApplyEnabled(filter, section.Int(key, kAbsent), bit, !IsNeutral(filter, list, neutralText));
}

// Reads a split word list when its key has a value; otherwise the list keeps
// its default.
bool ReadList(const SectionReader& section, const char* key, FilterString** field) {
    std::string value = section.String(key);
    return value.empty() || SetFilterValue(field, value.c_str(), 1);
}

// The older hour/day form, converted into the schedule.
void ConvertOlderTimeForm(ProfileFilter& filter, const SectionReader& section) {
    int hourEnabled = section.Int("HourEnabled", kAbsent);
    int daysEnabled = section.Int("DaysEnabled", kAbsent);
    if (hourEnabled != 1 && daysEnabled != 1) return;
    if (hourEnabled != 0) {
        filter.HourAllNone = section.Int("HourAll/None", 1);
        filter.HourBegin = section.Int("HourBegin", 8);
        filter.HourEnd = section.Int("HourEnd", 17);
    }
    if (daysEnabled != 0) {
        std::string days = section.String("Days");
        if (days.empty() || days.find('*') != std::string::npos) {
            filter.Days = 127;
        } else {
            filter.Days = 0;
            for (char c : days)
                if (c >= '0' && c <= '6') filter.Days |= 1u << (c - '0');
        }
    }
    bool allHours = hourEnabled == 0 || filter.HourAllNone != 0;
    bool allDays = daysEnabled == 0 || filter.Days == 127;
    unsigned start = allHours ? 0 : static_cast<unsigned>(filter.HourBegin);
    unsigned end = allHours ? 23 : static_cast<unsigned>(filter.HourEnd);
    int dayFlags[7];
    for (int d = 0; d < 7; ++d) dayFlags[d] = allDays || ((filter.Days >> d) & 1u) ? 1 : 0;
    if (filter.DayTime) qv::ConvertHourDayToSchedule(*filter.DayTime, start, end, dayFlags);
    filter.EnabledFlags |= FilterFlag_DayTimeEnabled;
}

// Reads the criteria of one section into a filter made with the defaults of
// its type. False when memory ran short.
bool ReadCriteria(ProfileFilter& f, const SectionReader& section) {
    bool include = f.FilterType == FILTER_TYPE_INCLUDE;
    bool ok = true;

    std::string codes = section.String("ReturnCodes");
    if (!codes.empty()) ReturnCodeStringToStruct(codes.data(), &f);
    ApplyEnabled(f, section.Int("ReturnCodesEnabled", kAbsent), FilterFlag_ReturnCodesEnabled,
                 include ? f.ReturnCodes[0] != -1 : f.ReturnCodes[0] != 0);

    std::string users = section.String("Users");
    if (!users.empty()) ok = ok && SetFilterValue(&f.Users, users.c_str(), 1);
    ok = ok && AppendAddressRanges(section.String("AddressRange").c_str(), &f.AddressRange);
    ok = ok && AppendSubnets(section.String("Subnet").c_str(), &f.Subnet);
    // An include filter whose clients are given only as ranges or subnets
    // has no Users key: its default "*" would match every client and make
    // the ranges meaningless, so it is dropped.
    if (include && users.empty() && (f.AddressRange || f.Subnet) && IsSingleEntry(f.Users, "*")) {
        FreeFilterStrings(f.Users);
        f.Users = nullptr;
    }
    ApplyListEnabled(f, section, "UsersEnabled", FilterFlag_UsersEnabled, f.Users, "*");

    ok = ok && ReadList(section, "MultiHomeDomain", &f.MultiHomeDomain);
    ApplyListEnabled(f, section, "MultiHomeDomainEnabled", FilterFlag_MultiHomeDomainEnabled, f.MultiHomeDomain,
                     "*");

    ok = ok && ReadList(section, "Directory", &f.Directory);
    f.IncludeSubDirs = section.Int("IncludeSubDirs", 0);
    f.DirectoryCaseSensitive = section.Int("DirectoryCaseSensitive", 0);
    ApplyListEnabled(f, section, "DirectoryEnabled", FilterFlag_DirectoryEnabled, f.Directory, "/");

    // Files is applied even when absent: an empty value clears the list.
    ok = ok && SetFilterValue(&f.Files, section.String("Files").c_str(), 1);
    f.FilesCaseSensitive = section.Int("FilesCaseSensitive", 0);
    f.IncludeDefaultPages = section.Int("IncludeDefaultPages", 0);
    ApplyListEnabled(f, section, "FilesEnabled", FilterFlag_FilesEnabled, f.Files, "*.*");

    int referrerEnabled = section.Int("ReferrerEnabled", kAbsent);
    std::string referrer = section.String("Referrer");
    if (!referrer.empty()) {
        bool whole = referrerEnabled == kAbsent && AsciiCompareNoCase(referrer.c_str(), "(No Referrer)") == 0;
        ok = ok && SetFilterValue(&f.Referrer, referrer.c_str(), whole ? 0 : 1);
    }
    ApplyEnabled(f, referrerEnabled, FilterFlag_ReferrerEnabled, !IsNeutral(f, f.Referrer, "*"));

    int entryPageEnabled = section.Int("EntryPageEnabled", kAbsent);
    std::string entryPage = section.String("EntryPage");
    if (!entryPage.empty()) {
        f.EntryPage = EntryPageFilter_New(entryPage.c_str());
        ok = ok && f.EntryPage;
    }
    if (entryPageEnabled == 1) f.EnabledFlags |= FilterFlag_EntryPageEnabled;
    // The streaming-media engine compares entry pages without regard to case.
    if constexpr (!Flavor::kStream) f.EntryPageCaseSensitive = section.Int("EntryPageCaseSensitive", 0);

    std::string adClick = section.String("AdClick");
    if (!adClick.empty()) ok = ok && SetFilterValue(&f.AdClick, adClick.c_str(), 0);
    std::string adView = section.String("AdView");
    if (!adView.empty()) ok = ok && SetFilterValue(&f.AdView, adView.c_str(), 0);
    auto meaningful = [](const FilterString* list) {
        return list && list->Text && *list->Text && std::strcmp(list->Text, "*") != 0;
    };
    ApplyEnabled(f, section.Int("AdsEnabled", kAbsent), FilterFlag_AdsEnabled,
                 meaningful(f.AdView) || meaningful(f.AdClick));

    ok = ok && ReadList(section, "SearchKeywords", &f.SearchKeywords);
    ApplyEnabled(f, section.Int("SearchKeywordsEnabled", kAbsent), FilterFlag_SearchKeywordsEnabled,
                 f.SearchKeywords && f.SearchKeywords->Text && *f.SearchKeywords->Text &&
                     !IsSingleEntry(f.SearchKeywords, "*"));

    std::string username = section.String("Username");
    if (!username.empty()) {
        ok = ok && SetFilterValue(&f.Username, username.c_str(), 1);
    } else if (include) {
        ok = ok && SetFilterValue(&f.Username, "*", 0);
    }
    f.UsernameCaseSensitive = section.Int("UsernameCaseSensitive", 0);
    f.UsernameAll = section.Int("UsernameAll", 0);
    ApplyListEnabled(f, section, "UsernameEnabled", FilterFlag_UsernameEnabled, f.Username, "*");

    std::string browser = section.String("Browser");
    if (!browser.empty()) {
        ok = ok && SetFilterValue(&f.Browser, browser.c_str(), 1);
    } else if (include) {
        ok = ok && SetFilterValue(&f.Browser, "*", 0);
    }
    ApplyListEnabled(f, section, "BrowserEnabled", FilterFlag_BrowserEnabled, f.Browser, "*");

    if (section.Int("DefaultOveride", kAbsent) == 1 || f.EnabledFlags == 0)
        f.EnabledFlags |= FilterFlag_DefaultOveride;
    return ok;
}

// A value as written on one line: line breaks would start new keys, so they
// become blanks.
std::string OneLine(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return value;
}

// The name as the reader keeps it (at most 126 characters) and as the
// schedule's section is named.
std::string WrittenName(const ProfileFilter& filter) {
    return OneLine(std::string(filter.Name, strnlen(filter.Name, FILTER_NAME_SIZE - 2)));
}

}  // namespace

const char* FindFilterSection(const char* text, int number) {
    if (!text) return nullptr;
    std::string name = SectionName(number);
    for (const char* line = text; line && *line;) {
        const char* p = line;
        while (IsBlank(*p)) ++p;
        if (*p == '[' && AsciiCompareNoCase(p + 1, name.c_str(), name.size()) == 0 && p[1 + name.size()] == ']')
            return p;
        line = std::strchr(line, '\n');
        if (line) ++line;
    }
    return nullptr;
}

int ReadProfileFilters(const char* profilePath, ProfileFilter** filters, const char* fileText) {
    if (!filters) return 0;
    FreeFilterList(filters);
    if (!fileText) return 1;
    const FilterHeaders headers(fileText);
    for (int number = 1;; ++number) {
        const char* start = headers.Find(number);
        if (!start) return 1;
        const char* end = SectionEnd(start);
        bool lastSection = *end == '\0';
        std::string name = SectionName(number);
        // The reader looks the section up by name with its case, so it is
        // given the name as this file spells it.
        SectionReader section(std::string(start + 1, name.size()), std::string(start, end));

        std::string type = section.String("FilterType", 100);
        ProfileFilter* filter;
        if (AsciiCompareNoCase(type.c_str(), "include") == 0) {
            filter = CreateNewIncludeFilter();
        } else if (AsciiCompareNoCase(type.c_str(), "exclude") == 0) {
            filter = CreateNewExcludeFilter();
        } else {
            return 0;
        }
        if (!filter) return 1;  // out of memory: keep what was read
        FilterList owner(filter);

        std::string filterName = section.String("Name", FILTER_NAME_SIZE);
        if (filterName.empty()) return 1;
        std::memcpy(filter->Name, filterName.c_str(), filterName.size() + 1);

        if (profilePath && filter->DayTime) filter->DayTime->load(profilePath, filter->Name, name.c_str());
        if (section.Int("DayTimeEnabled", kAbsent) == 1)
            filter->EnabledFlags |= FilterFlag_DayTimeEnabled;
        else
            ConvertOlderTimeForm(*filter, section);

        if (!ReadCriteria(*filter, section)) return 1;  // out of memory: keep what was read
        AddFilterToList(owner.release(), filters, -1);
        if (lastSection) return 1;
    }
}

std::string FilterSectionText(ProfileFilter* filter, int number) {
    if (!filter) return {};
    ProfileFilter& f = *filter;
    std::string name = SectionName(number);
    std::string text = "[" + name + "]\r\n";
    auto line = [&text](const char* key, const std::string& value) {
        text += key;
        text += '=';
        text += OneLine(value);
        text += "\r\n";
    };
    auto lineIfAny = [&line](const char* key, const std::string& value) {
        if (!value.empty()) line(key, value);
    };
    auto number_ = [&line](const char* key, int value) { line(key, std::to_string(value)); };
    auto flag = [&line, &f](const char* key, uint32_t bit) { line(key, (f.EnabledFlags & bit) ? "1" : "0"); };
    auto list = [](FilterString* words) { return FilterStringsToText(words, kValueRoom); };
    // A word list of an include filter reads as its default ("*", "/") when
    // its key is absent: a list that holds no word is written as "", which
    // reads back as no word.
    bool include = f.FilterType == FILTER_TYPE_INCLUDE;
    auto words = [&](const char* key, FilterString* field, bool absentIsDefault = true) {
        std::string value = list(field);
        if (value.empty() && include && absentIsDefault) value = "\"\"";
        lineIfAny(key, value);
    };

    std::string filterName = WrittenName(f);
    line("Name", filterName);
    line("FilterType", f.FilterType == FILTER_TYPE_INCLUDE ? "include" : "exclude");
    flag("DefaultOveride", FilterFlag_DefaultOveride);

    char buffer[kValueRoom];
    ReturnCodeStructToString(&f, buffer, sizeof buffer);
    // An include filter without the key reads as every code ("*"); one whose
    // list holds no code (a word that is no number ended it) keeps that as
    // "0", which reads back as the same empty list.
    if (!buffer[0] && f.FilterType == FILTER_TYPE_INCLUDE && f.ReturnCodes[0] == 0) line("ReturnCodes", "0");
    lineIfAny("ReturnCodes", buffer);
    flag("ReturnCodesEnabled", FilterFlag_ReturnCodesEnabled);

    // Without a Users key, clients given as ranges or subnets drop the default.
    std::string ranges = AddressRangesToText(f.AddressRange, kValueRoom);
    std::string subnets = SubnetsToText(f.Subnet, kValueRoom);
    words("Users", f.Users, ranges.empty() && subnets.empty());
    lineIfAny("AddressRange", ranges);
    lineIfAny("Subnet", subnets);
    flag("UsersEnabled", FilterFlag_UsersEnabled);

    words("MultiHomeDomain", f.MultiHomeDomain);
    flag("MultiHomeDomainEnabled", FilterFlag_MultiHomeDomainEnabled);

    words("Directory", f.Directory);
    number_("IncludeSubDirs", f.IncludeSubDirs);
    number_("DirectoryCaseSensitive", f.DirectoryCaseSensitive);
    flag("DirectoryEnabled", FilterFlag_DirectoryEnabled);

    lineIfAny("Files", list(f.Files));
    number_("FilesCaseSensitive", f.FilesCaseSensitive);
    number_("IncludeDefaultPages", f.IncludeDefaultPages);
    flag("FilesEnabled", FilterFlag_FilesEnabled);

    words("Referrer", f.Referrer);
    flag("ReferrerEnabled", FilterFlag_ReferrerEnabled);

    EntryPageFilter_ToString(f.EntryPage, buffer, sizeof buffer);
    lineIfAny("EntryPage", buffer);
    flag("EntryPageEnabled", FilterFlag_EntryPageEnabled);
    number_("EntryPageCaseSensitive", f.EntryPageCaseSensitive);

    words("AdClick", f.AdClick);
    words("AdView", f.AdView);
    flag("AdsEnabled", FilterFlag_AdsEnabled);

    words("SearchKeywords", f.SearchKeywords);
    flag("SearchKeywordsEnabled", FilterFlag_SearchKeywordsEnabled);

    words("Username", f.Username);
    number_("UsernameCaseSensitive", f.UsernameCaseSensitive);
    number_("UsernameAll", f.UsernameAll);
    flag("UsernameEnabled", FilterFlag_UsernameEnabled);

    words("Browser", f.Browser);
    flag("BrowserEnabled", FilterFlag_BrowserEnabled);

    flag("DayTimeEnabled", FilterFlag_DayTimeEnabled);

    if (f.DayTime) {
        std::vector<char> schedule(8092, '\0');
        f.DayTime->SaveToBuffer("", filterName.c_str(), name.c_str(), schedule.data(), schedule.size());
        text += schedule.data();
    }
    return text;
}

std::string FilterSectionsText(ProfileFilter* filters) {
    std::string text;
    int number = 1;
    for (ProfileFilter* filter = filters; filter; filter = filter->Next) text += FilterSectionText(filter, number++);
    return text;
}

int WriteProfileFilters(const char* /*profilePath*/, ProfileFilter* filters, std::FILE* file) {
    if (!file) return 0;
    int number = 1;
    for (ProfileFilter* filter = filters; filter; filter = filter->Next) {
        std::string text = FilterSectionText(filter, number++);
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) return 0;
    }
    return 1;
}

int ReadProfileFilters(const char* profilePath, AnalysisProfile* profile, const char* fileText) {
    if (!profile) return 0;
    // The profile record is packed: work on an aligned copy of the list head.
    ProfileFilter* list = profile->Filters;
    int result = ReadProfileFilters(profilePath, &list, fileText);
    profile->Filters = list;
    return result;
}

int WriteProfileFilters(const char* profilePath, AnalysisProfile* profile, std::FILE* file) {
    if (!profile) return 0;
    return WriteProfileFilters(profilePath, static_cast<ProfileFilter*>(profile->Filters), file);
}

ZAN_NAMESPACE_END

int ZAN_ReadFilterFile(const char* path, ProfileFilter** filters) {
    if (!filters) return -1;
    *filters = nullptr;
    if (!path) return -1;
    return qv::Guarded(-1, [&] {
        std::string text;
        std::string resolved = qv::fs::ResolvePath(path);
        if (!qv::fs::ReadFile(resolved, &text)) return -1;
        // A file holding a NUL ends there, as its text would for the reader.
        text.resize(std::strlen(text.c_str()));
        return zan::ReadProfileFilters(resolved.c_str(), filters, text.c_str());
    });
}
