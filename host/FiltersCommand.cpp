// quorvane filters show FILE: lists the filters of an analysis profile (or of
// any INI-style file holding "[Filter1]", "[Filter2]", ... sections) with
// every criterion, whether it is switched on, and its week schedule. The file
// is read by the web engine itself (ZAN_ReadFilterFile), so the command shows
// exactly what a report run would use, including old hour/day settings
// converted to a schedule.
//
// Exit status: 0 when every filter section was read, 1 when the file cannot
// be read or a section has a FilterType other than include or exclude (the
// filters before it are still shown), 2 for a usage error.
//
// quorvane filters test PROFILE --stream [--app DIR] LOG...: reads the logs
// with the streaming-media engine and prints, for every record, "keep" or
// "drop", the filter that decided (its number and name) and the record
// (UTC time, client, URL, status); then the counts. PROFILE is a profile
// file, or a profile's name in the application folder's profile folder
// ("00000001" for qvm_stream/datfiles/00000001.slp).
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/LogPath.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = "show PROFILE-OR-INI | test PROFILE --stream [--app DIR] LOG...";

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The hours of one day: "all day", "off", or spans such as "08:00-17:59".
std::string DayHours(const EngineExports& zan, WEEK_BOOL_SCHED_T* schedule, int day) {
    std::string spans;
    int count = 0;
    for (int h = 0; h < 24;) {
        if (!zan.BoolSched_ContainsDayTime(schedule, day, h)) {
            ++h;
            continue;
        }
        int first = h;
        while (h < 24 && zan.BoolSched_ContainsDayTime(schedule, day, h)) ++h;
        count += h - first;
        char span[32];
        std::snprintf(span, sizeof span, "%s%02d:00-%02d:59", spans.empty() ? "" : ",", first, h - 1);
        spans += span;
    }
    if (count == 24) return "all day";
    return count == 0 ? "off" : spans;
}

// The week as consecutive days with the same hours: "Sun off; Mon-Fri
// 08:00-17:59; Sat off", or "every hour".
std::string WeekText(const EngineExports& zan, WEEK_BOOL_SCHED_T* schedule) {
    if (!schedule) return "(no schedule)";
    std::string days[7];
    for (int d = 0; d < 7; ++d) days[d] = DayHours(zan, schedule, d);
    bool everyHour = true;
    for (const std::string& day : days) everyHour = everyHour && day == "all day";
    if (everyHour) return "every hour";
    std::string text;
    for (int d = 0; d < 7;) {
        int last = d;
        while (last + 1 < 7 && days[last + 1] == days[d]) ++last;
        if (!text.empty()) text += "; ";
        text += kDayNames[d];
        if (last > d) text += std::string("-") + kDayNames[last];
        text += " " + days[d];
        d = last + 1;
    }
    return text;
}

std::string Words(const EngineExports& zan, FilterString* list) {
    char text[400];
    zan.FilterStructToString(list, text, sizeof text);
    return text[0] ? text : "(none)";
}

void Criterion(const char* label, bool on, const std::string& value, const std::string& notes = "") {
    std::printf("  %-16s %-3s  %s%s\n", label, on ? "on" : "off", value.c_str(), notes.c_str());
}

void ShowFilter(const EngineExports& zan, int number, ProfileFilter* f) {
    auto on = [f](uint32_t bit) { return (f->EnabledFlags & bit) != 0; };
    std::printf("Filter%d: %.*s (%s)\n", number, FILTER_NAME_SIZE, f->Name,
                f->FilterType == FILTER_TYPE_INCLUDE ? "include" : "exclude");
    if (on(FilterFlag_DefaultOveride))
        std::printf("  matches every hit and takes no part in the visit tests (DefaultOveride)\n");

    char text[1200];
    zan.ReturnCodeStructToString(f, text, sizeof text);
    Criterion("status codes", on(FilterFlag_ReturnCodesEnabled), text[0] ? text : "(none)");
    zan.AddressFiltersStructsToString(f->Users, f->AddressRange, f->Subnet, text, sizeof text);
    Criterion("clients", on(FilterFlag_UsersEnabled), text[0] ? text : (f->Users ? "*" : "(none)"));
    Criterion("sites", on(FilterFlag_MultiHomeDomainEnabled), Words(zan, f->MultiHomeDomain));
    std::string notes;
    if (f->Directory)
        notes = std::string(f->IncludeSubDirs ? "  (with subdirectories" : "  (without subdirectories") +
                (f->DirectoryCaseSensitive ? ", case-sensitive)" : ")");
    Criterion("directories", on(FilterFlag_DirectoryEnabled), Words(zan, f->Directory), notes);
    notes.clear();
    if (f->Files)
        notes = std::string(f->IncludeDefaultPages ? "  (directory URLs pass" : "  (directory URLs do not pass") +
                (f->FilesCaseSensitive ? ", case-sensitive)" : ")");
    Criterion("files", on(FilterFlag_FilesEnabled), Words(zan, f->Files), notes);
    Criterion("referrers", on(FilterFlag_ReferrerEnabled), Words(zan, f->Referrer), "  (per visit)");
    zan.EntryPageFilter_ToString(f->EntryPage, text, sizeof text);
    Criterion("entry pages", on(FilterFlag_EntryPageEnabled), text[0] ? text : "(none)",
              f->EntryPageCaseSensitive ? "  (per visit, case-sensitive)" : "  (per visit)");
    Criterion("ads", on(FilterFlag_AdsEnabled),
              "click " + Words(zan, f->AdClick) + ", view " + Words(zan, f->AdView));
    Criterion("search keywords", on(FilterFlag_SearchKeywordsEnabled), Words(zan, f->SearchKeywords));
    std::string userNotes;
    if (f->UsernameAll) userNotes += "  (any user name)";
    if (f->UsernameCaseSensitive) userNotes += "  (case-sensitive)";
    Criterion("user names", on(FilterFlag_UsernameEnabled), Words(zan, f->Username), userNotes);
    Criterion("browsers", on(FilterFlag_BrowserEnabled), Words(zan, f->Browser));
    Criterion("day and time", on(FilterFlag_DayTimeEnabled), WeekText(zan, f->DayTime));
}

int Show(const std::string& file) {
    EngineLibrary engine(kWebEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane filters: %s\n", engine.error().c_str());
        return 1;
    }
    const EngineExports& zan = engine.exports();
    ProfileFilter* filters = nullptr;
    int result = zan.ZAN_ReadFilterFile(file.c_str(), &filters);
    if (result < 0) {
        std::fprintf(stderr, "quorvane filters: cannot read %s\n", file.c_str());
        return 1;
    }
    int number = 0;
    for (ProfileFilter* f = filters; f; f = f->Next) {
        if (number) std::printf("\n");
        ShowFilter(zan, ++number, f);
    }
    zan.FreeFilters(filters);
    if (result == 0) {
        std::fprintf(stderr,
                     "quorvane filters: %s: section Filter%d has a FilterType other than include or exclude; "
                     "the profile reader refuses such a file\n",
                     file.c_str(), number + 1);
        return 1;
    }
    if (number == 0) std::printf("no filters in %s\n", file.c_str());
    return 0;
}

// The profile file PROFILE names: the file itself, else the profile of
// that name in the application folder's streaming-media profile folder.
std::string StreamProfileFile(const std::string& profile, const std::string& app) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_regular_file(profile, error)) return profile;
    std::string folder = (app.empty() ? std::string(".") : app) + "/qvm_stream/datfiles/";
    for (const std::string& name : {profile, profile + ".slp"})
        if (fs::is_regular_file(folder + name, error)) return folder + name;
    return {};
}

// The name of filter number `position` (1-based) of the list.
std::string FilterName(ProfileFilter* filters, int position) {
    for (int i = 1; filters; filters = filters->Next, ++i)
        if (i == position) return filters->Name;
    return {};
}

int TestLog(const EngineExports& zan, ProfileFilter* filters, const std::string& path) {
    if (std::string why = UnreadableLogReason(path); !why.empty()) {
        std::fprintf(stderr, "quorvane filters: cannot read %s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    void* session = zan.ZAN_ParseOpen(path.c_str());
    if (!session) {
        std::fprintf(stderr, "quorvane filters: cannot open %s as a log\n", path.c_str());
        return 1;
    }
    ZanParsedRecord record{};
    uint64_t kept = 0, dropped = 0;
    while (zan.ZAN_ParseNext(session, &record) == 3) {
        int32_t decidedBy = 0;
        int32_t verdict = zan.ZAN_ParseTestFilters(session, filters, &decidedBy);
        if (verdict < 0) continue;
        (verdict ? kept : dropped)++;
        std::string decider = decidedBy > 0 ? "filter " + std::to_string(decidedBy) + " \"" +
                                                  FilterName(filters, decidedBy) + "\""
                                            : verdict ? "no include filter takes part" : "no include filter matched";
        std::printf("%s  %-40s %s %s %s %u\n", verdict ? "keep" : "drop", decider.c_str(), UtcTimeText(record.time).c_str(),
                    *record.host ? record.host : "-", *record.url ? record.url : "-", record.status);
    }
    zan.ZAN_ParseClose(session);
    std::printf("log: %s\nkept: %" PRIu64 "\ndropped: %" PRIu64 "\n", path.c_str(), kept, dropped);
    return 0;
}

int Test(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCommandLineOrSayWhy("filters", args, &line)) return kExitUsage;
    const std::vector<std::string>& words = line.arguments();
    // words: "test", PROFILE, LOG...
    if (words.size() < 3) return UsageError("filters");
    if (!line.Has("--stream")) {
        std::fprintf(stderr, "quorvane filters test: the test reads streaming-media records; give --stream\n");
        return UsageError("filters");
    }
    const std::string app = line.Value("--app");
    const std::string file = StreamProfileFile(words[1], app);
    if (file.empty()) {
        std::fprintf(stderr, "quorvane filters test: no profile %s\n", words[1].c_str());
        return 1;
    }
    EngineLibrary engine(kStreamEngine);
    EngineSession::Options options;
    options.applicationFolder = app;
    options.network = false;
    auto session = OpenSession("filters", engine, options);
    if (!session) return 1;
    const EngineExports& zan = engine.exports();
    ProfileFilter* filters = nullptr;
    if (zan.ZAN_ReadFilterFile(file.c_str(), &filters) <= 0) {
        std::fprintf(stderr, "quorvane filters test: cannot read the filters of %s\n", file.c_str());
        zan.FreeFilters(filters);
        return 1;
    }
    int status = 0;
    for (size_t i = 2; i < words.size(); ++i) {
        if (i > 2) std::printf("\n");
        if (TestLog(zan, filters, words[i]) != 0) status = 1;
    }
    zan.FreeFilters(filters);
    return status;
}

int RunFilters(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "test") return Test(args);
    if (args.size() != 2 || args[0] != "show") return UsageError("filters");
    return Show(args[1]);
}

}  // namespace

const std::vector<Option> kFiltersOptions = {shared::kStream, shared::kApp};

QUORVANE_COMMAND("filters", kUsage, "show the filters of an analysis profile, or test them on the records of logs", RunFilters, kFiltersOptions);

}  // namespace quorvane
